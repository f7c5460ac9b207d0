#pragma once

#include <chrono>
#include <string>

namespace Havena {

/// What the daemon posts to the user-interface application; each has a path of its own there.
enum class HVUiEvent {
    UploadStatus = 4,
    DownloadStatus = 5,
    DeleteStatus = 6,
    PendingStatus = 7,
    Notification = 8,
    CopyLinkToClipboard = 10,
    Show2FADialog = 11,
    ShowDevAuthDialog = 12,
    ShowDevSessionTimeoutDialog = 13,
    ShowSettingsDialog = 14,
    ShowQuickshareDialog = 15,
    ShowSearchDialog = 17,
    SsoCookieReceived = 18,
    ShowPropertiesDialog = 20,
    CriticalError = 23,
    DriveServiceReady = 24,
    AutoUpdateResult = 25,
    UploadInProgress = 26,
    RecoveredCountInc = 28,
    NoPendingOps = 29,
    SessionHvServerTimeout = 30,
    RenewCfg = 31,
};

inline constexpr auto kUiHost = "127.0.0.1";
inline constexpr unsigned short kUiPort = 34570;

/// Posts on the calling thread, which waits for the reply (up to 10 seconds for each phase). A failure is logged and
/// the event lost. The notifier's status lines are refused. SsoCookieReceived keeps `data` and posts an empty body.
void uiPostEvent(HVUiEvent event, const std::string& data = {});

/// The notifier's way out: like uiPostEvent(), for status lines and notifications only.
void uiPostElementFromQueue(HVUiEvent event, const std::string& text, std::chrono::milliseconds timeout);

/// The text last posted as SsoCookieReceived, held in memory for the next single-sign-on login; empty without one.
[[nodiscard]] std::string keptSsoCookie();
void keepSsoCookie(const std::string& cookie);
void forgetSsoCookie();

} // namespace Havena
