/*
 * Drives a connector through password, device code, second factor and single sign-on logins
 * against the fixture's fake server. A test builds a client that has no session, makes a call, and
 * then compares the request the server received, the client's flags and its error texts. A
 * scripted answer has to be queued before the call it is meant for, and the last request has to be
 * read before another call replaces it. The later tests cover what depends on a login: device
 * approval, logout, the log, connectors made by the factory, and calls that must send nothing
 * without a session.
 */
#include "core/Log.h"
#include "tests/connector/ConnectorFixture.h"
#include "tests/core/LogCapture.h"

namespace Havena::test {
namespace {

using testing::HasSubstr;
using testing::Not;

using Login = ConnectorFixture;

// Joins the four login flags into one text, so a single comparison also proves that the other
// flags are off. Two flags set together would give a text such as "in2fa", which no expected value
// matches.
std::string flagsOf(const HVConnector& connector)
{
    return concat(connector.isAuthenticated() ? "in" : "", connector.isTwoFARequired() ? "2fa" : "",
                  connector.isAuthCodeTimedOut() ? "timedout" : "", connector.isAuthCodeInvalid() ? "invalid" : "");
}

TEST_F(Login, PasswordOpensASessionWhoseCookiesGoWithLaterRequests)
{
    auto client = newLoggedOut();
    ASSERT_TRUE(client.Authenticate(false));

    // The password holds a space, an ampersand and an equals sign. Unencoded, the ampersand would
    // end the password field and start another one. The argument false shows up as no2facode=0.
    EXPECT_EQ(lastSent(), "POST /core/loginguest userid=user1&password=s3cret%20%26%3Dpass" + clientIdentification() +
                              "&no2facode=0");
    const auto device = "Agent%28" + encodeParam(Poco::Environment::nodeName()) + "%29";
    TextMap headers{{"user-agent", "Agent"}, {"connection", "Close"}, {"host", concat("127.0.0.1:", server.port())}};
    auto postHeaders = headers;
    // The login request has an encoded line feed at the end of its device-info, which the later
    // GET lacks. Its cookie header is present but empty, because there is no session yet.
    postHeaders.insert({{"device-info", device + "%0A"},
                        {"cookie", ""},
                        {"content-type", "application/x-www-form-urlencoded"},
                        {"content-length", std::to_string(server.lastRequest().body.size())}});
    // Compares whole maps, so an additional header fails the test just as a missing one does.
    EXPECT_EQ(server.lastRequest().headers, postHeaders);

    HVRecordList status;
    ASSERT_TRUE(client.getServerStatus(status, true));
    EXPECT_EQ(lastSent(), "GET /core/getsystemstatus?nousage=0");
    // The copy for the POST was taken earlier, so this map still lacks the content headers, and a
    // GET that sent them would fail below.
    headers.insert(
        {{"device-info", device},
         {"cookie", "pravel-login-hash=sessionhash2; pravel-login-seed=sessionseed2; pravel-login-user=user1"}});
    EXPECT_EQ(server.lastRequest().headers, headers);
    EXPECT_EQ(fieldOf(firstRecord(status), "currentprofile"), "user1");
}

TEST_F(Login, ModeChoosesTheCredential)
{
    // Empty text, a word and "+0" select the password, while 1 and -2 select the device code. The
    // ampersand after a%26b pins where the value ends.
    const std::pair<const char*, const char*> cases[] = {
        {"", "&password="}, {"one", "&password="}, {"+0", "&password="}, {"1", "&dsc=a%26b&"}, {"-2", "&dsc=a%26b&"}};
    for (const auto& [mode, credential] : cases) {
        newLoggedOut({{"loginmode", mode}, {"devauthcode", "a&b"}}).Authenticate(true);
        EXPECT_THAT(lastSent(), HasSubstr(concat("userid=user1", credential))) << mode;
        EXPECT_THAT(lastSent(), testing::EndsWith("&no2facode=1"));
    }
}

TEST_F(Login, NothingIsSentWithoutCredentialOrAddress)
{
    // An empty password, a device code that is absent or empty, and an address whose port is no
    // number. These fail without leaving an error text, so a caller has only the return value to
    // go by.
    const TextMap cases[] = {
        {{"password", ""}}, {{"loginmode", "1"}}, {{"loginmode", "1"}, {"devauthcode", ""}}, {{"url", "http://a:b"}}};
    for (const auto& changes : cases) {
        auto client = newLoggedOut(changes);
        EXPECT_FALSE(client.Authenticate(false));
        EXPECT_EQ(client.getLastError(), "");
    }
    EXPECT_FALSE(HVConnector({}, false, "Agent").Authenticate(false));
    // One count at the end covers the cases above and also shows that building a connector sends
    // nothing.
    EXPECT_EQ(server.count(), 0U);
}

TEST_F(Login, EachAnswerLeavesItsFlagOrText)
{
    // The two texts default to empty, so rows that expect none can stop early. The refusal "wrong"
    // is read by mode: in mode 1 it sets the invalid flag and leaves no text, in mode 2 it sets no
    // flag and becomes the last error.
    const struct {
        const char* mode;
        Fault answer;
        const char* flags;
        const char* lastError = "";
        const char* connectionError = "";
    } cases[] = {
        {"0", Fault().reply(200, kSuccessReply), "in"},
        {"0", Fault().refuse("token", "3"), "2fa"},
        {"1", Fault().refuse("late", "10"), "timedout"},
        {"1", Fault().refuse("wrong"), "invalid"},
        {"2", Fault().refuse("wrong"), "", "wrong"},
        {"0", Fault().reply(200, kDoubleReply), ""},
        {"0", Fault().fail(502, "Bad gateway"), "", "Invalid response, check Server.", "SAXParseException"},
        {"0", Fault().drop(), "", "No message received", "NoMessageException"},
    };
    for (const auto& [mode, answer, flags, lastError, connectionError] : cases) {
        auto client = connectorFor(server, {{"loginmode", mode}, {"devauthcode", "code"}});
        // Authenticate has to drop this older text, otherwise the rows that expect an empty last
        // error would fail.
        client.setLastError("from an earlier call");
        failNext(answer);
        // The std::string makes this a comparison of characters; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(client.Authenticate(false), flags == std::string("in"));
        EXPECT_EQ(flagsOf(client), flags);
        EXPECT_EQ(client.getLastError(), lastError);
        // An empty substring matches whatever text is there, so rows without a connection error
        // leave it unchecked here.
        EXPECT_THAT(client.getConnectionError(), HasSubstr(connectionError));
        // Reading an error text also clears it, so this second read finds both empty. The checks
        // of the texts must therefore come first, and a caller that needs a text twice has to keep
        // it.
        EXPECT_EQ(client.getLastError() + client.getConnectionError(), "");
    }
}

TEST_F(Login, SecondFactorIsEncodedAndMayBeTriedAgain)
{
    server.requireTwoFactor("123456");
    auto client = newLoggedOut();
    // This failed login is a needed step: it gives the client the token that twoFactorLogin sends
    // along with the code.
    ASSERT_FALSE(client.Authenticate(false));

    EXPECT_FALSE(client.twoFactorLogin("1&x=2"));
    EXPECT_EQ(lastSent(), "POST /core/2falogin userid=user1&code=1%26x%3D2&token=token2" + clientIdentification());
    EXPECT_EQ(client.getLastError(), "Invalid security code");

    // A wrong code does not use up the token, so the same client may try again without a new
    // Authenticate. The listing then shows that the session really works.
    EXPECT_TRUE(client.twoFactorLogin("123456"));
    EXPECT_TRUE(client.getFileList("/user1"));
}

TEST_F(Login, DeviceAsksForAccessThenUsesItsCode)
{
    auto client = newLoggedOut();
    server.requireAdminApproval();
    EXPECT_TRUE(client.requestDeviceAccess());
    EXPECT_EQ(lastSent(), "POST /core/requestdeviceaccess userid=user1" + clientIdentification());
    EXPECT_TRUE(client.isAdminApprovalRequired());

    failNext(Fault().refuse("blocked"));
    EXPECT_FALSE(client.requestDeviceAccess());
    EXPECT_EQ(client.getLastError(), "blocked");
    // A refused request leaves the approval flag as the previous call set it; the successful one
    // below clears it.
    EXPECT_TRUE(client.isAdminApprovalRequired());

    server.requireAdminApproval(false);
    EXPECT_TRUE(client.requestDeviceAccess());
    EXPECT_FALSE(client.isAdminApprovalRequired());
    // The call succeeded, yet the last error is filled: here it carries an instruction for the
    // user. Success must be judged by the return value, not by an empty text.
    EXPECT_EQ(client.getLastError(), "Approve this device in your browser");

    EXPECT_TRUE(newLoggedOut({{"loginmode", "1"}, {"devauthcode", server.approveDevice()}}).Authenticate(false));
}

TEST_F(Login, RegistrationAndLogoutIdentifyTheClient)
{
    EXPECT_TRUE(connector.registerRMCClient());
    EXPECT_EQ(lastSent(), "POST /core/registerclientforrmc userid=user1" + clientIdentification());
    EXPECT_TRUE(connector.logoutSession());
    EXPECT_EQ(lastSent(), "POST /core/locksession userid=user1" + clientIdentification());
    EXPECT_EQ(server.sessionCount(), 0U);

    server.stop();
    // Pointers to members let both calls share the checks. Since reading clears the texts, the
    // second round can only see what its own call left.
    for (const auto call : {&HVConnector::registerRMCClient, &HVConnector::logoutSession}) {
        EXPECT_FALSE((connector.*call)());
        EXPECT_THAT(connector.getLastError(), HasSubstr("Connection refused"));
        EXPECT_THAT(connector.getConnectionError(), HasSubstr("ConnectionRefusedException"));
    }
}

TEST_F(Login, NoSecretReachesTheLog)
{
    // The capture and the most detailed level come before the first request, so that the whole
    // course of the logins is examined.
    const LogCapture log;
    setLogLevel(LogLevel::Trace);
    server.requireTwoFactor("918273");
    auto client = newLoggedOut();
    client.Authenticate(false);
    ASSERT_TRUE(client.twoFactorLogin("918273"));
    server.queueCommand("10000");
    HVRecordList commands;
    ASSERT_TRUE(client.pollRmcCommands(commands) && client.registerRMCClient() && client.logoutSession());
    ASSERT_TRUE(newLoggedOut({{"loginmode", "1"}, {"devauthcode", server.approveDevice()}}).Authenticate(false));

    // Shows that requests are logged at all, with the client id masked. Without it the loop below
    // would also pass on an empty log, because Each holds for no lines.
    EXPECT_THAT(log.lines(), testing::Contains(HasSubstr("userid=user1&remote_client_id=*")));
    for (const auto* secret : {"s3cret", "918273", "token2", "sessionhash", "DEVICECODE", kClientId})
        EXPECT_THAT(log.lines(), testing::Each(Not(HasSubstr(secret))));
}

TEST_F(Login, ShortLivedConnectorsUseCookiesOnlyInSingleSignOnMode)
{
    // The flag is set to the opposite of what the next call should store, so a call that leaves it
    // untouched is noticed.
    bool ok = true;
    EXPECT_EQ(createConnector(settingsFor(server, {{"loginmode", "2"}}), ok, false), nullptr);
    EXPECT_FALSE(ok);

    // With cookies given, creation succeeds without contacting the server; they are first used by
    // the listing below.
    auto client =
        createConnector(settingsFor(server, {{"loginmode", "2"}, {"ssocookie", server.ssoCookies()}}), ok, false);
    EXPECT_TRUE(ok);
    EXPECT_EQ(server.count(), 0U);
    EXPECT_TRUE(client->getFileList("/user1"));
    EXPECT_EQ(server.lastRequest().header("User-Agent"), "Drive");

    EXPECT_TRUE(createConnector(settingsFor(server), ok, false)->isAuthenticated());
    EXPECT_TRUE(ok);
    // Outside single sign-on a failed login still returns a connector, so that its error can be
    // read. Without cookies in mode 2 the result is null, so callers must check the pointer as
    // well as the flag.
    client = createConnector(settingsFor(server, {{"password", "wrong"}}), ok, false);
    EXPECT_FALSE(ok);
    EXPECT_EQ(client->getLastError(), "Invalid username or password");
}

TEST_F(Login, CallsThatNeedOneSendNothingWithout)
{
    auto client = newLoggedOut();
    HVRecord record;
    // The list and the text are not empty, so that an empty argument cannot be the reason why
    // nothing is sent.
    HVRecordList records{std::make_shared<HVFields>()};
    std::string text(1, ' ');

    EXPECT_EQ(client.getFileList("/").errorText, "Failed: No Authentication to get filelist");
    EXPECT_EQ(client.getFileInfo("/", record), RemoteLookup::Unknown);
    // The conversion gives the three results one type, which a braced list in a range loop needs.
    for (const auto& result :
         {client.downloadFile({}), TransferResult(client.getRange({}, text)), client.downloadToFile("/", localFile)})
        EXPECT_EQ(result.errorText, "Failed: No Authentication to Download File");
    for (const auto& result : {client.uploadFile({}), client.chunkedUploadFile({})})
        EXPECT_EQ(result.errorText, "Failed: No Authentication to Upload File");
    // With || the next call runs only if the one before returned false, so the whole chain runs
    // exactly when they all refuse.
    EXPECT_FALSE(client.getServerStatus(records, true) || client.getFileLockInfo("/", record) ||
                 client.getSharedLink("/", text) || client.deleteRemoteFile("/", "a") || client.unlockFile("/a") ||
                 client.getRmcCommands(records) || client.ackRmcCommands(records));
    EXPECT_EQ(server.count(), 0U);

    // With false as second argument the status may be asked for without a session, so exactly one
    // request arrives.
    client.getServerStatus(records, false);
    EXPECT_EQ(server.count(), 1U);
}

} // namespace
} // namespace Havena::test
