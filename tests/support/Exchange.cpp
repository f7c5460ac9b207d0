/*
 * Takes one call from request to reply and applies the fault drawn for it on the way. begin()
 * comes first and may end the call or replace its work; send() comes last. Uploaded files and the
 * replies to other calls pass through transfer(), which cuts them into steps so that pauses,
 * cut-offs and throttling fall on exact byte counts. ConnectionLost, when thrown, ends the call
 * without a complete reply.
 */
#include "tests/support/Exchange.h"

#include <Poco/NumberFormatter.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace Havena::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kBlockSize = 256 * 1024;
constexpr std::uint64_t kThrottledStepsPerSecond = 20;

} // namespace

Exchange::Exchange(const ServerRequest& received, HttpConnection& client, FaultTable& faultTable)
    : request(received), connection(client), faults(faultTable),
      drawn(faults.draw(request.call, request.subject, request.spelling))
{}

std::optional<HttpReply> Exchange::begin()
{
    // The effects add up: a call may be delayed, then held, and once let go still be dropped or
    // given the canned reply.
    if (fault.wait.count() > 0)
        faults.sleepUntil(Clock::now() + fault.wait);
    if (fault.hangs)
        faults.hold(drawn.id);
    if (fault.drops)
        throw ConnectionLost();
    return fault.cannedReply;
}

void Exchange::receiveInto(const Descriptor& file, std::uint64_t size)
{
    transfer(size, [&](std::uint64_t, std::span<char> block) {
        connection.receiveBody(block);
        if (::write(file.get(), block.data(), block.size()) != std::ssize(block))
            throw std::system_error(errno, std::generic_category(), "storing an upload");
    });
}

std::string Exchange::receiveText(std::size_t size)
{
    std::string text(size, '\0');
    connection.receiveBody(text);
    return text;
}

void Exchange::attach(Descriptor file, std::uint64_t offset, std::uint64_t size)
{
    attachment = Attachment{std::move(file), offset, size};
}

void Exchange::send(HttpReply reply)
{
    connection.discardBody();
    // By now the handler may have done its work, yet the client never learns the outcome.
    if (fault.losesReply)
        throw ConnectionLost();
    if (request.call == Call::Upload) // Its transfer went the other way.
        return connection.reply(std::move(reply));

    const std::uint64_t size = attachment ? attachment->size : reply.body.size();
    sendHead(reply, size);
    transfer(size, [&](std::uint64_t done, std::span<char> block) {
        if (attachment)
            readAttachment(done, block);
        else
            reply.body.copy(block.data(), block.size(), done);
        sendPiece({block.data(), block.size()});
    });
    sendPiece({});
}

void Exchange::transfer(std::uint64_t total, const Step& step)
{
    std::vector<char> block(std::min(total, kBlockSize));
    // A point at or past the total is never reached, so an empty body neither pauses nor breaks
    // off.
    for (std::uint64_t done = 0; done < total;) {
        if (fault.pausePoint == done)
            faults.hold(drawn.id);
        if (fault.cutOffPoint == done) {
            // With this framing an orderly close would pass for the end of the body; a reset shows
            // that it was cut off.
            if (fault.framing == Fault::Framing::UntilClose)
                connection.resetOnClose();
            throw ConnectionLost();
        }
        const auto size = nextStepSize(done, total);
        if (fault.rate)
            faults.sleepUntil(Clock::now() + std::chrono::microseconds(size * std::micro::den / *fault.rate));
        step(done, std::span(block).first(size));
        done += size;
    }
}

std::size_t Exchange::nextStepSize(std::uint64_t done, std::uint64_t total) const
{
    auto size = std::min(total - done, kBlockSize);
    // Steps end exactly at the next point. With a total of 600000 and a cut-off at 300000 they are
    // 262144 and 37856 bytes, and then the connection breaks.
    for (const auto& point : {fault.pausePoint, fault.cutOffPoint}) {
        if (point && *point > done)
            size = std::min(size, *point - done);
    }
    // At 1000 bytes a second a step is 50 bytes and waits 50 ms. A rate below 20 would give steps
    // of 0 bytes and an endless loop, hence the minimum of 1.
    if (fault.rate)
        size = std::clamp<std::uint64_t>(*fault.rate / kThrottledStepsPerSecond, 1, size);
    return size;
}

void Exchange::sendHead(HttpReply& reply, std::uint64_t bodySize)
{
    // A length that the fault's own reply names stays, true or not.
    if (fault.framing == Fault::Framing::ContentLength)
        reply.headers.emplace("Content-Length", std::to_string(bodySize));
    else if (fault.framing == Fault::Framing::Chunked)
        reply.headers.emplace("Transfer-Encoding", "chunked");
    connection.send(reply.head());
}

/// The empty piece ends the body.
void Exchange::sendPiece(std::string_view piece)
{
    // A full block is announced as "40000", its size in hexadecimal. The empty piece becomes the
    // closing chunk of size 0; in the other framings it adds no bytes.
    if (fault.framing == Fault::Framing::Chunked)
        connection.send(Poco::NumberFormatter::formatHex(piece.size()) + "\r\n" + std::string(piece) + "\r\n");
    else
        connection.send(piece);
}

void Exchange::readAttachment(std::uint64_t done, std::span<char> block) const
{
    // The position is that of the range plus the progress within it. A short read, as when the
    // file has shrunk, counts as a failure too.
    const auto offset = static_cast<off_t>(attachment->offset + done);
    // The head is out: breaking off is the only way left to report a failure.
    if (::pread(attachment->file.get(), block.data(), block.size(), offset) != std::ssize(block))
        throw ConnectionLost();
}

} // namespace Havena::test
