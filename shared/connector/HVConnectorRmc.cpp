#include "core/Constants.h"
#include "shared/connector/ClientSession.h"
#include "shared/connector/HVConnector.h"
#include "shared/connector/Replies.h"

namespace Havena {

namespace {

constexpr std::chrono::seconds kRmcTimeout{120};
constexpr auto kNotAuthenticated = " : Not authenticated. Cannot get rmc status";

std::string joinedIds(const HVRecordList& records)
{
    std::string ids;
    for (const auto& record : records)
        ids += '#' + fieldOf(record, kRmcRid);
    return ids.erase(0, 1);
}

} // namespace

void HVConnector::setRmcStatus(const std::string& status, const std::string& statusMessage)
{
    const std::lock_guard lock(stateMutex);
    rmcStatus = status;
    rmcStatusMessage = statusMessage;
}

bool HVConnector::getRmcCommands(HVRecordList& records)
try {
    if (!authenticated) {
        rootLog.error(__func__, kNotAuthenticated);
        return false;
    }
    auto form = Form{}.raw("remote_client_id", fieldOf(settings, kRmcClientId));
    {
        const std::lock_guard lock(stateMutex);
        form.encoded("remote_client_status", rmcStatus.empty() ? "0" : rmcStatus);
        form.encoded("remote_client_status_message", rmcStatus.empty() ? "No Issues Found" : rmcStatusMessage);
    }
    const auto session = sendFormRequest(kApiCoreGetRmcCommands, form, kRmcTimeout);
    records = parseReplyRecords(session->reply(), kXmlRmcCommand).getRecords();
    return true;
} catch (const Poco::Exception& error) {
    rootLog.error(__func__, " : Caught Exception ", error.displayText());
    return false;
}

bool HVConnector::ackRmcCommands(const HVRecordList& records)
try {
    if (records.empty())
        return true;
    if (!authenticated) {
        rootLog.error(__func__, kNotAuthenticated);
        return false;
    }
    const auto form =
        Form{}.raw("command_rids", joinedIds(records)).raw("remote_client_id", fieldOf(settings, kRmcClientId));
    const auto session = sendFormRequest(kApiCoreAckRmcCommands, form, kRmcTimeout);
    const auto reply = commandReplyOf(parseReplyRecords(session->reply(), kXmlCommand));
    if (!reply) {
        rootLog.error(kUnexpectedXml);
        return false;
    }
    return reply->succeeded() || noteRefusal("ackRmcCommands: Rmc Command ack failed. ", *reply);
} catch (const Poco::Exception& error) {
    rootLog.error(__func__, " : Caught Exception ", error.displayText());
    return false;
}

bool HVConnector::pollRmcCommands(HVRecordList& records)
{
    return getRmcCommands(records) && ackRmcCommands(records);
}

} // namespace Havena
