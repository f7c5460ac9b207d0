#pragma once

#include "tests/support/FaultTable.h"
#include "tests/support/HttpListener.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wait.h"

#include <atomic>
#include <vector>

namespace Havena::test {

class Exchange;

struct FakeServerOptions {
    std::filesystem::path root{}; ///< the served folder; a temporary one when empty
    std::uint16_t port = kAnyPort;
    std::optional<TlsIdentity> tls{}; ///< HTTPS with this identity, such as TlsAuthority::trusted().issue()
    std::string user = "user1";
    std::string password = "s3cret &=pass";
};

struct ServerRequest : HttpRequest {
    Call call = Call::Other;
    /// The server path that the call is about: folder and name joined, without a trailing "/". For a rename or move,
    /// the source.
    std::string subject;
    /// The path as the call spelled it, where it names one.
    std::string spelling;
};

/// Stands in for the file server. It serves a real folder whose layout is that of the server's paths (user1/,
/// SHARED/<account>/, EXTERNAL/), and it is strict, so that it catches the client's faults. All paths here are server
/// paths, such as "/user1/a.txt". Every method may be called from any thread, but for start() and stop().
class FakeServer {
public:
    static constexpr const char* kTeamAccount = "teamacct";
    static constexpr const char* kProfileImage = "\x89PNG profile";
    static constexpr const char* kBrandImage = "\x89PNG brand";

    // ---- Life and address (FakeServer.cpp; the calls are in FakeServerRoutes.cpp)

    /// Listens once it returns.
    explicit FakeServer(FakeServerOptions chosen = {});
    ~FakeServer();

    /// Breaks every connection at once, hung ones too, and refuses new ones. All state is kept.
    void stop();
    /// Listens again on the same port.
    void start();

    [[nodiscard]] std::uint16_t port() const { return boundPort; }
    [[nodiscard]] std::string url(const std::string& host = "127.0.0.1") const;
    [[nodiscard]] const std::string& user() const { return options.user; }
    [[nodiscard]] const std::string& password() const { return options.password; }
    /// "url", "profile" and "password": what a password login needs.
    [[nodiscard]] TextMap settings() const;

    // ---- What it was asked (FakeServer.cpp). A request is recorded on arrival, before any fault holds it.

    [[nodiscard]] std::vector<ServerRequest> requests(Call call = Call::Any) const;
    /// Throws when there was none.
    [[nodiscard]] ServerRequest lastRequest(Call call = Call::Any) const;
    [[nodiscard]] std::size_t count(Call call = Call::Any, const std::optional<std::string>& subject = {}) const;
    [[nodiscard]] bool waitForCount(Call call, std::size_t atLeast,
                                    std::chrono::milliseconds timeout = kPatience) const;
    void clearRequests();
    void setRecording(bool on);

    // ---- Faults

    /// A call suffers one fault at most: the oldest that matches and has turns left.
    FaultId inject(Call call, const Fault& fault) { return faults.add(call, fault); }
    /// Removes the fault and lets the calls that it holds go on.
    void clearFault(FaultId id) { faults.remove(id); }
    /// The same for every fault that hangs or pauses.
    void release() { faults.removeHolding(); }
    /// The same for every fault, random ones included.
    void clearFaults() { faults.clear(); }
    /// The calls that hang or are paused at this moment.
    [[nodiscard]] std::size_t heldCalls() const { return faults.heldCalls(); }
    [[nodiscard]] bool waitUntilHeld(std::size_t calls = 1, std::chrono::milliseconds timeout = kPatience) const;
    /// Makes that share of the calls about files fail, stall briefly, break off or lose their reply.
    void injectRandomFaults(double probability, std::uint64_t seed) { faults.setRandom(probability, seed); }
    /// Makes that share of the calls given suffer one of the faults given for each.
    void injectRandomFaults(double probability, std::uint64_t seed, std::map<Call, std::vector<Fault>> choices)
    {
        faults.setRandom(probability, seed, std::move(choices));
    }

    // ---- Logins (FakeServerLogin.cpp)

