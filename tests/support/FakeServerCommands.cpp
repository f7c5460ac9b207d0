#include "tests/support/Encoding.h"
#include "tests/support/Exchange.h"
#include "tests/support/Replies.h"

#include <Poco/StringTokenizer.h>

namespace Havena::test {

std::string FakeServer::queueCommand(const std::string& code, const std::string& message, const std::string& payload)
{
    auto id = std::to_string(++lastSerial);
    const std::lock_guard lock(mutex);
    commands.push_back({{"rid", id}, {"remote_command_id", code}, {"message", message}, {"payload", payload}});
    return id;
}

std::size_t FakeServer::pendingCommands() const
{
    const std::lock_guard lock(mutex);
    return commands.size();
}

HttpReply FakeServer::onGetCommands(Exchange& exchange)
{
    for (const char* name : {"remote_client_id", "remote_client_status", "remote_client_status_message"})
        exchange.request.required(name);
    const std::lock_guard lock(mutex);
    std::string records;
    for (const auto& command : commands)
        records += encoding::recordElement("rmc_command", command);
    return replies::xml("rmc_commands", records);
}

HttpReply FakeServer::onAckCommands(Exchange& exchange)
{
    exchange.request.required("remote_client_id");
    const Poco::StringTokenizer ids(exchange.request.required("command_rids"), "#");
    const std::lock_guard lock(mutex);
    std::erase_if(commands, [&](const TextMap& command) { return ids.has(command.at("rid")); });
    return replies::success();
}

} // namespace Havena::test
