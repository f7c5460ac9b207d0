#include "platform/Process.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace Havena::platform {
namespace {

using Clock = std::chrono::steady_clock;

/// Long enough to serve the requests of a burst, which come on many threads, and too short for the number of a process
/// that has ended to come round again, or to matter when a process turns into another program.
constexpr std::chrono::milliseconds kNameLifetime{5};

// Not "comm", which is cut to 15 characters, nor "cmdline", which takes the memory lock of a process that is at this
// moment waiting for us. A readlink alone: std::filesystem::read_symlink() would stat the link first.
std::string readProgramName(pid_t pid)
{
    std::array<char, 4096> target{};
    const auto link = "/proc/" + std::to_string(pid) + "/exe";
    const auto length = ::readlink(link.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) == target.size())
        return {};
    return std::filesystem::path(std::string(target.data(), length)).filename();
}

struct KnownName {
    pid_t pid = 0;
    Clock::time_point expiry;
    std::string name;
};

/// The processes that asked last: a few, since a request of one often comes between two of another.
class RecentNames {
public:
    std::optional<std::string> find(pid_t pid, Clock::time_point now)
    {
        const std::lock_guard lock(mutex);
        const auto found =
            std::find_if(known.begin(), known.end(), [&](const auto& entry) { return entry.pid == pid; });
        return found != known.end() && now < found->expiry ? std::optional(found->name) : std::nullopt;
    }

    void add(KnownName entry)
    {
        const std::lock_guard lock(mutex);
        const auto oldest = std::min_element(
            known.begin(), known.end(), [](const auto& one, const auto& other) { return one.expiry < other.expiry; });
        *oldest = std::move(entry);
    }

private:
    std::mutex mutex;               // a leaf
    std::array<KnownName, 4> known; // guarded by mutex
};

} // namespace

std::string processName(pid_t pid)
{
    static auto& recent = *new RecentNames; // libfuse's workers may outlive the statics
    const auto now = Clock::now();
    if (auto name = recent.find(pid, now))
        return *name;
    auto name = readProgramName(pid);
    recent.add({pid, now + kNameLifetime, name});
    return name;
}

} // namespace Havena::platform
