#include "core/HVPathGuard.h"

#include "core/Paths.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <vector>

namespace Havena {
namespace {

/// The paths that guards hold, as views of the guards' own texts. There are about as many as there are threads, so a
/// flat list is the quickest set, and entering it allocates nothing.
class BusyPaths {
public:
    static BusyPaths& instance()
    {
        // Never destroyed: threads may still hold and await paths while the process exits.
        static auto& paths = *new BusyPaths;
        return paths;
    }

    void enter(std::string_view path)
    {
        std::unique_lock lock(busyPathsMutex);
        busyPathsChanged.wait(lock,
                              [&] { return std::find(busyPaths.begin(), busyPaths.end(), path) == busyPaths.end(); });
        busyPaths.push_back(path);
    }

    void leave(std::string_view path)
    {
        {
            const std::lock_guard lock(busyPathsMutex);
            std::erase(busyPaths, path);
        }
        busyPathsChanged.notify_all();
    }

private:
    std::mutex busyPathsMutex;
    std::condition_variable busyPathsChanged;
    std::vector<std::string_view> busyPaths; // guarded by busyPathsMutex
};

} // namespace

HVPathGuard::HVPathGuard(std::string guardedPath, std::size_t volumePathStart) : path(std::move(guardedPath))
{
    if (volumePathStart <= path.size() && isTemporaryName(std::string_view(path).substr(volumePathStart)))
        path.clear();
    acquire();
}

void HVPathGuard::acquire()
{
    if (held || path.empty())
        return;
    BusyPaths::instance().enter(path);
    held = true;
}

void HVPathGuard::release()
{
    if (!held)
        return;
    held = false;
    BusyPaths::instance().leave(path);
}

} // namespace Havena
