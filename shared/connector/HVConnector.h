#pragma once

#include "core/NotifierLinks.h"
#include "core/Record.h"
#include "shared/connector/Calls.h"
#include "shared/connector/Parameters.h"

#include <Poco/Net/HTTPCookie.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Poco {
class Exception;
class URI;
namespace Net {
class HTTPRequest;
}
} // namespace Poco

namespace Havena {

class ClientSession;
class ReplyReader;
class Upload;
struct CommandReply;
struct ExplorerCall;
struct Patience;

using CookieList = std::vector<Poco::Net::HTTPCookie>;

/// The client of the file server's HTTP API: one logged-in conversation.
/// Any number of threads may call it at once. Every request has a connection of its own and is never retried.
/// A failure is logged and answered; no call throws for it.
class HVConnector {
public:
    /// Takes its settings from record 0. A connector that is given cookies starts logged in.
    /// `registerUriFactories` lets Poco's URI stream opener fetch http, https and ftp addresses.
    HVConnector(const HVRecordList& records, bool registerUriFactories, std::string userAgentText,
                CookieList sessionCookies = {});
    ~HVConnector();

    /// Sets up TLS for all connectors from "clientcert.pem" and "clientca.pem" in the working directory.
    /// Throws when one of them can't be loaded.
    static void initSSL(const std::string& sslLevel, const std::string& sslVerify);

    // State (HVConnector.cpp)

    [[nodiscard]] std::string getServerUrl() const;
    [[nodiscard]] CookieList getCookies() const;
    [[nodiscard]] bool isAuthenticated() const { return authenticated; }
    [[nodiscard]] bool isTwoFARequired() const { return twoFARequired; }
    [[nodiscard]] bool isAuthCodeTimedOut() const { return authCodeTimedOut; }
    [[nodiscard]] bool isAuthCodeInvalid() const { return authCodeInvalid; }
    [[nodiscard]] bool isAdminApprovalRequired() const { return adminApprovalRequired; }
    /// Hands out, once, the error text of the calling thread's last failed call.
    std::string getLastError();
    void setLastError(std::string text);
    /// Hands out, once, the class name of the last exception that a login-related call met.
    std::string getConnectionError();
    /// An empty function removes the callback. Both are called on the transferring thread.
    void setUploadStatusCallback(UploadStatusCallback callback);
    void setDownloadProgressCallback(DownloadProgressCallback callback);
    /// Fails the requests in flight, of every connector, within a fraction of a second (unless one is looking up a
    /// host name). Later ones are not affected, so the session survives it.
    static void abortCalls();
    /// Whether a request of the volume has lately waited for the server in vain, so that the next one fails at once.
    [[nodiscard]] static bool isServerSilent();
    /// Tells the requests that come that a call has waited for the server as long as one of them would, in vain.
    static void noteServerSilent();

    // Login (HVConnectorLogin.cpp). The flags above tell why one has failed.

    bool Authenticate(bool skipTwoFactor);
    /// True when the server has taken the request; its message for the user is then in getLastError().
    bool requestDeviceAccess();
    /// Completes a login that ended with isTwoFARequired().
    bool twoFactorLogin(const std::string& code);
    bool registerRMCClient();
    /// Ends the session on the server. The connector itself still looks logged in.
    bool logoutSession();

    // Questions (HVConnectorQueries.cpp). Output arguments change only on success.

    bool getServerStatus(HVRecordList& records, bool requireLogin);
    /// With `eachEntry`, the entries go to it one by one as the reply is read, and the list's records stay empty. It
    /// may have been given some entries of a listing that then fails.
    FileList getFileList(const std::string& path, const ListOptions& options = {}, const RecordSink& eachEntry = {});
    RemoteLookup getFileInfo(const std::string& path, HVRecord& record);
    bool getFileLockInfo(const std::string& path, HVRecord& record);
    bool getSharedLink(const std::string& path, std::string& link);

    // Changes (HVConnectorCommands.cpp). On refusal the server's reason is in getLastError(). When the server gave no
    // answer, the first four leave that empty and the lock calls leave it as it was.

    bool deleteRemoteFile(const std::string& folder, const std::string& name);
    bool renameOrMoveRemoteFile(const std::string& fromPath, const std::string& toPath, bool overwrite);
    /// `date` is as from formatDateParameter(), or empty.
    bool createRemoteFolder(const std::string& name, const std::string& path, const std::string& date);
    bool renameRemoteItem(const std::string& folder, const std::string& name, const std::string& newName);
    /// An empty `expiration` and a `relativeExpiration` of zero are left out of the request.
    bool lockFile(const std::string& path, bool readLock, const std::string& expiration,
                  std::chrono::seconds relativeExpiration);
    bool unlockFile(const std::string& path);

    // Downloads (HVConnectorDownload.cpp, HVConnectorSave.cpp). A cancel flag ends one within a fraction of a second.

