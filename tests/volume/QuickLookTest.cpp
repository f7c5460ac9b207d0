#include "volume/QuickLook.h"

#include "platform/Process.h"

#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>

namespace Havena {
namespace {

TEST(QuickLook, ThumbnailersAreKnownByTheStartOfTheirName)
{
    for (const char* name : {"QuickLookUIService", "quicklooksatellite-general", "com.apple.quicklook.ThumbnailsA"})
        EXPECT_TRUE(isQuickLookThumbnailer(name)) << name;
    for (const char* name : {"", "Finder", "QuickLookUIServ", "MyQuickLookUIService", "com.apple.quicklook.ui.helper"})
        EXPECT_FALSE(isQuickLookThumbnailer(name)) << name;
}

TEST(QuickLook, EachProcessAnswersWithItsOwnName)
{
    EXPECT_EQ(platform::processName(::getpid()), "volume_tests");
    EXPECT_EQ(platform::processName(std::numeric_limits<pid_t>::max()), "");
}

} // namespace
} // namespace Havena
