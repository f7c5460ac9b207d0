#pragma once

#include "core/Log.h"
#include "settings/SqlConnection.h"

#include <functional>
#include <mutex>
#include <string>

namespace Havena {

/// Runs `operation`; false, with a line in the log, when the database fails.
template <typename Operation>
bool logSqlFailure(const Operation& operation)
{
    try {
        operation();
        return true;
    } catch (const SqlException& error) {
        cbfsLog.error(error.what());
        return false;
    }
}

/// A database file with a write-ahead log, so that readers, in whatever process, never wait for a writer. A plain write
/// does not wait for the disk: a power cut may undo it, but cannot damage the file.
class SqliteDB {
public:
    virtual ~SqliteDB() = default;

    /// Moves what is still in the write-ahead log into the file itself.
    void saveToDisk();

protected:
    /// Throws SqlException when the file cannot be opened; false when its tables cannot be made ready.
    bool open(const std::string& path);
    virtual bool createTables() = 0;

    /// Runs `writes` as one transaction, which is on the disk when this returns true.
    bool writeDurably(const std::function<void()>& writes);

    std::recursive_mutex mutex;
    SqlConnection connection; // guarded by mutex
};

} // namespace Havena
