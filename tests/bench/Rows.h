#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Havena::bench {

inline constexpr std::size_t kKiB = 1024;
inline constexpr std::size_t kMiB = 1024 * kKiB;
inline constexpr std::size_t kGiB = 1024 * kMiB;
inline constexpr std::size_t kSmallFile = 4 * kKiB;

/// How much work the rows do. The limits are meant for the default.
struct Scale {
    std::size_t largeFile = 256 * kMiB;
    std::size_t hugeFile = 2 * kGiB;
    std::size_t statFiles = 10'000;
    std::size_t readFiles = 200;
    std::size_t createdFiles = 500;
    std::size_t listedEntries = 100'000;
    std::size_t queuedChanges = 20'000;
    std::size_t appendedFile = 200 * kMiB;
    std::size_t appends = 100;
    std::size_t distantAppends = 50;
    std::size_t distantItems = 100; ///< folders, files, creates and renames
    int rounds = 3;
};

/// The seconds that one round took on either side.
struct Times {
    double ours = 0;
    double baseline = 0;
};

/// The questions to the server that a work can't do without, each a round trip of this length.
struct RoundTrips {
    std::size_t count = 0;
    std::chrono::milliseconds each{};
};

/// A row whose limit is a multiple of a baseline's time, or what its round trips cost and a quarter more. Every round
/// has a daemon of its own, and throws when the work fails or gives a wrong result.
struct TimedRow {
    std::string name;
    std::string work;
    double limit;
    std::string baseline;
    std::function<Times()> round;
    RoundTrips trips{}; ///< in place of the multiple, where there are some
};

/// A row whose limit is a number of bytes of the daemon's resident memory.
struct MemoryRow {
    std::string name;
    std::string work;
    std::size_t limit;
    std::function<std::size_t()> measure;
};

/// A row whose limit is a number of seconds: work whose cost is a wait for the server, which no baseline has.
struct WaitRow {
    std::string name;
    std::string work;
    double limit;
    std::function<double()> round;
};

/// Work that needs no server, against bindfs.
std::vector<TimedRow> localRows(const Scale& scale);
/// Downloads and uploads, against curl.
std::vector<TimedRow> transferRows(const Scale& scale);
/// Small changes to a large file that the server has, against rclone with its full cache.
std::vector<TimedRow> appendRows(const Scale& scale);
/// Work on a server that answers late, against rclone with its full cache over WebDAV that answers as late.
std::vector<TimedRow> distantRows(const Scale& scale);
/// Much work, against a tenth of it.
std::vector<TimedRow> growthRows(const Scale& scale);
std::vector<MemoryRow> memoryRows(const Scale& scale);
/// Changes on the volume while the server answers nothing.
std::vector<WaitRow> hungRows(const Scale& scale);

} // namespace Havena::bench
