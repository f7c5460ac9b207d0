#include "shared/connector/Replies.h"

#include "core/Constants.h"
#include "shared/connector/Gunzip.h"

#include <Poco/Net/SSLException.h>

#include <istream>

namespace Havena {

namespace {

constexpr std::size_t kTextBlockSize = 8192;

class SourceBuffer : public std::streambuf {
public:
    explicit SourceBuffer(ByteSource bytes) : source(std::move(bytes)) {}

protected:
    int_type underflow() override
    {
        const auto count = source(block);
        setg(block.data(), block.data(), block.data() + count);
        return count == 0 ? traits_type::eof() : traits_type::to_int_type(block.front());
    }

private:
    ByteSource source;
    std::array<char, kTextBlockSize> block;
};

// Some servers end a reply of unannounced length by dropping the connection without closing TLS first. That can't be
// accepted for a file, but a document shows by itself whether it is whole.
ByteSource documentOf(ReplyReader& reply)
{
    return [&reply](std::span<char> into) -> std::size_t {
        try {
            return reply.read(into);
        } catch (const Poco::Net::SSLException&) {
            if (!reply.endsWithConnection())
                throw;
            return 0;
        }
    };
}

HVXmlHandler parseSource(ByteSource source, const char* recordElement, const RecordSink& sink = {})
{
    SourceBuffer buffer(std::move(source));
    std::istream stream(&buffer);
    // A stream would otherwise swallow its source's exception and look as if it had ended.
    stream.exceptions(std::ios::badbit);
    HVXmlHandler handler(recordElement, sink);
    handler.parse(stream);
    return handler;
}

} // namespace

std::string readReplyText(ReplyReader& reply)
{
    const auto source = documentOf(reply);
    std::string text;
    std::array<char, kTextBlockSize> block;
    while (const auto count = source(block))
        text.append(block.data(), count);
    return text;
}

HVXmlHandler parseReplyRecords(ReplyReader& reply, const char* recordElement)
{
    return parseSource(documentOf(reply), recordElement);
}

HVXmlHandler parseReplyRecords(const std::string& text, const char* recordElement)
{
    HVXmlHandler handler(recordElement);
    handler.parseText(text);
    return handler;
}

HVXmlHandler parseCompressibleReply(ReplyReader& reply, const char* recordElement, const RecordSink& sink)
{
    const auto& head = reply.head();
    if (!head.has("Content-Encoding") || head.get("Content-Encoding") != "gzip")
        return parseSource(documentOf(reply), recordElement, sink);

    Gunzip gunzip(documentOf(reply));
    return parseSource([&gunzip](std::span<char> into) { return gunzip.read(into); }, recordElement, sink);
}

bool CommandReply::succeeded() const
{
    return result == kValue1;
}

std::optional<CommandReply> commandReplyOf(const HVXmlHandler& parsed)
{
    const auto& records = parsed.getRecords();
    if (records.size() != 1)
        return std::nullopt;
    return CommandReply{fieldOf(records.front(), kFieldResult), fieldOf(records.front(), kFieldMessage)};
}

void logElapsed(LogLevel level, std::string_view callName, const Stopwatch& stopwatch)
{
    rootLog.log(level, callName, " : Elapsed time = ", stopwatch.seconds(), " secs");
}

void logStatusLine(const ReplyReader& reply)
{
    rootLog.trace(reply.status(), ' ', reply.head().getReason());
}

void logTransferException(std::string_view callName, const Poco::Exception& error)
{
    rootLog.error(callName, " : [", error.displayText(), "] with message [", error.message(), "]");
}

} // namespace Havena