    TransferResult downloadFile(const DownloadRequest& request);
    /// Fills `buffer` with the file's bytes from `request.start` on, or fails. It fills less only where the server
    /// says that the file ends, and nothing when the file ends before `request.start`.
    RangeResult getRange(const RangeRequest& request, std::span<char> buffer);
    /// Saves whatever the server has at a server-relative address.
    TransferResult downloadToFile(const std::string& pathAndQuery, const std::string& localPath);
    [[nodiscard]] std::int64_t getBytesDownloaded() const { return bytesDownloaded; }

    // Uploads (HVConnectorUpload.cpp)

    /// One request for each chunk, and so none for an empty file: that needs uploadFile().
    TransferResult chunkedUploadFile(const UploadRequest& request);
    /// One request, dated with the modification time of `request.localPath`.
    TransferResult uploadFile(const UploadRequest& request);
    /// The running chunked uploads: server path and percentage.
    [[nodiscard]] std::map<std::string, int> getUploadProgress() const;

    // Remote management (HVConnectorRmc.cpp)

    void setRmcStatus(const std::string& status, const std::string& statusMessage);
    bool getRmcCommands(HVRecordList& records);
    bool ackRmcCommands(const HVRecordList& records);
    /// Fetches and acknowledges. `records` holds the commands even when the acknowledgement has failed.
    bool pollRmcCommands(HVRecordList& records);

private:
    using Session = std::unique_ptr<ClientSession>;
    struct Download;

    // The steps of every call (HVConnectorTransport.cpp). They throw Poco exceptions.
    [[nodiscard]] Session newClientSession(const Poco::URI& server, const Patience& patience) const;
    void prepareRequestGet(Poco::Net::HTTPRequest& request, const std::string& pathAndQuery) const;
    void prepareRequestPost(Poco::Net::HTTPRequest& request, const std::string& path) const;
    [[nodiscard]] Session sendGetRequest(const std::string& pathAndQuery, std::chrono::seconds timeout) const;
    [[nodiscard]] Session sendFormRequest(const std::string& path, const Form& form, std::chrono::seconds timeout,
                                          bool acceptGzip = false) const;
    /// Logs the server's reason and keeps it as the last error. Always false.
    bool noteRefusal(std::string_view logPrefix, const CommandReply& reply);

    bool doGuestLogin(bool skipTwoFactor);
    bool takeLoginReply(const CommandReply& reply);
    void beginSession(const CommandReply& reply);
    void clearLoginFlags();
    [[nodiscard]] std::optional<CommandReply> sendLoginCommand(const char* path, const Form& form, const char* label,
                                                               const char* timedName = nullptr) const;
    void noteLoginException(const Poco::Exception& error, const char* logPrefix = "");

    bool runExplorerCommand(const ExplorerCall& call, const Form& form, const std::string& successLine);
    bool runLockCommand(const char* caller, const char* path, const Form& form, const std::string& successLine);

    TransferResult runDownload(Download& download, const std::function<TransferResult(ReplyReader&)>& takeBody);
    [[nodiscard]] Session requestDownload(const Download& download, const Poco::URI& server,
                                          const std::string& pathAndQuery) const;
    [[nodiscard]] Session followRedirect(const Download& download, const std::string& location) const;
    TransferResult saveResponseToFile(ReplyReader& body, const DownloadRequest& request);

    TransferResult runUpload(const char* caller, const std::function<TransferResult()>& send) const;
    TransferResult sendChunks(const Upload& upload, const UploadRequest& request);
    TransferResult sendChunk(const Upload& upload, std::int64_t offset, std::int64_t length, const std::string& date);
    [[nodiscard]] TransferResult sendWhole(const Upload& upload, const std::string& date) const;
    void reportUploadProgress(const Upload& upload, int percentage, const std::string& speed);

    template <typename Field>
    Field copyUnderLock(const Field& field) const
    {
        const std::lock_guard lock(stateMutex);
        return field;
    }

    const std::uint64_t serialNumber; // tells this connector's last errors from another's
    const HVRecord settings;          // a copy, so that no other thread changes it
    const std::string userAgent;

    std::atomic<bool> authenticated = false;
    std::atomic<bool> twoFARequired = false;
    std::atomic<bool> authCodeTimedOut = false;
    std::atomic<bool> authCodeInvalid = false;
    std::atomic<bool> adminApprovalRequired = false;
    std::atomic<std::int64_t> bytesDownloaded = 0;

    mutable std::mutex stateMutex;                     // a leaf: nothing is called while it is held
    CookieList cookies;                                // guarded by stateMutex
    std::string connectionError;                       // guarded by stateMutex
    std::string twoFAToken;                            // guarded by stateMutex
    std::string rmcStatus;                             // guarded by stateMutex
    std::string rmcStatusMessage;                      // guarded by stateMutex
    UploadStatusCallback uploadStatusCallback;         // guarded by stateMutex
    DownloadProgressCallback downloadProgressCallback; // guarded by stateMutex
    std::map<std::string, int> uploadProgress;         // guarded by stateMutex
};

} // namespace Havena
