/*
 * Checks the comparison of version numbers: with true as its last argument compareVersions tells
 * whether the second version is newer, with false whether it is older.
 */
#include "volume/Versions.h"

#include <gtest/gtest.h>

namespace Havena {
namespace {

TEST(Versions, AreComparedPartByPartAsNumbers)
{
    constexpr auto kOurs = "23.242.0.9064";
    // As text "10000" would sort before "9064"; as a number it is larger. A leading space is
    // ignored.
    for (const auto* newer : {"23.242.0.9065", " 23.242.0.9065", "23.242.0.10000", "23.1000.0.0", "24.0.0.0"}) {
        EXPECT_TRUE(compareVersions(kOurs, newer, true)) << newer;
        EXPECT_FALSE(compareVersions(kOurs, newer, false)) << newer;
    }
    // An empty or unreadable part counts as lower, and so does a negative one.
    for (const auto* older : {"23.242.0.9063", "22.999.9.9999", "23.242.0.", "23.x.0.0", "-24.0.0.0"}) {
        EXPECT_FALSE(compareVersions(kOurs, older, true)) << older;
        EXPECT_TRUE(compareVersions(kOurs, older, false)) << older;
    }
    // Equal versions, and those without exactly four parts, are neither newer nor older.
    for (const auto* neither : {kOurs, "23.242.0.09064", "23.242.1", "23.242.0.9064.1", ""})
        EXPECT_FALSE(compareVersions(kOurs, neither, true) || compareVersions(kOurs, neither, false)) << neither;
}

} // namespace
} // namespace Havena
