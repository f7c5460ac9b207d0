#include "settings/FsDB.h"

#include "settings/DataFolder.h"

#include <iostream>

namespace Havena {
namespace {

constexpr int kSchemaVersion = 1;
constexpr int kNoVersion = -1;

constexpr auto kCreateConfig = "CREATE TABLE CONFIG (KEY TEXT, NAME TEXT, VALUE TEXT, PRIMARY KEY (KEY, NAME));";
constexpr auto kCreateVersion = "CREATE TABLE VERSION (VERSIONID INTEGER PRIMARY KEY, STATUS TEXT, NOTES TEXT);";

// Ids are consecutive, so the trigger keeps the newest hundred rows.
constexpr auto kRecreateActivity =
    "DROP TABLE IF EXISTS ACTIVITY;"
    "CREATE TABLE ACTIVITY (ID INTEGER PRIMARY KEY, TIMESTAMP TEXT, MESSAGE TEXT, TYPE INTEGER);"
    "CREATE TRIGGER delete_tail AFTER INSERT ON ACTIVITY BEGIN "
    "DELETE FROM ACTIVITY WHERE ID%100=NEW.ID%100 AND ID!=NEW.id; END;";

} // namespace

FsDB& FsDB::instance()
{
    static FsDB database(getDatabasePath());
    return database;
}

std::string FsDB::getDatabasePath()
{
    const auto folder = getDataLocation();
    createPrivateFolder(folder);
    return folder + "/hvd2.sq";
}

FsDB::FsDB(const std::string& path)
{
    if (!open(path))
        std::cout << " Failed opening DB at " << path << std::endl;
    if (isOfAnotherVersion)
        connection.Close(); // from here on every operation fails, and the settings in the file stay as they are
    else
        mirror.open(path);
}

bool FsDB::createTables()
{
    const bool areCreated = writeDurably([&] {
        if (!connection.TableExists("CONFIG"))
            connection.ExecuteUpdate(kCreateConfig);
        connection.ExecuteUpdate(kRecreateActivity);
        if (!connection.TableExists("VERSION")) {
            connection.ExecuteUpdate(kCreateVersion);
            setVersion(kSchemaVersion, "OK", "");
        }
        isOfAnotherVersion = getVersion() != kSchemaVersion;
    });
    return areCreated && !isOfAnotherVersion;
}

void FsDB::setVersion(int id, const char* status, const char* notes)
{
    SqlTextBuffer sql;
    connection.ExecuteUpdate(
        sql.Format("DELETE FROM VERSION; INSERT INTO VERSION (VERSIONID, STATUS, NOTES) VALUES (%d, '%q', '%q');", id,
                   status, notes));
}

int FsDB::getVersion()
{
    auto rows = connection.ExecuteQuery("select * from VERSION;");
    return rows.NextRow() ? rows.GetInt("VERSIONID", 0) : kNoVersion;
}

} // namespace Havena
