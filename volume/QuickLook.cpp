#include "volume/QuickLook.h"

#include "core/Log.h"
#include "core/Text.h"
#include "platform/Process.h"
#include "session/HVUtil.h"

#include <algorithm>
#include <array>
#include <fuse.h>

namespace Havena {

bool isQuickLookThumbnailer(std::string_view processName)
{
    // The last is the thumbnail agent, whose name macOS cuts after 31 characters.
    static constexpr std::array<std::string_view, 3> kPrefixes{"QuickLookUIService", "QuickLookSatellite",
                                                               "com.apple.quicklook.ThumbnailsA"};
    return std::any_of(kPrefixes.begin(), kPrefixes.end(),
                       [&](std::string_view prefix) { return startsWithNoCase(processName, prefix); });
}

bool preventQuickViewAccess(const fuse_context* context)
{
    const std::string name = context ? platform::processName(context->pid) : std::string();
    // The name first: every stat comes here, and the setting costs a look at two files and the database.
    if (!isQuickLookThumbnailer(name) || HVUtil::instance().isThumbnailPreviewEnabled())
        return false;
    logDebug(__func__, "Preventing download triggered by -> ", name);
    return true;
}

} // namespace Havena
