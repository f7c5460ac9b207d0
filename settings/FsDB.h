#pragma once

#include "core/NotifierLinks.h"
#include "core/Record.h"
#include "settings/ConfigMirror.h"
#include "settings/SqliteDB.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Havena {

/// The section of every setting that the daemon stores.
inline constexpr auto kSectionConfig = "config";

// The rows of the stored credentials: a seed, and what is encrypted under it.
inline constexpr auto kRowSeed = "SS";
inline constexpr auto kRowPassword = "EE";
inline constexpr auto kRowDevAuthCode = "DD";
inline constexpr auto kRowSsoCookie = "SSO";
inline constexpr auto kRowProxyPassword = "PP";

/// The settings and the activity log, in "hvd2.sq" in the data folder. Any thread may call, and other processes may
/// read and write the file meanwhile. A database error is logged and gives the default, false or nothing.
class FsDB final : public SqliteDB, public ActivityStore {
public:
    /// Throws when the file cannot be opened or created; the next call tries again.
    static FsDB& instance();

    /// Creates the data folder when it is missing.
    static std::string getDatabasePath();

    /// The daemon uses instance().
    explicit FsDB(const std::string& path);

    // Reading settings takes microseconds and never waits for a writer.
    [[nodiscard]] std::string getValue(std::string_view section, std::string_view name, std::string_view fallback = {});
    [[nodiscard]] bool hasValue(std::string_view section, std::string_view name);

    /// A copy of the whole section as it stood at one moment.
    [[nodiscard]] HVRecord getValues(std::string_view section);

    /// Grows whenever a setting gets another value: at once, or within a millisecond when another process wrote it.
    [[nodiscard]] std::uint64_t settingsRevision() { return mirror.revision(); }
    [[nodiscard]] std::uint64_t currentSettingsRevision() { return mirror.currentRevision(); }

    // Writing settings waits for the disk, unless nothing changes.
    void setValue(const std::string& section, const std::string& name, const std::string& value);

    /// Stores all of the values or, answering false, none.
    bool setValues(const std::string& section, const HVFields& values);
    void clearConfig();

    /// The log starts empty and keeps the newest hundred activities. Adding one does not wait for the disk.
    bool addActivity(const std::string& record, int type) override;

    /// Adds {"date": "...", "message": "...", "type": "..."} for each activity to `rows`.
    bool getActivities(ActivityRows& rows) override;
    void clearActivity();

private:
    bool createTables() override;
    void setVersion(int id, const char* status, const char* notes);
    [[nodiscard]] int getVersion();

    [[nodiscard]] std::shared_ptr<const HVFields> readSection(std::string_view section);
    [[nodiscard]] std::optional<std::string> findValue(std::string_view section, std::string_view name);
    bool writeSettings(const std::function<void()>& writes);

    bool isOfAnotherVersion = false; ///< settled during construction
    ConfigMirror mirror;
    std::optional<SqlStatement> insertActivity; // guarded by mutex
};

} // namespace Havena
