/*
 * Ends a real daemon by command, by signal and by crash, often at an awkward moment: during an
 * upload, a download or a login, or with a dead or hung server. A plain exit is refused while
 * changes are being sent, whereas a forced one cuts them off and puts them in the recovered
 * folder. Where a call is made to hang, waitUntilHeld makes sure that the daemon has run into it
 * before the end begins.
 */
#include "tests/daemon/DaemonTest.h"

#include "tests/support/Encoding.h"

#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/SocketStream.h>

#include <sqlite3.h>

#include <csignal>

namespace Havena::test {
namespace {

/// The first column of each row that a query of the daemon's settings database gives, read after the daemon is gone.
std::vector<std::string> queryDatabase(const fs::path& file, const std::string& query)
{
    sqlite3* database = nullptr;
    std::vector<std::string> values;
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            database, query.c_str(),
            [](void* rows, int, char** columns, char**) {
                static_cast<std::vector<std::string>*>(rows)->emplace_back(columns[0] != nullptr ? columns[0] : "");
                return 0;
            },
            &values, nullptr);
    }
    // Even a failed open may hand out a handle, so it is closed in either case; closing null does
    // nothing. A database that cannot be opened gives the same empty list as a query without rows.
    sqlite3_close(database);
    return values;
}

// Counts matches that do not overlap, going on behind each one: aa occurs once in aaa. The part
// must not be empty, or the search would stay where it is.
std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class Exit : public DaemonTest {
protected:
    /// By a control command, or by the system's terminate signal: "SIGTERM", or "SIGTERM SIGTERM" for a second one
    /// while the daemon is ending.
    void expectCleanEnd(const std::string& how)
    {
        if (how.starts_with("SIGTERM")) {
            const auto exits = [&] { return countOf(rig.log(), "Exit command received"); };
            // The log may hold lines of earlier ends, so a new one is recognized by the count
            // having grown.
            const auto earlier = exits();
            ::kill(rig.pid(), SIGTERM);
            if (how.find("SIGTERM", 1) != std::string::npos) {
                // A second SIGTERM that came while the first was still pending would be merged
                // with it, so the first must have been received.
                ASSERT_TRUE(waitUntil([&] { return exits() > earlier; }));
                ::kill(rig.pid(), SIGTERM);
            }
        } else {
            ASSERT_EQ(runInTime(how), "1");
        }
        EXPECT_EQ(rig.waitForExit(), 0);
        EXPECT_FALSE(rig.isMounted());
        EXPECT_THAT(readTree(rig.cacheFolder()), IsEmpty());
    }
};

TEST_F(Exit, IsRefusedWhileChangesAreOnTheirWay)
{
    rig.mount();
    writeAndStall("a.txt", "on its way");
    // Each refusal tells the user interface what was asked for: exitwizard counts as an exit and
    // unmount as a logout.
    for (const auto* command : {"exit", "exitwizard", "unmount"})
        EXPECT_EQ(run(command), "0") << command;
    EXPECT_TRUE(ui.waitForCount("/uploadinprogress", 3));
    EXPECT_THAT(ui.bodies("/uploadinprogress"), ElementsAre("exit", "exit", "logout"));
    EXPECT_EQ(setting("url"), server.url());

    server.release();
    expectWorkingVolume();
    EXPECT_EQ(server.content("/user1/a.txt"), "on its way");
    expectCleanEnd("exit");
    EXPECT_THAT(recovered(), IsEmpty());
}

// The system sends SIGTERM at a logout or a shutdown, and kills a little later.
TEST_F(Exit, WhenForcedItRescuesWhatTheServerLacks)
{
    // Even with this set, what a forced end cuts off is kept.
    rig.sandbox.set("disablerecovering", "1");
    for (const auto* how : {"forceexit", "SIGTERM", "SIGTERM SIGTERM"}) {
        SCOPED_TRACE(how);
        rig.mount();
        // Three stages of being unsent: content in a file that is still open, an upload under way
        // and a file that is merely queued. The descriptor is kept in a variable so that the file
        // stays open until the end of the round.
        const auto file = writeAndHold("open.txt", "open");
        writeAndStall("running.txt", "running");
        writeFile(rig.myFiles() / "queued.txt", "queued");
        // A failed ASSERT leaves only the helper that it stands in, so this is what stops the test
        // itself.
        ASSERT_NO_FATAL_FAILURE(expectCleanEnd(how));
        EXPECT_THAT(recovered(), ElementsAre("open", "queued", "running"));
        server.clearFaults();
        // A call still held from this round would satisfy the next round's waitUntilHeld too
        // early.
        ASSERT_TRUE(waitUntil([&] { return server.heldCalls() == 0; }));
        fs::remove_all(rig.recoveredFolder());
    }
}

