#include "daemon/HVController.h"

#include "core/HVNotifier.h"
#include "core/Log.h"
#include "core/ProcessState.h"
#include "filestore/HVDownloader.h"
#include "filestore/HVJournal.h"
#include "filestore/HVPreCacher.h"
#include "filestore/HVRemoteFS.h"
#include "volume/HVFacade.h"

namespace Havena {

HVController& HVController::instance()
{
    static HVController controller;
    return controller;
}

void HVController::start()
{
    const std::lock_guard lock(mutex);
    if (started)
        return;
    abortUploadsFlag = false; // a forced logout may have set it
    HVDownloader::instance().start();
    HVFacade::instance().initialize();
    HVRemoteFS::instance().initialize();
    HVLocalFS::instance().initialize(false);
    HVJournal::instance().start();
    HVPreCacher::instance().start();
    HVNotifier::instance().start();
    HVLocker::instance().start();
    started = true;
}

void HVController::setExiting()
{
    logInfo(__func__);
    const std::lock_guard lock(mutex);
    HVDownloader::instance().abort();
    HVFacade::instance().abort();
    HVLocalFS::instance().abort();
    HVRemoteFS::instance().abort();
    HVJournal::instance().stop();
    HVPreCacher::instance().stop();
    HVLocker::instance().stop();
    HVNotifier::instance().stop();
    started = false;
}

} // namespace Havena
