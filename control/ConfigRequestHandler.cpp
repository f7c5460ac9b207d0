#include "control/Handlers.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "daemon/HVDMain.h"
#include "settings/Ciphers.h"
#include "settings/Config.h"

namespace Havena {
namespace {

/// The default of "exportword", which the user-interface application holds too.
constexpr auto kDefaultExportWord = "quillmoor";

std::string exportDocument(const HVRecord& settings)
{
    auto& util = HVUtil::instance();
    const bool isOfficeHelperDisabled = fieldOf(settings, kCfgOfficeHelperDisabled) == "1";
    const std::pair<const char*, std::string> values[] = {
        {"profilename", encodeParam(util.getProfile())},
        {"teamfolderdisplayname", encodeParam(util.getTeamFoldersName())},
        {"teamfolderusername", encodeParam(util.getTeamFolderAccount())},
        {"networkfolderdisplayname", encodeParam(util.getNetworkSharesName())},
        {"defaultlockstatus", isLockOnUpdateEnabled() ? "1" : "0"},
        {"defaultreadlockstatus", "0"},
        {"language", util.getCurrentLanguage()},
        {"ssllevel", sslLevelOf(settings)},
        {"sslverify", sslVerifyOf(settings, "run")},
        {"apilevel", util.getApiLevel()},
        {"disableofficehelper", isOfficeHelperDisabled ? "1" : "0"},
        {"extra", util.getLoginCookieString()},
    };
    std::string data;
    for (const auto& [name, value] : values)
        data += xmlText(name, value);
    return xmlGroup("commands", xmlGroup("data", data));
}

std::string passphraseFor(const HVRecord& settings, const std::string& seed)
{
    const auto word = fieldOf(settings, kCfgExportWord);
    return fieldOf(settings, kRmcClientId) + (word.empty() ? kDefaultExportWord : word) + seed;
}

} // namespace

void ConfigRequestHandler::run()
{
    const auto parameters = readRequestForm();
    if (!parameters.has("seed")) {
        logError(__func__, "Seed not foound. Rejecting");
        replyForbidden();
        return;
    }
    logInfo(__func__);
    std::string body;
    logFailures([&] {
        const auto settings = firstRecord(HVUtil::instance().getConfigRecords(true));
        const auto document = exportDocument(settings);
        logInfo("run"); // without the document, which holds the session's cookies
        body = encryptConfigString(document, passphraseFor(settings, parameters.get("seed")));
    });
    logFailures([&] { replyXml(body); });
}

} // namespace Havena
