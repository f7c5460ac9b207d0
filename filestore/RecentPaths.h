#pragma once

#include "filestore/Model.h"

#include <map>
#include <mutex>
#include <string>

namespace Havena {

/// Paths that are remembered for a while. Any thread may use it.
class RecentPaths {
public:
    explicit RecentPaths(Clock::duration memory) : lifetime(memory) {}

    [[nodiscard]] bool contains(const std::string& path) const
    {
        const std::lock_guard lock(mutex);
        const auto found = until.find(path);
        return found != until.end() && Clock::now() < found->second;
    }

    void add(const std::string& path)
    {
        const std::lock_guard lock(mutex);
        const auto now = Clock::now();
        if (now >= nextPurge) {
            std::erase_if(until, [now](const auto& entry) { return entry.second <= now; });
            nextPurge = now + lifetime;
        }
        until[path] = now + lifetime;
    }

private:
    const Clock::duration lifetime;
    mutable std::mutex mutex;
    std::map<std::string, Clock::time_point> until; // guarded by mutex
    Clock::time_point nextPurge;                    // guarded by mutex
};

} // namespace Havena
