#include "platform/RequestWait.h"

#include <array>
#include <cerrno>
#include <poll.h>

namespace Havena::platform {

// kqueue has no exclusive wake-up: every thread that waits wakes for each request, and one of them reads it.
RequestWait::RequestWait(int requests, int wakeUpEnd) : device(requests), wakeUp(wakeUpEnd) {}

RequestWait::~RequestWait() = default;

RequestWait::Outcome RequestWait::wait()
{
    std::array<pollfd, 2> sources{{{device, POLLIN, 0}, {wakeUp, POLLIN, 0}}};
    while (::poll(sources.data(), sources.size(), -1) < 0) {
        if (errno != EINTR)
            return Outcome::Failed;
    }
    return sources[1].revents != 0 ? Outcome::WokenUp : Outcome::Request;
}

} // namespace Havena::platform
