#include "platform/RequestWait.h"

#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

namespace Havena::platform {
namespace {

/// Waits for either descriptor, and wakes with every other thread that waits so.
RequestWait::Outcome pollBoth(int device, int wakeUp)
{
    std::array<pollfd, 2> sources{{{device, POLLIN, 0}, {wakeUp, POLLIN, 0}}};
    while (::poll(sources.data(), sources.size(), -1) < 0) {
        if (errno != EINTR)
            return RequestWait::Outcome::Failed;
    }
    return sources[1].revents != 0 ? RequestWait::Outcome::WokenUp : RequestWait::Outcome::Request;
}

} // namespace

// Each thread has an epoll set of its own, in which the device is exclusive: the kernel then wakes one set that waits
// for each request, where a plain poll wakes all, only for one of them to read it. The wake-up is not exclusive.
RequestWait::RequestWait(int requests, int wakeUpEnd) : device(requests), wakeUp(wakeUpEnd)
{
    poller = ::epoll_create1(EPOLL_CLOEXEC);
    if (poller < 0)
        return;
    epoll_event request{EPOLLIN | EPOLLEXCLUSIVE, {.fd = device}};
    epoll_event woken{EPOLLIN, {.fd = wakeUp}};
    if (::epoll_ctl(poller, EPOLL_CTL_ADD, device, &request) != 0 ||
        ::epoll_ctl(poller, EPOLL_CTL_ADD, wakeUp, &woken) != 0) {
        ::close(poller);
        poller = -1;
    }
}

RequestWait::~RequestWait()
{
    if (poller >= 0)
        ::close(poller);
}

RequestWait::Outcome RequestWait::wait()
{
    if (poller < 0)
        return pollBoth(device, wakeUp); // no set to be had: every thread wakes, but all is answered
    std::array<epoll_event, 2> events{};
    int ready = 0;
    while ((ready = ::epoll_wait(poller, events.data(), static_cast<int>(events.size()), -1)) < 0) {
        if (errno != EINTR)
            return Outcome::Failed;
    }
    for (int index = 0; index < ready; ++index) {
        if (events.at(static_cast<std::size_t>(index)).data.fd == wakeUp)
            return Outcome::WokenUp;
    }
    return Outcome::Request;
}

} // namespace Havena::platform
