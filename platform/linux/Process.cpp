#include "platform/Process.h"

#include <chrono>
#include <filesystem>

namespace Havena::platform {
namespace {

using Clock = std::chrono::steady_clock;

/// Long enough to serve a burst of requests, too short to matter when a process turns into another program.
constexpr std::chrono::milliseconds kNameLifetime{5};

// Not "comm", which is cut to 15 characters, nor "cmdline", which takes the memory lock of a process that is at this
// moment waiting for us.
std::string readProgramName(pid_t pid)
{
    std::error_code unknown;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", unknown).filename();
}

} // namespace

std::string processName(pid_t pid)
{
    thread_local struct {
        pid_t pid = 0;
        Clock::time_point expiry;
        std::string name;
    } last;

    const auto now = Clock::now();
    if (pid != last.pid || now >= last.expiry)
        last = {pid, now + kNameLifetime, readProgramName(pid)};
    return last.name;
}

} // namespace Havena::platform
