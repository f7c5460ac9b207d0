/*
 * Checks where setupLogging puts the log file, what it prints and writes, which level names count,
 * and how the file is rotated. Tests pass a settings record through setUp, which captures standard
 * output, and then read the log back from the sandbox. The logger is shared by the whole process,
 * so each test calls setupLogging before relying on its level or file.
 */
#include "settings/LogSetup.h"

#include "core/Log.h"
#include "settings/DataFolder.h"
#include "tests/support/Files.h"
#include "tests/support/Sandbox.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace Havena {
namespace {

using namespace test;
using namespace testing;
namespace fs = std::filesystem;

class LogSetup : public Test {
protected:
    /// Returns what went to standard output.
    static std::string setUp(const HVFields& settings)
    {
        internal::CaptureStdout();
        setupLogging({std::make_shared<HVFields>(settings)}, "My Own Drive");
        return internal::GetCapturedStdout();
    }

    Sandbox sandbox;
    // The drive name "My Own Drive" loses its spaces in the file name.
    const fs::path logFile = sandbox.dataFolder() / "MyOwnDrive.log";
};

TEST_F(LogSetup, AppendsToAFileInThePrivateDataFolder)
{
    ::umask(0);
    // Without testmode both location settings have no effect, as the check of the data location
    // below confirms.
    EXPECT_THAT(
        setUp({{"loglocation", "ignored"}, {"datalocation", "ignored"}}),
        MatchesRegex("LOG FILE NAME is .*/MyOwnDrive.log\nDate :  [-0-9]{10} [:0-9]{8}\nVersion : 23.242.0.9064\n"));
    EXPECT_TRUE(std::filesystem::equivalent(getDataLocation(), sandbox.dataFolder()));
    EXPECT_EQ(fs::status(sandbox.dataFolder()).permissions(), fs::perms::owner_all);
    logError("tag", "first run");
    const auto firstRun = readFile(logFile);
    EXPECT_THAT(firstRun, ContainsRegex(R"(^[-0-9]{10} [:0-9]{12} \[[0-9]+\] \[\]:I: \*{11} My Own Drive LOG \*{10})"));
    EXPECT_THAT(firstRun, EndsWith("[tag] : first run\n"));

    EXPECT_THAT(setUp({}), HasSubstr("LOG FILE EXISTS \n"));
    // The second setup appends: the old content is still the beginning, and more follows it.
    EXPECT_THAT(readFile(logFile), AllOf(StartsWith(firstRun), Ne(firstRun)));
}

TEST_F(LogSetup, OnlyTraceAndDebugChangeTheLevel)
{
    // The second text lists the priority letters that must appear. "warning" does not raise the
    // threshold, so info lines still come through.
    const std::pair<std::string, std::string> cases[] = {
        {"trace", "TDI"}, {"debug", "DI"}, {"warning", "I"}, {"", "I"}};
    for (const auto& [name, expected] : cases) {
        // Removed before each case, so that probes written under the previous level are not found
        // again.
        fs::remove(logFile);
        setUp({{"loglevel", name}});
        rootLog.trace("probe");
        rootLog.debug("probe");
        rootLog.info("probe");
        for (const char priority : {'T', 'D', 'I'})
            EXPECT_EQ(readFile(logFile).find(concat(priority, ": probe")) != std::string::npos,
                      expected.find(priority) != std::string::npos)
                << name << priority;
    }
}

TEST_F(LogSetup, TestModeMovesTheDataAndTheLogSeparately)
{
    // An empty testmode value is enough to switch it on. Moving the data leaves the log in its
    // usual folder.
    setUp({{"testmode", ""}, {"datalocation", "/elsewhere"}});
    EXPECT_EQ(getDataLocation(), "/elsewhere");
    EXPECT_TRUE(fs::exists(logFile));

    setUp({{"testmode", ""}, {"loglocation", "logs/new"}});
    // A relative log location is taken from the bundle folder, and its missing folders are
    // created.
    EXPECT_TRUE(fs::exists(sandbox.bundle() / "logs/new/MyOwnDrive.log"));
}

TEST_F(LogSetup, KeepsOneArchiveOfTwoMegabytes)
{
    setUp({});
    // 7000 lines of at least 1000 characters make over 7 MB. That fills a 2 MB file three times,
    // yet just one archive may remain beside the current log.
    for (int line = 0; line < 7000; ++line)
        rootLog.info(std::string(1000, 'x'));
    EXPECT_THAT(readTree(sandbox.dataFolder()),
                ElementsAre(Key("MyOwnDrive.log"),
                            Pair(StartsWith("MyOwnDrive.log."), SizeIs(AllOf(Ge(2'000'000U), Le(2'100'000U))))));
}

TEST_F(LogSetup, AnUnusableFileIsSurvivedButAnUnusableFolderIsNot)
{
    // A folder takes the log file's name, so the file cannot be opened; setup must return all the
    // same.
    fs::create_directories(logFile);
    internal::CaptureStderr();
    EXPECT_THAT(setUp({}), Not(HasSubstr("Version")));
    EXPECT_THAT(internal::GetCapturedStderr(), StartsWith("setupLogging Failed opening log file for writing "));

    // config.xml is a file, so no folder can be made beneath it, and this failure does reach the
    // caller.
    const HVFields belowAFile{{"testmode", "1"}, {"loglocation", "config.xml/logs"}};
    EXPECT_THROW(setupLogging({std::make_shared<HVFields>(belowAFile)}, "Drive"), fs::filesystem_error);
}

} // namespace
} // namespace Havena
