#include "extension/Requests.h"

namespace Havena::sidemark {
namespace {

constexpr std::string_view localhosturl = "http://127.0.0.1:";

bool staysUnencoded(char c)
{
    constexpr std::string_view kMarks = "!$'()*+,-./:;=?@_~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kMarks.find(c) != std::string_view::npos;
}

std::string encodePath(std::string_view path)
{
    constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (staysUnencoded(c))
            encoded += c;
        else
            encoded += {'%', kHexDigits[byte / 16], kHexDigits[byte % 16]};
    }
    return encoded;
}

} // namespace

std::string requestUrl(std::string_view port, std::string_view pathPrefix, std::string_view itemPath)
{
    return std::string(localhosturl).append(port).append(pathPrefix).append(encodePath(itemPath));
}

} // namespace Havena::sidemark
