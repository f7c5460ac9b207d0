/*
 * Logs through the core functions while a LogCapture collects the result, then checks which
 * messages passed the level and how they were split and prefixed.
 */
#include "core/Log.h"

#include "tests/core/LogCapture.h"

#include <gmock/gmock.h>

namespace Havena::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::MatchesRegex;

TEST(Log, TheLevelHoldsForOldAndNewLoggers)
{
    const LogCapture log;
    logDebug("tag", "dropped");
    logInfo("tag", "first");
    setLogLevel(LogLevel::Debug);
    logDebug("tag", "old logger");
    mountLog.debug("new logger");
    mountLog.trace("dropped");
    setLogLevel(LogLevel::Information);
    mountLog.debug("dropped");

    // Messages sent through mountLog carry no prefix, so that line is compared whole.
    EXPECT_THAT(log.lines(), ElementsAre(EndsWith("first"), EndsWith("old logger"), "new logger"));
}

TEST(Log, OnlyALinesFirstMessageHasThePrefixAndAnUnendedLineHasNone)
{
    const LogCapture log;
    // Both \n and \r start a new message.
    logError("upload", "size ", 255, "\nsecond\rthird");
    HVLogLine("upload", LogLevel::Error) << "never ended";

    EXPECT_THAT(log.lines(), ElementsAre(MatchesRegex(R"(\[0x[0-9a-f]+\] \[upload\] : size 255)"), "second", "third"));
}

} // namespace
} // namespace Havena::test
