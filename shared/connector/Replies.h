#pragma once

#include "core/Log.h"
#include "settings/HVXmlHandler.h"
#include "shared/connector/ReplyReader.h"
#include "shared/connector/Stopwatch.h"

#include <Poco/Net/HTTPCookie.h>

#include <optional>
#include <string>
#include <vector>

// From a reply's body to texts and records. All of it throws Poco exceptions, also for a body that breaks off.

namespace Havena {

inline constexpr auto kUnexpectedXml = "Unexpected XML response. More than the expected records received!";

std::string readReplyText(ReplyReader& reply);

/// Parses the body while it arrives.
HVXmlHandler parseReplyRecords(ReplyReader& reply, const char* recordElement);
HVXmlHandler parseReplyRecords(const std::string& text, const char* recordElement);
/// The same for a body that the server may have compressed. With a sink, each record goes to it as it is read.
HVXmlHandler parseCompressibleReply(ReplyReader& reply, const char* recordElement, const RecordSink& sink = {});

/// The server's answer to a command.
struct CommandReply {
    std::string result;
    std::string message;
    std::vector<Poco::Net::HTTPCookie> cookies{}; ///< filled by the login calls only

    [[nodiscard]] bool succeeded() const;
    /// Result and message, for the end of a log line.
    [[nodiscard]] std::string details() const { return concat(" result=", result, " message: ", message); }
};

/// Nothing unless there is exactly one record.
std::optional<CommandReply> commandReplyOf(const HVXmlHandler& parsed);

void logElapsed(LogLevel level, std::string_view callName, const Stopwatch& stopwatch);
void logStatusLine(const ReplyReader& reply);
void logTransferException(std::string_view callName, const Poco::Exception& error);

} // namespace Havena
