#include "settings/Config.h"

#include "core/Constants.h"
#include "core/Formats.h"
#include "core/Log.h"
#include "platform/System.h"
#include "settings/Ciphers.h"
#include "settings/FsDB.h"

#include <Poco/UUIDGenerator.h>

#include <cstdlib>

// Which settings live in the database, and in what form.

namespace Havena {
namespace {

constexpr auto kCfgFriendlyName = "friendlyname";

struct StoredSetting {
    const char* name;
    const char* fallback = "";
};

/// Other rows never reach the configuration.
constexpr StoredSetting kLoadedSettings[] = {
    {kCfgUrl},
    {kCfgProfile},
    {kCfgMountPoint},
    {kCfgRemoteAns},
    {kRmcClientId},
    {kRmcClientDispName},
    {kCfgFriendlyName},
    {kCfgLoginMode},
    {kCfgOpenExplorerOnStartup, "1"},
    {kCfgShowDashboardOnStartup, "1"},
    {kCfgMaxDownloadSizeInMb},
    {kCfgLockOnUpdate, "1"},
    {kCfgCacheLocation},
    {kCfgEnableShortCachePath, "0"},
    {kCfgDisableAutoLogin},
    {kCfgAutoCheckForUpdates},
    {kCfgCurrentLanguage},
    {kCfgMuteMessages, "0"},
    {kCfgOfficeHelperDisabled},
    {kCfgRecoveredLocation},
    {kCfgDisablePrecaching},
    {kCfgEnableThumbnailPreview, "0"},
    {kCfgHttpProxyEnabled},
    {kCfgHttpProxyHost},
    {kCfgHttpProxyPort},
    {kCfgHttpProxyUser},
    {kCfgCacheValidationSeconds, "30"},
    {kCfgAutoUnlockSeconds, "30"},
    {kCfgAutoLockTypes, "txt, rtf, doc, docx, xls, xlsx, ppt, pptx, indd"},
    {kCfgDriveDefaultStorageInGb},
};

constexpr const char* kAlwaysSaved[] = {
    kCfgFriendlyName,  kCfgUrl,           kCfgProfile,       kCfgMountPoint, kCfgHttpProxyEnabled,
    kCfgHttpProxyHost, kCfgHttpProxyPort, kCfgHttpProxyUser, kCfgLoginMode,
};

constexpr const char* kSavedWhenPresent[] = {
    kCfgRecoveredLocation,
    kCfgMuteMessages,
    kCfgLockOnUpdate,
    kCfgMaxDownloadSizeInMb,
    kCfgOfficeHelperDisabled,
    kCfgOpenExplorerOnStartup,
    kCfgShowDashboardOnStartup,
    kCfgCurrentLanguage,
    kCfgDisablePrecaching,
    kCfgEnableThumbnailPreview,
    kCfgDriveDefaultStorageInGb,
};

struct Credential {
    const char* name;
    const char* row;
};

constexpr Credential kCredentials[] = {
    {kCfgPassword, kRowPassword},
    {kCfgDevAuthCode, kRowDevAuthCode},
    {kCfgSsoCookie, kRowSsoCookie},
    {kCfgHttpProxyPassword, kRowProxyPassword},
};

void addCredentials(HVFields& settings, const HVRecord& rows)
{
    const auto seed = fieldOf(rows, kRowSeed);
    for (const auto& [name, row] : kCredentials) {
        if (const auto cipherText = fieldOf(rows, row); !cipherText.empty() && !seed.empty())
            settings[name] = decryptStoredValue(cipherText, seed);
    }
}

void addClientDescription(HVFields& settings)
{
    settings[kRmcClientAppVersion] = kClientVersion;
    settings[kRmcClientOsType] = getOSXVersion();
    settings[kRmcClientOsVersion] = platform::kernelRelease();
    settings[kRmcClientType] = "1";
}

std::string drawSeed()
try {
    return Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
} catch (...) {
    logError("setSettings", "Unique IDs could not be generated. Aborting");
    std::exit(EXIT_SUCCESS);
}

} // namespace

HVRecordList getDBSettings()
{
    // One reading for all, so that the seed belongs to the credentials beside it.
    const auto rows = FsDB::instance().getValues(kSectionConfig);
    const auto record = std::make_shared<HVFields>();
    auto& settings = *record;
    for (const auto& [name, fallback] : kLoadedSettings)
        settings[name] = fieldOf(rows, name, fallback);
    addCredentials(settings, rows);
    addClientDescription(settings);
    if (settings[kCfgHttpProxyEnabled].empty()) {
        for (const auto* name : {kCfgHttpProxyHost, kCfgHttpProxyPort, kCfgHttpProxyUser, kCfgHttpProxyPassword})
            settings[name].clear();
    }
    return {record};
}

bool setSettings(const HVRecordList& records)
{
    // A configuration that could not be loaded must not blank the stored one.
    if (!firstRecord(records))
        return false;
    auto& settings = *records.front();
    logInfo(__func__, __func__, ": URL: [", settings[kCfgUrl], "] PROFILE: [", settings[kCfgProfile], "] MOUNTPOINT: [",
            settings[kCfgMountPoint], "]");

    const auto seed = drawSeed();
    HVFields rows{{kRowSeed, seed}, {kCfgHttpProxyPassword, ""}};
    for (const auto& [name, row] : kCredentials)
        rows[row] = encryptWithSeed(settings[name], seed);
    for (const auto* name : kAlwaysSaved)
        rows[name] = settings[name];
    for (const auto* name : kSavedWhenPresent) {
        if (settings.contains(name))
            rows[name] = settings[name];
    }
    return FsDB::instance().setValues(kSectionConfig, rows);
}

} // namespace Havena
