#pragma once

#include "daemon/ControlServer.h"
#include "session/HVUtil.h"

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Havena {

/// How a login or a mount has ended, in the words of the control server's reply.
struct LoginResult {
    static constexpr auto kSuccess = "1";
    static constexpr auto kFailure = "0";
    static constexpr auto kTwoFactorRequired = "3";
    static constexpr auto kTimedOut = "10";

    std::string code = kSuccess;
    std::string message{}; ///< for the user; empty after a success

    explicit operator bool() const { return code == kSuccess; }
};

/// The daemon's life: start-up, login and mount, remote management, logout and exit. Any thread may call it; logins,
/// mounts, logouts and exits take their turn.
class HVDMain {
public:
    static HVDMain& instance();

    // Start-up (HVDMain.cpp)

    /// Brings the daemon up, and returns when it is to end or could not start.
    void InitDrive(ControlServer& controlServer);
    static bool checkForUpdates(std::string& address);

    // Login and mount (HVDMainLogin.cpp, HVDMainMount.cpp). A code completes the login that has asked for one.

    LoginResult authenticateCredentials(const HVTopFolderNames& names, const std::string& twoFactorCode);
    LoginResult mountDrive(const HVTopFolderNames& names, const std::string& twoFactorCode);
    LoginResult mount();
    static void openDrive();

    // Ending (HVDMainExit.cpp). Unsent changes go to the recovered folder before the cache does.

    /// Unless forced, these refuse while changes are on their way, and ask the user interface what to do.
    bool exitDrive(bool forced);
    bool exitWizard();
    bool logout(bool forced);
    void clearCache();
    static void emptyRecoveredFolder();

private:
    enum class Goal { LoginOnly, Mount };
    enum class UnsentChanges { Rescue, Destroy };

    /// Who a login is for.
    struct Account {
        std::string url;
        std::string profile;
        std::string ssoUser{};

        bool operator==(const Account&) const = default;
    };

    bool OSXInitSetup();
    void loadBranding();
    static bool setupSSL(const HVRecordList& config);
    void serve(ControlServer& controlServer);

    // Remote management (HVDMainRmc.cpp)
    /// Answers the text for the user when the device has been blocked or wiped.
    std::optional<std::string> doRmcCommandProcessing();
    std::string block(const HVRecord& command, UnsentChanges unsent);

    LoginResult login(Goal goal, const HVTopFolderNames& names, const std::string& twoFactorCode);
    LoginResult connect(Goal goal, const HVTopFolderNames& names, const HVRecord& settings);
    static LoginResult completeTwoFactor(Goal goal, const HVTopFolderNames& names, const std::string& code);

    LoginResult doPostAuthFlow();
    LoginResult mountAnew();
    /// For the account whose services run already.
    LoginResult remount();
    static void downloadProfileImage();
    static void downloadBrandLogo();

    void shutDown(bool resetData);
    /// Also drops the session, and breaks off its calls.
    void clearCacheAndUnmount(UnsentChanges unsent);
    void takeVolumeDown(UnsentChanges unsent);
    static void resetDriveData();

    std::string productName;
    std::string updateUrl;
    std::string supportUrl;

    /// Held by whatever changes the session, the services or the volume. Recursive, because a mount logs in.
    std::recursive_mutex lifecycleMutex;
    std::optional<Account> loginAccount;       // guarded by lifecycleMutex; of the latest attempt
    std::optional<std::string> mountedProfile; // guarded by lifecycleMutex; set while the services run
    std::atomic<bool> exitRequested{false};
    std::promise<void> exited;
};

/// The verification mode that the settings ask for: strict, unless they say "VERIFY_NONE".
std::string sslVerifyOf(const HVRecord& settings, const char* logTag);
std::string sslLevelOf(const HVRecord& settings);

/// The effective settings, with the single-sign-on cookie that the user interface has last handed over.
HVRecordList loadLoginConfig(bool dump);

} // namespace Havena
