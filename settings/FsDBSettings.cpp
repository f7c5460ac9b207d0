#include "settings/FsDB.h"

namespace Havena {

std::shared_ptr<const HVFields> FsDB::readSection(std::string_view section)
{
    std::shared_ptr<const HVFields> rows;
    logSqlFailure([&] { rows = mirror.section(section); });
    return rows;
}

std::optional<std::string> FsDB::findValue(std::string_view section, std::string_view name)
{
    if (const auto rows = readSection(section)) {
        if (const auto found = rows->find(name); found != rows->end())
            return found->second;
    }
    return std::nullopt;
}

std::string FsDB::getValue(std::string_view section, std::string_view name, std::string_view fallback)
{
    return findValue(section, name).value_or(std::string(fallback));
}

bool FsDB::hasValue(std::string_view section, std::string_view name)
{
    return findValue(section, name).has_value();
}

HVRecord FsDB::getValues(std::string_view section)
{
    const auto rows = readSection(section);
    return rows ? std::make_shared<HVFields>(*rows) : std::make_shared<HVFields>();
}

bool FsDB::writeSettings(const std::function<void()>& writes)
{
    const bool isStored = writeDurably(writes);
    mirror.announceWrite();
    return isStored;
}

void FsDB::setValue(const std::string& section, const std::string& name, const std::string& value)
{
    if (findValue(section, name) != value)
        setValues(section, {{name, value}});
}

bool FsDB::setValues(const std::string& section, const HVFields& values)
{
    return writeSettings([&] {
        SqlTextBuffer sql;
        for (const auto& [name, value] : values)
            connection.ExecuteUpdate(
                sql.Format("insert or replace into CONFIG (KEY, NAME, VALUE) values ('%q', '%q', '%q');",
                           section.c_str(), name.c_str(), value.c_str()));
    });
}

void FsDB::clearConfig()
{
    writeSettings([&] { connection.ExecuteUpdate("DELETE FROM CONFIG;"); });
}

} // namespace Havena
