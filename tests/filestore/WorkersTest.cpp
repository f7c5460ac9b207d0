/*
 * Runs the lock keeper and the folder pre-cacher against a fake server, after a login inside a
 * sandbox. Both work in the background, so the tests poll with waitUntil() or wait for a number of
 * server calls. They judge the result by the calls the server saw and by the activity rows in the
 * database. LoggedIn prepares the login and the store for those rows; Locker adds short timings,
 * and starts and stops the shared HVLocker around each test.
 */
#include "core/AbandonedAnswer.h"
#include "core/HVNotifier.h"
#include "filestore/FileStoreLinks.h"
#include "filestore/HVLocker.h"
#include "filestore/HVPreCacher.h"
#include "filestore/HVRemoteFS.h"
#include "settings/FsDB.h"
#include "tests/session/ConfigSeen.h"
#include "tests/support/FakeServer.h"
#include "tests/support/Sandbox.h"

#include <gtest/gtest.h>

#include <future>

namespace Havena {
namespace {

using namespace std::chrono_literals;
using namespace test;

class LoggedIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings and the stores must be in place before initialize() logs in with them.
        sandbox.configure(server.settings());
        sandbox.configure({{"RMC_CLIENT_ID", "client"}, {"RMC_CLIENT_DISP_NAME", "Havena Drive"}});
        HVNotifier::instance().setActivityStore(&FsDB::instance());
        auto& util = HVUtil::instance();
        util.setFileStore(&FileStoreLinks::instance());
        std::string message, error;
        util.initialize({"My Files", "Team Folders", "Shared with Me", "Network Shares"}, message, error, {}, false);
        // A fatal failure during SetUp() keeps the test body from running.
        ASSERT_TRUE(util.isLoggedIn()) << message;
    }

    static bool hasActivity(const std::string& text)
    {
        // Matches any part of a row, so a test need not know how the row starts.
        ActivityRows rows;
        FsDB::instance().getActivities(rows);
        return std::any_of(rows.begin(), rows.end(),
                           [&](const auto& row) { return row.second.find(text) != std::string::npos; });
    }

    // Declared first and so destroyed last: the sandbox is still there while the server goes away.
    Sandbox sandbox;
    FakeServer server;
};

class Locker : public LoggedIn {
protected:
    void SetUp() override
    {
        LoggedIn::SetUp();
        server.putFile(path, "text");
        // Periods of a few milliseconds let scans, announcements and retries happen within a short
        // test.
        locker.setTiming({.scanPeriod = 5ms, .announceAfter = 5ms, .unlockRetry = 1ms});
        locker.start();
    }

    void TearDown() override { locker.stop(); }

    HVLocker& locker = HVLocker::instance();
    const std::string path = "/user1/d/a.docx";
};

TEST_F(Locker, AnnouncesRefreshesAndReleasesASharedLock)
{
    locker.setLockExpiration(50ms);
    auto first = locker.acquire("a.docx", path);
    auto second = locker.acquire("a.docx", path);
    ASSERT_TRUE(first.reference && second.reference);
    first.reference.release(0s);

    // Three calls are more than the two acquisitions, so the lock was also refreshed before its 50
    // ms ran out.
    EXPECT_TRUE(server.waitForCount(Call::Lock, 3));
    EXPECT_TRUE(hasActivity("|Act63|1|a.docx"));
    // The second reference still holds the lock.
    EXPECT_EQ(server.count(Call::Unlock), 0U);

    second.reference.release(0s);
    // Awaited before the other checks, because release() returns before the server has been told.
    EXPECT_TRUE(waitUntil([&] { return hasActivity("|Act61|1|" + path); }));
    EXPECT_EQ(server.lockOwner(path), "");
    EXPECT_FALSE(locker.isLocked(path));
}