// What the run script does when its user gives up waiting for the pending changes to be sent.
TEST_F(Exit, GivingUpOnAHungServerEndsAtOnceAndLeavesWhatIsUnsentRecovered)
{
    // The call that ends the session gets its three seconds of grace; the rest is taking the volume down. Before, it
    // waited for the uploads, over a minute for these.
    constexpr auto kAtOnce = std::chrono::seconds(10);
    // 500, 500 and 24 MiB make 1 GiB of unsent content, with a letter for each file so that
    // mixed-up copies would show.
    const std::vector<std::string> files{std::string(std::size_t{500} << 20, 'a'),
                                         std::string(std::size_t{500} << 20, 'b'),
                                         std::string(std::size_t{24} << 20, 'c')};
    rig.mount();
    writeFile(rig.myFiles() / "small.txt", "small");
    rig.commit();
    server.inject(Call::Any, Fault().hang());
    for (std::size_t number = 0; number < files.size(); ++number)
        writeFile(rig.myFiles() / ("large" + std::to_string(number)), files[number]);
    rig.beginCommit();
    // The uploads wait on the server: on their places, or on one listing of their folder, which they then share.
    ASSERT_TRUE(server.waitUntilHeld());

    // The logout has to give up the hanging uploads, and the exit after it must not wait for the
    // server either.
    for (const auto* command : {"forcelogout", "forceexit"}) {
        SCOPED_TRACE(command);
        auto answer = runAside(command);
        const bool inTime = answer.wait_for(kAtOnce) == std::future_status::ready;
        if (!inTime)
            server.clearFaults(); // so that a daemon that waits for the server ends all the same
        EXPECT_TRUE(inTime);
        EXPECT_EQ(answer.get(), "1");
    }
    EXPECT_EQ(rig.waitForExit(), 0);
    EXPECT_FALSE(rig.isMounted());
    const auto copies = readTree(rig.recoveredFolder() / "My Files");
    for (std::size_t number = 0; number < files.size(); ++number) {
        const auto name = "large" + std::to_string(number);
        ASSERT_TRUE(copies.contains(name)) << name;
        // Compared as a bool, because a failing EXPECT_EQ would print both contents, up to 500 MiB
        // each.
        EXPECT_TRUE(copies.at(name) == files[number]) << name;
    }
}

TEST_F(Exit, AForcedLogoutTellsOfTheUploadsThatItCutsOff)
{
    rig.mount();
    server.inject(Call::Upload, Fault().hang());
    writeFile(rig.myFiles() / "cut", "content");
    rig.beginCommit();
    ASSERT_TRUE(server.waitUntilHeld());

    auto answer = runAside("forcelogout");
    const bool inTime = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    server.clearFaults();
    ASSERT_TRUE(inTime);
    EXPECT_EQ(answer.get(), "1");
    EXPECT_TRUE(rig.hasActivity("|Act38|1|cut"));
    EXPECT_EQ(readTree(rig.recoveredFolder() / "My Files"), (TextMap{{"cut", "content"}}));
}

TEST_F(Exit, TheTerminateSignalEndsItBeforeAnyMount)
{
    rig.start();
    ASSERT_NO_FATAL_FAILURE(expectCleanEnd("SIGTERM"));

    rig.start();
    rig.saveSettings();
    server.inject(Call::Login, Fault().hang());
    // Needs a name: the future of std::async waits for its thread when it is destroyed, so an
    // unnamed one would hold the test here until the login ended.
    const auto loggingIn = runAside("loginmount");
    ASSERT_TRUE(server.waitUntilHeld());
    ASSERT_NO_FATAL_FAILURE(expectCleanEnd("SIGTERM SIGTERM"));
    EXPECT_THAT(rig.output(), HasSubstr("EXIT CLEANUP"));
}

