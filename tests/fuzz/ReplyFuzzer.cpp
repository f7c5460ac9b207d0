// The input is a server's reply as it comes off the wire, and then the body of a well-formed one.

#include "core/Constants.h"
#include "shared/connector/Calls.h"
#include "shared/connector/Gunzip.h"
#include "shared/connector/Replies.h"
#include "tests/fuzz/Fuzzer.h"

#include <Poco/DeflatingStream.h>
#include <Poco/Exception.h>

namespace Havena::test {
namespace {

/// Nothing for a reply that is refused. The connector catches Poco's exceptions only, so any other is a finding.
template <typename Read>
std::optional<std::string> attempt(std::string_view wire, std::size_t pieceSize, Read read)
try {
    // Both building the reader and reading from it happen inside the function's try block, so a
    // Poco exception from either one gives nullopt.
    ReplyReader reply(inPieces(wire, pieceSize));
    return read(reply);
} catch (const Poco::Exception&) {
    return std::nullopt;
}

std::string readBody(ReplyReader& reply)
{
    auto body = readReplyText(reply);
    // kUnspecified stands for a reply that announces no length, and then there is nothing to
    // compare the body with.
    require(reply.contentLength() == kUnspecified || reply.contentLength() == std::ssize(body),
            "a body has the announced length");
    return body;
}

std::string readFramedBody(ReplyReader& reply)
{
    // A body that ends with the connection looks complete wherever it is cut. Throwing a Poco
    // exception makes attempt return nullopt, and checkAsReply then skips its last check.
    if (reply.endsWithConnection())
        throw Poco::DataException("A cut cannot be noticed");
    return readBody(reply);
}

std::string readCompressedBody(ReplyReader& reply)
{
    Gunzip gunzip([&](std::span<char> into) { return reply.read(into); });
    std::string body;
    std::array<char, 500> block;
    // A count of zero ends the loop. A body of more than 500 bytes needs several reads.
    while (const auto count = gunzip.read(block))
        body.append(block.data(), count);
    return body;
}

std::string readAsTheConnectorDoes(ReplyReader& reply)
{
    std::vector<Poco::Net::HTTPCookie> cookies;
    reply.head().getCookies(cookies);
    return commandReplyOf(parseCompressibleReply(reply, kXmlCommand)).value_or(CommandReply{}).message;
}

std::string gzipped(std::string_view body)
{
    std::ostringstream packed;
    Poco::DeflatingOutputStream packer(packed, Poco::DeflatingStreamBuf::STREAM_GZIP, 1);
    packer << body;
    // Closing writes what the packer still holds and the gzip trailer, so it must come before the
    // string is taken.
    packer.close();
    return packed.str();
}

std::string chunkedReply(std::string_view body, std::size_t chunkSize)
{
    std::string wire = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (std::size_t at = 0; at < body.size(); at += chunkSize) {
        const auto chunk = body.substr(at, chunkSize);
        // Chunk sizes are hexadecimal on the wire: 255 bytes are announced as ff. An empty body
        // never gets here, and its reply has the closing chunk alone.
        wire += concat(std::hex, chunk.size(), "\r\n", chunk, "\r\n");
    }
    return wire + "0\r\n\r\n";
}

void checkAsReply(std::string_view wire, std::size_t dice)
{
    // From 1 to 7 bytes, never 0: dice 20 gives 1 + 6. Two refusals compare equal below, as both
    // are nullopt.
    const auto pieceSize = 1 + dice % 7;
    require(attempt(wire, pieceSize, readBody) == attempt(wire, kAllAtOnce, readBody),
            "a body does not depend on how it arrives");
    require(attempt(wire, pieceSize, readAsTheConnectorDoes) == attempt(wire, kAllAtOnce, readAsTheConnectorDoes),
            "records do not depend on how they arrive");
    // The cut may fall anywhere from 0 to the full size, and the added 1 also keeps an empty input
    // from dividing by zero. A cut reply may be accepted if only bytes after its body are gone.
    if (const auto early = attempt(wire.substr(0, dice % (wire.size() + 1)), kAllAtOnce, readFramedBody))
        require(early == attempt(wire, kAllAtOnce, readBody), "a reply that is cut off does not pass for whole");
}

void checkAsBody(std::string_view body, std::size_t dice)
{
    const auto unpack = [&](std::string_view packed) {
        return attempt(chunkedReply(packed, 1 + dice % 300), 1 + dice % 61, readCompressedBody);
    };
    auto packed = gzipped(body);
    require(unpack(packed) == body, "a compressed body in chunks arrives whole");

    const auto place = dice % packed.size();
    // The place is at most the size less one, so at least the last byte is missing.
    require(!unpack(packed.substr(0, place)), "compressed data that is cut off is refused");
    packed[place] = static_cast<char>(~packed[place]);
    // Inverting a byte always changes it. A refusal passes through value_or, and so does the
    // unchanged body, since damage to a header field such as the time leaves the content alone.
    require(unpack(packed).value_or(std::string(body)) == body, "damage never gives another body");
}

} // namespace

void checkInput(std::string_view input)
{
    // Sizes and places are drawn from the input, so that a finding can be replayed.
    const auto dice = std::hash<std::string_view>{}(input);
    checkAsReply(input, dice);
    if (!input.empty())
        checkAsBody(input, dice);
}

} // namespace Havena::test
