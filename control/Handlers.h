#pragma once

#include "control/RequestHandler.h"

// One handler for each path of the control server; docs/control.md describes them.

namespace Havena {

/// Any path that has no handler.
class Core404RequestHandler final : public HTTPRequestHandlerWithBasicAuth {
    void run() override;
};

/// "/status": mounted, or ready to log in unasked.
class StatusRequestHandler final : public HTTPRequestHandlerWithBasicAuth {
    void run() override;
};

/// "/control": login, mount, logout, exit and the other commands.
class DriveControlRequestHandler final : public HTTPRequestHandlerWithBasicAuth {
    void run() override;
};

/// "/config": reads and stores settings.
class SettingsHandler final : public HTTPRequestHandlerWithBasicAuth {
    void run() override;
};

/// "/excon": the connection's settings and cookies, encrypted.
class ConfigRequestHandler final : public HTTPRequestHandlerWithBasicAuth {
    void run() override;
};

/// "/activity"
class ActivityHandler final : public HTTPRequestHandlerWithBasicAuth {
    void run() override;
};

/// "/checkforupdates"
class CheckForUpdatesRqHandler final : public HTTPRequestHandlerWithBasicAuth {
    void run() override;
};

/// "/share"
class ShareFileRequestHandler final : public HTTPRequestHandlerWithBasicAuth {
    void run() override;
};

/// "/search"
class SearchRequestHandler final : public HTTPRequestHandlerWithBasicAuth {
    void run() override;
};

/// "/ssologin": takes the cookie for the next single-sign-on login.
class SSOLoginRequestHandler final : public HTTPRequestHandlerWithBasicAuth {
    void run() override;
};

/// "/props"
class CoreDisplayProperties final : public HTTPRequestHandlerWithBasicAuth {
    void run() override;
};

/// "/getdlink": has a link to a file put on the clipboard.
class CoreGetSharedLink final : public HTTPRequestHandlerWithBasicAuth {
    void run() override;
};

/// "/canceldownload"
class CancelDownload final : public HTTPRequestHandlerWithBasicAuth {
    void run() override;
};

} // namespace Havena
