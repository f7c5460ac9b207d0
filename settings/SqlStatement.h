#pragma once

#include <memory>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace Havena {

/// The rows of a query. While it lives and has rows left, its connection reads one unchanging state of the database.
class SqlResultSet {
public:
    /// Runs the statement up to its first row.
    explicit SqlResultSet(std::shared_ptr<sqlite3_stmt> query);
    ~SqlResultSet();
    SqlResultSet(const SqlResultSet&) = delete;
    SqlResultSet& operator=(const SqlResultSet&) = delete;

    /// Moves to the next row; the first call moves to the first. False when there is none.
    bool NextRow();

    /// The column's text, empty for NULL.
    [[nodiscard]] std::string GetString(int index) const;
    [[nodiscard]] std::string GetString(std::string_view column) const;
    [[nodiscard]] int GetInt(std::string_view column, int valueForNull) const;

    /// SQLite's storage class of the column in this row.
    [[nodiscard]] int GetColumnType(int index) const;

    /// Case matters.
    [[nodiscard]] int FindColumnIndex(std::string_view column) const;

private:
    bool step();
    [[nodiscard]] int checked(int index) const;

    std::shared_ptr<sqlite3_stmt> statement;
    bool isBeforeFirstRow = true;
    bool hasRow;
};

/// A prepared statement. It can be run again once the result of the last run is gone.
class SqlStatement {
public:
    /// Takes over the handle.
    explicit SqlStatement(sqlite3_stmt* handle);

    /// Binds a copy of the text. The first parameter has the index 1.
    void Bind(int index, const std::string& text);

    SqlResultSet ExecuteQuery();

private:
    [[nodiscard]] const std::shared_ptr<sqlite3_stmt>& required() const;

    std::shared_ptr<sqlite3_stmt> statement;
};

} // namespace Havena
