#pragma once

#include "shared/connector/HVConnector.h"

#include <memory>
#include <mutex>
#include <string>

namespace Havena {

/// A connector and the user for whom it speaks.
struct Login {
    std::shared_ptr<HVConnector> connector;
    std::string profile;
};

/// Decides which connector the daemon's threads use. A mounted volume works on while the user logs in again, and also
/// when that fails: an attempt takes the place of a completed login only by completing.
class ConnectorSlot {
public:
    /// Without a completed login, the connector of the last attempt. The profile is always that of the last completed
    /// login, and empty before the first.
    [[nodiscard]] Login inUse() const;
    [[nodiscard]] Login lastAttempt() const;

    void beginAttempt(const Login& login);
    void complete(const Login& login);
    /// The profile stays.
    void dropConnectors();

    /// For the present connectors and every later one.
    void setProgressCallbacks(UploadStatusCallback upload, DownloadProgressCallback download);

private:
    void giveCallbacks(const Login& login) const;

    mutable std::mutex mutex;
    Login used;                          // guarded by mutex
    Login attempt;                       // guarded by mutex
    bool isUsedComplete = false;         // guarded by mutex
    UploadStatusCallback onUpload;       // guarded by mutex
    DownloadProgressCallback onDownload; // guarded by mutex
};

} // namespace Havena
