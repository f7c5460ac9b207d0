/*
 * Drives HVNotifier from its queue to a fake interface. The post calls put lines in a queue, and
 * once started the notifier's thread waits for the connector and sends the lines one by one to
 * FakeUi. Links plays the activity store, the progress source and the transfer counts at once.
 * Tests of order queue their lines before drain starts the thread, so the result does not depend
 * on timing.
 */
#include "core/HVNotifier.h"

#include "core/Activities.h"
#include "core/ListingReports.h"
#include "tests/core/LogCapture.h"
#include "tests/support/FakeUi.h"

#include <gmock/gmock.h>

namespace Havena::test {
namespace {

using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::EndsWith;

/// The layers above the notifier.
class Links : public ActivityStore, public ProgressSource, public TransferCounts {
public:
    bool addActivity(const std::string& record, int type) override
    {
        const std::lock_guard lock(mutex);
        // The key is the number of rows so far and the text is "type:record", so a first record
        // "1" of type 0 becomes {0, "0:1"}.
        return stored.emplace(static_cast<int>(stored.size()), std::to_string(type) + ":" + record).second;
    }

    bool getActivities(ActivityRows& rows) override
    {
        const std::lock_guard lock(mutex);
        rows = stored;
        return true;
    }

    bool hasConnector() const override
    {
        // Lets a test see that the thread has begun to poll.
        ++connectorQuestions;
        return connected;
    }

    void setProgressCallbacks(UploadStatusCallback onUpload, DownloadProgressCallback onDownload) override
    {
        const std::lock_guard lock(mutex);
        installed = {std::move(onUpload), std::move(onDownload)};
    }

    auto callbacks()
    {
        const std::lock_guard lock(mutex);
        // Returns a copy, so the tests call the functions without holding the mutex.
        return installed;
    }

    std::uint32_t pendingUploads() const override { return uploads; }
    std::uint32_t uploadsInProgress() const override { return uploads / 2; }
    std::uint32_t activeDownloads() const override { return downloads; }
    bool isJournalEmpty() const override { return uploads == 0; }

    std::atomic<bool> connected{true};
    mutable std::atomic<int> connectorQuestions{0};
    // These are plain integers, so tests change them only while the notifier's thread is not
    // running.
    std::uint32_t uploads = 0;
    std::uint32_t downloads = 0;

private:
    std::mutex mutex;
    ActivityRows stored;                                                 // guarded by mutex
    std::pair<UploadStatusCallback, DownloadProgressCallback> installed; // guarded by mutex
};

class Notifier : public testing::Test {
protected:
    Notifier()
    {
        notifier.setActivityStore(&links);
        notifier.setProgressSource(&links);
        notifier.setTransferCounts(&links);
        notifier.setTiming(timing);
    }

    ~Notifier() override
    {
        // Comes first so that stop does not wait on a post the interface still holds, which may
        // have an hour to time out.
        ui.release();
        notifier.stop();
    }

    /// Runs the notifier until all that was queued has arrived, and gives it as "path body".
    std::vector<std::string> drain()
    {
        // Queued last, so its arrival means that the ordinary lines before it have been sent.
        // Events from before this call are returned too.
        notifier.postTotalPending("end");
        notifier.start();
        EXPECT_TRUE(ui.waitFor("/pendingstatus", "end"));
        std::vector<std::string> posts;
        for (const auto& event : ui.events()) {
            if (event.body != "TOTALPENDING:end")
                posts.push_back(event.path + " " + event.body);
        }
        return posts;
    }

