#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

namespace Havena {

/// Tells, mostly for the price of one stat, whether the content of a small file has changed. Any thread may ask.
class WatchedFile {
public:
    /// Looks at the file at most once in every `interval`, and in between answers with what it saw last.
    explicit WatchedFile(std::chrono::milliseconds interval = {}) : lookInterval(interval) {}

    /// Grows when the file at `path` holds something else than at the last look. A file that is missing or cannot be
    /// read counts as empty.
    [[nodiscard]] std::uint64_t revision(const std::string& path);
    /// The same after a look now. A copy of the file read after this call is good while revision() stays. That is not
    /// so after revision(): the file may have changed since the last look, and changed back by the next.
    [[nodiscard]] std::uint64_t currentRevision(const std::string& path);

private:
    /// All zero for a missing file.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::time_t changeTime = 0;

        bool operator==(const Identity&) const = default;
    };

    [[nodiscard]] static Identity identify(const std::string& path);
    std::uint64_t look(const std::string& path); // with mutex held

    const std::chrono::milliseconds lookInterval;
    std::mutex mutex;
    std::chrono::steady_clock::time_point nextLook; // guarded by mutex
    std::optional<Identity> settled; // guarded by mutex; while the file has this identity it holds `content`
    std::string content;             // guarded by mutex
    std::uint64_t changes = 0;       // guarded by mutex
};

} // namespace Havena