    /// From now on a right password is answered with a request for this code.
    void requireTwoFactor(std::string code);
    /// Whether a request for device access has to wait for an administrator.
    void requireAdminApproval(bool required = true);
    /// What the user does in the browser. Returns the device code that logs in from now on.
    std::string approveDevice();
    /// From now on the device code is answered with "timed out".
    void timeOutDeviceCode();
    /// Opens a session as an identity provider would. Returns its cookies as the "ssocookie" setting holds them; with
    /// the separator "; ", as a "Cookie" header does.
    std::string ssoCookies(const std::string& separator = ",");
    /// Every cookie handed out so far gets status 401 from now on.
    void expireSessions();
    [[nodiscard]] std::size_t sessionCount() const;
    /// Changes a field of the system status, such as "teamfolderenabled"; without a value, leaves it out.
    void setStatusField(const std::string& name, const std::optional<std::string>& value);

    // ---- Files (FakeServerFiles.cpp)

    [[nodiscard]] const std::filesystem::path& root() const { return options.root; }
    [[nodiscard]] std::filesystem::path diskPath(const std::string& path) const;
    /// Creates or replaces a file in one step, with any missing folders.
    void putFile(const std::string& path, std::string_view content);
    void makeFolder(const std::string& path);
    /// Removes a file, or a folder with its content.
    void remove(const std::string& path);
    void setModifiedTime(const std::string& path, std::int64_t epochSeconds) const;
    [[nodiscard]] std::int64_t modifiedTime(const std::string& path) const;
    [[nodiscard]] bool exists(const std::string& path) const;
    /// Nothing when there is no such file.
    [[nodiscard]] std::optional<std::string> content(const std::string& path) const;
    /// Everything below a folder, in the form of readTree().
    [[nodiscard]] TextMap tree(const std::string& folder) const;
    /// Nothing at or under the path may be changed or locked. "/", "/SHARED" and "/EXTERNAL" never take new items.
    void setReadOnly(const std::string& path, bool readOnly = true);

    // ---- Uploads (FakeServerUpload.cpp)

    /// From now on an upload that asks not to overwrite replaces what stands at its path all the same, as a server may
    /// that takes no notice of "overwrite".
    void ignoreOverwriteRefusal();

    // ---- Downloads (FakeServerDownload.cpp)

    /// The address that downloads a file within a session: somewhere to redirect to.
    [[nodiscard]] std::string downloadUrl(const std::string& path) const;
    /// Serves a document, ranges included, to anyone at url() + `urlPath`. Returns that address.
    std::string publish(const std::string& urlPath, std::string document);

    // ---- Locks (FakeServerLocks.cpp). A lock follows its file when that is moved, and ends with it.

    /// Another user's lock keeps our user from locking, replacing, moving and deleting the file.
    void lockAs(const std::string& path, const std::string& owner);
    void removeLock(const std::string& path);
    /// Empty when the file is not locked.
    [[nodiscard]] std::string lockOwner(const std::string& path) const;
    /// The owners by path.
    [[nodiscard]] TextMap locks() const;
    /// Lock requests are refused as disabled by the administrator.
    void disableLocking();

    // ---- Remote management (FakeServerCommands.cpp)

    /// Every poll brings the command until it is acknowledged. Returns its "rid".
    std::string queueCommand(const std::string& code, const std::string& message = {}, const std::string& payload = {});
    [[nodiscard]] std::size_t pendingCommands() const;

private:
    struct Route;
    /// The chunks of a file that have come so far.
    struct PartialUpload {
        std::filesystem::path file;
        std::uint64_t size = 0;
    };

    static const Route& routeOf(const std::string& urlPath);
    void serve(const HttpRequest& received, HttpConnection& connection);
    HttpReply carryOut(const Route& route, Exchange& exchange);
    void record(const ServerRequest& request);

