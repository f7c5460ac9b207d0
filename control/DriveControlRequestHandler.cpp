#include "control/Handlers.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "daemon/HVDMain.h"
#include "filestore/HVJournal.h"
#include "settings/FsDB.h"
#include "volume/HVFuse.h"

namespace Havena {
namespace {

using Reply = LoginResult;

Reply yesOrNo(bool yes)
{
    return {yes ? Reply::kSuccess : Reply::kFailure};
}

HVTopFolderNames readFolderDisplayNames(const RequestForm& form)
{
    const auto nameOf = [&](const char* key, const char* standard) { return form.has(key) ? form.get(key) : standard; };
    return {nameOf("myfiles", "My Files"), nameOf("teamfolders", "Team Folders"),
            nameOf("sharedwithme", "Shared with Me"), nameOf("networkshares", "Network Shares")};
}

std::string twoFactorCodeOf(const RequestForm& form)
{
    return form.has("2facode") ? form.get("2facode") : "";
}

Reply processMount(const RequestForm& form)
{
    if (form.has("2facode"))
        logInfo(__func__, " Performing 2FA code using code ");
    return HVDMain::instance().mountDrive(readFolderDisplayNames(form), twoFactorCodeOf(form));
}

Reply processLogin(const RequestForm& form)
{
    FsDB::instance().clearActivity();
    const auto code = twoFactorCodeOf(form);
    if (form.has("2facode"))
        logInfo(__func__, code.empty() ? " Performing normal authentication " : " Performing 2FA code using code ");
    return HVDMain::instance().authenticateCredentials(readFolderDisplayNames(form), code);
}

/// The commands that always answer "1" and nothing else. So does one that is unknown.
void runPlainCommand(const std::string& command)
{
    if (command == "clearcache")
        HVDMain::instance().clearCache();
    else if (command == "opendrive")
        HVDMain::openDrive();
    else if (command == "emptyrecovered")
        HVDMain::emptyRecoveredFolder();
    else if (command == "openrecoveredfolder")
        HVUtil::instance().openRecoveredFolder();
    else
        logError("run", "Unknown command ", command);
}

Reply runCommand(const RequestForm& form)
{
    const auto& command = form.get("command");
    logInfo("run", command);
    auto& daemon = HVDMain::instance();
    if (command == "loginmount")
        return processMount(form);
    if (command == "login")
        return processLogin(form);
    if (command == "mount")
        return daemon.mount();
    if (command == "unmount" || command == "forcelogout")
        return yesOrNo(daemon.logout(command == "forcelogout"));
    if (command == "exit")
        return yesOrNo(daemon.exitDrive(false));
    if (command == "exitwizard")
        return yesOrNo(daemon.exitWizard());
    if (command == "isuploadinprogress")
        return yesOrNo(HVFuse::isUploadInProgress());
    if (command == "getinfo")
        return {.message = concat("Havena Drive#", kClientVersion)};
    if (command == "forceexit") {
        daemon.exitDrive(true);
        return {.message = "Havena Drive is being closed"};
    }
    if (command == "forcejournalcommit") {
        HVJournal::instance().expedite(true);
        return {.message = "All pending actions will be committed immediately"};
    }
    runPlainCommand(command);
    return {};
}

} // namespace

void DriveControlRequestHandler::run()
{
    const auto parameters = readRequestForm();
    Reply outcome;
    if (logFailures([&] { outcome = runCommand(parameters); }))
        logFailures([&] { replyCommand("control", outcome.code, outcome.message); });
    else
        replyForbidden();
}

} // namespace Havena