// A fault of the daemon's own is found from its log: the signal, the thread and where it was.
TEST_F(Exit, AFatalSignalIsNamedInTheLog)
{
    for (const auto& [signal, name] :
         {std::pair{SIGABRT, "Signal 6 (SIGABRT)"}, std::pair{SIGSEGV, "Signal 11 (SIGSEGV)"}}) {
        rig.start();
        ::kill(rig.pid(), signal);
        EXPECT_NE(rig.waitForExit(), 0) << name;
        const auto log = rig.log();
        const auto line = log.find(std::string(name) + " in thread 0x");
        ASSERT_NE(line, std::string::npos) << name;
        EXPECT_THAT(log.substr(line), testing::ContainsRegex("Its stack:\n([^\n]*\n)*[^\n]*hvdrive2")) << name;
    }
}

TEST_F(Exit, TheWizardKeepsOnlyTheIdentifierAndWhatIsUnsent)
{
    rig.mount();
    // The body of a poll carries what identifies the client. After the wizard's exit it must be
    // the same again, although the url is gone.
    const auto registration = server.lastRequest(Call::GetCommands).body;
    const auto file = writeAndHold("open.txt", "open");
    expectCleanEnd("exitwizard");
    EXPECT_THAT(recovered(), ElementsAre("open"));
    EXPECT_FALSE(fs::exists(rig.sandbox.dataFolder() / "profile.png"));

    rig.start();
    EXPECT_EQ(setting("url"), "");
    rig.mount();
    EXPECT_EQ(server.lastRequest(Call::GetCommands).body, registration) << "the poll names the client";
}

