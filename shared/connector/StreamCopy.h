#pragma once

#include "core/NotifierLinks.h"
#include "shared/connector/ReplyReader.h"
#include "shared/connector/Stopwatch.h"

#include <cstdint>
#include <string>

namespace Havena {

/// Takes all of the bytes, or throws.
using ByteSink = std::function<void(std::string_view)>;

/// Copies `count` bytes, or with kUnspecified all there are, and passes each piece on as soon as it has been read.
/// Throws when the input ends early.
void copyStream(const ByteSource& input, const ByteSink& output, std::int64_t count);

/// A rate with three digits and a unit, such as "1.23 MB/s". `elapsed` must not be zero.
std::string formatSpeed(std::int64_t bytes, std::chrono::microseconds elapsed);

/// Tells a callback how far a download is: once a second at most, with the speed since the last report.
class ProgressMeter {
public:
    /// `callback` may be empty. While `totalBytes` is kUnspecified the percentage stays 0.
    ProgressMeter(DownloadProgressCallback callback, std::string progressName, std::int64_t totalBytes);

    void advance(std::int64_t bytes);
    void finish();

private:
    void report(const std::string& percentage);

    DownloadProgressCallback progress;
    std::string name;
    std::int64_t total;
    std::int64_t done = 0;
    std::int64_t doneAtLastReport = 0;
    Stopwatch sinceLastReport;
};

} // namespace Havena
