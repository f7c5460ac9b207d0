/*
 * Pins down the SQLite wrapper that the settings store builds on: the text of its exceptions, how
 * rows are read, and that failures throw instead of going unnoticed. Most tests work on an
 * in-memory database, so they need no files and leave nothing behind.
 */
#include "settings/SqlConnection.h"

#include <gmock/gmock.h>

namespace Havena {
namespace {

// Compares the whole message, so the code name, the brackets and the detail must all match.
auto failsWith(const std::string& message)
{
    return testing::ThrowsMessage<SqlException>(message);
}

TEST(SqlLayer, MessagesNameTheResultCode)
{
    // Extended codes carry the primary code in their low byte: 266 = 256 + 10 and 3850 = 15 * 256
    // + 10. A code without a name of its own, such as 1555 = 6 * 256 + 19, does not fall back to
    // the name of its primary code.
    const std::pair<int, std::string> cases[] = {
        {0, "SQLITE_OK"},
        {5, "SQLITE_BUSY"},
        {26, "SQLITE_NOTADB"},
        {27, "UNKNOWN_ERROR"},
        {101, "SQLITE_DONE"},
        {266, "SQLITE_IOERR_READ"},
        {3594, "SQLITE_IOERR_CHECKRESERVEDLOCK"},
        {3850, "SQLITE_IOERR_LOCK"},
        {4106, "UNKNOWN_ERROR"},
        {1555, "UNKNOWN_ERROR"},
        {-1, "UNKNOWN_ERROR"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(SqlException(code, "detail").what(), name + "[]: detail") << code;
}

TEST(SqlLayer, ReadsRowsByColumnName)
{
    SqlConnection connection;
    connection.Open(":memory:");
    connection.ExecuteUpdate("create table T (VALUE text, N integer)");
    // Table names are matched without regard to case, unlike the column names further down, where
    // "value" does not find VALUE.
    EXPECT_TRUE(connection.TableExists("t"));
    EXPECT_FALSE(connection.TableExists("other"));
    EXPECT_FALSE(connection.ExecuteQuery("select * from T").NextRow());

    SqlTextBuffer sql;
    // %q doubles the quote in it's, so the literal stays closed where it should and the original
    // text is read back.
    connection.ExecuteUpdate(sql.Format("insert into T values ('%q', %d), (NULL, NULL)", "it's", 7));
    auto rows = connection.ExecuteQuery("select * from T");
    ASSERT_TRUE(rows.NextRow());
    EXPECT_EQ(rows.GetString("VALUE"), "it's");
    EXPECT_EQ(rows.GetInt("N", -1), 7);
    EXPECT_THAT([&] { return rows.GetString("value"); }, failsWith("SQL_LAYER_ERROR[]: Invalid field index"));
    EXPECT_THAT([&] { return rows.GetString(2); }, failsWith("SQL_LAYER_ERROR[]: Invalid field index"));
    ASSERT_TRUE(rows.NextRow());
    // NULL reads as empty text, and as the caller's default for a number.
    EXPECT_EQ(rows.GetString("VALUE"), "");
    EXPECT_EQ(rows.GetInt("N", -1), -1);
    EXPECT_FALSE(rows.NextRow());
    // Asked again after the end, it must stay at the end; a bare sqlite3_step could run the
    // statement anew.
    EXPECT_FALSE(rows.NextRow());
}

TEST(SqlLayer, EveryFailureThrows)
{
    SqlConnection connection;
    // The failed opening must leave the object usable, since the same connection is opened again
    // below.
    EXPECT_THAT([&] { connection.Open("/no/such/folder/db"); },
                failsWith("SQLITE_CANTOPEN[]: unable to open database file"));
    EXPECT_THAT([&] { connection.ExecuteUpdate("select 1"); }, failsWith("SQL_LAYER_ERROR[]: No Database opened"));

    connection.Open(":memory:");
    EXPECT_THAT([&] { connection.ExecuteUpdate("delete from T"); }, failsWith("SQLITE_ERROR[]: no such table: T"));
    EXPECT_THAT([&] { return connection.ExecuteQuery("select json('{')").NextRow(); },
                failsWith("SQLITE_ERROR[]: malformed JSON"));
    // The statement has one parameter, so index 2 is out of range.
    EXPECT_THAT([&] { connection.Prepare("select ?").Bind(2, "x"); },
                failsWith("SQLITE_RANGE[]: Error binding string param"));
    // SQLite accepts empty text but makes no statement from it, so there is nothing to bind to.
    EXPECT_THAT([&] { connection.Prepare("").Bind(1, "x"); }, failsWith("SQL_LAYER_ERROR[]: Statement not accessible"));
}

} // namespace
} // namespace Havena
