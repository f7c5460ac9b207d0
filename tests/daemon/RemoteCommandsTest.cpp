#include "tests/daemon/DaemonTest.h"

// The poll before a mount is the timer's own, and need not be waited for.

namespace Havena::test {
namespace {

class RemoteCommands : public DaemonTest {
protected:
    /// Lets the command meet a volume with unsent changes, and answers the refusal's message.
    std::string meetWithUnsentChanges(const std::string& code, const std::string& message)
    {
        rig.mount();
        const auto file = writeAndHold("open.txt", "open");
        writeAndStall("closed.txt", "closed");
        server.queueCommand(code, message);
        const auto reply = control.control("mount");
        EXPECT_EQ(reply.result(), "0");
        EXPECT_FALSE(rig.isMounted());
        EXPECT_FALSE(fs::exists(rig.cacheFolder()));
        EXPECT_EQ(control.config("getcookies").field("cookie"), "");
        server.clearFaults();
        return reply.message();
    }
};

TEST_F(RemoteCommands, AMessageALogRequestAndNewSettings)
{
    server.makeFolder("/user1/logs");
    server.queueCommand("10008");
    server.queueCommand("10000", "Back up <today>");
    server.queueCommand("10012", "", "/user1/logs");
    server.queueCommand("10013", "", "<winskydock><currentlanguage>german</currentlanguage></winskydock>");
    server.queueCommand("10013", "", "<x><winskydock><currentlanguage>cut</currentlanguage></winskydock>");
    rig.mount();

    EXPECT_EQ(server.pendingCommands(), 0U);
    EXPECT_TRUE(rig.hasActivity("|Act80|1|Back up <today>"));
    EXPECT_TRUE(ui.waitFor("/notification", "|Act80|1|Back up <today>"));
    EXPECT_THAT(server.tree("/user1/logs"), ElementsAre(testing::Pair(testing::_, HasSubstr("Havena Drive LOG"))));
    EXPECT_TRUE(ui.waitFor("/notification", "|Act100|"));
    EXPECT_FALSE(rig.hasActivity("|Act100|"));
    EXPECT_THAT(ui.bodies("/renewcfg"), ElementsAre("currentlanguage#german"));
    EXPECT_EQ(setting("currentlanguage"), "german");
}

TEST_F(RemoteCommands, AnEmptyPollClearsTheDefaultStorage)
{
    rig.mount({{"drivedefaultstorageingb", "5"}});
    EXPECT_EQ(setting("drivedefaultstorageingb"), "");
    EXPECT_TRUE(rig.hasActivity("|Act05|2|drivedefaultstorageingb|"));
}

TEST_F(RemoteCommands, ABlockRefusesTheMountAndLosesNothing)
{
    const std::string text = "KWHV-90020-Server Connection : Lost & found";
    rig.sandbox.set("disablerecovering", "1");
    EXPECT_EQ(meetWithUnsentChanges("10002", "Lost & found"), text);
    EXPECT_THAT(ui.bodies("/criticalerror"), ElementsAre("Unauthorized" + text));
    EXPECT_THAT(recovered(), ElementsAre("closed", "open"));

    server.queueCommand("10002");
    EXPECT_EQ(run("loginmount"), "0");
    EXPECT_EQ(run("loginmount"), "1");
    expectWorkingVolume();
}

TEST_F(RemoteCommands, AWipeDestroysEverything)
{
    const std::string text = "KWHV-90008-Server administrator has blocked this device. Application will exit now.";
    EXPECT_EQ(meetWithUnsentChanges("10001", ""), text);
    EXPECT_THAT(ui.bodies("/criticalerror"), ElementsAre("Wipe" + text));
    rig.stop();
    EXPECT_THAT(recovered(), IsEmpty());
}

} // namespace
} // namespace Havena::test
