/*
 * Tests the connector's calls that change files, folders and locks on the server, the last error
 * that they leave, and the polling for queued commands. The changing calls stand in one table,
 * each with the request it must send, so that one test can run them as a sequence and another can
 * make each of them fail. Failures come from faults injected into the fake server.
 */
#include "tests/connector/ConnectorFixture.h"

#include <future>

namespace Havena::test {
namespace {

using namespace std::chrono_literals;

class Commands : public ConnectorFixture {
protected:
    // run makes the call and returns whether it succeeded; request is what lastSent() must give
    // right after it.
    struct Command {
        std::function<bool()> run;
        const char* request;
        // Whether a failure without a refusal empties the last error. The lock calls leave the
        // earlier one as it was.
        bool clearsLastError = true;
    };

    /// In this order they all succeed.
    const std::vector<Command> commands{
        {[this] { return connector.createRemoteFolder("é", "/user1", "2024-01-02%2003%3A04%3A05"); },
         "POST /app/explorer/createfolder path=%2Fuser1&name=%C3%A9&date=2024-01-02%2003%3A04%3A05"},
        {[this] { return connector.renameRemoteItem("/user1", "é", "a b"); },
         "POST /app/explorer/renamefile path=%2Fuser1&name=%C3%A9&newname=a%20b"},
        {[this] { return connector.renameOrMoveRemoteFile("/user1/x", "/user1/a b/x", false); },
         "POST /app/explorer/renameormove fromname=%2Fuser1%2Fx&toname=%2Fuser1%2Fa%20b%2Fx"},
        {[this] { return connector.renameOrMoveRemoteFile("/user1/a b/x", "/user1/y", true); },
         "POST /app/explorer/renameormove fromname=%2Fuser1%2Fa%20b%2Fx&toname=%2Fuser1%2Fy&overwrite=1"},
        {[this] { return connector.deleteRemoteFile("/user1", "a b"); },
         "POST /app/explorer/deletefile path=%2Fuser1&name=a%20b"},
        {[this] { return connector.lockFile("/user1/y", true, "", 0s); },
         "POST /core/lock path=%2Fuser1%2Fy&readlock=1", false},
        {[this] { return connector.lockFile("/user1/y", false, "Tue Jan 02 03:04:05 GMT 2024", 10min); },
         "POST /core/lock path=%2Fuser1%2Fy&readlock=0&expiration=Tue Jan 02 03:04:05 GMT 2024&relative_expiration=600",
         false},
        {[this] { return connector.unlockFile("/user1/y"); }, "POST /core/unlock path=%2Fuser1%2Fy", false},
    };
};

TEST_F(Commands, SendTheirForms)
{
    server.putFile("/user1/x", "moved");
    server.putFile("/user1/y", "replaced");
    for (const auto& command : commands) {
        EXPECT_TRUE(command.run()) << command.request << ": " << connector.getLastError();
        EXPECT_EQ(lastSent(), command.request);
    }
    // The new folder was renamed to "a b", x went into it and out again onto y, and the folder was
    // deleted. What is left is y with the content of x, so the order of the table matters.
    EXPECT_EQ(server.tree("/user1"), (TextMap{{"y", "moved"}}));
}

TEST_F(Commands, OnlyARefusalLeavesAReason)
{
    for (const auto& command : commands) {
        SCOPED_TRACE(command.request);
        failNext(Fault().refuse("the reason"));
        EXPECT_FALSE(command.run());
        EXPECT_EQ(connector.getLastError(), "the reason");

        // Three failures without a reason: a dropped connection, an error status, and a reply with
        // two results in place of one.
        for (const auto& fault : {Fault().drop(), Fault().fail(500, "oops"), Fault().reply(200, kDoubleReply)}) {
            // Set afresh for each fault, so that an emptied error can be told from one left alone.
            connector.setLastError("earlier");
            failNext(fault);
            EXPECT_FALSE(command.run());
            EXPECT_EQ(connector.getLastError(), command.clearsLastError ? "" : "earlier");
        }
    }
}

TEST_F(Commands, LastErrorBelongsToOneThreadAndOneConnector)
{
    connector.setLastError("mine");
    auto elsewhere = std::async(std::launch::async, [&] {
        const auto before = connector.getLastError();
        failNext(Fault().refuse("theirs"));
        connector.deleteRemoteFile("/user1", "a");
        // Both values in one text: it equals "theirs" just when the thread saw nothing of "mine"
        // before its own refusal.
        return before + connector.getLastError();
    });
    EXPECT_EQ(elsewhere.get(), "theirs");
    EXPECT_EQ(newLoggedOut().getLastError(), "");
    EXPECT_EQ(connector.getLastError(), "mine");
}

TEST_F(Commands, PollReportsTheStatusAndAcknowledgesWhatItFetched)
{
    HVRecordList fetched;
    // Nothing is queued, so no acknowledgement follows and the fetch is still the last request.
    EXPECT_TRUE(connector.pollRmcCommands(fetched));
    EXPECT_EQ(lastSent(), "POST /core/getrmccommands remote_client_id=client-7f3a&remote_client_status=0"
                          "&remote_client_status_message=No%20Issues%20Found");

    const auto first = server.queueCommand("10000", "hello");
    const auto second = server.queueCommand("10012");
    server.inject(Call::AckCommands, Fault().refuse("not now").times(1));
    // The refused acknowledgement makes the poll fail, yet the fetched records are already in the
    // list.
    EXPECT_FALSE(connector.pollRmcCommands(fetched));
    EXPECT_EQ(connector.getLastError(), "not now");
    EXPECT_EQ(fieldOf(firstRecord(fetched), "message"), "hello");

    failNext(Fault().fail(500, "oops"));
    EXPECT_FALSE(connector.pollRmcCommands(fetched));
    // Here the fetch itself fails, and the two records of the poll before stay in the list.
    EXPECT_EQ(fetched.size(), 2U);

    connector.setRmcStatus("1", "a*b,c");
    EXPECT_TRUE(connector.pollRmcCommands(fetched));
    EXPECT_EQ(server.lastRequest(Call::GetCommands).body,
              "remote_client_id=client-7f3a&remote_client_status=1&remote_client_status_message=a%2Ab%2Cc");
    // Neither command had been acknowledged, so both come again, and one request names them with a
    // # in between.
    EXPECT_EQ(lastSent(),
              "POST /core/ackrmccommands command_rids=" + first + "#" + second + "&remote_client_id=client-7f3a");
    EXPECT_EQ(server.pendingCommands(), 0U);
}

} // namespace
} // namespace Havena::test
