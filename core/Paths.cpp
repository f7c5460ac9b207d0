#include "core/Paths.h"

#include "core/Text.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace Havena {
namespace {

constexpr std::string_view kTemporaryExtensions[] = {"tmp",  "crdownload", "partial", "part", "download",
                                                     "~tmp", "MACTF",      "dwl",     "dwl2", "laccdb"};

bool isSeparator(char character)
{
    return character == '/' || character == '\\';
}

std::string_view lastComponent(std::string_view path)
{
    return {std::find_if(path.rbegin(), path.rend(), isSeparator).base(), path.end()};
}

bool hasTemporaryExtension(std::string_view name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const auto extension = name.substr(dot + 1);
    return extension.ends_with('~') || std::any_of(std::begin(kTemporaryExtensions), std::end(kTemporaryExtensions),
                                                   [&](auto known) { return equalsNoCase(extension, known); });
}

bool isAscii(std::string_view text)
{
    // No early exit, so that the compiler can test many bytes at once.
    unsigned char bits = 0;
    for (const char character : text)
        bits |= static_cast<unsigned char>(character);
    return bits < 0x80;
}

} // namespace

std::string removeTrailingSeparator(std::string_view path)
{
    if (path.size() > 1 && isSeparator(path.back()))
        path.remove_suffix(1);
    return std::string(path);
}

PathParts splitPath(std::string_view path)
{
    const auto name = lastComponent(path);
    const auto parentSize = name.size() == path.size() ? 0 : path.size() - name.size() - 1;
    std::string parent(path.substr(0, parentSize));
    if (path.find('\\') != std::string_view::npos)
        std::replace(parent.begin(), parent.end(), '/', '\\');
    return {std::move(parent), std::string(name)};
}

bool isAtOrUnder(std::string_view path, std::string_view folder)
{
    if (folder.ends_with('/'))
        folder.remove_suffix(1);
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

bool isTemporaryName(std::string_view path)
{
    // A safe save works in a folder of this name, so it counts in any component.
    if (path.find(".sb-") != std::string_view::npos)
        return true;
    const auto name = lastComponent(path);
    return name.starts_with('~') || name == ".DS_Store" || isHiddenName(name) || hasTemporaryExtension(name);
}

std::optional<std::string> toNfc(std::string_view text)
{
    if (isAscii(text))
        return std::string(text);

    utf8proc_uint8_t* composed = nullptr;
    const auto size =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                     &composed, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    const std::unique_ptr<utf8proc_uint8_t, void (*)(void*)> owner(composed, std::free);
    if (size < 0)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(composed), static_cast<std::size_t>(size));
}

} // namespace Havena
