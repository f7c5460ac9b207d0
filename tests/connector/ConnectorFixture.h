/*
 * Sets up what the connector tests share: a fake server, a connector that already has a session on
 * it, and the settings and replies that go with them. The tests compare whole requests as text, so
 * the fixed client values here show up again in what they expect, and the two have to change
 * together.
 */
#pragma once

#include "shared/connector/ConnectorFactory.h"
#include "tests/support/FakeServer.h"
#include "tests/support/Files.h"
#include "tests/support/Sandbox.h"

#include <Poco/Environment.h>
#include <gmock/gmock.h>

namespace Havena::test {

inline constexpr auto kClientId = "client-7f3a";
inline constexpr auto kSuccessReply = "<commands><command><result>1</result></command></commands>";
inline constexpr auto kDoubleReply = "<commands><command><result>1</result></command>"
                                     "<command><result>1</result></command></commands>";

/// What ends the form of every login-related call.
inline std::string clientIdentification()
{
    // Repeats the client values of settingsFor, with the node name in brackets after the display
    // name.
    return "&remote_client_id=client-7f3a&remote_client_api_level=4&remote_client_disp_name=Drive (" +
           Poco::Environment::nodeName() +
           ")&remote_client_app_version=1.2&remote_client_os_type=Mac OS&remote_client_os_version=14"
           "&remote_client_type=0";
}

/// The settings for a password login to the server, with changes.
inline HVRecordList settingsFor(const FakeServer& server, TextMap changes = {})
{
    // Neither merge nor insert replaces a key that is there, so a test's change wins over the
    // server's setting, and that over the values below.
    changes.merge(server.settings());
    changes.insert({{"RMC_CLIENT_ID", kClientId},
                    {"RMC_CLIENT_DISP_NAME", "Drive"},
                    {"RMC_CLIENT_APP_VERSION", "1.2"},
                    {"RMC_CLIENT_OS_TYPE", "Mac OS"},
                    {"RMC_CLIENT_OS_VERSION", "14"}});
    return {std::make_shared<HVFields>(changes.begin(), changes.end())};
}

/// A connector with a session on the server, made without a request.
inline HVConnector connectorFor(FakeServer& server, const TextMap& changes = {})
{
    return {settingsFor(server, changes), false, "Agent", parseCookieString(server.ssoCookies())};
}

class ConnectorFixture : public testing::Test {
protected:
    [[nodiscard]] HVConnector newLoggedOut(const TextMap& changes = {}) const
    {
        // No cookies are handed over, unlike in connectorFor, so there is no session.
        return {settingsFor(server, changes), false, "Agent"};
    }

    /// The last request in one line: method, target and body.
    [[nodiscard]] std::string lastSent() const
    {
        const auto request = server.lastRequest();
        return request.method + " " + request.target + (request.body.empty() ? "" : " " + request.body);
    }

    // Where a method sends two requests, the first one takes the fault and the second is answered
    // as usual.
    void failNext(Fault fault) { server.inject(Call::Any, fault.times(1)); }

    // The order matters: members are built from the top, connector needs server, and localFile
    // needs sandbox.
    Sandbox sandbox;
    FakeServer server;
    HVConnector connector = connectorFor(server);
    const std::string localFile = sandbox.root() / "local.bin";
};

} // namespace Havena::test
