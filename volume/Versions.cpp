/*
 * Compares four-part version numbers part by part, as numbers rather than as text.
 */
#include "volume/Versions.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

namespace Havena {
namespace {

using Version = std::array<long long, 4>;

std::optional<Version> parseVersion(const std::string& text)
{
    if (std::count(text.begin(), text.end(), '.') != 3)
        return std::nullopt;
    Version version{};
    std::size_t start = 0;
    for (auto& part : version) {
        part = std::strtoll(text.c_str() + start, nullptr, 10);
        // After the last part find returns npos, and adding 1 wraps to 0, which is no longer used.
        start = text.find('.', start) + 1;
    }
    return version;
}

} // namespace

bool compareVersions(const std::string& a, const std::string& b, bool bNewer)
{
    const auto first = parseVersion(a);
    const auto second = parseVersion(b);
    if (!first || !second)
        return false;
    return bNewer ? *second > *first : *first > *second;
}

} // namespace Havena
