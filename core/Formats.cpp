#include "core/Formats.h"

#include "core/Text.h"
#include "platform/System.h"

#include <iostream>
#include <span>

namespace Havena {
namespace {

struct Format {
    std::string_view name;
    const char* pattern;
};

// The first of each table is its default.
constexpr Format kDateFormats[] = {
    {"MMM dd, yyyy", "%b %d, %Y"}, {"dd/MM/yyyy", "%d/%m/%Y"}, {"dd.MM.yyyy", "%d.%m.%Y"},
    {"dd-MM-yyyy", "%d-%m-%Y"},    {"MM/dd/yyyy", "%m/%d/%Y"}, {"MM-dd-yyyy", "%m-%d-%Y"},
    {"yyyy.MM.dd", "%Y.%m.%d"},    {"yyyy/MM/dd", "%Y/%m/%d"}, {"yyyy-MM-dd", "%Y-%m-%d"},
};
constexpr Format kTimeFormats[] = {
    {"h:mm A", "%h:%M %A"},
    {"h:mm:ss A", "%h:%M:%S %A"},
    {"HH:mm", "%H:%M"},
    {"HH:mm:ss", "%H:%M:%S"},
};

std::string patternOf(std::span<const Format> formats, std::string_view name)
{
    for (const auto& format : formats) {
        if (format.name == name)
            return format.pattern;
    }
    return formats.front().pattern;
}

} // namespace

std::string makeDateTimeFormat(std::string_view dateFormat, std::string_view timeFormat)
{
    return patternOf(kDateFormats, dateFormat) + " " + patternOf(kTimeFormats, timeFormat);
}

int kernelMajorVersion(std::string_view release, std::string_view caller)
{
    const auto dot = release.find('.');
    if (dot == std::string_view::npos)
        return 0;
    const auto number = parseInteger<int>(release.substr(0, dot));
    if (!number)
        std::cerr << caller << " : Unable to detect the OSX version!" << std::endl;
    return number.value_or(0);
}

std::string getOSXVersion()
{
    return platform::osName(kernelMajorVersion(platform::kernelRelease(), __func__));
}

} // namespace Havena
