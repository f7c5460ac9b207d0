#include "settings/Config.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/Secrets.h"
#include "settings/FsDB.h"
#include "settings/HVDefaultCfg.h"
#include "settings/HVXmlHandler.h"
#include "settings/WatchedFile.h"

#include <utility>

namespace Havena {
namespace {

/// Stores an override; true when the database did not hold it yet.
bool storeOverride(const std::string& name, const std::string& value)
{
    auto& database = FsDB::instance();
    const bool isNew = database.getValue(kSectionConfig, name) != value;
    database.setValue(kSectionConfig, name, value);
    return isNew;
}

/// The same for a secret, which is only remembered in memory. A plain row that an earlier release wrote is emptied.
bool rememberSecretOverride(const std::string& name, const std::string& value)
{
    if (!FsDB::instance().getValue(kSectionConfig, name).empty())
        FsDB::instance().setValue(kSectionConfig, name, "");

    static std::mutex mutex;
    static HVFields remembered;
    const std::lock_guard lock(mutex);
    return std::exchange(remembered[name], value) != value;
}

void updateWithDefaultCfg(HVFields& settings, const HVDefaultCfg& defaults, const DefaultCfgKey& key)
{
    const auto overrideKey = std::string(key.defaultCfgKey) + "_override";
    if (const auto forced = defaults.getValue(overrideKey); !forced.empty()) {
        settings[key.cfgKey] = forced;
        const bool isSecret = isSecretKey(key.cfgKey);
        if (isSecret ? rememberSecretOverride(key.cfgKey, forced) : storeOverride(key.cfgKey, forced))
            logInfo(__func__, "The override value : ", overrideKey,
                    " has been found in DefaultCfg - applying value = ", isSecret ? kSecretMask : forced);
    } else if (const auto preset = defaults.getValue(key.defaultCfgKey); !preset.empty()) {
        if (auto& value = settings[key.cfgKey]; value.empty())
            value = preset;
    }
}

/// The files are edited by hand or by the administrator's tools, for whom a tenth of a second is at once. Looking more
/// often would cost every file operation two stats.
constexpr std::chrono::milliseconds kFileLookInterval{100};

WatchedFile& configFile()
{
    static WatchedFile file(kFileLookInterval);
    return file;
}

WatchedFile& defaultsFile()
{
    static WatchedFile file(kFileLookInterval);
    return file;
}

} // namespace

HVRecordList loadConfig(bool dump)
{
    const auto stored = getDBSettings();
    auto config = readConfigFile(kFileConfigXml);
    if (config.empty()) {
        rootLog.error(" Invalid or non existent config.xml. Terminating");
        return config;
    }
    const auto dumpStage = [dump](const char* title, const HVRecordList& records) {
        if (dump) {
            rootLog.info("+++++++++++++++++++++ ", title, " +++++++++++++++++++++++++");
            dumpConfigRecords(records);
        }
    };
    dumpStage("DB VALUES", stored);
    dumpStage("CONFIG VALUES", config);

    auto& settings = *config.front();
    settings.merge(*stored.front());
    dumpStage("BEFORE DEFAULTS", config);

    const HVDefaultCfg defaults;
    for (const auto& key : kDefaultCfgKeyMap)
        updateWithDefaultCfg(settings, defaults, key);
    dumpStage("AFTER DEFAULTS", config);
    return config;
}

std::uint64_t configStamp()
{
    // None of the three ever falls, so their sum grows with each.
    return FsDB::instance().settingsRevision() + configFile().revision(kFileConfigXml) +
           defaultsFile().revision(HVDefaultCfg::getPath());
}

std::uint64_t currentConfigStamp()
{
    return FsDB::instance().currentSettingsRevision() + configFile().currentRevision(kFileConfigXml) +
           defaultsFile().currentRevision(HVDefaultCfg::getPath());
}

void dumpConfigRecords(const HVRecordList& records)
{
    for (std::size_t number = 0; number < records.size(); ++number) {
        rootLog.info("==== RECORD ", number, " ====");
        logFields(LogLevel::Information, records[number]);
    }
    rootLog.info("===================================");
}

bool isLockOnUpdateEnabled()
{
    return FsDB::instance().getValue(kSectionConfig, kCfgLockOnUpdate, "1") == "1";
}

} // namespace Havena
