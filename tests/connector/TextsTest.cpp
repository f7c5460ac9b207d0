/*
 * Checks the parts of the connector that work on text alone, without a server: parameter encoding,
 * dates, paths, speeds, cookies, the redirect rule and the framing of HTTP replies. The tests run
 * tables of input and expected output through one function. For the framing, a small helper plays
 * the network and turns a refusal into a word, so that good and bad replies fit in one table.
 */
#include "shared/connector/ConnectorFactory.h"
#include "shared/connector/DownloadRules.h"
#include "shared/connector/ReplyReader.h"
#include "shared/connector/StreamCopy.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

namespace Havena {
namespace {

using namespace std::chrono_literals;

TEST(Parameters, OnlyUnreservedBytesStayUnencoded)
{
    constexpr std::string_view kept = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.~";
    constexpr std::string_view digits = "0123456789ABCDEF";
    for (unsigned code = 0; code < 256; ++code) {
        const std::string byte(1, static_cast<char>(code));
        // Builds the escape from the two hexadecimal digits: a slash is 47, which gives 47 / 16 =
        // 2 and 47 % 16 = 15, so %2F. The index is the unsigned code, because a char above 127 may
        // be negative.
        const std::string escaped{'%', digits[code / 16], digits[code % 16]};
        EXPECT_EQ(encodeParam(byte), kept.find(byte) == std::string_view::npos ? escaped : byte) << code;
    }
}

TEST(Parameters, DatesAreUtcWithoutFraction)
{
    // The seconds stand for 03:04:05 UTC on 2 January 2024. With 999 ms added, rounding would give
    // 06, so the fraction has to be cut off.
    const std::chrono::system_clock::time_point time(1704164645s + 999ms);
    EXPECT_EQ(formatDateParameter(time), "2024-01-02%2003%3A04%3A05");
}

TEST(Parameters, PathsSplitAtEitherSeparator)
{
    // Backslashes come out as slashes and the folder keeps its last one. Without a separator the
    // folder is empty; with one at the end the name is.
    const std::array<const char*, 3> cases[] = {
        {R"(\a\b\c.txt)", "/a/b/", "c.txt"}, {"c.txt", "", "c.txt"}, {"a/b/", "a/b/", ""}, {"", "", ""}};
    for (const auto& [path, folder, name] : cases) {
        EXPECT_EQ(splitRemotePath(path).folder, folder) << path;
        EXPECT_EQ(splitRemotePath(path).name, name) << path;
    }
}

TEST(SpeedText, HasThreeDigitsAndStepsOfAThousand)
{
    // Exactly 1000 still counts as bytes, and three digits then force the form 1e+03. 1234567 is
    // divided by a million and shortened to 1.23.
    const std::pair<std::int64_t, const char*> cases[] = {{0, "0 Bytes/s"},         {1000, "1e+03 Bytes/s"},
                                                          {2000, "2 KB/s"},         {1234567, "1.23 MB/s"},
                                                          {5500000000, "5.5 GB/s"}, {2000000000000, "2 TB/s"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formatSpeed(bytes, 1s), text);
}

TEST(CookieText, KeepsPairsWithExactlyOneEqualsSign)
{
    // Pairs are split at commas and trimmed. A part with no equals sign or several is dropped, but
    // an empty name or value is kept. A line break inside a part drops it, as it could otherwise
    // add a line to the request head; around d=3 it is merely trimmed.
    const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                         {"a=1, b = 2 ,", "a:1|b:2|"},
                                                         {"a=x==,bare,b=2", "b:2|"},
                                                         {"a=,=2", "a:|:2|"},
                                                         {"a=1\r\nHost: x,b\nc=2,\r\nd=3\n", "d:3|"}};
    for (const auto& [text, expected] : cases) {
        std::string found;
        for (const auto& cookie : parseCookieString(text))
            found += cookie.getName() + ":" + cookie.getValue() + "|";
        EXPECT_EQ(found, expected) << text;
    }

    std::string user;
    // The last pair with the exact name wins; the differently capitalised one is ignored.
    parseCookieString("pravel-login-user=ann,pravel-login-user=bob,Pravel-Login-User=eve", &user);
    EXPECT_EQ(user, "bob");
}

TEST(RedirectRule, CookiesStayWithTheServersHostAndItsTls)
{
    // The host is compared without regard to case and port, and a step up to https is allowed, a
    // step down is not. In the last row the text before the @ is user information, so the real
    // host is a different one.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"https://files.example", "https://FILES.example:8443/x", true},
        {"http://files.example", "https://files.example/x", true},
        {"https://files.example", "http://files.example/x", false},
        {"https://files.example", "https://cdn.files.example/x", false},
        {"https://files.example", "https://files.example@evil.example/x", false},
    };
    for (const auto& [server, target, expected] : cases)
        EXPECT_EQ(maySendCookies(Poco::URI(server), Poco::URI(target)), expected) << target;
}

/// The body of a reply that arrives in pieces of that size; "refused" when it is not accepted.
std::string bodyOf(std::string_view wire, std::size_t pieceSize)
try {
    // Hands out at most pieceSize bytes and removes them from the front. Once the text is used up
    // it returns 0, which is how the reader sees the connection end.
    ReplyReader reply([&](std::span<char> into) {
        const auto count = wire.copy(into.data(), std::min(into.size(), pieceSize));
        wire.remove_prefix(count);
        return count;
    });
    std::string body;
    copyStream([&](std::span<char> into) { return reply.read(into); }, [&](std::string_view bytes) { body += bytes; },
               kUnspecified);
    return body;
} catch (const Poco::Exception&) {
    // Covers a refusal while the reader is built as well as one while the body is read. Exceptions
    // of other kinds pass through and fail the test.
    return "refused";
}

TEST(ReplyFraming, TellsAnEndFromABreak)
{
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    // Chunk sizes are hexadecimal, so A announces ten bytes; the note after the semicolon and the
    // trailer are not part of the body. Without a length the end of the connection ends the body,
    // but a missing last chunk is a break. The size of 17 digits is 16 to the power of 16, one
    // more than 64 bits hold, and could wrap round to the 0 of a last chunk.
    const std::pair<std::string, const char*> cases[] = {
        {ok + "Content-Length: 3\r\n\r\nabcdef", "abc"},
        {ok + "\r\nuntil the end", "until the end"},
        {"HTTP/1.1 100 Continue\r\n\r\n" + ok + "content-length: 1\r\n\r\nx", "x"},
        {"HTTP/1.1 909 Unheard Of\r\n\r\nwhy", "why"},
        {"HTTP/1.1 204 No Content\r\n\r\nstray", ""},
        {chunked + "2;note=1\r\nab\r\nA\r\n0123456789\r\n0\r\nTrailer: x\r\n\r\n", "ab0123456789"},
        {"", "refused"},
        {ok + "Server: cut in the head\r\n", "refused"},
        {ok + "Content-Length: 4\r\n\r\nabc", "refused"},
        {ok + "Content-Length: -1\r\n\r\nabc", "refused"},
        {ok + "Content-Length: many\r\n\r\nabc", "refused"},
        {chunked + "2\r\nab\r\n", "refused"},
        {chunked + "5\r\nab", "refused"},
        {chunked + "2\r\nabc\r\n0\r\n\r\n", "refused"},
        {chunked + "2\r\nab\r\n\r\n", "refused"},
        {chunked + "10000000000000000\r\n", "refused"},
        {"SSH-2.0\r\n\r\n", "refused"},
    };
    for (const auto& [wire, body] : cases) {
        // Single bytes split each line and number across reads, while 4096 delivers the whole
        // reply at once. The result must not depend on it.
        EXPECT_EQ(bodyOf(wire, 1), body) << wire;
        EXPECT_EQ(bodyOf(wire, 4096), body) << wire;
    }
}

} // namespace
} // namespace Havena
