#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <span>
#include <string>
#include <string_view>

// Each fuzzer is one source file that includes this header and defines checkInput().

namespace Havena::test {

/// An exception that leaves it counts as a finding, like a failed require().
void checkInput(std::string_view input);

inline void require(bool holds, std::string_view promise)
{
    if (!holds) {
        std::cerr << "Broken promise: " << promise << std::endl;
        std::abort();
    }
}

/// Cuts an input into `count` texts. The last takes all that is left, and missing ones are empty.
template <std::size_t count>
std::array<std::string, count> cut(std::string_view input, char separator)
{
    std::array<std::string, count> texts;
    for (auto& text : texts) {
        text = input.substr(0, &text == &texts.back() ? input.size() : input.find(separator));
        input.remove_prefix(std::min(text.size() + 1, input.size()));
    }
    return texts;
}

inline constexpr auto kAllAtOnce = std::string_view::npos;

/// A ByteSource of the bytes, which must outlive it.
inline auto inPieces(std::string_view bytes, std::size_t pieceSize = kAllAtOnce)
{
    return [bytes, pieceSize](std::span<char> into) mutable {
        const auto count = bytes.copy(into.data(), std::min(into.size(), pieceSize));
        bytes.remove_prefix(count);
        return count;
    };
}

/// Whether the text, as part of a path, is one step down.
inline bool isOneName(std::string_view text)
{
    return !text.empty() && text != "." && text != ".." && text.find_first_of("/\\") == std::string_view::npos;
}

} // namespace Havena::test

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Havena::test::checkInput({reinterpret_cast<const char*>(data), size});
    return 0;
}
