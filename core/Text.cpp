#include "core/Text.h"

#include <utf8proc.h>

#include <algorithm>

namespace Havena {
namespace {

char lower(char character)
{
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
}

bool isSameLetter(char left, char right)
{
    return lower(left) == lower(right);
}

bool isXmlCharacter(utf8proc_int32_t code)
{
    return code == '\t' || code == '\n' || code == '\r' || (code >= ' ' && code != 0xFFFE && code != 0xFFFF);
}

std::string withXmlCharactersOnly(std::string_view text)
{
    std::string result;
    while (!text.empty()) {
        utf8proc_int32_t code = -1; // stays so for a byte that begins no character
        const auto read =
            utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), std::ssize(text), &code);
        const auto size = read > 0 ? static_cast<std::size_t>(read) : 1;
        result += isXmlCharacter(code) ? text.substr(0, size) : "\uFFFD";
        text.remove_prefix(size);
    }
    return result;
}

} // namespace

std::string toLowerAscii(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower);
    return lowered;
}

bool equalsNoCase(std::string_view left, std::string_view right)
{
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), isSameLetter);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return equalsNoCase(text.substr(0, prefix.size()), prefix);
}

bool containsNoCase(std::string_view text, std::string_view part)
{
    return part.empty() || std::search(text.begin(), text.end(), part.begin(), part.end(), isSameLetter) != text.end();
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string result;
    for (auto at = text.find(from); !from.empty() && at != std::string_view::npos; at = text.find(from)) {
        result.append(text.substr(0, at)).append(to);
        text.remove_prefix(at + from.size());
    }
    result.append(text);
    return result;
}

std::string escapeXml(std::string_view text)
{
    return replaceAll(replaceAll(replaceAll(withXmlCharactersOnly(text), "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
}

} // namespace Havena
