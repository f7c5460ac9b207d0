/*
 * Starts and stops a Worker that sleeps once per run, and counts its runs, interrupted sleeps and
 * stop calls to check that no start or stop goes astray.
 */
#include "core/HVService.h"

#include "tests/core/LogCapture.h"
#include "tests/support/Wait.h"

#include <gmock/gmock.h>

namespace Havena::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;

/// Sleeps for as long as it is told to, once.
class Sleeper : public Worker {
public:
    explicit Sleeper(std::chrono::hours sleepTime) : duration(sleepTime) {}

    std::atomic<int> runs{0};
    std::atomic<int> interrupted{0};
    std::atomic<int> stops{0};

private:
    void process() override
    {
        ++runs;
        // sleepFor gives false when a stop cuts it short.
        if (!sleepFor(duration))
            ++interrupted;
    }

    // Counts a stop only if the request is already visible here.
    void onStop() override { stops += isStopRequested() ? 1 : 0; }

    const std::chrono::hours duration;
};

TEST(Service, RunsOneWorkerAtATime)
{
    const LogCapture log;
    Sleeper service{std::chrono::hours(1)};
    service.start();
    // Has no effect while the worker runs, so the log shows one start.
    service.start();
    EXPECT_TRUE(waitUntil([&] { return service.runs > 0; }));
    service.stop();

    EXPECT_FALSE(service.isRunning());
    EXPECT_THAT(log.lines(), ElementsAre(EndsWith("[startThread] : WORKER THREAD STARTED"), EndsWith("[stop] : "),
                                         EndsWith("[startThread] : WORKER THREAD EXITING")));
}

TEST(Service, AStopIsNeverLostAndEndsTheSleep)
{
    Sleeper service{std::chrono::hours(1)};
    service.stop();
    for (int round = 0; round < 200; ++round) {
        service.start();
        service.stop();
    }
    EXPECT_EQ(service.interrupted, 200);
    // 200 come from the loop and one from the stop before the first start.
    EXPECT_EQ(service.stops, 201);
}

TEST(Service, AWorkerThatEndsAtOnceCanBeStartedAgain)
{
    Sleeper service{std::chrono::hours(0)};
    // This early stop must not carry over into the starts below.
    service.stop();
    for (int round = 0; round < 100 && !HasFailure(); ++round) {
        service.start();
        EXPECT_TRUE(waitUntil([&] { return !service.isRunning(); }));
    }
    service.stop();
    EXPECT_EQ(service.runs, 100);
    EXPECT_EQ(service.interrupted, 0);
}

} // namespace
} // namespace Havena::test
