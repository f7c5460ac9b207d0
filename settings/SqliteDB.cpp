#include "settings/SqliteDB.h"

namespace Havena {
namespace {

/// Another process may keep a read open for as long as it likes; the log then stays until the next save.
constexpr std::chrono::milliseconds kCheckpointPatience{200};

// "synchronous=OFF" would be faster still, but a power cut could then damage the file, settings and all.
// "fullfsync" is what makes macOS empty the drive's own cache.
constexpr auto kPlainWrites = "PRAGMA synchronous=NORMAL; PRAGMA fullfsync=OFF;";
constexpr auto kDurableWrites = "PRAGMA synchronous=FULL; PRAGMA fullfsync=ON;";

} // namespace

bool SqliteDB::open(const std::string& path)
{
    const std::lock_guard lock(mutex);
    connection.Open(path);
    // "secure_delete" keeps credentials that were replaced from lingering in the file's free space.
    return logSqlFailure([&] { connection.ExecuteUpdate("PRAGMA journal_mode=WAL; PRAGMA secure_delete=ON;"); }) &&
           createTables();
}

bool SqliteDB::writeDurably(const std::function<void()>& writes)
{
    const std::lock_guard lock(mutex);
    if (!logSqlFailure([&] { connection.ExecuteUpdate(kDurableWrites); }))
        return false;
    const bool isStored = logSqlFailure([&] {
        connection.ExecuteUpdate("BEGIN IMMEDIATE;");
        writes();
        connection.ExecuteUpdate("COMMIT;");
    });
    if (isStored)
        saveToDisk(); // the log, too, must not keep what was replaced
    else
        connection.RollBack();
    logSqlFailure([&] { connection.ExecuteUpdate(kPlainWrites); });
    return isStored;
}

void SqliteDB::saveToDisk()
{
    const std::lock_guard lock(mutex);
    logSqlFailure([&] { connection.Checkpoint(kCheckpointPatience); });
}

} // namespace Havena
