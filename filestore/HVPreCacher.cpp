#include "filestore/HVPreCacher.h"

#include "core/Log.h"
#include "filestore/HVRemoteFS.h"
#include "session/HVUtil.h"

namespace Havena {
namespace {

using namespace std::chrono_literals;

constexpr auto kConnectorRetry = 500ms;
constexpr auto kGiveWay = 3s;
constexpr auto kPausePerLevel = 500ms;

void appendSubfolders(const std::string& path, std::vector<std::string>& folders)
{
    const auto folder = HVRemoteFS::instance().getChildren(path, false);
    if (!folder)
        return;
    const ModelLock lock;
    for (const auto& [name, child] : folder.value->children()) {
        if (child->isDir)
            folders.push_back(child->getFullPath());
    }
}

} // namespace

void HVPreCacher::process()
{
    try {
        if (HVUtil::instance().isPrecachingDisabled() || !awaitConnector())
            return;
        userActivity = false;
        logInfo(__func__, "Starting precaching of server structure");
        preCache();
        logInfo(__func__, "Completed precaching");
    } catch (const std::exception& error) {
        logError(__func__, "Caught Exception [", error.what(), "]");
    }
}

bool HVPreCacher::awaitConnector()
{
    while (!HVUtil::instance().getConnector() && !isStopRequested()) {
        logInfo("process", "The network connector object not yet instantiated - waiting to retry.");
        sleepFor(kConnectorRetry);
    }
    return !isStopRequested();
}

void HVPreCacher::preCache()
{
    std::vector<std::string> levelFolders;
    appendSubfolders("/", levelFolders);
    for (auto pause = 0ms; !levelFolders.empty(); pause += kPausePerLevel) {
        for (const auto& path : std::exchange(levelFolders, {})) {
            if (!awaitTurn()) {
                logInfo(__func__, " Aborting ");
                return;
            }
            appendSubfolders(path, levelFolders);
            sleepFor(pause);
        }
    }
}

bool HVPreCacher::awaitTurn()
{
    if (HVUtil::instance().isPrecachingDisabled())
        return false;
    while (userActivity.exchange(false) && sleepFor(kGiveWay)) {
    }
    return !isStopRequested();
}

} // namespace Havena
