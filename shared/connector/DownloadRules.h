#pragma once

#include "shared/connector/Calls.h"

#include <Poco/URI.h>

#include <string>

namespace Havena {

/// Path and query of the request for a file's content.
std::string downloadAddress(const std::string& remotePath, const std::string& fileName, const std::string& appName);

/// The value of the Range header for these two bytes, each of which may be kUnspecified. Empty when both are.
std::string rangeHeaderValue(std::int64_t first, std::int64_t last);

/// The session's cookies go only to the server's own host, and never from HTTPS to HTTP.
bool maySendCookies(const Poco::URI& server, const Poco::URI& redirectTarget);

} // namespace Havena
