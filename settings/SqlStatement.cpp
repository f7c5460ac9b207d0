#include "settings/SqlStatement.h"

#include "settings/SqlException.h"

#include <sqlite3.h>

namespace Havena {
namespace {

[[noreturn]] void throwInvalidField()
{
    throw SqlException(SqlException::kLayerError, "Invalid field index");
}

} // namespace

SqlResultSet::SqlResultSet(std::shared_ptr<sqlite3_stmt> query) : statement(std::move(query)), hasRow(step()) {}

SqlResultSet::~SqlResultSet()
{
    sqlite3_reset(statement.get());
}

bool SqlResultSet::step()
{
    const int result = sqlite3_step(statement.get());
    if (result == SQLITE_ROW || result == SQLITE_DONE)
        return result == SQLITE_ROW;
    sqlite3_reset(statement.get());
    throw SqlException(result, sqlite3_errmsg(sqlite3_db_handle(statement.get())));
}

bool SqlResultSet::NextRow()
{
    // A step beyond the end would run the statement again.
    if (!isBeforeFirstRow && hasRow)
        hasRow = step();
    isBeforeFirstRow = false;
    return hasRow;
}

int SqlResultSet::checked(int index) const
{
    if (index < 0 || index >= sqlite3_column_count(statement.get()))
        throwInvalidField();
    return index;
}

std::string SqlResultSet::GetString(int index) const
{
    const auto* text = sqlite3_column_text(statement.get(), checked(index));
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

std::string SqlResultSet::GetString(std::string_view column) const
{
    return GetString(FindColumnIndex(column));
}

int SqlResultSet::GetInt(std::string_view column, int valueForNull) const
{
    const int index = FindColumnIndex(column);
    return GetColumnType(index) == SQLITE_NULL ? valueForNull : sqlite3_column_int(statement.get(), index);
}

int SqlResultSet::GetColumnType(int index) const
{
    return sqlite3_column_type(statement.get(), checked(index));
}

int SqlResultSet::FindColumnIndex(std::string_view column) const
{
    for (int index = 0; index < sqlite3_column_count(statement.get()); ++index) {
        if (!column.empty() && column == sqlite3_column_name(statement.get(), index))
            return index;
    }
    throwInvalidField();
}

SqlStatement::SqlStatement(sqlite3_stmt* handle) : statement(handle, sqlite3_finalize) {}

const std::shared_ptr<sqlite3_stmt>& SqlStatement::required() const
{
    if (!statement)
        throw SqlException(SqlException::kLayerError, "Statement not accessible");
    return statement;
}

void SqlStatement::Bind(int index, const std::string& text)
{
    const int result = sqlite3_bind_text(required().get(), index, text.c_str(), -1, SQLITE_TRANSIENT);
    if (result != SQLITE_OK)
        throw SqlException(result, "Error binding string param");
}

SqlResultSet SqlStatement::ExecuteQuery()
{
    return SqlResultSet(required());
}

} // namespace Havena
