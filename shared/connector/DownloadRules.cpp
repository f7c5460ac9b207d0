#include "shared/connector/DownloadRules.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/Text.h"
#include "shared/connector/Parameters.h"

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

bool maySendCookies(const Poco::URI& server, const Poco::URI& redirectTarget)
{
    const bool dropsTls = server.getScheme() == "https" && redirectTarget.getScheme() != "https";
    return equalsNoCase(server.getHost(), redirectTarget.getHost()) && !dropsTls;
}

} // namespace Havena
