#include "tests/daemon/DaemonTest.h"

namespace Havena::test {
namespace {

using Login = DaemonTest;

TEST_F(Login, APasswordAndThenAMountOfItsOwn)
{
    rig.start();
    rig.saveSettings({{"password", "wrong"}});
    const auto refused = control.control("loginmount");
    EXPECT_EQ(refused.result(), "0");
    EXPECT_THAT(refused.message(), HasSubstr("KWHV-90020-Server Connection : "));
    EXPECT_TRUE(rig.hasActivity("|Act75|1|" + refused.message()));

    // A proxy that is switched off is not used, by the images' own logins either.
    rig.saveSettings({{"httpproxyenabled", "0"}, {"httpproxyhost", "127.0.0.1"}, {"httpproxyport", "1"}});
    EXPECT_EQ(run("login", {{"myfiles", "Mine"}}), "1");
    EXPECT_FALSE(rig.isMounted());
    EXPECT_FALSE(rig.hasActivity("|Act75|"));

    EXPECT_EQ(run("mount"), "1");
    EXPECT_TRUE(fs::is_directory(rig.mountPoint() / "Mine"));
    EXPECT_EQ(readFile(rig.sandbox.dataFolder() / "profile.png"), FakeServer::kProfileImage);
    EXPECT_EQ(readFile(rig.sandbox.dataFolder() / "brand.png"), FakeServer::kBrandImage);
    std::vector<std::string> activities;
    for (const auto& row : rig.activities())
        activities.push_back(row.second);
    EXPECT_THAT(activities,
                ElementsAre(HasSubstr("|Act72|"), HasSubstr("|Act76|"), HasSubstr("|Act81|"), HasSubstr("|Act82|")));
}

TEST_F(Login, TwoFactor)
{
    server.requireTwoFactor("123456");
    rig.start();
    rig.saveSettings();
    EXPECT_EQ(run("loginmount", {{"2facode", "123456"}}), "0") << "no login has asked for it";
    EXPECT_EQ(run("loginmount"), "3");
    EXPECT_TRUE(ui.received("/show_2FA_dialog", "#user1"));
    EXPECT_EQ(run("loginmount", {{"2facode", "000000"}}), "3");
    EXPECT_FALSE(rig.isMounted());
    EXPECT_EQ(run("loginmount", {{"2facode", " 123456 "}}), "1");
    expectWorkingVolume();
}

TEST_F(Login, ADeviceCode)
{
    rig.start();
    rig.saveSettings({{"loginmode", "1"}, {"password", ""}});
    EXPECT_EQ(control.control("login").message(), "DEVAUTH_USER_APPROVAL_REQ_VALUE");
    EXPECT_TRUE(rig.hasActivity("|Act74|"));
    server.requireAdminApproval();
    EXPECT_EQ(control.control("login").message(), "DEVAUTH_ADMIN_APPROVAL_REQ_VALUE");
    EXPECT_TRUE(rig.hasActivity("|Act73|"));
    EXPECT_EQ(run("loginmount"), "0");
    EXPECT_TRUE(rig.hasActivity("|Act75|1|DEVAUTH_ADMIN_APPROVAL_REQ_VALUE"));

    control.config("set", {{"devauthcode", server.approveDevice()}});
    EXPECT_EQ(run("loginmount"), "1");
    expectWorkingVolume();
    server.timeOutDeviceCode();
    EXPECT_EQ(run("login"), "10");
}

TEST_F(Login, AHandedOverCookieBeatsTheStoredOneUntilLogout)
{
    // Nothing is saved, so the database has no stored login at all.
    rig.sandbox.configure(
        {{"url", server.url()}, {"profile", "user1"}, {"loginmode", "2"}, {"mountpoint", rig.mountPoint()}});
    rig.start();
    EXPECT_EQ(control.control("loginmount").message(), "No cookies stored for SSO mode login");
    EXPECT_THAT(server.requests(), IsEmpty());

    rig.sandbox.set("ssocookie", "pravel-login-hash=stale");
    EXPECT_EQ(run("loginmount"), "0");
    control.get("/ssologin", {{"cookie", server.ssoCookies()}});
    EXPECT_EQ(run("loginmount"), "1");
    expectWorkingVolume();

    rig.sandbox.unset("ssocookie");
    EXPECT_EQ(run("unmount"), "1");
    EXPECT_FALSE(rig.isMounted());
    EXPECT_EQ(control.control("loginmount").message(), "No cookies stored for SSO mode login");
}

TEST_F(Login, OneThatFailsWhileMountedCostsNothing)
{
    rig.sandbox.set("disablerecovering", "1");
    rig.mount();
    {
        const auto file = writeAndHold("open.txt", "unsent");
        EXPECT_EQ(run("login", {{"2facode", "unasked"}}), "0");
        control.config("set", {{"password", "wrong"}});
        EXPECT_EQ(run("loginmount"), "0");
        EXPECT_EQ(readFile(rig.myFiles() / "open.txt"), "unsent");
    }
    rig.commit();
    EXPECT_EQ(server.content("/user1/open.txt"), "unsent");
}

TEST_F(Login, AnotherAccountNeverGetsTheFirstOnesChanges)
{
    FakeServer other;
    rig.mount();
    auto file = writeAndHold("private.txt", "first account's");
    control.config("set", other.settings());
    EXPECT_EQ(run("login"), "1");
    EXPECT_FALSE(rig.isMounted());
    EXPECT_EQ(run("mount"), "1");
    file = Descriptor();

    rig.commit();
    EXPECT_THAT(other.tree("/user1"), IsEmpty());
    EXPECT_THAT(recovered(), ElementsAre("first account's"));
}

TEST_F(Login, AnotherAccountWaitsUntilTheFirstOnesChangesAreSent)
{
    FakeServer other;
    server.putFile("/user1/b.txt", "b");
    rig.mount();
    writeAndStall("a.txt", "a");
    fs::rename(rig.myFiles() / "b.txt", rig.myFiles() / "c.txt");
    control.config("set", other.settings());
    for (const auto* command : {"login", "loginmount"}) {
        const auto reply = control.control(command);
        EXPECT_EQ(reply.result(), "0") << command;
        EXPECT_THAT(reply.message(), HasSubstr("Log out first")) << command;
    }
    EXPECT_TRUE(ui.waitForCount("/uploadinprogress", 2));
    EXPECT_THAT(ui.bodies("/uploadinprogress"), ElementsAre("logout", "logout"));
    EXPECT_TRUE(rig.isMounted());

    server.clearFaults();
    rig.commit();
    EXPECT_EQ(server.tree("/user1"), (TextMap{{"a.txt", "a"}, {"c.txt", "b"}}));
    EXPECT_EQ(run("loginmount"), "1");
    EXPECT_THAT(other.tree("/user1"), IsEmpty());
}

TEST_F(Login, AnAttemptForAnotherAccountEndsTheFirstOnesSession)
{
    // Otherwise the volume would be the first account's, and the code would hand its changes to the second.
    FakeServer other;
    other.requireTwoFactor("123456");
    rig.start();
    rig.saveSettings();
    EXPECT_EQ(run("login"), "1");
    control.config("set", other.settings());
    EXPECT_EQ(run("login"), "3");
    run("mount");
    EXPECT_ANY_THROW(writeFile(rig.myFiles() / "private.txt", "first account's"));

    EXPECT_EQ(run("login", {{"2facode", "123456"}}), "1");
    rig.commit();
    EXPECT_THAT(other.tree("/user1"), IsEmpty());
}

TEST_F(Login, SomebodyElsesCookieTakesTheVolumeDown)
{
    rig.mount({{"loginmode", "2"}, {"ssocookie", server.ssoCookies()}});
    const auto file = writeAndHold("private.txt", "first user's");
    rig.commit(); // sends nothing of the file, which is open for writing
    control.get("/ssologin", {{"cookie", server.ssoCookies()}});
    EXPECT_EQ(run("login"), "1");
    EXPECT_TRUE(rig.isMounted()) << "the same user again";

    server.setStatusField("currentprofile", "user2");
    writeAndStall("queued.txt", "queued");
    EXPECT_EQ(run("login"), "0");
    EXPECT_TRUE(ui.waitFor("/uploadinprogress", "logout"));
    EXPECT_TRUE(rig.isMounted());
    server.clearFaults();
    rig.commit();
    EXPECT_EQ(server.content("/user1/queued.txt"), "queued");

    EXPECT_EQ(run("login"), "1");
    EXPECT_FALSE(rig.isMounted());
    EXPECT_THAT(recovered(), ElementsAre("first user's"));
    EXPECT_EQ(server.content("/user1/private.txt"), std::nullopt);
}

TEST_F(Login, RequestsThatComeAtOnceTakeTheirTurn)
{
    rig.mount();
    std::vector<std::future<std::string>> results;
    for (const auto* command : {"loginmount", "login", "loginmount", "mount", "clearcache", "loginmount"})
        results.push_back(runAside(command));
    for (auto& result : results)
        EXPECT_EQ(result.get(), "1");
    expectWorkingVolume();
}

} // namespace
} // namespace Havena::test
