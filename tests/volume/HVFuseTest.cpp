#include "volume/HVFuse.h"

#include "core/HVNotifier.h"
#include "filestore/HVLocker.h"
#include "settings/FsDB.h"
#include "tests/support/FakeUi.h"
#include "tests/support/Sandbox.h"

#include <gmock/gmock.h>

namespace Havena {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;

class VolumeController : public testing::Test {
protected:
    // A key that is not stored reads as "none", so expecting "none" means expecting that nothing
    // was written.
    static std::string stored(const std::string& key) { return FsDB::instance().getValue(kSectionConfig, key, "none"); }
    static void store(const HVFields& values) { FsDB::instance().setValues(kSectionConfig, values); }

    static void expectStored(const HVFields& expected)
    {
        for (const auto& [key, value] : expected)
            EXPECT_EQ(stored(key), value) << key;
    }

    /// Answers what the user interface is told.
    std::vector<std::string> push(const HVFields& settings)
    {
        // Earlier announcements are dropped first, so the answer holds those of this push alone.
        ui.clear();
        HVFuse::instance().applyConfig({std::make_shared<HVFields>(settings)});
        return ui.bodies("/renewcfg");
    }

    test::Sandbox sandbox;
    test::FakeUi ui;
};

TEST_F(VolumeController, AFirstStartStoresTheDefaults)
{
    EXPECT_EQ(HVFuse::instance().getCurrentMountPoint(), sandbox.home() / "cloudmount/");
    EXPECT_TRUE(std::filesystem::is_directory(sandbox.home() / "cloudmount"));
    // A random UUID: the third group starts with the version digit 4, and the 21 characters after
    // it are the rest of that group and the last two groups with their hyphens.
    EXPECT_THAT(stored("RMC_CLIENT_ID"), testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[-0-9a-f]{21}"));
    expectStored({{"RMC_CLIENT_DISP_NAME", "Havena Drive"},
                  {"maxdownloadsizeinmb", "30"},
                  {"disableautologin", "0"},
                  {"disableprecaching", "0"},
                  {"disablerecovering", "0"},
                  {"disablelockexpiration", "0"},
                  {"lockexpirationinmin", "10"},
                  {"loginmode", "none"}});
}

TEST_F(VolumeController, SoundValuesStay)
{
    // "+40" counts as a number and keeps its spelling here, unlike a pushed one, which is stored
    // as "40". EE and SS stay because the automatic login is not disabled.
    const HVFields kept{{"RMC_CLIENT_ID", "mine"}, {"maxdownloadsizeinmb", "+40"}, {"EE", "x"}, {"SS", "y"}};
    store(kept);
    // The configured driveloginmode is stored as loginmode.
    sandbox.configure({{"lockexpirationinmin", "60"}, {"driveloginmode", "2"}, {"disablerecovering", "1"}});
    HVFuse::instance();
    expectStored(kept);
    expectStored({{"loginmode", "2"}, {"disablerecovering", "1"}});
    EXPECT_EQ(HVLocker::instance().getLockExpiration(), 60min);
}

TEST_F(VolumeController, OddValuesAreSetRight)
{
    // "4O" ends in the letter O, so it is no number and gives way to the default 30. The disabled
    // automatic login empties EE and SS.
    store({{"maxdownloadsizeinmb", "4O"}, {"disableautologin", "1"}, {"EE", "x"}, {"SS", "y"}});
    // Each value is just outside what is accepted: 9 minutes become 10, the login mode 3 becomes
    // 0, and "true" is not the "1" that a switch needs.
    sandbox.configure({{"lockexpirationinmin", "9"}, {"driveloginmode", "3"}, {"disableprecaching", "true"}});
    HVFuse::instance();
    expectStored(
        {{"maxdownloadsizeinmb", "30"}, {"loginmode", "0"}, {"disableprecaching", "0"}, {"EE", ""}, {"SS", ""}});
    EXPECT_EQ(HVLocker::instance().getLockExpiration(), 10min);
}

TEST_F(VolumeController, APushedSettingIsStoredAndAnnouncedOnce)
{
    // What is pushed, under which key and in which form it is stored, and what the user interface
    // is told.
    struct Case {
        std::string key, value, storedKey, storedValue, announced;
    };
    // The announcement repeats the value as it was pushed, not as it is stored: "yes" is stored as
    // "0" but announced as "yes". The order of the rows matters, since "yes" is a change only
    // because the row before it stored "1".
    const Case cases[] = {
        {"maxdownloadsizeinmb", "+40", "maxdownloadsizeinmb", "40", "maxdownloadsizeinmb#+40"},
        {"drivelockonupdate", "0", "lockonupdate", "0", "drivelockonupdate#0"},
        {"drivemutemessages", "1", "mutemessages", "1", "drivemutemessages#1"},
        {"drivemutemessages", "yes", "mutemessages", "0", "drivemutemessages#yes"},
        {"driveopenexploreronstartup", "0", "openexploreronstartup", "0", "driveopenexploreronstartup#0"},
        {"driveloginmode", "1", "loginmode", "1", "loginmode#1"},
        {"checkupdates", "1", "autocheckforupdates", "1", "autocheckforupdates#1"},
    };
    for (const auto& each : cases) {
        EXPECT_THAT(push({{each.key, each.value}}), ElementsAre(each.announced));
        EXPECT_EQ(stored(each.storedKey), each.storedValue) << each.key;
        // The same push again changes nothing and is not announced, even where the stored form
        // differs from the pushed one, as with "+40" and "40".
        EXPECT_THAT(push({{each.key, each.value}}), ElementsAre()) << each.key;
    }
    // One of the rows above has switched this off, and the running controller answers accordingly
    // without a restart.
    EXPECT_FALSE(HVFuse::instance().isOpenExplorerOnStartup());
}

TEST_F(VolumeController, ABadPushedSettingCostsOnlyItself)
{
    // Has to be set before the push, so that the refused value is recorded as an activity that can
    // be read back below.
    HVNotifier::instance().setActivityStore(&FsDB::instance());
    // 3000000000 does not fit a signed 32-bit number, whose largest value is 2147483647, and the
    // mount point can't be changed by a push. The third setting still goes through.
    EXPECT_THAT(push({{"maxdownloadsizeinmb", "3000000000"}, {"mountpoint", "/x"}, {"showdashboardonstartup", "0"}}),
                ElementsAre("showdashboardonstartup#0"));
    expectStored({{"maxdownloadsizeinmb", "30"}, {"mountpoint", "none"}});
    ActivityRows rows;
    FsDB::instance().getActivities(rows);
    EXPECT_THAT(rows.begin()->second, HasSubstr("|Act06|1|3000000000"));
}

TEST_F(VolumeController, DisablingTheAutomaticLoginForgetsThePasswordEveryTime)
{
    push({{"disableautologin", "1"}});
    // Puts the values back behind the controller's back. The second push is no change and is not
    // announced, yet it must empty them again.
    store({{"EE", "x"}, {"SS", "y"}});
    EXPECT_THAT(push({{"disableautologin", "1"}}), ElementsAre());
    expectStored({{"EE", ""}, {"SS", ""}});
}

} // namespace
} // namespace Havena
