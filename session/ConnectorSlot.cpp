#include "session/ConnectorSlot.h"

namespace Havena {

Login ConnectorSlot::inUse() const
{
    const std::lock_guard lock(mutex);
    return used;
}

Login ConnectorSlot::lastAttempt() const
{
    const std::lock_guard lock(mutex);
    return attempt;
}

void ConnectorSlot::beginAttempt(const Login& login)
{
    const std::lock_guard lock(mutex);
    giveCallbacks(login);
    attempt = login;
    // Who the user is stays what the last completed login found: an attempt may be for somebody else, and fail.
    if (!isUsedComplete)
        used.connector = login.connector;
}

void ConnectorSlot::complete(const Login& login)
{
    const std::lock_guard lock(mutex);
    used = attempt = login;
    isUsedComplete = true;
}

void ConnectorSlot::dropConnectors()
{
    const std::lock_guard lock(mutex);
    used.connector = attempt.connector = nullptr;
    isUsedComplete = false;
}

void ConnectorSlot::setProgressCallbacks(UploadStatusCallback upload, DownloadProgressCallback download)
{
    const std::lock_guard lock(mutex);
    onUpload = std::move(upload);
    onDownload = std::move(download);
    giveCallbacks(used);
    giveCallbacks(attempt);
}

void ConnectorSlot::giveCallbacks(const Login& login) const
{
    if (!login.connector)
        return;
    login.connector->setUploadStatusCallback(onUpload);
    login.connector->setDownloadProgressCallback(onDownload);
}

} // namespace Havena
