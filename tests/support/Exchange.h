#pragma once

#include "tests/support/FakeServer.h"

namespace Havena::test {

/// One call of a FakeServer with the fault that it drew. The handlers know nothing of faults: they all happen here.
class Exchange {
public:
    Exchange(const ServerRequest& received, HttpConnection& client, FaultTable& faultTable);

    /// Delays or hangs the call. Returns the reply that is to take the place of carrying it out, if any.
    std::optional<HttpReply> begin();

    /// Appends the next bytes of the request's body to a file.
    void receiveInto(const Descriptor& file, std::uint64_t size);
    /// The next bytes of the request's body, outside the transfer.
    std::string receiveText(std::size_t size);

    /// Makes a range of a file the body of the reply.
    void attach(Descriptor file, std::uint64_t offset, std::uint64_t size);
    void send(HttpReply reply);

    const ServerRequest& request;

private:
    struct Attachment {
        Descriptor file;
        std::uint64_t offset;
        std::uint64_t size;
    };
    /// Moves the bytes from `done` on, using the block, whose size is their number.
    using Step = std::function<void(std::uint64_t done, std::span<char> block)>;

    void transfer(std::uint64_t total, const Step& step);
    [[nodiscard]] std::size_t nextStepSize(std::uint64_t done, std::uint64_t total) const;
    void sendHead(HttpReply& reply, std::uint64_t bodySize);
    void sendPiece(std::string_view piece);
    void readAttachment(std::uint64_t done, std::span<char> block) const;

    HttpConnection& connection;
    FaultTable& faults;
    const FaultTable::Drawn drawn;
    const Fault& fault = drawn.fault;
    std::optional<Attachment> attachment;
};

} // namespace Havena::test
