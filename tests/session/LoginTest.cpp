#include "core/Activities.h"
#include "settings/FsDB.h"
#include "shared/connector/ConnectorFactory.h"
#include "tests/session/ConfigSeen.h"
#include "tests/session/SessionFixture.h"
#include "tests/support/FakeProxy.h"
#include "tests/support/Files.h"

#include <future>

namespace Havena::test {
namespace {

using namespace testing;
using LoginFlow = SessionFixture;

const std::string kConnectorError = "KWHV-90020-Server Connection : ";

TEST_F(LoginFlow, APasswordLoginTakesOverWhatTheServerSays)
{
    EXPECT_EQ(session.getApiLevel(), "0");
    EXPECT_EQ(session.getNetworkSharesName(), "");
    sandbox.writeBranding({{"productname", "Branded"}});
    server.setStatusField("currentprofile", "User.One");
    server.setStatusField("dateformat", std::nullopt);
    server.setStatusField("defaultdateformat", "yyyy/MM/dd");
    names = {"Meine", "Teams", "Geteilt", "Netz"};

    ASSERT_TRUE(logIn({}, true));
    EXPECT_EQ(message, "untouched");
    EXPECT_EQ(error, "");
    EXPECT_THAT(cacheInitializations, ElementsAre(true));
    EXPECT_THAT(server.lastRequest(Call::Login).header("User-Agent"), HasSubstr("Branded"));
    EXPECT_EQ(session.getProfile(), "User.One");
    EXPECT_EQ(session.localToServerPath("/Meine/a"), "/User.One/a");
    EXPECT_THAT((Texts{session.getMyFilesName(), session.getTeamFoldersName(), session.getSharedWithMeName(),
                       session.getNetworkSharesName(), session.getTeamFolderAccount(), session.getApiLevel()}),
                ElementsAre("Meine", "Teams", "Geteilt", "Netz", "teamacct", "4"));
    EXPECT_EQ(FsDB::instance().getValue(kSectionConfig, "datetimeformat"), "%Y/%m/%d %H:%M");
    EXPECT_THAT(session.getLoginCookieString(), MatchesRegex("sessionhash[0-9]+#sessionseed[0-9]+#user1"));

    server.setStatusField("dateformat", "yyyy-MM-dd");
    ASSERT_TRUE(logIn());
    EXPECT_EQ(session.getDateTimeFormat(), "%Y/%m/%d %H:%M");
}

TEST_F(LoginFlow, ASessionLastsUntilItIsResetOrEnded)
{
    ASSERT_TRUE(logIn());
    const auto first = session.getConnector();
    session.initialize(names, message, error, {}, false);
    session.resetSession();
    EXPECT_EQ(session.getConnector(), first);
    ASSERT_TRUE(logIn());
    EXPECT_NE(session.getConnector(), first);

    session.processExiting();
    session.do2FA(names, "123456", message);
    EXPECT_FALSE(session.isLoggedIn());
    EXPECT_FALSE(session.hasConnector());
    EXPECT_EQ(session.getLoginCookieString(), "");
    EXPECT_EQ(session.serverToLocalPath("/user1"), "/My Files");
}

TEST_F(LoginFlow, EachFailureHasItsMessageNoticeAndDialog)
{
    const struct {
        const char* mode;
        Call call;
        Fault fault;
        std::string message;
        Texts notices;
        std::size_t settingsDialogs;
    } cases[] = {
        {"0", Call::Login, Fault().refuse("Wrong"), kConnectorError + "Wrong", {}, 0},
        {"0", Call::Login, Fault().refuse(""), kConnectorError + "Failed authenticating with Server", {}, 0},
        {"0",
         Call::Status,
         Fault().fail(),
         "Error connecting to server to read server status!",
         {formatActivity("Act110", {kConnectorError})},
         1},
        {"0",
         Call::Status,
         Fault().reply(200, "<none/>"),
         "Invalid server status record retrieved!",
         {formatActivity("Act111", {kConnectorError})},
         1},
        {"1",
         Call::RequestDeviceAccess,
         Fault().refuse("No"),
         kConnectorError + "No",
         {formatActivity("Act75", {kConnectorError + "No"})},
         0},
        {"1",
         Call::RequestDeviceAccess,
         Fault().drop(),
         "Unable to authenticate with server",
         {formatActivity("Act112", {kConnectorError})},
         0},
        {"2", Call::RegisterClient, Fault().refuse("No"), "Failed to register client for RMC management", {}, 0},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.message);
        const auto dialogs = ui.count("/show_settings_dialog");
        sandbox.set("loginmode", expected.mode);
        awaitConfigSeen();
        server.clearFaults();
        server.inject(expected.call, expected.fault);
        EXPECT_FALSE(logIn(parseCookieString(server.ssoCookies())));
        EXPECT_EQ(message, expected.message);
        EXPECT_EQ(takeNotifications(), expected.notices);
        EXPECT_EQ(ui.count("/show_settings_dialog") - dialogs, expected.settingsDialogs);
        EXPECT_EQ(session.getProfile(), "") << "nobody has logged in yet";
    }
    EXPECT_THAT(cacheInitializations, SizeIs(std::size(cases)));
    EXPECT_THAT(takeActivities(), IsEmpty());
}

TEST_F(LoginFlow, WithoutAServerAModeOrAConfigurationNobodyLogsIn)
{
    sandbox.set("loginmode", "3");
    EXPECT_FALSE(logIn());
    EXPECT_EQ(error, "General Exception");
    EXPECT_FALSE(session.hasConnector());

    sandbox.set("loginmode", "1x");
    awaitConfigSeen();
    EXPECT_EQ(session.getLoginMode(), HVLoginMode::Password);
    server.stop();
    EXPECT_FALSE(logIn());
    EXPECT_THAT(error, HasSubstr("ConnectionRefused"));

    std::filesystem::remove(sandbox.bundle() / "config.xml");
    awaitConfigSeen();
    EXPECT_FALSE(logIn());
    EXPECT_EQ(message + error, "untoucheduntouched");
    EXPECT_THAT(cacheInitializations, SizeIs(2));
}

TEST_F(LoginFlow, TheTwoFactorDialogReturnsUntilTheCodeIsRight)
{
    server.requireTwoFactor("123456");
    EXPECT_FALSE(logIn());
    EXPECT_TRUE(session.twoFactorRequired());
    EXPECT_EQ(session.getLoginCookieString(), "##");

    session.do2FA(names, "000000", message);
    EXPECT_FALSE(session.isLoggedIn());
    EXPECT_EQ(message, "untouched");
    EXPECT_EQ(ui.bodies("/show_2FA_dialog"), Texts(2, server.url() + "#user1"));

    session.do2FA(names, "123456", message);
    EXPECT_TRUE(session.isLoggedIn());

    session.do2FA(names, "123456", message);
    EXPECT_FALSE(session.isLoggedIn()) << "the code is used up";
}

TEST_F(LoginFlow, ADeviceAsksForAccessAndThenLogsInWithItsCode)
{
    sandbox.set("loginmode", "1");
    server.requireAdminApproval();
    EXPECT_FALSE(logIn());
    EXPECT_TRUE(session.deviceAuthRequired());
    EXPECT_TRUE(session.isAdminApprovalRequired());
    EXPECT_EQ(message, "Waiting for an administrator's approval#" + server.url() + "#user1");
    EXPECT_THAT(ui.bodies("/show_dev_auth_dialog"), ElementsAre(message));

    sandbox.set("devauthcode", "wrong");
    awaitConfigSeen();
    EXPECT_FALSE(logIn());
    EXPECT_TRUE(session.deviceAuthRequired());
    EXPECT_THAT(ui.bodies("/show_settings_dialog"), ElementsAre("Device code invalid"));

    sandbox.set("devauthcode", server.approveDevice());
    awaitConfigSeen();
    EXPECT_TRUE(logIn());
    EXPECT_FALSE(session.deviceAuthRequired());

    server.timeOutDeviceCode();
    EXPECT_FALSE(logIn());
    EXPECT_TRUE(session.authTimedOut());
    EXPECT_EQ(message, "untouched");
    EXPECT_THAT(ui.bodies("/show_dev_session_timeout_dialog"), ElementsAre(""));
    EXPECT_THAT(takeNotifications(),
                ElementsAre(formatActivity("Act108", {kConnectorError}), formatActivity("Act106", {kConnectorError})));
}

TEST_F(LoginFlow, SingleSignOnNeedsOnlyTheCookies)
{
    sandbox.set("loginmode", "+2");
    EXPECT_FALSE(logIn());
    EXPECT_TRUE(logIn(parseCookieString(server.ssoCookies())));
    EXPECT_EQ(server.count(Call::Login), 0U);
}

TEST_F(LoginFlow, AProxyIsUsedUnlessItIsSwitchedOff)
{
    const FakeProxy proxy("proxy user", "proxy password");
    sandbox.configure(proxy.settings());
    sandbox.set("httpproxyenabled", "0");
    EXPECT_TRUE(logIn());
    EXPECT_THAT(proxy.requests(), IsEmpty());
    EXPECT_NE(session.getSetting("httpproxyhost", false), "");

    sandbox.configure({{"httpproxyenabled", "false"}, {"url", server.url("files.example")}});
    EXPECT_TRUE(logIn());
    EXPECT_THAT(proxy.requests(), Not(IsEmpty()));
}

TEST_F(LoginFlow, AWorkingConnectorStaysUntilAnotherHasLoggedIn)
{
    server.setStatusField("currentprofile", "User.One");
    ASSERT_TRUE(logIn());
    const auto working = session.getConnector();

    server.inject(Call::Login, Fault().hang().refuse("Wrong").times(1));
    auto attempt = std::async(std::launch::async, [this] { return logIn(); });
    EXPECT_TRUE(server.waitUntilHeld());
    EXPECT_EQ(session.getConnector(), working);
    server.release();
    EXPECT_FALSE(attempt.get());

    server.requireTwoFactor("123456");
    EXPECT_FALSE(logIn());
    EXPECT_EQ(session.getConnector(), working);
    EXPECT_EQ(session.getProfile(), "User.One");

    session.do2FA(names, "123456", message);
    EXPECT_TRUE(session.isLoggedIn());
    EXPECT_NE(session.getConnector(), working);

    session.processExiting();
    sandbox.set("profile", "user2");
    EXPECT_FALSE(logIn());
    EXPECT_EQ(session.getProfile(), "User.One") << "the last one who logged in";
}

TEST_F(LoginFlow, ProgressCallbacksReachEveryConnector)
{
    writeFile(sandbox.root() / "a", "abc");
    int lines = 0;
    const auto linesOfAnUpload = [&] {
        lines = 0;
        EXPECT_TRUE(
            session.getConnector()->chunkedUploadFile({.remoteFolder = "/user1", .localPath = sandbox.root() / "a"}));
        return lines;
    };
    ASSERT_TRUE(logIn());
    session.setProgressCallbacks([&](const std::string&) { ++lines; }, {});
    EXPECT_GT(linesOfAnUpload(), 0);
    ASSERT_TRUE(logIn());
    EXPECT_GT(linesOfAnUpload(), 0);
    session.setProgressCallbacks({}, {});
    EXPECT_EQ(linesOfAnUpload(), 0);
}

} // namespace
} // namespace Havena::test