TEST_F(Locker, ReportsARefusedRefreshAndGivesUpAFailingRelease)
{
    locker.setLockExpiration(20ms);
    auto held = locker.acquire("a.docx", path);
    // Gives the lock to another user behind the locker's back, so that a later refresh is refused.
    server.lockAs(path, "user2");
    EXPECT_TRUE(waitUntil([&] { return hasActivity("|Act60|2|" + path + "|60"); }));

    server.inject(Call::Unlock, Fault().refuse("No"));
    held.reference.release(0s);
    EXPECT_TRUE(waitUntil([&] { return hasActivity("|Act62|1|" + path); }));
    // A first try and ten more, 1 ms apart through unlockRetry, before the locker gives up.
    EXPECT_EQ(server.count(Call::Unlock), 11U);
}

TEST_F(Locker, ReferencesFollowAMovedFolderOntoAnotherLock)
{
    server.putFile("/user1/e/a.docx", "other");
    auto moved = locker.acquire("a.docx", path);
    auto overwritten = locker.acquire("a.docx", "/user1/e/a.docx");

    // Both locks now stand for "/user1/e/a.docx" and become one with two references, so releasing
    // one of them leaves it held. The last argument is the folder's local path, which the activity
    // shows.
    locker.renameLock("/user1/d", "/user1/e", "/My Files/e");
    EXPECT_FALSE(locker.isLocked(path));
    overwritten.reference.release(0s);
    EXPECT_TRUE(waitUntil([&] { return hasActivity("|Act63|1|/My Files/e/a.docx"); }));
    EXPECT_EQ(server.count(Call::Unlock), 0U);

    moved.reference.release(0s);
    ASSERT_TRUE(server.waitForCount(Call::Unlock, 1));
    EXPECT_EQ(server.lastRequest(Call::Unlock).subject, "/user1/e/a.docx");
}

TEST_F(Locker, ARequestWaitsForAReleaseToASilentServerNoLongerThanForTheServer)
{
    server.inject(Call::Unlock, Fault().hang());
    locker.acquire("a.docx", path).reference.release(0s);
    // The Unlock must be stuck at the server before the second request starts, or that request
    // might have nothing to wait for.
    ASSERT_TRUE(server.waitUntilHeld());

    auto answer = std::async(std::launch::async, [&] {
        const std::atomic<bool> abandoned{false};
        abandonedAnswer = &abandoned; // as on a thread that answers the kernel
        return locker.acquire("a.docx", path).result;
    });
    const bool inTime = answer.wait_for(kLongestServerWait + 2s) == std::future_status::ready;
    // Must come before the assertion: the destructor of a future from std::async waits for its
    // thread, so returning early while the server still hangs could block the test.
    server.release();
    ASSERT_TRUE(inTime);
    EXPECT_EQ(answer.get(), HVLockResult::Refused);
    EXPECT_TRUE(waitUntil([&] { return !locker.isLocked(path); }));
    EXPECT_EQ(locker.acquire("a.docx", path).result, HVLockResult::Locked) << "once the server has answered";
}

using PreCacher = LoggedIn;

TEST_F(PreCacher, ListsEachFolderOnceLevelByLevelUnlessDisabled)
{
    server.putFile("/user1/a/deep/file", "text");
    server.makeFolder("/user1/b");
    auto& preCacher = HVPreCacher::instance();
    const auto walk = [&] {
        HVRemoteFS::instance().initialize();
        preCacher.start();
        EXPECT_TRUE(waitUntil([&] { return !preCacher.isRunning(); }));
        preCacher.stop();
    };

    sandbox.set("disableprecaching", "1");
    // The walk must not start before the changed setting has been noticed.
    awaitConfigSeen();
    walk();
    EXPECT_EQ(server.count(Call::List), 0U);

    sandbox.unset("disableprecaching");
    awaitConfigSeen();
    walk();
    std::vector<std::string> own;
    for (const auto& request : server.requests(Call::List)) {
        if (request.subject.starts_with("/user1"))
            own.push_back(request.subject);
    }
    // Comparing whole lists checks order and number at once: "/user1/b" comes before
    // "/user1/a/deep", which is one level lower, and a folder listed twice would fail.
    EXPECT_EQ(own, (std::vector<std::string>{"/user1", "/user1/a", "/user1/b", "/user1/a/deep"}));
}

} // namespace
} // namespace Havena