    const LogCapture log;
    FakeUi ui;
    Links links;
    // Timeouts and windows of an hour do not run out during a test, while pauses of 1 ms keep it
    // quick.
    NotifierTiming timing{.connectorRetry = 1ms, .postInterval = 1ms, .postTimeout = 1h, .tick = 1ms, .rateWindow = 1h};
    // Declared last and so destroyed first, while the objects it points to still exist.
    HVNotifier notifier;
};

TEST_F(Notifier, LinesKeepTheirOrderAndTheirCountsAndUrgentOnesOvertake)
{
    links.uploads = 4;
    links.downloads = 3;
    notifier.postUploadStatus("|DONE");
    notifier.postDownloadProgress("a.txt", "50");
    notifier.postSessionTimeout("expired");
    notifier.postDeleteStatus("|GONE");
    notifier.postTotalPending("7");
    notifier.postRecoveredCountIncrement("1");
    notifier.postUploadInProgress("busy");
    // Comes after the posts to show that a line takes its counts when it is queued: 4 pending and
    // 2 in progress.
    links.uploads = 0;

    EXPECT_THAT(drain(),
                ElementsAre("/sessionhvservertimeout expired", "/uploadinprogress busy",
                            "/uploadstatus UPLOAD:|PENDING:4|INPROGRESS:2|DONE",
                            "/downloadstatus DOWNLOAD:|INPENDING:3|RUNNING|NAME:a.txt|SIZE:|PROGRESS:50",
                            "/deletestatus DELETE:|GONE", "/pendingstatus TOTALPENDING:7", "/recoveredcountinc 1"));
}

TEST_F(Notifier, NothingPendingIsSaidOnlyWhenBothSidesAreIdle)
{
    links.downloads = 1;
    notifier.postNoPendingOps(IdleSide::Uploads);
    notifier.postDownloadStatus("|downloading", true);
    links.downloads = 0;
    links.uploads = 1;
    notifier.postDownloadStatus("|uploading", true);
    links.uploads = 0;
    // Both sides are idle now, but false does not ask for the idle line. The two calls after it
    // add one each.
    notifier.postDownloadStatus("|unasked", false);
    notifier.postDownloadStatus("|idle", true);
    notifier.postNoPendingOps(IdleSide::Uploads);

    EXPECT_THAT(drain(), ElementsAre(EndsWith("1|downloading"), EndsWith("0|uploading"), EndsWith("0|unasked"),
                                     EndsWith("0|idle"), "/nopendingops NOOPS", "/nopendingops NOOPS"));
}

TEST_F(Notifier, NotificationsOverTheLimitAreStoredButNotPosted)
{
    // The limit is three per window, so the fourth record is only stored.
    for (const char* record : {"1", "2", "3", "4"})
        notifier.storeAndPost(record);

    EXPECT_THAT(drain(), ElementsAre("/notification 1", "/notification 2", "/notification 3"));
    ActivityRows rows;
    EXPECT_TRUE(notifier.readActivities(rows));
    EXPECT_EQ(rows, (ActivityRows{{0, "0:1"}, {1, "0:2"}, {2, "0:3"}, {3, "0:4"}}));
}

TEST_F(Notifier, WaitsForTheConnectorAndListensToItUntilStopped)
{
    links.connected = false;
    notifier.postDeleteStatus("early");
    notifier.start();
    ASSERT_TRUE(waitUntil([&] { return links.connectorQuestions > 20; }));
    EXPECT_TRUE(ui.events().empty());

    links.connected = true;
    ASSERT_TRUE(ui.waitFor("/deletestatus"));
    links.callbacks().first("|up");
    links.callbacks().second("a", "5");
    EXPECT_THAT(drain(), ElementsAre(EndsWith("early"), EndsWith("|up"), EndsWith("NAME:a|SIZE:|PROGRESS:5")));

    notifier.stop();
    // stop replaces both callbacks with empty ones.
    EXPECT_FALSE(links.callbacks().first || links.callbacks().second);
}

TEST_F(Notifier, AStopEndsEverySleepAndKeepsTheQueue)
{
    // Each of these sleeps would outlast the test, so stop has to end it. The loop stops the
    // thread once without a connector and once with one.
    notifier.setTiming({.connectorRetry = 1h, .postInterval = 1h, .tick = 1h});
    notifier.postDeleteStatus("kept");
    for (const bool connected : {false, true}) {
        links.connected = connected;
        // Reset so that the wait below sees this round's thread.
        links.connectorQuestions = 0;
        notifier.start();
        ASSERT_TRUE(waitUntil([&] { return links.connectorQuestions > 0; }));
        notifier.stop();
    }

    notifier.setTiming(timing);
    EXPECT_THAT(drain(), ElementsAre("/deletestatus DELETE:kept"));
}

TEST_F(Notifier, ProducersDoNotWaitForAHungInterface)
{
    ui.hang();
    notifier.postDeleteStatus("hangs");
    notifier.start();
    ASSERT_TRUE(ui.waitFor("/deletestatus"));

    for (int line = 0; line < 50000; ++line)
        notifier.postUploadStatus("|queued");
    notifier.postSessionTimeout("urgent");
    ui.release();

    ASSERT_TRUE(ui.waitFor("/uploadstatus"));
    // The first event is the hanging post; the urgent line comes next, ahead of the 50000 queued
    // before it.
    EXPECT_EQ(ui.events().at(1).body, "urgent");
}

TEST_F(Notifier, AnUnansweredPostIsGivenUpAndNotRepeated)
{
    timing.postTimeout = 200ms;
    notifier.setTiming(timing);
    ui.hang();
    notifier.postDeleteStatus("lost");

    // FakeUi records a post on arrival, even if it does not answer. After 200 ms the notifier
    // moves on, and a repeat would show as a second entry.
    EXPECT_THAT(drain(), ElementsAre("/deletestatus DELETE:lost"));
    EXPECT_THAT(log.lines(), Contains(testing::HasSubstr("[sendElementToUI] : sendElementToUI: Caught Exception")));
    EXPECT_THAT(log.lines(),
                Contains(EndsWith("[uiPostElementFromQueue] : Unable to post data to UI server /deletestatus")));
}

TEST_F(Notifier, AFailedListingIsReportedOnceUnlessClearedInTime)
{
    const auto ticksPass = [&] {
        // The poster sleeps as long as a tick between two lines.
        const auto before = ui.count("/deletestatus");
        for (int line = 0; line < 50; ++line)
            notifier.postDeleteStatus("");
        // At 1 ms for both the pause and the tick, fifty lines give about fifty ticks.
        return ui.waitForCount("/deletestatus", before + 50);
    };
    notifier.setListingFailed();
    notifier.clearListingFailed();
    notifier.start();
    ASSERT_TRUE(ticksPass());
    EXPECT_EQ(ui.count("/notification"), 0U);

    notifier.setListingFailed();
    ASSERT_TRUE(ui.waitFor("/notification", formatActivity("Act64")));
    // Fifty more ticks must not bring a second row.
    ASSERT_TRUE(ticksPass());
    ActivityRows rows;
    notifier.readActivities(rows);
    EXPECT_EQ(rows, (ActivityRows{{0, "0:" + formatActivity("Act64")}}));
}

TEST_F(Notifier, WorksWithoutItsLinks)
{
    // Without a store the record is still posted, without a source the thread does not wait for a
    // connector, and without counts both sides count as idle.
    notifier.setActivityStore(nullptr);
    notifier.setProgressSource(nullptr);
    notifier.setTransferCounts(nullptr);
    notifier.storeAndPost("record");
    notifier.postDownloadStatus("", true);

    EXPECT_THAT(drain(), ElementsAre("/notification record", EndsWith("INPENDING:0"), "/nopendingops NOOPS"));
    ActivityRows rows;
    EXPECT_FALSE(notifier.readActivities(rows));
}

TEST(NotifierPace, AWindowOpensWithItsFirstNotification)
{
    // The window opened at 5 admits three and still holds at 25, exactly 20 s later. The next one
    // opens at 30, with the first request after that, and is over at 51, after 21 s.
    const std::pair<std::chrono::seconds, bool> cases[] = {
        {5s, true},  {6s, true},  {7s, true},  {8s, false},  {25s, false},
        {30s, true}, {49s, true}, {49s, true}, {49s, false}, {51s, true},
    };
    RateLimit limit(3, 20s);
    for (const auto& [time, admitted] : cases)
        EXPECT_EQ(limit.admits(RateLimit::Clock::time_point(time)), admitted) << time.count();
}

TEST(NotifierPace, AListingThatKeepsFailingIsReportedAboutOnceAMinute)
{
    ListingReports reports;
    std::vector<std::chrono::seconds::rep> reportedAt;
    for (auto time = 0s; time <= 200s;
         time += std::chrono::duration_cast<std::chrono::seconds>(NotifierTiming().tick)) {
        if (reports.mayReportOnThisTick()) {
            reports.noteReport();
            reportedAt.push_back(time.count());
        }
    }
    // The first tick reports at once, and the gaps after it are 70, 65 and 65 s. The time is only
    // counted, not waited for.
    EXPECT_THAT(reportedAt, ElementsAre(0, 70, 135, 200));
}

} // namespace
} // namespace Havena::test
