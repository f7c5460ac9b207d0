#include "settings/Config.h"

#include "settings/Ciphers.h"
#include "settings/FsDB.h"
#include "settings/WatchedFile.h"
#include "tests/core/LogCapture.h"
#include "tests/settings/OutsideSql.h"
#include "tests/support/Files.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wait.h"

#include <gmock/gmock.h>

#include <future>

namespace Havena {
namespace {

using namespace test;
using namespace testing;

class Config : public Test {
protected:
    static HVFields loaded() { return *loadConfig().at(0); }
    static bool save(const HVFields& settings) { return setSettings({std::make_shared<HVFields>(settings)}); }
    std::string row(const std::string& name) { return database.getValue("config", name, "(no row)"); }

    Sandbox sandbox;
    FsDB& database = FsDB::instance();
};

TEST_F(Config, EachSourceHasItsRank)
{
    database.setValues("config", {{"url", "db"},
                                  {"profile", "db"},
                                  {"loginmode", "db"},
                                  {"currentlanguage", "db"},
                                  {"harddelete", "db"},
                                  {"disablerecovering", "db"},
                                  {"mountpoint", "db"}});
    sandbox.configure({{"url", "file"}, {"profile", "file"}, {"loginmode", ""}, {"mountpoint", ""}});
    sandbox.writeAdminDefaults({{"url_override", "forced"},
                                {"profile_override", ""},
                                {"profile", "preset"},
                                {"driveloginmode", "preset"},
                                {"currentlanguage", "preset"},
                                {"harddelete", "preset"},
                                {"drivelockonupdate", "0"},
                                {"mountpoint", "preset"}});
    const auto settings = loaded();
    EXPECT_THAT(settings, IsSupersetOf(HVFields{{"url", "forced"},
                                                {"profile", "file"},
                                                {"loginmode", "preset"},
                                                {"currentlanguage", "db"},
                                                {"harddelete", "preset"},
                                                {"lockonupdate", "1"},
                                                {"mountpoint", ""},
                                                {"RMC_CLIENT_APP_VERSION", "23.242.0.9064"}}));
    EXPECT_THAT(settings, Not(Contains(Key(AnyOf("disablerecovering", "password")))));
}

TEST_F(Config, WithoutARecordInTheFileThereIsNone)
{
    sandbox.writeAdminDefaults({{"url_override", "forced"}});
    writeFile("config.xml", "<configs/>");
    const LogCapture log;
    const auto records = loadConfig(true);
    EXPECT_THAT(records, IsEmpty());
    EXPECT_FALSE(setSettings(records));
    EXPECT_THAT(log.lines(), ElementsAre(" Invalid or non existent config.xml. Terminating"));
    EXPECT_EQ(row("url"), "(no row)");
}

TEST_F(Config, AnOverrideIsStoredAndLoggedOnce)
{
    sandbox.set("lockonupdate", "0");
    EXPECT_TRUE(isLockOnUpdateEnabled());
    sandbox.writeAdminDefaults({{"drivelockonupdate_override", "0"}});
    const LogCapture log;
    loaded();
    EXPECT_FALSE(isLockOnUpdateEnabled());

    const auto stamp = configStamp();
    loaded();
    EXPECT_EQ(configStamp(), stamp);
    EXPECT_THAT(log.lines(),
                ElementsAre(EndsWith("[updateWithDefaultCfg] : The override value : drivelockonupdate_override"
                                     " has been found in DefaultCfg - applying value = 0")));
}

TEST_F(Config, SecretsReachNeitherTheLogNorTheDatabaseFile)
{
    database.setValue("config", "httpproxypassword", "hush-left-over");
    sandbox.configure({{"driveipcpassword", "hush1"}, {"sslkeypassphrase", "hush2"}, {"exportiv", "hush3"}});
    sandbox.writeAdminDefaults({{"httpproxypassword_override", "hush4"}});
    const auto expectNoneInTheClear = [&] {
        EXPECT_THAT(readTree(sandbox.dataFolder()), Each(Pair(_, Not(HasSubstr("hush")))));
    };
    const LogCapture log;
    auto settings = loaded();
    EXPECT_EQ(settings["httpproxypassword"], "hush4");
    expectNoneInTheClear();

    settings.insert({{"password", "hush5"}, {"devauthcode", "hush6"}, {"ssocookie", "hush7"}});
    ASSERT_TRUE(save(settings));
    ASSERT_THAT(loadConfig(true), SizeIs(1));
    expectNoneInTheClear();
    EXPECT_THAT(log.lines(), Each(Not(HasSubstr("hush"))));
    EXPECT_THAT(log.lines(), Contains(HasSubstr("httpproxypassword_override")).Times(1));
    EXPECT_THAT(log.lines(), IsSupersetOf({"+++++++++++++++++++++ AFTER DEFAULTS +++++++++++++++++++++++++",
                                           "==== RECORD 0 ====", "password : *********", "lockonupdate : 1",
                                           "==================================="}));
}

TEST_F(Config, ASaveComesBackUnderANewSeed)
{
    const HVFields given{{"url", "u"},
                         {"password", "p"},
                         {"devauthcode", "d"},
                         {"ssocookie", "c"},
                         {"httpproxyenabled", "0"},
                         {"httpproxyhost", "h"},
                         {"httpproxypassword", "x"},
                         {"lockonupdate", "0"}};
    ASSERT_TRUE(save(given));
    EXPECT_THAT(loaded(), IsSupersetOf(given));
    EXPECT_EQ(decryptStoredValue(row("EE"), row("SS")), "p");
    EXPECT_EQ(row("httpproxypassword"), "");

    const auto firstSeed = row("SS");
    const auto sparse = std::make_shared<HVFields>(
        HVFields{{"cachelocation", "/c"}, {"httpproxyhost", "h"}, {"httpproxypassword", "x"}});
    ASSERT_TRUE(setSettings({sparse}));
    EXPECT_NE(row("SS"), firstSeed);
    EXPECT_TRUE(hasField(sparse, "password"));
    EXPECT_EQ(row("cachelocation"), "(no row)");
    EXPECT_THAT(
        loaded(),
        IsSupersetOf(HVFields{
            {"url", ""}, {"password", ""}, {"lockonupdate", "0"}, {"httpproxyhost", ""}, {"httpproxypassword", ""}}));

    database.setValue("config", "SS", "");
    EXPECT_FALSE(loaded().contains("password"));
}

TEST_F(Config, AReaderNeverSeesHalfASave)
{
    const auto saveRound = [](int round) {
        const auto text = std::to_string(round);
        save({{"url", text}, {"password", text}, {"ssocookie", text}});
    };
    saveRound(0);
    const auto saving = std::async(std::launch::async, [&] {
        for (int round = 1; round <= 30; ++round)
            saveRound(round);
    });
    do {
        auto settings = *getDBSettings().front();
        ASSERT_EQ(settings["password"], settings["url"]);
        ASSERT_EQ(settings["ssocookie"], settings["url"]);
    } while (saving.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
}

TEST_F(Config, TheStampMovesWithEverySourceAndNothingElse)
{
    // What the daemon writes holds for its next file operation; what others write, within a second.
    constexpr std::chrono::seconds kOthersWrite{1};
    auto stamp = configStamp();
    const auto hasMoved = [&] {
        const auto before = std::exchange(stamp, configStamp());
        return stamp != before;
    };
    database.setValue("config", "url", "a");
    EXPECT_TRUE(hasMoved());
    OutsideSql(FsDB::getDatabasePath()).run("update CONFIG set VALUE='b'");
    EXPECT_TRUE(waitUntil(hasMoved, kOthersWrite));
    database.addActivity("no setting", 0);
    database.setValues("config", {{"url", "b"}});
    EXPECT_FALSE(hasMoved());
    database.clearConfig();
    EXPECT_TRUE(hasMoved());

    sandbox.writeAdminDefaults({{"url", "a"}});
    EXPECT_TRUE(waitUntil(hasMoved, kOthersWrite));
    std::filesystem::remove_all(sandbox.home() / "Library/Preferences");
    EXPECT_TRUE(waitUntil(hasMoved, kOthersWrite));
    writeFile("config.xml", "<config>1</config>");
    EXPECT_TRUE(waitUntil(hasMoved, kOthersWrite));
}

TEST(WatchedFile, SeesEveryChangeOfContentAndNothingElse)
{
    const TempFolder folder;
    const auto path = (folder / "watched.xml").string();
    WatchedFile watched;
    auto revision = watched.revision(path);
    const auto hasMoved = [&] { return std::exchange(revision, watched.revision(path)) != revision; };

    // In place and of one size: first within one tick of the file system's clock, then after the file has rested.
    for (const auto* content : {"<config>1</config>", "<config>2</config>", "<config>3</config>"}) {
        writeFile(path, content);
        EXPECT_TRUE(hasMoved()) << content;
    }
    const auto written = std::time(nullptr);
    ASSERT_TRUE(waitUntil([&] { return std::time(nullptr) > written; }));
    EXPECT_FALSE(hasMoved());
    writeFile(path, "<config>4</config>");
    EXPECT_TRUE(hasMoved());
    std::filesystem::remove(path);
    EXPECT_TRUE(hasMoved());
}

} // namespace
} // namespace Havena
