#include "core/Activities.h"
#include "settings/FsDB.h"
#include "settings/LogSetup.h"
#include "tests/session/SessionFixture.h"
#include "tests/support/Files.h"

#include <Poco/Environment.h>

namespace Havena::test {
namespace {

using namespace testing;
using RemoteManagement = SessionFixture;

TEST_F(RemoteManagement, TheSummaryReportsTenSettings)
{
    sandbox.configure(
        {{"maxdownloadsizeinmb", "30"}, {"lockonupdate", "0"}, {"mountpoint", "/a,b"}, {"loginmode", "2"}});
    std::string status;
    std::string summary;
    session.getRmcPayloadInfo(status, summary);
    EXPECT_EQ(status, "0");
    EXPECT_THAT(
        summary,
        MatchesRegex("Single File Cache Limit[*]30 MB,Lock Automatically on Edit[*]Disabled,Automatic Check for "
                     "Updates[*]Disabled,MAC Address[*]([0-9A-F]{2}:){5}[0-9A-F]{2},Mute Drive "
                     "Notifications[*]Disabled,Automatically Start Drive on Windows Startup[*]Enabled,Automatic "
                     "Login on Drive Startup[*]Enabled,Mount Point[*]/a,b,Login Mode[*]Username and "
                     "Password,Plinthex Office Integration[*]Enabled"));
}

TEST_F(RemoteManagement, APollBringsTheCommandsOfALoggedInSession)
{
    server.queueCommand("10000", "hello");
    HVRecordList commands(1);
    EXPECT_TRUE(session.getRmcCommands(commands));
    EXPECT_THAT(commands, IsEmpty());

    ASSERT_TRUE(logIn());
    server.inject(Call::GetCommands, Fault().drop().times(1));
    EXPECT_FALSE(session.getRmcCommands(commands));
    EXPECT_TRUE(session.getRmcCommands(commands));
    ASSERT_THAT(commands, SizeIs(1));
    EXPECT_EQ(fieldOf(commands[0], "remote_command_id"), "10000");
    EXPECT_EQ(server.pendingCommands(), 0U);
    EXPECT_THAT(server.lastRequest(Call::GetCommands).params, Contains(Pair(_, HasSubstr("Single File Cache Limit"))));
}

TEST_F(RemoteManagement, DisablingAutoLoginForgetsThePasswordOnly)
{
    auto& database = FsDB::instance();
    const auto rowsAfter = [&](const std::function<void()>& step) {
        database.setValues(kSectionConfig, {{"EE", "e"}, {"SS", "s"}, {"DD", "d"}});
        step();
        const auto rows = database.getValues(kSectionConfig);
        return fieldOf(rows, "EE") + fieldOf(rows, "SS") + fieldOf(rows, "DD");
    };
    const auto poll = [this] {
        HVRecordList commands;
        session.getRmcCommands(commands);
    };
    EXPECT_EQ(rowsAfter(poll), "esd");
    EXPECT_EQ(rowsAfter(HVUtil::applyDisableAutoLogin), "esd");
    database.setValue(kSectionConfig, "disableautologin", "1");
    EXPECT_EQ(rowsAfter(poll), "d");
    EXPECT_EQ(rowsAfter(HVUtil::applyDisableAutoLogin), "d");
}

TEST_F(RemoteManagement, OnlyANewValueIsStoredAndAnnounced)
{
    for (const auto* value : {"1", "1", "2"})
        HVUtil::setValueAndSendNotification("driveloginmode", "loginmode", value, true);
    HVUtil::clearDefaultStorageSetting(false);
    HVUtil::clearDefaultStorageSetting(true);

    const Texts notices{
        formatActivity("Act05", {"driveloginmode", "1"}),
        formatActivity("Act05", {"driveloginmode", "2. New setting will be applied after Drive restart."}),
        formatActivity("Act05", {"drivedefaultstorageingb", " Default. Please restart Drive to apply changes."})};
    EXPECT_EQ(takeNotifications(), notices);
    EXPECT_EQ(takeActivities(), notices);
    EXPECT_THAT(ui.bodies("/renewcfg"), ElementsAre("loginmode#1", "loginmode#2"));
    EXPECT_EQ(session.getLoginMode(), HVLoginMode::SingleSignOn);
}

TEST_F(RemoteManagement, TheLogsThatExistAreUploadedAndTheirCopiesDeleted)
{
    const HVFields logSettings{{"testmode", "1"}, {"loglocation", sandbox.root() / "logs"}};
    setupLogging({std::make_shared<HVFields>(logSettings)}, "Other Name");
    Poco::Environment::set("APPDATA", sandbox.root());
    writeFile(sandbox.root() / "Plinthex/data/Plinthexaddin.log", "add-in");
    server.setStatusField("currentprofile", "../x");
    server.makeFolder("/user1/logs");
    ASSERT_TRUE(logIn());

    session.sendLogsToServer("/user1/logs");
    EXPECT_THAT(
        server.tree("/user1/logs"),
        ElementsAre(Pair(MatchesRegex(R"(Havena Drive_\.\._x_....-..-.._..-..-..\.log)"), HasSubstr("Other Name LOG")),
                    Pair(StartsWith("PlinthexAddin_.._x_"), "add-in")));

    writeFile(sandbox.dataFolder() / "hvedc.log", "user interface");
    server.inject(Call::Upload, Fault().fail().times(2));
    session.sendLogsToServer("/user1/logs");
    awaitPosts();
    const auto succeeded = HasSubstr("|SUCCESS|NAME:/user1/logs" + sandbox.root().string());
    const auto failed = HasSubstr("|FAILED|NAME:/user1/logs" + sandbox.root().string());
    EXPECT_THAT(ui.bodies("/uploadstatus"), ElementsAre(succeeded, succeeded, failed, failed, succeeded));
    EXPECT_THAT(readTree(sandbox.root()), Not(Contains(Key(HasSubstr("_x_")))));
}

} // namespace
} // namespace Havena::test
