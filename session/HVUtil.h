#pragma once

#include "core/NotifierLinks.h"
#include "core/Record.h"
#include "session/AccountFolders.h"
#include "session/ConfigCache.h"
#include "session/ConnectorSlot.h"
#include "session/FileStoreView.h"
#include "session/HVPathPrefixTable.h"
#include "session/InPayload.h"
#include "session/RecoveredCopies.h"
#include "session/SessionTypes.h"
#include "shared/connector/HVConnector.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Havena {

/// Why a login for another account is refused while the mounted one has changes on their way. The user interface is
/// asked, as for a logout, and a forced logout drops them into the recovered folder.
inline constexpr auto kChangesStillQueued = "Changes are still being sent for the account that is mounted. Log out "
                                            "first, or log in again once they have been sent.";

/// The client's session: the connector of the logged-in account, and every answer that depends on the account or on the
/// configuration. Any thread may call it, but logins run one at a time. It holds no lock across a server call.
class HVUtil : public ProgressSource {
public:
    static HVUtil& instance();

    // State (HVUtil.cpp)

    /// The store must outlive its use. Without one there is no cache to prepare, no file and no pending upload.
    void setFileStore(FileStoreView* store) { fileStore = store; }
    /// Null before the first login and after processExiting(). A connector that has logged in is replaced only by one
    /// that has too; while there is none such, this is the one of the last attempt.
    [[nodiscard]] std::shared_ptr<HVConnector> getConnector() const;
    /// The user's name as the server spelled it at the last completed login; empty before the first. A login that
    /// fails changes nothing.
    [[nodiscard]] std::string getProfile() const;
    [[nodiscard]] bool isLoggedIn() const { return loggedIn; }
    /// Makes the next initialize() log in again. The connector stays.
    void resetSession() { loggedIn = false; }
    /// Drops the connector. Paths and folders stay those of the last login.
    void processExiting();
    [[nodiscard]] bool hasPendingUploads() const;

    [[nodiscard]] bool hasConnector() const override;
    void setProgressCallbacks(UploadStatusCallback onUpload, DownloadProgressCallback onDownload) override;

    // Login (HVUtilLogin.cpp, HVUtilLoginFlows.cpp). Success shows in isLoggedIn(). `message` receives the text for the
    // user, where a failure has one, and `error` a short technical reason.

    /// Does nothing while logged in. Throws only what FileStoreView::initializeCache() throws.
    void initialize(const HVTopFolderNames& names, std::string& message, std::string& error,
                    const CookieList& ssoCookies, bool cleanCache);
    /// Completes the login that ended with twoFactorRequired().
    void do2FA(const HVTopFolderNames& names, const std::string& code, std::string& message);
    // What the last login is waiting for
    [[nodiscard]] bool twoFactorRequired() const { return needsTwoFactor; }
    [[nodiscard]] bool deviceAuthRequired() const { return needsDeviceAuth; }
    [[nodiscard]] bool authTimedOut() const { return hasAuthTimedOut; }
    [[nodiscard]] bool isAdminApprovalRequired() const;
    HVLoginMode getLoginMode();
    /// "hash#seed#user"; empty without a connector.
    [[nodiscard]] std::string getLoginCookieString() const;

    // Paths and what the server's status says (HVUtilPaths.cpp). Before the first login nothing is translated.

    [[nodiscard]] std::string localToServerPath(std::string_view path) const;
    [[nodiscard]] std::string serverToLocalPath(std::string_view path) const;
    [[nodiscard]] std::string getMyFilesName() const;
    [[nodiscard]] std::string getSharedWithMeName() const;
    /// Empty when the server names none.
    [[nodiscard]] std::string getTeamFoldersName() const;
    /// Empty before the first login.
    [[nodiscard]] std::string getNetworkSharesName() const;
    [[nodiscard]] std::string getTeamFolderAccount() const;
    /// That of the process's first login; empty before.
    [[nodiscard]] std::string getDateTimeFormat() const;
    [[nodiscard]] std::string getApiLevel() const;

    // Configuration (HVUtilConfig.cpp). With `reload`, and for the switches, any change is seen at once; an unchanged
    // configuration is not loaded again, so asking is cheap.

