/*
 * Talks to a real daemon through its HTTP control server and checks the replies, the events that
 * reach the fake user interface and the calls that reach the fake server. Settings that must hold
 * from the beginning are configured before rig.start or rig.mount; later ones go through the
 * config command. The last test passes many secrets through the daemon and then searches what it
 * has written for them.
 */
#include "tests/daemon/DaemonTest.h"

#include "settings/Ciphers.h"
#include "tests/support/Encoding.h"

namespace Havena::test {
namespace {

using Control = DaemonTest;

TEST_F(Control, EveryPathWantsTheConfiguredCredentials)
{
    rig.sandbox.configure({{"driveipcuser", "panel"}, {"driveipcpassword", "Secret"}, {"driveipcport", "34399"}});
    // The client is replaced to match, because the usual one carries the default credentials,
    // which the daemon must now refuse.
    control = ControlClient(34399, "panel", "Secret");
    rig.start();
    // In turn: no credentials, another scheme, text that is no Base64, a wrong case, a password
    // cut short, another user, and the defaults that the configuration replaced.
    const std::string wrongHeaders[] = {
        "",
        "Bearer Secret",
        "Basic !!!",
        encoding::basicCredentials("panel", "secret"),
        encoding::basicCredentials("panel", "Secre"),
        encoding::basicCredentials("other", "Secret"),
        encoding::basicCredentials(ControlClient::kDefaultUser, ControlClient::kDefaultPassword),
    };
    // Unknown paths are in the list as well. They answer 401 and not 404, so the credentials are
    // checked before the path.
    for (const auto* target :
         {"/status", "/control?command=forceexit", "/config?command=get", "/activity", "/checkforupdates",
          "/share?path=a", "/search?path=a", "/ssologin?cookie=a", "/excon?seed=a", "/props?path=a", "/getdlink?path=a",
          "/canceldownload?path=a", "/", "/x"}) {
        for (const auto& header : wrongHeaders)
            EXPECT_EQ(control.withAuthorization(header).get(target).status, 401) << target << ' ' << header;
    }
    // An answer at all shows that the refused forceexit did not end the daemon. The event count
    // shows that the refused share, search and properties requests posted nothing, as each of them
    // posts an event once it is accepted.
    EXPECT_EQ(control.status(), "0");
    EXPECT_EQ(ui.events().size(), 1U);
}

TEST_F(Control, RepliesWithoutASession)
{
    const auto command = [](const std::string& type, const std::string& result, const std::string& message) {
        return "<commands><command><type>" + type + "</type><result>" + result + "</result><message>" + message +
               "</message></command></commands>";
    };
    const std::string xml = "text/xml";
    const std::string html = "text/html";
    const ControlReply notFound{404, html, "404 Sorry, Page Not Found!"};
    const ControlReply forbidden{403, html, "404 Sorry, Forbidden"};
    // Paths are matched by their beginning and by case: /statusx is served as /status, while
    // /Status is not found. Commands mind the case too: EXIT is answered with 1 but ends nothing,
    // since the rows below it are still answered. Text that goes into a reply is escaped, so %3Cs
    // comes back as &lt;s.
    const std::pair<const char*, ControlReply> cases[] = {
        {"/", notFound},
        {"/Status", notFound},
        {"/status%zz", notFound},
        {"/statusx", {200, xml, "<resp><statusrec><status>0</status></statusrec></resp>"}},
        {"/activity", {200, xml, "<resp></resp>"}},
        {"/control", forbidden},
        {"/control?command=getinfo", {200, xml, command("control", "1", "Havena Drive#23.242.0.9064")}},
        {"/control?command=EXIT", {200, xml, command("control", "1", "")}},
        {"/control?command=isuploadinprogress", {200, xml, command("control", "0", "")}},
        {"/control?command=clearcache", {200, xml, command("control", "1", "")}},
        {"/control?command=unmount", {200, xml, command("control", "1", "")}},
        {"/control?command=forcejournalcommit",
         {200, xml, command("control", "1", "All pending actions will be committed immediately")}},
        {"/config?command=set&flag", {200, xml, command("config", "1", "")}},
        {"/config?command=getcookies", {200, xml, "<resp><config><cookie></cookie></config></resp>"}},
        {"/share?path=/a+%3Cb%3E%26", {200, html, "Sharing for path: /a &lt;b&gt;&amp;"}},
        {"/search?path=%3Cs", {200, html, "Searching in path: &lt;s"}},
        {"/getdlink?path=%3Cl", {200, html, "Direct link for path: &lt;l"}},
        {"/ssologin?cookie=a%3Db", {200, html, "SSO Login cookie: "}},
        {"/props?path=/p", {200, xml, command("properties", "1", "")}},
        {"/props", forbidden},
        {"/excon", forbidden},
        {"/canceldownload?path=/x", {200, xml, "<resp><ok>0</ok></resp>"}},
    };
    rig.start();
    for (const auto& [target, expected] : cases) {
        const auto reply = control.get(target);
        EXPECT_EQ(std::tie(reply.status, reply.contentType, reply.body),
                  std::tie(expected.status, expected.contentType, expected.body))
            << target;
    }
    // A plus in this query is a space, so /a+%3Cb%3E%26 becomes /a <b>&, and the user interface
    // gets it without the escaping of the HTML reply.
    EXPECT_TRUE(ui.waitFor("/show_quickshare_dialog", "/a <b>&"));
    EXPECT_TRUE(ui.waitFor("/show_search_dialog", "<s"));
    EXPECT_THAT(ui.bodies("/show_properties_dialog"), ElementsAre("/p"));
    EXPECT_TRUE(ui.waitFor("/sso_cookie_received"));
    EXPECT_THAT(ui.bodies("/sso_cookie_received"), ElementsAre(""));
    EXPECT_THAT(server.requests(), IsEmpty());

    // A broken percent escape in the query gives 500, even for /status, which needs no parameter.
    for (const auto* target : {"/status?%zz", "/control?command=%z", "/activity?%", "/props?path=%", "/excon?seed=%"})
        EXPECT_EQ(control.get(target).status, 500) << target;
    for (const auto* target : {"/config", "/config?command=GET", "/config?command=set&url=%zz", "/share", "/search",
                               "/ssologin", "/getdlink", "/canceldownload"})
        EXPECT_EQ(control.get(target).status, 0) << target;
}

TEST_F(Control, SettingsComeBackAsTheyWereSetButForTheSecrets)
{
    const TextMap hidden{{"driveipcpassword", ControlClient::kDefaultPassword},
                         {"sslkeypassphrase", "phrase"},
                         {"exportword", "someword"},
                         {"exportiv", "000102030405060708090a0b0c0d0e0f"}};
    rig.sandbox.configure(hidden);
    rig.start();
    // A name given twice keeps its last value. Unlike in /share, a plus stays a plus here:
    // a+b%2B%20%26%3C%3E is read as a+b+ &<>.
    control.get("/config?command=set&friendlyname=first&friendlyname=a+b%2B%20%26%3C%3E&password=pw&devauthcode=77");

    const auto reply = control.config("get");
    EXPECT_EQ(reply.field("friendlyname"), "a+b+ &<>");
    EXPECT_EQ(reply.field("devauthcode"), "77");
    EXPECT_EQ(reply.field("version"), "23.242.0.9064");
    for (const auto* key : {"password", "RMC_CLIENT_ID", "sslkeypassphrase", "exportword", "exportiv"})
        EXPECT_THAT(reply.body, Not(HasSubstr(std::string("<") + key + ">")));
    EXPECT_THAT(reply.body, Not(HasSubstr("driveipcpassword")));
}

TEST_F(Control, StatusSaysWhetherALoginNeedsTheUser)
{
    // Each step builds on the settings of the earlier ones. A password alone gives 0, a url with
    // it 1, and emptying the password takes it back to 0. Login mode 1 then needs no password, and
    // mode 2 gives 0 until ssocookie is set.
    const std::pair<TextMap, const char*> steps[] = {
        {{{"password", "pw"}}, "0"},   {{{"url", "http://host"}}, "1"}, {{{"password", ""}}, "0"},
        {{{"loginmode", "1"}}, "1"},   {{{"loginmode", "3"}}, "0"},     {{{"loginmode", "2"}}, "0"},
        {{{"ssocookie", "a=b"}}, "1"},
    };
    rig.start();
    for (const auto& [change, status] : steps) {
        control.config("set", change);
        EXPECT_EQ(control.status(), status) << change.begin()->first << '=' << change.begin()->second;
    }
    rig.sandbox.set("disableautologin", "1");
    EXPECT_EQ(control.status(), "0");
}

TEST_F(Control, TheSessionIsReportedAndExported)
{
    rig.sandbox.configure({{"RMC_CLIENT_ID", "client"}, {"exportword", "word"}, {"sslverify", "VERIFY_RELAXED"}});
    server.setStatusField("teamfoldername", "R&D");
    server.setStatusField("networkfoldername", "Net");
    server.setStatusField("apilevel", "7");
    rig.mount();

    EXPECT_EQ(setting("currentprofile"), "user1");
    EXPECT_EQ(control.config("getfoldernames").body,
              "<resp><foldernames><teamfoldername>R&amp;D</teamfoldername><networkfoldername>Net</networkfoldername>"
              "<teamfolderaccount>teamacct</teamfolderaccount></foldernames></resp>");
    const auto cookies = control.config("getcookies").field("cookie");
    // Three parts joined by #, the last being the profile name. The export below carries the whole
    // text in its extra field.
    EXPECT_THAT(cookies, testing::MatchesRegex(".+#.+#user1"));

    // The same name is encoded by where it goes: R&D is R&amp;D in the folder names above and
    // R%26D in this document.
    const auto document =
        "<commands><data><profilename>user1</profilename><teamfolderdisplayname>R%26D</teamfolderdisplayname>"
        "<teamfolderusername>teamacct</teamfolderusername><networkfolderdisplayname>Net</networkfolderdisplayname>"
        "<defaultlockstatus>1</defaultlockstatus><defaultreadlockstatus>0</defaultreadlockstatus>"
        "<language>english</language><ssllevel>CLIENT_USE</ssllevel><sslverify>VERIFY_STRICT</sslverify>"
        "<apilevel>7</apilevel><disableofficehelper>0</disableofficehelper><extra>" +
        cookies + "</extra></data></commands>";
    const auto exported = control.get("/excon?seed=grain").body;
    // The key text is the client identifier, the export word and the seed, joined without a
    // separator: client, word and grain. The comparison relies on the same document and key giving
    // the same text each time.
    EXPECT_EQ(exported, encryptConfigString(document, "clientwordgrain"));
}

TEST_F(Control, ALinkGoesToTheClipboardAndADownloadCanBeCancelled)
{
    server.putFile("/user1/a.bin", randomContent(100'000));
    rig.mount();
    // The path is given as the user's drive shows it; the daemon turns it into /user1/a.bin for
    // the server.
    control.get("/getdlink", {{"path", "H:\\My Files\\a.bin"}});
    EXPECT_TRUE(ui.waitFor("/copy_link_to_clipboard", "http"));
    EXPECT_EQ(server.count(Call::SharedLink, "/user1/a.bin"), 1U);

    server.inject(Call::Download, Fault().pauseAt(10));
    auto reading = std::async(std::launch::async, [&] { return readFile(rig.myFiles() / "a.bin"); });
    EXPECT_TRUE(server.waitUntilHeld());
    EXPECT_EQ(control.get("/canceldownload", {{"path", "/user1/a.bin"}}).field("ok"), "1");
    // Must come before the release: only then is it the cancelling, and not the server going on,
    // that ends the read.
    EXPECT_EQ(reading.wait_for(kPatience), std::future_status::ready);
    server.release();
    // A cancelled read reports an error, so the part that had arrived is not taken for the whole
    // file.
    EXPECT_ANY_THROW(reading.get());
}

TEST_F(Control, TheRecoveredFolderIsCountedAndEmptied)
{
    rig.mount();
    writeFile(rig.recoveredFolder() / "lost.txt", "x");
    EXPECT_EQ(setting("recovered"), "1");
    EXPECT_EQ(run("emptyrecovered"), "1");
    EXPECT_THAT(recovered(), IsEmpty());
    EXPECT_TRUE(rig.hasActivity("|Act71|"));
}

TEST_F(Control, ARunAtTraceLevelLeavesNoSecretOnDisk)
{
    rig.sandbox.configure({{"loglevel", "trace"}, {"sslkeypassphrase", "KeyPhrase"}, {"exportword", "ExportWord"}});
    rig.start();
    rig.saveSettings({{"httpproxyenabled", "0"}, {"httpproxypassword", "ProxyWord"}});
    server.queueCommand("10013", "", "<winskydock><password>PushedWord</password></winskydock>");
    EXPECT_EQ(run("loginmount"), "1");
    expectWorkingVolume();
    const auto passwordSession = control.config("getcookies").field("cookie");
    control.get("/excon?seed=SeedWord");
    // /Config is not served, as paths mind the case, but its query holds a password that must stay
    // out of the log all the same.
    control.get("/Config?command=set&password=StrayWord");

    server.requireTwoFactor("TwoFactorWord");
    EXPECT_EQ(run("login"), "3");
    EXPECT_EQ(run("login", {{"2facode", "TwoFactorWord"}}), "1");
    const auto deviceCode = server.approveDevice();
    control.config("set", {{"loginmode", "1"}, {"devauthcode", deviceCode}});
    run("login");
    const auto cookies = server.ssoCookies();
    control.get("/ssologin", {{"cookie", cookies}});
    control.config("set", {{"loginmode", "2"}, {"ssocookie", cookies}});
    EXPECT_EQ(run("loginmount"), "1");
    const auto ssoSession = control.config("getcookies").field("cookie");
    EXPECT_EQ(run("forcelogout"), "1");
    rig.stop();

    // Only the part before the first # is searched for. The profile name at the end, user1, is no
    // secret and may well appear in the files.
    const auto hashOf = [](const std::string& session) { return session.substr(0, session.find('#')); };
    const std::string secrets[] = {"s3cret",
                                   "KeyPhrase",
                                   "ExportWord",
                                   "ProxyWord",
                                   "PushedWord",
                                   "SeedWord",
                                   "TwoFactorWord",
                                   "StrayWord",
                                   deviceCode,
                                   "uiclientpass",
                                   hashOf(passwordSession),
                                   hashOf(ssoSession)};
    TextMap files = readTree(rig.sandbox.dataFolder());
    files["output"] = rig.output();
    // Guards against a pass for want of content: had the trace lines been missing, no secret could
    // have been found either. The masked password proves that settings were logged.
    ASSERT_THAT(files.at("HavenaDrive.log"), HasSubstr("password => ****"));
    for (const auto& [name, content] : files) {
        for (const auto& secret : secrets)
            EXPECT_EQ(content.find(secret), std::string::npos) << secret << " is in " << name;
    }
}

} // namespace
} // namespace Havena::test
