#include "session/HVUtil.h"

#include "core/Log.h"

namespace Havena {

HVUtil& HVUtil::instance()
{
    static HVUtil session;
    return session;
}

std::shared_ptr<HVConnector> HVUtil::getConnector() const
{
    return connectors.inUse().connector;
}

std::string HVUtil::getProfile() const
{
    return connectors.inUse().profile;
}

void HVUtil::processExiting()
{
    logInfo(__func__);
    loggedIn = false;
    connectors.dropConnectors();
}

bool HVUtil::hasPendingUploads() const
{
    auto* const store = fileStore.load();
    return store != nullptr && store->hasPendingUploads();
}

bool HVUtil::hasConnector() const
{
    return getConnector() != nullptr;
}

void HVUtil::setProgressCallbacks(UploadStatusCallback onUpload, DownloadProgressCallback onDownload)
{
    connectors.setProgressCallbacks(std::move(onUpload), std::move(onDownload));
}

} // namespace Havena
