#include "settings/SqlConnection.h"

#include <sqlite3.h>

#include <cstdarg>
#include <memory>
#include <utility>

namespace Havena {
namespace {

void check(sqlite3* handle, int result)
{
    if (result != SQLITE_OK)
        throw SqlException(result, sqlite3_errmsg(handle));
}

void setBusyTimeout(sqlite3* handle, std::chrono::milliseconds timeout)
{
    sqlite3_busy_timeout(handle, static_cast<int>(timeout.count()));
}

} // namespace

void SqlConnection::Open(const std::string& fileName)
{
    Close();
    sqlite3* opened = nullptr;
    const int result = sqlite3_open(fileName.c_str(), &opened);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> owner(opened, sqlite3_close);
    check(opened, result);
    check(opened, sqlite3_extended_result_codes(opened, 1));
    setBusyTimeout(opened, kBusyTimeout);
    handle = owner.release();
}

void SqlConnection::Close()
{
    // This form of closing lets statements outlive the connection.
    sqlite3_close_v2(std::exchange(handle, nullptr));
}

sqlite3* SqlConnection::required() const
{
    if (handle == nullptr)
        throw SqlException(SqlException::kLayerError, "No Database opened");
    return handle;
}

void SqlConnection::ExecuteUpdate(const std::string& sql)
{
    check(handle, sqlite3_exec(required(), sql.c_str(), nullptr, nullptr, nullptr));
}

SqlStatement SqlConnection::Prepare(const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    check(handle, sqlite3_prepare_v2(required(), sql.c_str(), -1, &statement, nullptr));
    return SqlStatement(statement);
}

SqlResultSet SqlConnection::ExecuteQuery(const std::string& sql)
{
    return Prepare(sql).ExecuteQuery();
}

bool SqlConnection::TableExists(const std::string& table)
{
    auto statement = Prepare("select count(*) from sqlite_master where type='table' and name like ?");
    statement.Bind(1, table);
    return statement.ExecuteQuery().GetString(0) != "0";
}

void SqlConnection::RollBack()
{
    // Fails, to no harm, when SQLite has rolled back by itself, as it may on a full disk.
    if (handle != nullptr)
        sqlite3_exec(handle, "ROLLBACK;", nullptr, nullptr, nullptr);
}

void SqlConnection::Checkpoint(std::chrono::milliseconds patience)
{
    setBusyTimeout(required(), patience);
    const int result = sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    setBusyTimeout(handle, kBusyTimeout);
    if (result != SQLITE_BUSY)
        check(handle, result);
}

const std::string& SqlTextBuffer::Format(const char* format, ...)
{
    va_list values;
    va_start(values, format);
    const std::unique_ptr<char, void (*)(void*)> formatted(sqlite3_vmprintf(format, values), sqlite3_free);
    va_end(values);
    if (!formatted)
        throw SqlException(SQLITE_NOMEM, sqlite3_errstr(SQLITE_NOMEM));
    text = formatted.get();
    return text;
}

} // namespace Havena
