/*
 * Runs the settings and activity store against real SQLite files in a sandbox: what survives a
 * reopen, how activities are trimmed and rendered as JSON, how it shares the file with a second
 * connection, and what it returns when the file cannot be used. Tests open an FsDB on the
 * fixture's path, while OutsideSql opens the same file on its own to inspect it, change it or hold
 * a lock. The file is the link between the two, so the order in which each side writes, locks and
 * commits is what a test is about. The last test leaves the fixture's path aside and goes through
 * FsDB::instance() and the configured data location.
 */
#include "settings/FsDB.h"

#include "settings/DataFolder.h"
#include "tests/core/LogCapture.h"
#include "tests/settings/OutsideSql.h"
#include "tests/support/Files.h"
#include "tests/support/Sandbox.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Timespan.h>
#include <gmock/gmock.h>

#include <sys/stat.h>

namespace Havena {
namespace {

using namespace test;
using namespace testing;
namespace fs = std::filesystem;

class Database : public Test {
protected:
    // A failed read marks the test as failed but does not stop it, so callers can compare the rows
    // directly.
    static ActivityRows activitiesOf(FsDB& database)
    {
        ActivityRows rows;
        EXPECT_TRUE(database.getActivities(rows));
        return rows;
    }

    Sandbox sandbox;
    const fs::path file = sandbox.root() / "db/hvd2.sq";
    // Members are initialised in declaration order, so the path is ready here and its folder
    // exists before a test body opens a database in it.
    const bool hasFolder = fs::create_directory(file.parent_path());
};

TEST_F(Database, SettingsSurviveARestartAndActivitiesDoNot)
{
    {
        // The inner scope destroys this instance before the next one opens the file, so the later
        // reads cannot be served from its memory.
        FsDB database(file);
        database.setValue("config", "url", "first");
        // Overwrites the first value. The quote, semicolon, dashes and %s would do damage if the
        // text were pasted into SQL or taken for a format.
        database.setValue("config", "url", "it's; --%s");
        database.setValue("other", "url", "");
        database.addActivity("old", 0);
    }
    FsDB database(file);
    EXPECT_EQ(database.getValue("config", "url", "none"), "it's; --%s");
    // A stored empty string counts as a value, so the default is not used; the profile that was
    // not written does yield it.
    EXPECT_EQ(database.getValue("other", "url", "none"), "");
    EXPECT_EQ(database.getValue("config", "profile", "none"), "none");
    EXPECT_TRUE(database.hasValue("other", "url"));
    // Three writes leave two rows, because the second write to config/url replaced the first.
    EXPECT_EQ(OutsideSql(file).ask("select count(*) from CONFIG"), "2");
    // In SQL, joining a NULL gives NULL, so this match also shows that none of the three columns
    // is NULL.
    EXPECT_EQ(OutsideSql(file).ask("select VERSIONID || STATUS || NOTES from VERSION"), "1OK");
    EXPECT_THAT(activitiesOf(database), IsEmpty());

    database.clearConfig();
    EXPECT_FALSE(database.hasValue("other", "url"));
}

TEST_F(Database, KeepsTheNewestHundredActivities)
{
    FsDB database(file);
    for (int id = 1; id <= 150; ++id)
        ASSERT_TRUE(database.addActivity(concat("row ", id), 0));
    const auto rows = activitiesOf(database);
    ASSERT_EQ(rows.size(), 100U);
    // Of the ids 1 to 150 the newest 100 stay, so the oldest one left is 150 - 100 + 1 = 51.
    EXPECT_THAT(*rows.begin(), Pair(51, HasSubstr("\"row 51\"")));

    database.clearActivity();
    database.addActivity("again", 0);
    // Numbering starts over after clearing: the next row is 1, not 151.
    EXPECT_THAT(activitiesOf(database), ElementsAre(Key(1)));
}

TEST_F(Database, ActivitiesAreJsonWithTheLocalTime)
{
    ::setenv("TZ", "EAST-5", 1);
    ::tzset();
    const auto localHour = [] {
        // In a TZ string the sign is reversed, so EAST-5 lies five hours ahead of UTC, and those
        // five hours are added here.
        return Poco::DateTimeFormatter::format(Poco::Timestamp() + Poco::Timespan(0, 5, 0, 0, 0), "%Y-%m-%dT%H:");
    };
    FsDB database(file);
    const auto before = localHour();
    database.addActivity("\"a\\b\"\n\x1f'é", 3);
    // The hour is taken before and after the insert, so a run that crosses a full hour still
    // matches one of them.
    EXPECT_THAT(activitiesOf(database)[1], AnyOf(HasSubstr(before), HasSubstr(localHour())));

    OutsideSql(file).run("update ACTIVITY set TIMESTAMP='2024-03-05 14:07:09'");
    EXPECT_EQ(activitiesOf(database)[1],
              R"({"date": "2024-03-05T14:07:09Z", "message": "\"a/b\"\u000A\u001F'é", "type": "3"})");
}

TEST_F(Database, SharesItsFileWithOtherPrograms)
{
    FsDB database(file);
    database.setValue("config", "url", "ours");
    OutsideSql outside(file);
    EXPECT_EQ(outside.ask("select VALUE from CONFIG where KEY='config' and NAME='url'"), "ours");

    // The transaction stays open during the next read, which must neither be stopped by the lock
    // nor see the uncommitted NULL.
    outside.run("BEGIN EXCLUSIVE; update CONFIG set VALUE=NULL");
    EXPECT_EQ(database.getValue("config", "url"), "ours");
    outside.run("COMMIT");
    // The row exists with a NULL value, and that reads as empty text instead of the default.
    EXPECT_EQ(database.getValue("config", "url", "none"), "");

    // BEGIN alone takes no lock in SQLite; the select makes this connection a reader until its
    // transaction ends.
    outside.run("BEGIN; select * from CONFIG");
    EXPECT_TRUE(database.setValues("config", {{"url", "saved beside a reader"}}));
    EXPECT_TRUE(database.addActivity("added beside a reader", 0));
}

TEST_F(Database, ASaveThatFailsHalfwayStoresNothing)
{
    FsDB database(file);
    OutsideSql(file).run("create trigger refuse before insert on CONFIG when NEW.NAME='b' "
                         "begin select raise(abort, 'refused'); end");
    EXPECT_FALSE(database.setValues("config", {{"a", "1"}, {"b", "2"}}));
    // This save could not succeed if the failed one had left its transaction open. Finding c alone
    // afterwards shows that a was not kept either.
    EXPECT_TRUE(database.setValues("config", {{"c", "3"}}));
    EXPECT_THAT(*database.getValues("config"), ElementsAre(Pair("c", "3")));
}

TEST_F(Database, ASaveIsInTheFileItselfAndWhatItReplacedIsNowhere)
{
    FsDB database(file);
    // The padding makes the old value far longer than its replacement, so leftovers in freed space
    // would be found.
    database.setValue("config", "EE", "old-credential" + std::string(200, '.'));
    database.setValue("config", "url", "kept-address");
    database.setValue("config", "EE", "");
    // Read while the database is still open: the value has to be in the main file, not just in a
    // journal beside it.
    EXPECT_THAT(readFile(file), HasSubstr("kept-address"));
    EXPECT_THAT(readTree(file.parent_path()), Each(Pair(_, Not(HasSubstr("old-credential")))));
}

TEST_F(Database, AnUnusableFileGivesFailureResults)
{
    const auto foreign = sandbox.root() / "foreign.sq";
    writeFile(foreign, randomContent(8192));
    FsDB(file).setValue("config", "url", "stored");
    OutsideSql(file).run("update VERSION set VERSIONID=2");

    // The first path holds bytes that are no database, the second a real one whose VERSIONID was
    // changed to 2. Both must fail in the same way, without an exception.
    for (const auto& path : {foreign, file}) {
        const LogCapture log;
        internal::CaptureStdout();
        FsDB database(path);
        EXPECT_EQ(internal::GetCapturedStdout(), " Failed opening DB at " + path.string() + "\n");
        database.setValue("config", "url", "new");
        EXPECT_EQ(database.getValue("config", "url", "fallback"), "fallback");
        EXPECT_FALSE(database.addActivity("lost", 0));
        EXPECT_EQ(database.settingsRevision(), 0U);
        EXPECT_THAT(log.lines(), Contains(StartsWith("SQL")));
    }
    // Neither the failed opening nor the calls after it may alter the files.
    EXPECT_EQ(readFile(foreign), randomContent(8192));
    EXPECT_EQ(OutsideSql(file).ask("select VALUE from CONFIG"), "stored");
}

TEST_F(Database, TheInstanceRetriesAndMakesAPrivateDataFolder)
{
    ::umask(0);
    setConfiguredDataLocation(sandbox.root());
    // A folder in the file's place makes opening fail. The later call must succeed, so the failure
    // may not be remembered.
    fs::create_directory(sandbox.root() / "hvd2.sq");
    EXPECT_THROW(FsDB::instance(), SqlException);

    setConfiguredDataLocation("");
    FsDB::instance();
    EXPECT_TRUE(fs::exists(sandbox.dataFolder() / "hvd2.sq"));
    // With the umask cleared, the owner-only mode has to come from the code that makes the folder.
    EXPECT_EQ(fs::status(sandbox.dataFolder()).permissions(), fs::perms::owner_all);
}

} // namespace
} // namespace Havena
