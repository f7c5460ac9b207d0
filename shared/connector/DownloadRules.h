#pragma once

#include "shared/connector/Calls.h"

#include <Poco/URI.h>

#include <optional>
#include <string>
#include <string_view>

namespace Havena {

/// Path and query of the request for a file's content.
std::string downloadAddress(const std::string& remotePath, const std::string& fileName, const std::string& appName);

/// The value of the Range header for these two bytes, each of which may be kUnspecified. Empty when both are.
std::string rangeHeaderValue(std::int64_t first, std::int64_t last);

/// The bytes that the reply to a ranged read brings.
struct RangeAnswer {
    std::int64_t length = 0;
    std::int64_t fileSize = kUnspecified; ///< when the reply tells it
};

/// Judges the reply to a request for `wanted` bytes from `start` on, by its status, its announced length and its
/// Content-Range. Fewer bytes than asked for are the answer only where the server says that the file ends: a 206 whose
/// range ends at the file's length, or a 416 whose length is at most `start`. Nothing when the reply is not the bytes
/// that were asked for.
std::optional<RangeAnswer> judgeRangeReply(int status, std::int64_t contentLength, std::string_view contentRange,
                                           std::int64_t start, std::int64_t wanted);

/// The session's cookies go only to the server's own host, and never from HTTPS to HTTP.
bool maySendCookies(const Poco::URI& server, const Poco::URI& redirectTarget);

} // namespace Havena
