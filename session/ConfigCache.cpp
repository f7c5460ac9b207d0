#include "session/ConfigCache.h"

#include "settings/Config.h"

namespace Havena {

HVRecordList ConfigCache::current()
{
    if (auto known = recordsAt(configStamp()); !known.empty())
        return known;

    // Of the many threads that notice a change, one loads. It takes the stamp first, so a change meanwhile shows.
    const std::lock_guard loading(loadMutex);
    const auto stampBefore = currentConfigStamp();
    if (auto known = recordsAt(stampBefore); !known.empty())
        return known;
    auto loaded = loadConfig();
    const std::lock_guard lock(mutex);
    stamp = stampBefore;
    records = loaded;
    return loaded;
}

HVRecordList ConfigCache::cached()
{
    if (const std::lock_guard lock(mutex); !records.empty())
        return records;
    return current();
}

HVRecordList ConfigCache::recordsAt(std::uint64_t wantedStamp)
{
    const std::lock_guard lock(mutex);
    return stamp == wantedStamp ? records : HVRecordList();
}

} // namespace Havena