    HttpReply onLogin(Exchange& exchange);
    HttpReply onTwoFactorLogin(Exchange& exchange);
    HttpReply onRequestDeviceAccess(Exchange& exchange);
    HttpReply onRegisterClient(Exchange& exchange);
    HttpReply onLogout(Exchange& exchange);
    HttpReply onStatus(Exchange& exchange);
    HttpReply onList(Exchange& exchange);
    HttpReply onFileInfo(Exchange& exchange);
    HttpReply onSharedLink(Exchange& exchange);
    HttpReply onDownload(Exchange& exchange);
    HttpReply onImage(Exchange& exchange);
    HttpReply onOther(Exchange& exchange);
    HttpReply onUpload(Exchange& exchange);
    HttpReply onCreateFolder(Exchange& exchange);
    HttpReply onDelete(Exchange& exchange);
    HttpReply onRename(Exchange& exchange);
    HttpReply onMove(Exchange& exchange);
    HttpReply onLock(Exchange& exchange);
    HttpReply onUnlock(Exchange& exchange);
    HttpReply onLockInfo(Exchange& exchange);
    HttpReply onGetCommands(Exchange& exchange);
    HttpReply onAckCommands(Exchange& exchange);

    [[nodiscard]] TextMap initialStatus() const;
    [[nodiscard]] bool hasSession(const HttpRequest& request) const;
    void requireKnownClient(const HttpRequest& request) const;

    void createTopFolders();
    [[nodiscard]] std::string ownFolder() const;
    [[nodiscard]] std::filesystem::path stagingFolder() const;
    std::filesystem::path newStagingFile();
    [[nodiscard]] bool isServed(const std::string& path) const;
    void requireExisting(const std::string& path) const;
    static std::int64_t dateOf(const HttpRequest& request);

    [[nodiscard]] std::string entryOf(const std::string& path, const std::string& folder,
                                      const std::string& name) const;
    [[nodiscard]] std::string teamFolder() const;
    [[nodiscard]] std::string topEntries() const;
    [[nodiscard]] std::string entriesIn(const std::string& folder) const;

    PartialUpload resumeUpload(const std::string& path, std::uint64_t offset);
    void acceptChunk(const ServerRequest& request, const PartialUpload& upload);
    void move(const std::string& from, const std::string& to, bool overwrite);

    // The caller of these holds `mutex`.
    TextMap openSession();
    HttpReply loggedInReply();
    [[nodiscard]] bool isWritable(const std::string& path) const;
    void requireChangeable(const std::string& path) const;
    void requireNoForeignLock(const std::string& path) const;
    void moveLocks(const std::string& from, const std::string& to);
    void dropLocks(const std::string& path);

    FakeServerOptions options;
    std::optional<TempFolder> ownRoot;
    std::atomic<std::uint16_t> boundPort = kAnyPort;
    std::atomic<std::uint64_t> lastSerial = 0; ///< makes cookies, tokens, codes, ids and file names unique
    FaultTable faults;

    mutable std::mutex mutex;                 ///< also held while the served folder is changed; never during a transfer
    std::vector<ServerRequest> recorded;      // guarded by mutex
    bool recording = true;                    // guarded by mutex
    std::map<std::string, TextMap> sessions;  // guarded by mutex; the cookies by their hash
    std::optional<std::string> twoFactorCode; // guarded by mutex
    std::set<std::string> twoFactorTokens;    // guarded by mutex
    bool adminApprovalRequired = false;       // guarded by mutex
    std::optional<std::string> deviceCode;    // guarded by mutex
    bool deviceCodeTimedOut = false;          // guarded by mutex
    TextMap statusFields;                     // guarded by mutex
    std::set<std::string> readOnlyPaths;      // guarded by mutex
    TextMap published;                        // guarded by mutex
    std::map<std::string, PartialUpload> partialUploads; // guarded by mutex
    bool overwritesAlways = false;                       // guarded by mutex
    TextMap lockOwners;                                  // guarded by mutex
    bool lockingDisabled = false;                        // guarded by mutex
    std::vector<TextMap> commands;                       // guarded by mutex

    std::optional<HttpListener> listener;
};

} // namespace Havena::test
