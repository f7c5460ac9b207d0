/*
 * Checks that thumbnailers are told by the start of a process name, and that this name is read
 * correctly from running processes. The second test expects its own program to be called
 * volume_tests.
 */
#include "volume/QuickLook.h"

#include "platform/Process.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <limits>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace Havena {
namespace {

TEST(QuickLook, ThumbnailersAreKnownByTheStartOfTheirName)
{
    // Neither the case nor what follows the known start matters.
    for (const char* name : {"QuickLookUIService", "quicklooksatellite-general", "com.apple.quicklook.ThumbnailsA"})
        EXPECT_TRUE(isQuickLookThumbnailer(name)) << name;
    // A name cut short, or one with the known part further inside, does not match.
    for (const char* name : {"", "Finder", "QuickLookUIServ", "MyQuickLookUIService", "com.apple.quicklook.ui.helper"})
        EXPECT_FALSE(isQuickLookThumbnailer(name)) << name;
}

TEST(QuickLook, EachProcessAnswersWithItsOwnName)
{
    EXPECT_EQ(platform::processName(::getpid()), "volume_tests");
    // No process is expected to have this number, and the answer is then an empty name.
    EXPECT_EQ(platform::processName(std::numeric_limits<pid_t>::max()), "");

    // A name is remembered for the requests that come together, not until the process runs another program.
    std::array<int, 2> go{};
    // The pipe holds the child back before its exec, so that it can first be asked for under its
    // old name.
    ASSERT_EQ(::pipe(go.data()), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        char ignored = 0;
        std::ignore = ::read(go[0], &ignored, 1);
        ::execl("/bin/sleep", "sleep", "30", nullptr);
        ::_exit(1);
    }
    // This makes the old name a remembered one, which is what the wait below has to see replaced.
    EXPECT_EQ(platform::processName(child), "volume_tests");
    std::ignore = ::write(go[1], "!", 1);
    EXPECT_TRUE(test::waitUntil([&] { return platform::processName(child) == "sleep"; }, std::chrono::seconds(1)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(go[0]);
    ::close(go[1]);
}

} // namespace
} // namespace Havena
