#pragma once

#include "core/Record.h"

#include <cstdint>
#include <mutex>

namespace Havena {

/// The effective configuration, loaded again only when it has changed: every file operation asks, and a load costs
/// milliseconds. A load makes new records and leaves those handed out alone. One that yields none is not kept.
class ConfigCache {
public:
    /// As it is now.
    HVRecordList current();
    /// As it was last loaded, however long ago.
    HVRecordList cached();

private:
    /// Empty when they are of another stamp.
    HVRecordList recordsAt(std::uint64_t wantedStamp);

    std::mutex loadMutex; ///< taken before `mutex` and before the database's
    std::mutex mutex;
    std::uint64_t stamp = 0; // guarded by mutex
    HVRecordList records;    // guarded by mutex
};

} // namespace Havena