TEST_F(Exit, DuringADownload)
{
    server.putFile("/user1/a.bin", randomContent(100'000));
    server.inject(Call::Download, Fault().pauseAt(10));
    rig.mount();
    auto reading = std::async(std::launch::async, [&] { return readFile(rig.myFiles() / "a.bin"); });
    EXPECT_TRUE(server.waitUntilHeld());
    expectCleanEnd("exit");
    EXPECT_ANY_THROW(reading.get());
}

TEST_F(Exit, WithAHungUserInterfaceAndASilentClient)
{
    rig.mount();
    // From here the user interface no longer answers, and the connection opened next never sends a
    // request. Neither may keep the volume from working or the daemon from ending.
    ui.hang();
    const Poco::Net::StreamSocket silent(Poco::Net::SocketAddress("127.0.0.1", ControlClient::kDefaultPort));
    expectWorkingVolume();
    expectCleanEnd("exit");
}

TEST_F(Exit, IsAnsweredOnAConnectionThatStaysOpen)
{
    rig.start();
    const Poco::Net::Context::Ptr tls =
        new Poco::Net::Context(Poco::Net::Context::CLIENT_USE, "", Poco::Net::Context::VERIFY_NONE);
    Poco::Net::SecureStreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", ControlClient::kDefaultPort), tls);
    // Without a limit, a reply that never came would block the test for good.
    socket.setReceiveTimeout(std::chrono::microseconds(kPatience).count());
    Poco::Net::SocketStream stream(socket);
    const auto login = encoding::basicCredentials(ControlClient::kDefaultUser, ControlClient::kDefaultPassword);
    for (const auto* command : {"getinfo", "exit"}) {
        stream << "GET /control?command=" << command << " HTTP/1.1\r\nAuthorization: " << login << "\r\n\r\n"
               << std::flush;
        std::string reply;
        // The connection stays open after the reply, so its end is found by the closing tag and
        // not by the end of the stream.
        for (char next = 0; !reply.ends_with("</commands>") && stream.get(next);)
            reply += next;
        EXPECT_THAT(reply, HasSubstr("<result>1</result>")) << command;
    }
    EXPECT_EQ(rig.waitForExit(), 0);
    EXPECT_THAT(rig.output(), HasSubstr("EXIT CLEANUP"));
}

TEST_F(Exit, WithADeadServer)
{
    rig.mount();
    writeFile(rig.myFiles() / "a.txt", "sent");
    rig.commit();
    server.stop();
    writeFile(rig.myFiles() / "a.txt", "unsent");
    expectCleanEnd("forceexit");
    EXPECT_THAT(recovered(), Contains("unsent"));
}

TEST_F(Exit, WhileAnotherRequestWaitsForAHungServer)
{
    const std::tuple<Call, const char*, const char*> cases[] = {
        {Call::Login, "loginmount", "exit"},        {Call::GetCommands, "mount", "exit"},
        {Call::ProfileImage, "loginmount", "exit"}, {Call::Logout, "unmount", "exit"},
        {Call::Login, "loginmount", "SIGTERM"},     {Call::GetCommands, "mount", "SIGTERM SIGTERM"},
    };
    for (const auto& [call, command, how] : cases) {
        SCOPED_TRACE(std::string(command) + ", then " + how);
        rig.mount();
        server.inject(call, Fault().hang());
        const auto waiting = runAside(command);
        ASSERT_TRUE(server.waitUntilHeld());
        ASSERT_NO_FATAL_FAILURE(expectCleanEnd(how));
        server.clearFaults();
        ASSERT_TRUE(waitUntil([&] { return server.heldCalls() == 0; }));
    }
}

TEST_F(Exit, AMountThatWaitsForItsTurnPollsNothingOnceItHasBegun)
{
    rig.mount();
    control.config("set", {{"drivedefaultstorageingb", "5"}});
    server.inject(Call::Login, Fault().hang());
    auto loggingIn = runAside("login");
    ASSERT_TRUE(server.waitUntilHeld());
    auto mounting = runAside("mount");
    // The server holds the login, and the mount waits behind it. The log line shows that the mount
    // command has arrived, so a poll counted after this could only come from a mount that went on
    // in spite of the exit.
    ASSERT_TRUE(waitUntil([&] { return rig.log().find("[run] : mount") != std::string::npos; }));
    const auto polls = server.count(Call::GetCommands);

    ASSERT_NO_FATAL_FAILURE(expectCleanEnd("exit"));
    EXPECT_EQ(loggingIn.get(), "0");
    EXPECT_EQ(mounting.get(), "0");
    EXPECT_EQ(server.count(Call::GetCommands), polls);
    // Without a session a poll finds no commands, which would empty the server's storage setting.
    const auto database = rig.sandbox.dataFolder() / "hvd2.sq";
    EXPECT_THAT(queryDatabase(database, "SELECT VALUE FROM CONFIG WHERE NAME = 'drivedefaultstorageingb'"),
                ElementsAre("5"));
    // The query before this one found its row, so an empty result here is not due to a database
    // that could not be opened.
    EXPECT_THAT(queryDatabase(database, "SELECT MESSAGE FROM ACTIVITY WHERE MESSAGE LIKE '%|Act05|%'"), IsEmpty());
}

TEST_F(Exit, ALogoutForgetsTheLoginAndTheActivities)
{
    rig.sandbox.set("loglevel", "debug");
    rig.mount();
    const auto sessions = server.sessionCount();
    const auto file = writeAndHold("open.txt", "open");
    server.inject(Call::Logout, Fault().delay(std::chrono::seconds(4))); // a slow link, not a dead server
    // An open file with unsent content does not make the logout refuse, as an upload under way
    // does; its content ends up in the recovered folder.
    EXPECT_EQ(run("unmount"), "1");
    EXPECT_EQ(server.sessionCount(), sessions - 1);
    EXPECT_THAT(rig.log(), HasSubstr("logoutSession : Elapsed time = 4")) << "the server's answer was waited for";
    EXPECT_FALSE(rig.isMounted());
    EXPECT_FALSE(fs::exists(rig.cacheFolder()));
    EXPECT_EQ(control.status(), "0");
    EXPECT_THAT(rig.activities(), IsEmpty());
    EXPECT_THAT(recovered(), ElementsAre("open"));
}

TEST_F(Exit, AForcedLogoutNeedsNoAnswerFromTheServer)
{
    rig.sandbox.set("disablerecovering", "1");
    rig.mount();
    writeAndStall("a.txt", "running");
    // Now the logout call hangs as well as the upload, so the command cannot wait for either.
    server.inject(Call::Any, Fault().hang());
    ASSERT_EQ(runInTime("forcelogout"), "1");
    EXPECT_FALSE(rig.isMounted());
    EXPECT_TRUE(rig.hasActivity("|Act81|"));
    EXPECT_THAT(recovered(), ElementsAre("running"));

    server.clearFaults();
    // The same daemon goes on: a forced logout ends the session, not the process.
    rig.mount();
    expectWorkingVolume();
}

} // namespace
} // namespace Havena::test
