#pragma once

#include "settings/SqlException.h"
#include "settings/SqlStatement.h"

#include <chrono>
#include <string>

struct sqlite3;

namespace Havena {

/// A connection to an SQLite file. It and all that is made from it serve one thread at a time. Every failure throws
/// SqlException; nothing is logged.
class SqlConnection {
public:
    /// How long an operation waits for another connection's lock.
    static constexpr std::chrono::milliseconds kBusyTimeout{60'000};

    SqlConnection() = default;
    ~SqlConnection() { Close(); }
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    /// Creates the file when it is missing.
    void Open(const std::string& fileName);
    void Close();

    /// Runs every statement of the text.
    void ExecuteUpdate(const std::string& sql);
    [[nodiscard]] SqlStatement Prepare(const std::string& sql);
    [[nodiscard]] SqlResultSet ExecuteQuery(const std::string& sql);

    /// The name is a pattern of SQL's LIKE.
    [[nodiscard]] bool TableExists(const std::string& table);

    /// Abandons the open transaction, if there is one.
    void RollBack();

    /// Moves the write-ahead log into the file and empties it, unless it stays in use for longer than `patience`.
    void Checkpoint(std::chrono::milliseconds patience);

private:
    [[nodiscard]] sqlite3* required() const;

    sqlite3* handle = nullptr;
};

/// Builds SQL texts with SQLite's printf, whose "%q" doubles the single quotes of a C string.
class SqlTextBuffer {
public:
    /// The text lives until the next call.
    const std::string& Format(const char* format, ...);

private:
    std::string text;
};

} // namespace Havena
