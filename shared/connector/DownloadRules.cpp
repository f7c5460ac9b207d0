#include "shared/connector/DownloadRules.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/Text.h"
#include "shared/connector/Parameters.h"

#include <Poco/Net/HTTPResponse.h>

#include <charconv>

namespace Havena {

std::string downloadAddress(const std::string& remotePath, const std::string& fileName, const std::string& appName)
{
    auto query = Form{}.encoded("filepath", remotePath).encoded("filename", fileName);
    if (!appName.empty())
        query.encoded("app", appName);
    return concat(kApiCoreDownloadFile, '?', query.number("redirect", 1).text());
}

std::string rangeHeaderValue(std::int64_t first, std::int64_t last)
{
    if (first == kUnspecified && last == kUnspecified)
        return {};
    const auto textOf = [](std::int64_t offset) { return offset == kUnspecified ? "" : std::to_string(offset); };
    return "bytes=" + textOf(first) + "-" + textOf(last);
}

namespace {

/// What a Content-Range says: "bytes first-last/length", with "*" for an unknown length, or "bytes */length".
struct ContentRange {
    std::optional<std::pair<std::int64_t, std::int64_t>> bytes; ///< the first and the last; none for "*"
    std::int64_t fileSize = kUnspecified;
};

/// Digits only, no sign and no blank.
std::optional<std::int64_t> parseOffset(std::string_view text)
{
    std::int64_t value = 0;
    const auto* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || text.front() == '-' || error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

std::optional<ContentRange> parseContentRange(std::string_view text)
{
    constexpr std::string_view kUnit = "bytes ";
    const auto slash = text.find('/');
    if (!text.starts_with(kUnit) || slash == std::string_view::npos)
        return std::nullopt;
    const auto bytes = text.substr(kUnit.size(), slash - kUnit.size());
    const auto length = text.substr(slash + 1);
    ContentRange range;
    if (length != "*") {
        const auto fileSize = parseOffset(length);
        if (!fileSize)
            return std::nullopt;
        range.fileSize = *fileSize;
    }
    if (bytes == "*")
        return range;
    const auto dash = bytes.find('-');
    const auto first = parseOffset(bytes.substr(0, dash));
    const auto last = dash == std::string_view::npos ? std::nullopt : parseOffset(bytes.substr(dash + 1));
    if (!first || !last || *last < *first || (range.fileSize != kUnspecified && *last >= range.fileSize))
        return std::nullopt;
    range.bytes = {*first, *last};
    return range;
}

std::optional<RangeAnswer> judgePartialContent(std::int64_t contentLength, std::string_view contentRange,
                                               std::int64_t start, std::int64_t wanted)
{
    if (contentRange.empty()) // nothing tells where these bytes are but their number
        return contentLength == wanted ? std::optional(RangeAnswer{wanted}) : std::nullopt;
    const auto range = parseContentRange(contentRange);
    if (!range || !range->bytes || range->bytes->first != start)
        return std::nullopt;
    const auto length = range->bytes->second - start + 1;
    const bool endsTheFile = range->bytes->second + 1 == range->fileSize;
    if (contentLength != length || length > wanted || (length < wanted && !endsTheFile))
        return std::nullopt;
    return RangeAnswer{length, range->fileSize};
}

} // namespace

std::optional<RangeAnswer> judgeRangeReply(int status, std::int64_t contentLength, std::string_view contentRange,
                                           std::int64_t start, std::int64_t wanted)
{
    switch (status) {
    case Poco::Net::HTTPResponse::HTTP_OK: // the whole file: only its beginning will do
        return start == 0 && contentLength == wanted ? std::optional(RangeAnswer{wanted}) : std::nullopt;
    case Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT:
        return judgePartialContent(contentLength, contentRange, start, wanted);
    case Poco::Net::HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE: {
        const auto range = parseContentRange(contentRange);
        const bool isPastTheEnd = range && !range->bytes && range->fileSize != kUnspecified && range->fileSize <= start;
        return isPastTheEnd ? std::optional(RangeAnswer{0, range->fileSize}) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

bool maySendCookies(const Poco::URI& server, const Poco::URI& redirectTarget)
{
    const bool dropsTls = server.getScheme() == "https" && redirectTarget.getScheme() != "https";
    return equalsNoCase(server.getHost(), redirectTarget.getHost()) && !dropsTls;
}

} // namespace Havena