    /// The records are shared: copy one before changing it.
    HVRecordList getConfigRecords(bool reload);
    std::string getSetting(std::string_view key, bool reload);
    bool isSettingEqual(std::string_view key, std::string_view value, bool reload);
    bool isPrecachingDisabled();
    bool isRecoveringDisabled();
    bool isLockExpirationDisabled();
    bool isThumbnailPreviewEnabled();
    std::string getCurrentLanguage();
    static std::string getOfficeHelperState() { return "FFO"; }

    // The account's folders (HVUtilFolders.cpp). Asking creates nothing. A login fixes the account; until the first one
    // it follows the settings.

    /// `reload` is for the cache's initialisation: it fixes the account anew, as a login does.
    std::string getCacheFolder(bool reload);
    /// Follows a change of "recoveredlocation" at once.
    std::string getRecoveredFolder();
    /// Next to the cache, so on its disk. It exists only after linkBesideCache().
    std::string getUnsentFolder();
    /// Also stores a notice when there are any.
    int getRecoveredItemCount();
    /// Leaves it empty.
    void deleteRecoveredFolder();
    /// Removes the scratch files and spares that a daemon killed in the middle of a copy left there. For a new run
    /// only.
    void tidyRecoveredFolder();
    void openRecoveredFolder();

    // Recovered copies (HVUtilRecovered.cpp), by volume path. The caller keeps the cache file still meanwhile, and
    // asks isRecoveringDisabled() before the first three. Temporary names and folders get no copy. A failure leaves
    // the earlier copy whole.

    /// True when that version is there afterwards; nothing is done when it was already.
    bool copyToRecoveredLocation(const std::string& volumePath, const std::string& cacheFile, ContentVersion version);
    /// An instant stand-in for a copy: a hard link, known by a version of its own. On false the caller copies.
    bool linkToRecoveredLocation(const std::string& volumePath, const std::string& cacheFile, ContentVersion version);
    /// The last resort when the recovered folder takes neither: a link in getUnsentFolder(). It is never replaced.
    bool linkBesideCache(const std::string& volumePath, const std::string& cacheFile);
    /// Brings a real copy of `changes.front().base` up to date with the file open at `source`, at a cost that follows
    /// the changes; a link, or a place where nothing is, only from a spare. On false the caller copies.
    bool updateRecoveredCopy(const std::string& volumePath, int source, std::int64_t size, ContentVersion version,
                             std::span<const ContentChanges> changes);
    /// Makes the copy at `olderVolumePath`, provided that it is that version, the spare from which the copy at
    /// `volumePath` is next brought up to date. It is no longer in the recovered folder's view.
    bool makeRecoveredSpare(const std::string& olderVolumePath, ContentVersion version, const std::string& volumePath);
    /// Sees to it that the copy at `volumePath` has a spare that the changes bring up to date to `size` bytes: where it
    /// has none, the one at `olderVolumePath`, provided that it is that version. That one leaves the view only where
    /// the copy at `volumePath` is a link to the file whose inode is `sourceInode` and the patch's room is set aside;
    /// else the spare is a copy of it, and it stays as it is.
    bool prepareRecoveredSpare(const std::string& olderVolumePath, ContentVersion version,
                               const std::string& volumePath, std::uint64_t sourceInode, std::int64_t size,
                               std::span<const ContentChanges> changes);
    /// Moves the copy, provided that it is that version, to a free name of "Older copy" in its folder, where it stays
    /// that version. Answers its volume path there.
    std::optional<std::string> setRecoveredCopyAside(const std::string& volumePath, ContentVersion version);
    /// Renames the copy, provided that it is that version.
    bool moveRecoveredCopy(const std::string& fromVolumePath, const std::string& toVolumePath, ContentVersion version);
    /// The volume no longer has this content, or any: a later copy of the same name must not replace it.
    void preserveRecoveredCopy(const std::string& volumePath);
    /// The same, provided that the copy is that version.
    void preserveRecoveredCopy(const std::string& volumePath, ContentVersion version);
    void preserveRecoveredCopies() { copies.forgetAll(); }
    /// Notes that the server holds that version.
    void addToListRemoveFromRecovered(const std::string& volumePath, ContentVersion version);
    /// Removes the listed copies that still are the listed version, and the folders that this empties.
    /// False when recovering is switched off.
    bool removeFromRecoveredLocation();

