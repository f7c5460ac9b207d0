/*
 * Copies bytes block by block from a source to a sink, and turns byte counts and times into speeds
 * and progress reports. The copying knows nothing of the meter, which learns of progress through
 * advance() alone.
 */
#include "shared/connector/StreamCopy.h"

#include "core/Log.h"
#include "shared/connector/Calls.h"

#include <Poco/Exception.h>

#include <iomanip>
#include <limits>
#include <memory>

namespace Havena {

namespace {

constexpr std::int64_t kBlockSize = 262144;
constexpr std::chrono::seconds kReportInterval{1};

} // namespace

void copyStream(const ByteSource& input, const ByteSink& output, std::int64_t count)
{
    // Without a count the limit is one that no stream reaches, so a single loop serves both cases
    // and the end of the input stops it.
    auto remaining = count == kUnspecified ? std::numeric_limits<std::int64_t>::max() : count;
    const auto nextSize = [&] { return static_cast<std::size_t>(std::min(remaining, kBlockSize)); };
    const std::unique_ptr<char[]> block(new char[nextSize()]); // make_unique would fill it with zeros first

    while (remaining > 0) {
        const auto received = input({block.get(), nextSize()});
        if (received == 0 && count == kUnspecified)
            return;
        if (received == 0)
            throw Poco::IOException(concat("The data ends ", remaining, " bytes early"));
        output({block.get(), received});
        remaining -= static_cast<std::int64_t>(received);
    }
}

std::string formatSpeed(std::int64_t bytes, std::chrono::microseconds elapsed)
{
    constexpr std::pair<double, const char*> units[] = {
        {1e12, " TB/s"}, {1e9, " GB/s"}, {1e6, " MB/s"}, {1e3, " KB/s"}};
    // Bytes per microsecond, scaled to a second: 1234567 bytes in 1000000 microseconds give
    // 1234567, which is shown as "1.23 MB/s".
    const double rate = static_cast<double>(bytes) * 1e6 / static_cast<double>(elapsed.count());
    for (const auto& [size, unit] : units) {
        if (rate > size)
            return concat(std::setprecision(3), rate / size, unit);
    }
    return concat(std::setprecision(3), rate, " Bytes/s");
}

ProgressMeter::ProgressMeter(DownloadProgressCallback callback, std::string progressName, std::int64_t totalBytes)
    : progress(std::move(callback)), name(std::move(progressName)), total(totalBytes)
{}

void ProgressMeter::advance(std::int64_t bytes)
{
    // The report comes before the new bytes are added, so they count towards the next one.
    if (sinceLastReport.elapsed() >= kReportInterval) {
        // What is left is rounded down, so what is shown is rounded up: 1 of 300 bytes leaves 99
        // and shows 1.
        const auto left =
            total > 0 ? static_cast<std::uint64_t>(total - done) * 100 / static_cast<std::uint64_t>(total) : 100;
        report(concat(100 - left, ".000000"));
    }
    done += bytes;
}

void ProgressMeter::finish()
{
    // Not held back by the interval, so the callback hears of the end even right after another
    // report.
    report("100");
}

void ProgressMeter::report(const std::string& percentage)
{
    if (progress)
        progress(name, percentage + "|SPEED:" + formatSpeed(done - doneAtLastReport, sinceLastReport.elapsed()));
    doneAtLastReport = done;
    sinceLastReport = {};
}

} // namespace Havena
