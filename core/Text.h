#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace Havena {

/// The number in a text that is an optional sign and digits, nothing else; nothing when it does not fit `Integer`.
template <typename Integer>
[[nodiscard]] std::optional<Integer> parseInteger(std::string_view text)
{
    if (text.starts_with('+') && !text.starts_with("+-"))
        text.remove_prefix(1);
    Integer value{};
    const char* const end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc{} || result.ptr != end)
        return std::nullopt;
    return value;
}

// Case means ASCII case here, whatever the locale.
[[nodiscard]] std::string toLowerAscii(std::string_view text);
[[nodiscard]] bool equalsNoCase(std::string_view left, std::string_view right);
[[nodiscard]] bool startsWithNoCase(std::string_view text, std::string_view prefix);
[[nodiscard]] bool containsNoCase(std::string_view text, std::string_view part);

/// Replaces from left to right; what was put in is not scanned again. An empty `from` matches nowhere.
[[nodiscard]] std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

/// Escapes "&", "<" and ">", for the text of an element. What XML cannot hold (most control characters, bytes that are
/// not UTF-8) becomes U+FFFD: a single such byte would make the whole document unreadable.
[[nodiscard]] std::string escapeXml(std::string_view text);

} // namespace Havena
