#include "session/PathText.h"

#include "core/Text.h"

#include <algorithm>
#include <utility>

namespace Havena {

std::string withSlashes(std::string_view path)
{
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

std::string normalizeSeparators(std::string_view path)
{
    return replaceAll(withSlashes(path), "//", "/");
}

std::string confinePath(std::string_view path)
{
    auto result = withSlashes(path);
    for (auto at = result.find(".."); at != std::string::npos; at = result.find("..", at + 2)) {
        const bool beginsName = at == 0 || result[at - 1] == '/';
        const bool endsName = at + 2 == result.size() || result[at + 2] == '/';
        if (beginsName && endsName)
            result.replace(at, 2, "__");
    }
    return result;
}

std::string confineName(std::string_view name)
{
    return replaceAll(withSlashes(name), name == "." || name == ".." ? "." : "/", "_");
}

std::string unescapeXml(std::string_view text)
{
    constexpr std::pair<std::string_view, std::string_view> kEscapes[] = {
        {"&amp;", "&"}, {"&apos;", "'"}, {"&quot;", "\""}, {"&gt;", ">"}, {"&lt;", "<"}};
    std::string result(text);
    for (const auto& [escape, character] : kEscapes)
        result = replaceAll(result, escape, character);
    return result;
}

} // namespace Havena
