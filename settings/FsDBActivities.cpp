#include "settings/FsDB.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/DateTimeParser.h>
#include <Poco/NumberFormatter.h>

#include <array>
#include <ctime>

namespace Havena {
namespace {

/// Means the same to strftime and to Poco.
constexpr auto kTimestampFormat = "%Y-%m-%d %H:%M:%S";

/// Not through Poco::LocalDateTime, which looks at the time-zone file on every use.
std::string localTimestamp()
{
    const auto now = std::time(nullptr);
    std::tm fields{};
    localtime_r(&now, &fields);
    std::array<char, 32> text{};
    return {text.data(), std::strftime(text.data(), text.size(), kTimestampFormat, &fields)};
}

/// The user-interface application expects the local time as it was stored, although a "Z" follows it.
std::string isoDateOf(const std::string& timestamp)
{
    Poco::DateTime date;
    int zone = 0;
    if (timestamp.empty() || !Poco::DateTimeParser::tryParse(kTimestampFormat, timestamp, date, zone))
        date = Poco::DateTime();
    return Poco::DateTimeFormatter::format(date, Poco::DateTimeFormat::ISO8601_FORMAT);
}

std::string jsonTextOf(std::string_view message)
{
    std::string text;
    for (const char character : message) {
        if (character == '\\')
            text += '/';
        else if (character == '"')
            text += "\\\"";
        else if (static_cast<unsigned char>(character) < ' ')
            text += "\\u" + Poco::NumberFormatter::formatHex(static_cast<unsigned>(character), 4);
        else
            text += character;
    }
    return text;
}

std::string jsonOf(const SqlResultSet& row)
{
    return concat(R"({"date": ")", isoDateOf(row.GetString("TIMESTAMP")), R"(", "message": ")",
                  jsonTextOf(row.GetString("MESSAGE")), R"(", "type": ")", row.GetInt("TYPE", 0), R"("})");
}

} // namespace

bool FsDB::addActivity(const std::string& record, int type)
{
    const std::lock_guard lock(mutex);
    return logSqlFailure([&] {
        if (!insertActivity)
            insertActivity = connection.Prepare("INSERT INTO ACTIVITY (TIMESTAMP, MESSAGE, TYPE) VALUES (?, ?, ?);");
        insertActivity->Bind(1, localTimestamp());
        insertActivity->Bind(2, record);
        insertActivity->Bind(3, std::to_string(type));
        insertActivity->ExecuteQuery();
    });
}

bool FsDB::getActivities(ActivityRows& rows)
{
    const std::lock_guard lock(mutex);
    return logSqlFailure([&] {
        for (auto stored = connection.ExecuteQuery("select * from ACTIVITY ORDER BY id DESC;"); stored.NextRow();)
            rows[stored.GetInt("ID", 0)] = jsonOf(stored);
    });
}

void FsDB::clearActivity()
{
    const std::lock_guard lock(mutex);
    logSqlFailure([&] { connection.ExecuteUpdate("DELETE FROM ACTIVITY;"); });
}

} // namespace Havena
