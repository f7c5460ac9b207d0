#include "shared/connector/Parameters.h"

#include "core/Constants.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/URI.h>

#include <algorithm>

namespace Havena {

std::string encodeParam(std::string_view value)
{
    // Poco versions differ in whether they escape the comma and square brackets unasked.
    static const std::string reserved = std::string(kUriReservedChars) + ",[]";
    std::string encoded;
    Poco::URI::encode(std::string(value), reserved, encoded);
    return encoded;
}

std::string formatDateParameter(std::chrono::system_clock::time_point time)
{
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch());
    const auto timestamp = Poco::Timestamp::fromEpochTime(seconds.count());
    return encodeParam(Poco::DateTimeFormatter::format(timestamp, "%Y-%m-%d %H:%M:%S"));
}

RemotePathParts splitRemotePath(std::string_view path)
{
    const auto separator = path.find_last_of("/\\");
    const auto nameStart = separator == std::string_view::npos ? 0 : separator + 1;
    std::string folder(path.substr(0, nameStart));
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return {folder, std::string(path.substr(nameStart))};
}

Form& Form::raw(std::string_view name, std::string_view value)
{
    if (!body.empty())
        body += '&';
    body.append(name).append("=").append(value);
    return *this;
}

} // namespace Havena
