#include "session/AccountFolders.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/Text.h"
#include "session/CityHash.h"
#include "session/PathText.h"
#include "settings/DataFolder.h"
#include "settings/HVDefaultCfg.h"

namespace Havena {
namespace {

std::string getServerHostPart(std::string_view url)
{
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (url.find(scheme) != std::string_view::npos) {
            url.remove_prefix(scheme.size());
            break;
        }
    }
    return removeTrailingSeparator(replaceAll(url, ":", "_"));
}

std::string longAccountName(const HVRecord& account)
{
    return getServerHostPart(fieldOf(account, kCfgUrl)) + "." + fieldOf(account, kCfgProfile);
}

std::string getProfileHash(const HVRecord& account)
{
    return std::to_string(cityHash64(fieldOf(account, kCfgProfile)));
}

bool usesShortPath(const HVRecord& account)
{
    return fieldOf(account, kCfgEnableShortCachePath) == "1";
}

std::string baseFolder(const HVRecord& account)
{
    const auto location = fieldOf(account, kCfgCacheLocation);
    const auto base = equalsNoCase(location, "DEFAULT") ? std::string() : HVDefaultCfg::expandVariables(location);
    return base.empty() ? getDataLocation() : base;
}

/// A separator in the address or the profile makes the folder lie deeper, but never outside the base.
std::string getAccountFolder(const HVRecord& account, std::string_view kind)
{
    const auto name = usesShortPath(account) ? getProfileHash(account) : confinePath(longAccountName(account));
    return normalizeSeparators(concat(baseFolder(account), "/", name, "/", kind));
}

std::string recoveredFolderOf(const HVRecord& account, std::string location)
{
    if (usesShortPath(account)) {
        const auto longName = longAccountName(account);
        if (const auto at = location.find(longName); at != std::string::npos)
            location.replace(at, longName.size(), getProfileHash(account));
    }
    location = HVDefaultCfg::expandVariables(location);
    return location.empty() ? getAccountFolder(account, "Recovered") : normalizeSeparators(location);
}

} // namespace

void AccountFolders::fixAccount(const HVRecord& settings)
{
    const std::lock_guard lock(mutex);
    takeAccount(settings);
    isFixed = true;
}

std::string AccountFolders::cacheFolder(const HVRecord& settings)
{
    const std::lock_guard lock(mutex);
    follow(settings);
    return cache;
}

std::string AccountFolders::recoveredFolder(const HVRecord& settings)
{
    std::unique_lock lock(mutex);
    follow(settings);
    if (!recovered.empty() && settings == recoveredSource)
        return recovered;
    auto folder = recoveredFolderOf(accountSettings, fieldOf(settings, kCfgRecoveredLocation));
    recovered = folder;
    recoveredSource = settings;
    lock.unlock();
    logInfo("getRecoveredFolder", "Recovered folder path configured to ", folder);
    return folder;
}

void AccountFolders::follow(const HVRecord& settings)
{
    if (!isFixed && (cache.empty() || settings != accountSettings))
        takeAccount(settings);
}

void AccountFolders::takeAccount(const HVRecord& settings)
{
    cache = getAccountFolder(settings, "Cache");
    accountSettings = settings;
    recovered.clear();
}

} // namespace Havena
