#pragma once

#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

namespace Havena {

/// Tells, mostly for the price of one stat, whether the content of a small file has changed. Any thread may ask.
class WatchedFile {
public:
    /// Grows when the file at `path` holds something else than at the last call. A file that is missing or cannot be
    /// read counts as empty.
    [[nodiscard]] std::uint64_t revision(const std::string& path);

private:
    /// All zero for a missing file.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::time_t changeTime = 0;

        bool operator==(const Identity&) const = default;
    };

    [[nodiscard]] static Identity identify(const std::string& path);

    std::mutex mutex;
    std::optional<Identity> settled; // guarded by mutex; while the file has this identity it holds `content`
    std::string content;             // guarded by mutex
    std::uint64_t changes = 0;       // guarded by mutex
};

} // namespace Havena
