#include "session/HVUtil.h"

#include "core/HVNotifier.h"
#include "core/Log.h"
#include "core/ProcessState.h"
#include "platform/Files.h"
#include "session/PathText.h"
#include "settings/Branding.h"
#include "settings/DataFolder.h"
#include "settings/LogSetup.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Environment.h>

#include <filesystem>

namespace Havena {
namespace {

constexpr auto kTag = "sendLogsToServer";

struct LogFile {
    std::string source;
    std::string copyFolder;
    std::string copyTitle;
    std::string_view kind;
    std::string_view linePrefix{};
};

std::vector<LogFile> logFiles()
{
    const auto data = getDataLocation();
    const auto addIn = Poco::Environment::get("APPDATA", "") + "/Plinthex/data";
    return {{getLogFilePath(), data, getProductName(), "debug"},
            {addIn + "/Plinthexaddin.log", addIn, "PlinthexAddin", "Plinthex", kTag},
            {data + "/hvedc.log", data, "hvedc", "electron debug"}};
}

std::string copyPathOf(const LogFile& log, const std::string& profile)
{
    const auto now = Poco::DateTimeFormatter::format(Poco::Timestamp(), "%Y-%m-%d_%H-%M-%S");
    return log.copyFolder + "/" + confineName(concat(log.copyTitle, "_", profile, "_", now, ".log"));
}

/// Uploads a copy, since the log itself grows and rotates meanwhile.
bool uploadCopy(HVConnector& connector, const std::string& source, const std::string& copy, const std::string& folder)
try {
    platform::copyFileFast(source, copy);
    const auto result =
        connector.chunkedUploadFile({.remoteFolder = folder, .localPath = copy, .cancelFlag = &abortUploadsFlag});
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);
    return static_cast<bool>(result);
} catch (const std::filesystem::filesystem_error& failure) {
    logError(kTag, failure.what());
    return false;
}

void sendLog(const Login& login, const LogFile& log, const std::string& serverFolder)
{
    if (std::error_code ignored; !std::filesystem::exists(log.source, ignored)) {
        logError(kTag, log.linePrefix, " File ", log.source, " not found!");
        return;
    }
    const auto copy = copyPathOf(log, login.profile);
    logInfo(kTag, log.linePrefix, " Sending ", log.kind, " logs  ", copy, " ==> ", serverFolder);
    const bool sent = login.connector && uploadCopy(*login.connector, log.source, copy, serverFolder);
    if (sent)
        logInfo(kTag, kTag, " Uploaded ", copy, " successfully! ");
    else
        logError(kTag, kTag, " Attempt to upload ", copy, " failed! ");
    HVNotifier::instance().postUploadStatus(concat(sent ? "|SUCCESS|NAME:" : "|FAILED|NAME:", serverFolder, copy));
}

} // namespace

void HVUtil::sendLogsToServer(const std::string& serverFolder) const
{
    const auto login = connectors.inUse();
    for (const auto& log : logFiles())
        sendLog(login, log, serverFolder);
}

} // namespace Havena
