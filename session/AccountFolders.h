#pragma once

#include "core/Record.h"

#include <mutex>
#include <string>

namespace Havena {

/// Where the cache and the recovered copies lie. `settings` is a shared record of the configuration that never changes,
/// so the paths are worked out again only when another record is given.
class AccountFolders {
public:
    /// From now on the account's folder is the one of these settings, whatever later ones say: a running session's
    /// files must not move away under it.
    void fixAccount(const HVRecord& settings);

    [[nodiscard]] std::string cacheFolder(const HVRecord& settings);
    [[nodiscard]] std::string recoveredFolder(const HVRecord& settings);

private:
    void follow(const HVRecord& settings);
    void takeAccount(const HVRecord& settings);

    std::mutex mutex;
    bool isFixed = false;     // guarded by mutex
    HVRecord accountSettings; // guarded by mutex
    std::string cache;        // guarded by mutex; empty until it is worked out
    HVRecord recoveredSource; // guarded by mutex
    std::string recovered;    // guarded by mutex; empty until it is worked out
};

} // namespace Havena
