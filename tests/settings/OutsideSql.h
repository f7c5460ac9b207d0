#pragma once

#include "settings/SqlConnection.h"

#include <filesystem>
#include <string>

namespace Havena::test {

/// Somebody else's connection to a database file, as the sqlite3 tool would have one.
class OutsideSql {
public:
    explicit OutsideSql(const std::filesystem::path& file) { connection.Open(file); }

    void run(const std::string& sql) { connection.ExecuteUpdate(sql); }

    /// The first column of the first row.
    std::string ask(const std::string& sql) { return connection.ExecuteQuery(sql).GetString(0); }

private:
    SqlConnection connection;
};

} // namespace Havena::test