    // Policies (HVUtilPolicies.cpp). A refusal is logged and the user told.

    bool isDownloadable(const std::string& volumePath);
    /// In bytes; 0 for no limit.
    static std::int64_t maxDLSize();
    bool isAutoLockType(std::string_view path);
    /// Read once for the life of the process.
    const std::set<std::string>& getAutoLockTypes();
    /// Whether a new or renamed item may have the path's last name.
    static bool isRenamePathCorrect(std::string_view path);

    // Locks and file information (HVUtilLocks.cpp), by server path

    /// Refused also when the server could not be asked. With `notify` the user hears of a refusal.
    HVLockResult lockFileByRemotePath(const std::string& remotePath, const std::string& displayText, HVLockMode mode,
                                      bool notify);
    /// Present only for a folder, or a file with a size. Unknown without a connector.
    RemoteLookup getFileInfoWrap(const std::string& remotePath, HVRecord& record) const;
    bool getFileLockInfo(const std::string& remotePath, HVRecord& record) const;
    static std::string formatTimeForServer(std::chrono::system_clock::time_point time);
    static std::string getModifiedEpoch(const HVRecord& record);
    /// 32 lower-case hex digits. `digest` changes only on success.
    static bool calculateFileMD5(const std::string& path, std::string& digest);

    // Remote management (HVUtilRmc.cpp, HVUtilLogUpload.cpp)

    /// Reports the settings, then fetches and acknowledges the commands. False only when the server call failed.
    bool getRmcCommands(HVRecordList& commands);
    void getRmcPayloadInfo(std::string& status, std::string& summary);
    void sendLogsToServer(const std::string& serverFolder) const;
    /// Stores a setting that the server has pushed and, if it is new, tells the user and the user interface.
    static void setValueAndSendNotification(const std::string& label, const std::string& key, const std::string& value,
                                            bool needsRestart);
    static void clearDefaultStorageSetting(bool notify);
    static void applyDisableAutoLogin();
    static void clearStoredCredentials();

    // Texts for the log (HVUtilDebug.cpp)

    /// The label with which the operation's activities begin.
    static std::string operationName(OpType op);
    /// At information level with the lock column, at debug level without.
    static void logFsOperation(std::string_view leadingText, const InPayload& record, bool withLock);
    static void printFolderListing(std::string_view folder, const ListedItem& item);
    static void printFolderContentData(std::string_view title, const std::vector<ListedItem>& items);

private:
    /// What the last successful login has learnt. Replaced whole, never changed.
    struct ServerFacts {
        HVRecord status;
        HVPathPrefixTable paths;
        std::string dateTimeFormat;
    };

    HVUtil() = default;

    void initializeConnection(const HVTopFolderNames& names, std::string& message, std::string& error,
                              const CookieList& ssoCookies, bool cleanCache);
    void doLoginFlow(const Login& login, const HVTopFolderNames& names, std::string& message);
    void doDeviceAuthFlow(const Login& login, std::string& message);
    void doSingleSignOnFlow(const Login& login, const HVTopFolderNames& names, std::string& message);
    bool askUserToContinue(const Login& login, std::string_view tag);
    void postAuthSuccessFlow(const Login& login, const HVTopFolderNames& names, std::string& message);
    void setupTranslations(const HVRecord& status, const std::string& profile, const HVTopFolderNames& names);

    [[nodiscard]] std::shared_ptr<const ServerFacts> serverFacts() const;
    HVRecord settings(bool reload);

    ConfigCache config;
    ConnectorSlot connectors;
    AccountFolders folders;
    RecoveredCopies copies;
    std::atomic<FileStoreView*> fileStore = nullptr;

    mutable std::mutex factsMutex;
    std::shared_ptr<const ServerFacts> facts = std::make_shared<ServerFacts>(); // guarded by factsMutex

    std::atomic<bool> loggedIn = false;
    std::atomic<bool> needsTwoFactor = false;
    std::atomic<bool> needsDeviceAuth = false;
    std::atomic<bool> hasAuthTimedOut = false;
};

} // namespace Havena
