/*
 * Checks the platform helpers against the real system: files in a temporary folder, a child shell,
 * the environment and a process that dies. The shell and the dying process leave their findings in
 * files that the test then reads.
 */
#include "platform/CrashReport.h"
#include "platform/Files.h"
#include "platform/Launch.h"
#include "platform/System.h"

#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>

#include <pwd.h>
#include <unistd.h>

#include <csignal>
#include <thread>

namespace Havena::test {
namespace {

namespace fs = std::filesystem;

TEST(CopyFile, ReplacesTheTargetAndKeepsModeAndTime)
{
    const TempFolder folder;
    // 255 bytes is the usual limit for a name, so a temporary name made by lengthening this one
    // would be refused.
    const std::string longestName(255, 'n');
    const auto time = fs::file_time_type::clock::now() - std::chrono::hours(100);
    // Each content is shorter than the one before, so bytes left over from an earlier copy would
    // show.
    for (const auto& content : {randomContent(3'000'001), std::string("short"), std::string()}) {
        // It is read-only since the last round, so it is removed before being written again.
        fs::remove(folder / "from");
        writeFile(folder / "from", content);
        fs::last_write_time(folder / "from", time);
        fs::permissions(folder / "from", fs::perms::owner_read);

        platform::copyFileFast(folder / "from", folder / longestName);

        EXPECT_TRUE(readTree(folder.path()) == (TextMap{{"from", content}, {longestName, content}}));
        EXPECT_EQ(fs::last_write_time(folder / longestName), fs::last_write_time(folder / "from"));
        EXPECT_EQ(fs::status(folder / longestName).permissions(), fs::perms::owner_read);
    }
}

TEST(CopyFile, AFailureThrowsAndChangesNothing)
{
    const TempFolder folder;
    writeFile(folder / "file", "earlier");
    writeFile(folder / "folder/inner", "inner");
    const auto before = readTree(folder.path());

    // The cases are a missing source, a folder as source, a folder as target and a missing target
    // folder.
    const std::pair<const char*, const char*> cases[] = {
        {"missing", "file"}, {"folder", "file"}, {"file", "folder"}, {"file", "missing/file"}};
    for (const auto& [from, to] : cases) {
        EXPECT_THROW(platform::copyFileFast(folder / from, folder / to), fs::filesystem_error) << from << " " << to;
        EXPECT_EQ(readTree(folder.path()), before) << from << " " << to;
    }
}

TEST(Launch, TheChildInheritsNeitherDescriptorsNorIgnoredSignals)
{
    const TempFolder folder;
    const auto report = folder / "report";
    // dup2 leaves the copy open across exec, so the child would see it unless launch prevents
    // that.
    ASSERT_EQ(::dup2(STDERR_FILENO, 9), 9);
    std::signal(SIGUSR1, SIG_IGN);

    // The report path becomes $0. With its default action SIGUSR1 ends the shell before the last
    // echo; an ignored signal would let it through.
    const auto script = R"(exec >"$0"; echo ran; [ -e /dev/fd/9 ] && echo descriptor; kill -USR1 $$; echo ignored)";
    EXPECT_FALSE(platform::launch({"sh", "-c", script, report}, platform::LaunchMode::Wait));

    EXPECT_EQ(readFile(report), "ran\n");
    ::close(9);
}

TEST(System, TheUserNameFallsBackToTheUserDatabase)
{
    ::setenv("USER", "someone", 1);
    EXPECT_EQ(platform::userName(), "someone");
    ::unsetenv("USER");
    const auto* const entry = ::getpwuid(::getuid());
    // A user without an entry gets an empty name.
    EXPECT_EQ(platform::userName(), entry != nullptr ? entry->pw_name : "");
}

// An exception that escapes a thread ends the process, and the report tells which it was and where.
TEST(FatalEnd, AnExceptionThatNobodyCatchesIsNamed)
{
    const TempFolder folder;
    const auto log = folder / "log";
    writeFile(log, "earlier lines\n");
    // Runs in the child process of EXPECT_EXIT, so the handlers it installs do not stay in this
    // one.
    const auto die = [&] {
        platform::reportFatalEnds();
        platform::setFatalReportFile(log);
        std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
    };
    EXPECT_EXIT(die(), testing::KilledBySignal(SIGABRT), "Uncaught exception std::runtime_error: nobody catches this");

    const auto report = readFile(log);
    EXPECT_THAT(report, testing::StartsWith("earlier lines\n"));
    EXPECT_THAT(report, testing::ContainsRegex(
                            "Uncaught exception std::runtime_error: nobody catches this in thread 0x[0-9a-f]+\\. "
                            "The daemon ends\\. Its stack:\n([^\n]*\n)*[^\n]*core_tests"));
    EXPECT_EQ(report.find("SIGABRT"), std::string::npos); // the abort that ends it is not another report
}

} // namespace
} // namespace Havena::test
