#include "settings/ConfigMirror.h"

namespace Havena {
namespace {

/// Every file operation asks for the revision, and asking SQLite takes system calls. The daemon's own writes are
/// announced; only another process's wait this long.
constexpr std::chrono::milliseconds kLookInterval{100};

} // namespace

void ConfigMirror::open(const std::string& path)
{
    const std::lock_guard lock(mutex);
    connection.Open(path);
}

std::shared_ptr<const HVFields> ConfigMirror::section(std::string_view name)
{
    const std::lock_guard lock(mutex);
    refresh();
    const auto found = sections->find(name);
    return found == sections->end() ? nullptr : std::shared_ptr<const HVFields>(sections, &found->second);
}

std::uint64_t ConfigMirror::revision()
{
    const std::lock_guard lock(mutex);
    return std::chrono::steady_clock::now() < nextLook ? changes : look();
}

std::uint64_t ConfigMirror::currentRevision()
{
    const std::lock_guard lock(mutex);
    return look();
}

std::uint64_t ConfigMirror::look()
{
    nextLook = std::chrono::steady_clock::now() + kLookInterval;
    try {
        refresh();
    } catch (const SqlException&) {
        // Whoever reads a setting reports this; here it would be a line for every file operation.
    }
    return changes;
}

void ConfigMirror::announceWrite()
{
    const std::lock_guard lock(mutex);
    nextLook = {};
}

void ConfigMirror::refresh()
{
    const int dataVersion = readDataVersion();
    if (dataVersion == mirroredDataVersion)
        return;
    // Most writes to the file are activities, which leave the settings as they were.
    if (auto table = readTable(); table != *sections) {
        sections = std::make_shared<Sections>(std::move(table));
        ++changes;
    }
    mirroredDataVersion = dataVersion;
}

int ConfigMirror::readDataVersion()
{
    if (!dataVersionQuery)
        dataVersionQuery = connection.Prepare("PRAGMA data_version;");
    return dataVersionQuery->ExecuteQuery().GetInt("data_version", 0);
}

ConfigMirror::Sections ConfigMirror::readTable()
{
    Sections table;
    for (auto rows = connection.ExecuteQuery("select KEY, NAME, VALUE from CONFIG;"); rows.NextRow();)
        table[rows.GetString(0)][rows.GetString(1)] = rows.GetString(2);
    return table;
}

} // namespace Havena
