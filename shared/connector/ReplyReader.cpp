/*
 * Takes the bytes of one connection apart into the head of a reply and its body. The constructor
 * reads heads until one has a status outside 1xx and then settles what ends the body; read()
 * relies on that choice. Whatever a fill of lineBuffer holds beyond the lines read so far stays in
 * `unread` and is handed out before the source is asked again, so body bytes that came with the
 * head are kept. `remaining` counts down, and a source that ends before it reaches zero means a
 * cut.
 */
#include "shared/connector/ReplyReader.h"

#include "shared/connector/Calls.h"

#include <Poco/Net/NetException.h>

#include <algorithm>
#include <charconv>
#include <sstream>

namespace Havena {

namespace {

using Poco::Net::HTTPResponse;
using Poco::Net::MessageException;

constexpr std::size_t kLongestHead = std::size_t{1024} * 1024;

[[noreturn]] void throwCutOff()
{
    throw MessageException("The reply ends before it is complete");
}

std::uint64_t parseChunkSize(std::string_view line)
{
    // Extensions after the size are ignored: "1a;x=1" gives 26. An empty line is an error, since
    // from_chars needs at least one digit.
    const auto digits = line.substr(0, line.find_first_of("; \t"));
    const char* end = digits.data() + digits.size();
    std::uint64_t size = 0;
    const auto [stop, error] = std::from_chars(digits.data(), end, size, 16);
    if (error != std::errc{} || stop != end)
        throw MessageException("Invalid chunk size");
    return size;
}

} // namespace

ReplyReader::ReplyReader(ByteSource connection) : source(std::move(connection))
{
    unread = {lineBuffer.data(), source(lineBuffer)};
    if (unread.empty())
        throw Poco::Net::NoMessageException();
    do
        readHead();
    while (status() / 100 == 1);
    chooseFraming();
}

std::size_t ReplyReader::read(std::span<char> into)
{
    if (framing == Framing::UntilClose)
        return take(into);
    // Zero here means that no chunk has begun or that the last one is used up. After the closing
    // chunk the framing is Length, so further calls return 0 without touching the source.
    if (framing == Framing::Chunks && remaining == 0)
        beginChunk();
    if (remaining == 0)
        return 0;

    const auto received = take(into.first(std::min<std::uint64_t>(into.size(), remaining)));
    if (received == 0)
        throwCutOff();
    remaining -= received;
    return received;
}

void ReplyReader::readHead()
{
    std::string text;
    for (auto line = readLine(); !line.empty(); line = readLine()) {
        text += line + "\r\n";
        if (text.size() > kLongestHead)
            throw MessageException("The head of the reply is too long");
    }
    std::istringstream stream(text + "\r\n");
    response.clear();
    response.read(stream);

    // Poco keeps the status in an enum that cannot hold those from 512 on, which gateways do send.
    std::string version;
    std::istringstream(text) >> version >> statusCode;
}

void ReplyReader::chooseFraming()
{
    length = kUnspecified;
    if (status() == HTTPResponse::HTTP_NO_CONTENT || status() == HTTPResponse::HTTP_NOT_MODIFIED) {
        // `remaining` is still 0, so such a reply has no body, whatever its headers announce.
        framing = Framing::Length;
    } else if (response.getChunkedTransferEncoding()) {
        framing = Framing::Chunks;
    } else if (response.hasContentLength()) {
        framing = Framing::Length;
        length = response.getContentLength64();
        if (length < 0)
            throw MessageException("Invalid content length");
        remaining = static_cast<std::uint64_t>(length);
    }
}

void ReplyReader::beginChunk()
{
    // The line break after a chunk's data is still unread when the next chunk begins; before the
    // first chunk there is none.
    if (isInsideChunk && !readLine().empty())
        throw MessageException("A chunk is longer than announced");
    isInsideChunk = true;
    remaining = parseChunkSize(readLine());
    // The last chunk leaves a body with nothing remaining. No caller has a use for the trailer.
    if (remaining == 0)
        framing = Framing::Length;
}

std::string ReplyReader::readLine()
{
    std::string line;
    while (unread.find('\n') == std::string_view::npos) {
        line += unread;
        if (line.size() > kLongestHead)
            throw MessageException("A line of the reply is too long");
        unread = {lineBuffer.data(), source(lineBuffer)};
        if (unread.empty())
            throwCutOff();
    }
    const auto end = unread.find('\n');
    line += unread.substr(0, end);
    unread.remove_prefix(end + 1);
    // Checked on the joined line, as "\r" and "\n" may arrive in different fills.
    if (line.ends_with('\r'))
        line.pop_back();
    return line;
}

std::size_t ReplyReader::take(std::span<char> into)
{
    if (unread.empty())
        return source(into);
    const auto count = unread.copy(into.data(), into.size());
    unread.remove_prefix(count);
    return count;
}

} // namespace Havena
