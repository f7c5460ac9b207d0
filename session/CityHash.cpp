#include "session/CityHash.h"

#include <bit>
#include <utility>

namespace Havena {
namespace {

using Word = std::uint64_t;
using std::rotr;

constexpr Word k0 = 0xc3a5c85c97cb3127;
constexpr Word k1 = 0xb492b66fbe98f273;
constexpr Word k2 = 0x9ae16a3b2f90404f;
constexpr Word k3 = 0xc949d7c7509e6557;

struct Pair {
    Word first;
    Word second;
};

/// Little-endian, whatever the machine.
Word load(std::string_view text, std::size_t at, std::size_t bytes = sizeof(Word))
{
    Word value = 0;
    while (bytes-- > 0)
        value = value << 8 | static_cast<unsigned char>(text[at + bytes]);
    return value;
}

Word shiftMix(Word value)
{
    return value ^ (value >> 47);
}

Word combine(Word low, Word high)
{
    constexpr Word kMultiplier = 0x9ddfea08eb382d69;
    const Word a = shiftMix((low ^ high) * kMultiplier);
    return shiftMix((high ^ a) * kMultiplier) * kMultiplier;
}

Word hashUpTo16(std::string_view text)
{
    const auto size = text.size();
    if (size > 8) {
        const Word last = load(text, size - 8);
        return combine(load(text, 0), rotr(last + size, static_cast<int>(size))) ^ last;
    }
    if (size >= 4)
        return combine(size + (load(text, 0, 4) << 3), load(text, size - 4, 4));
    if (size == 0)
        return k2;
    const Word y = load(text, 0, 1) + (load(text, size / 2, 1) << 8);
    const Word z = size + (load(text, size - 1, 1) << 2);
    return shiftMix(y * k2 ^ z * k3) * k2;
}

Word hashUpTo32(std::string_view text)
{
    const auto size = text.size();
    const Word a = load(text, 0) * k1;
    const Word b = load(text, 8);
    const Word c = load(text, size - 8) * k2;
    const Word d = load(text, size - 16) * k0;
    return combine(rotr(a - b, 43) + rotr(c, 30) + d, a + rotr(b ^ k3, 20) - c + size);
}

/// Mixes `a` and `z` with the two middle words of the 32 bytes at `at`.
Pair mixHalf(std::string_view text, std::size_t at, Word a, Word z)
{
    Word mixed = rotr(a + z, 52) + rotr(a, 37);
    a += load(text, at + 8);
    mixed += rotr(a, 7);
    a += load(text, at + 16);
    return {a + z, mixed + rotr(a, 31)};
}

Word hashUpTo64(std::string_view text)
{
    const auto size = text.size();
    const Word z = load(text, 24);
    const auto v = mixHalf(text, 0, load(text, 0) + (size + load(text, size - 16)) * k0, z);
    const auto w = mixHalf(text, size - 32, load(text, 16) + load(text, size - 32), z + load(text, size - 8));
    const Word r = shiftMix((v.first + w.second) * k2 + (w.first + v.second) * k0);
    return shiftMix(r * k0 + v.second) * k2;
}

/// Mixes two seeds with the 32 bytes at `at`.
Pair mixSeeded(std::string_view text, std::size_t at, Word a, Word b)
{
    const Word z = load(text, at + 24);
    const Word start = a + load(text, at);
    const Word sum = start + load(text, at + 8) + load(text, at + 16);
    return {sum + z, rotr(b + start + z, 21) + rotr(sum, 44) + start};
}

Word hashLong(std::string_view text)
{
    const auto size = text.size();
    Word x = load(text, size - 40);
    Word y = load(text, size - 16) + load(text, size - 56);
    Word z = combine(load(text, size - 48) + size, load(text, size - 24));
    auto v = mixSeeded(text, size - 64, size, z);
    auto w = mixSeeded(text, size - 32, y + k1, x);
    x = x * k1 + load(text, 0);
    for (std::size_t at = 0; at + 64 < size; at += 64) {
        x = (rotr(x + y + v.first + load(text, at + 8), 37) * k1) ^ w.second;
        y = rotr(y + v.second + load(text, at + 48), 42) * k1 + v.first + load(text, at + 40);
        z = rotr(z + w.first, 33) * k1;
        v = mixSeeded(text, at, v.second * k1, x + w.first);
        w = mixSeeded(text, at + 32, z + w.second, y + load(text, at + 16));
        std::swap(z, x);
    }
    return combine(combine(v.first, w.first) + shiftMix(y) * k1 + z, combine(v.second, w.second) + x);
}

} // namespace

std::uint64_t cityHash64(std::string_view text)
{
    if (text.size() <= 16)
        return hashUpTo16(text);
    if (text.size() <= 32)
        return hashUpTo32(text);
    return text.size() <= 64 ? hashUpTo64(text) : hashLong(text);
}

} // namespace Havena
