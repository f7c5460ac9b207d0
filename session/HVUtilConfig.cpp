#include "session/HVUtil.h"

#include "core/Constants.h"
#include "core/Log.h"

namespace Havena {

HVRecordList HVUtil::getConfigRecords(bool reload)
{
    return reload ? config.current() : config.cached();
}

HVRecord HVUtil::settings(bool reload)
{
    return firstRecord(getConfigRecords(reload));
}

std::string HVUtil::getSetting(std::string_view key, bool reload)
{
    return fieldOf(settings(reload), key);
}

bool HVUtil::isSettingEqual(std::string_view key, std::string_view value, bool reload)
{
    const auto record = settings(reload);
    return hasField(record, key) && fieldOf(record, key) == value;
}

bool HVUtil::isPrecachingDisabled()
{
    const bool disabled = isSettingEqual(kCfgDisablePrecaching, "1", true);
    if (disabled)
        logDebug(__func__, "Precaching is disabled.");
    else
        logTrace(__func__, "Precaching is enabled.");
    return disabled;
}

bool HVUtil::isRecoveringDisabled()
{
    return isSettingEqual(kCfgDisableRecovering, "1", true);
}

bool HVUtil::isLockExpirationDisabled()
{
    return isSettingEqual(kCfgDisableLockExpiration, "1", true);
}

bool HVUtil::isThumbnailPreviewEnabled()
{
    return isSettingEqual(kCfgEnableThumbnailPreview, "1", true);
}

std::string HVUtil::getCurrentLanguage()
{
    const auto language = getSetting(kCfgCurrentLanguage, true);
    return language.empty() ? "english" : language;
}

} // namespace Havena
