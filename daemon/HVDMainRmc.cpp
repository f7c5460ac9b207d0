#include "daemon/HVDMain.h"

#include "core/Activities.h"
#include "core/Constants.h"
#include "core/ErrorInfo.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "settings/Config.h"
#include "settings/HVXmlHandler.h"
#include "volume/HVFuse.h"

#include <Poco/Exception.h>

#include <filesystem>
#include <iostream>

namespace Havena {
namespace {

constexpr auto kTag = "doRmcCommandProcessing";

HVRecordList parseXmlPayload(const std::string& text, const std::string& recordElement)
{
    try {
        HVXmlHandler handler(recordElement);
        handler.parseText(text);
        return handler.getRecords();
    } catch (const Poco::Exception& error) {
        std::cerr << error.displayText() << std::endl;
        return {};
    }
}

void applyPushedSettings(const std::string& payload)
{
    const auto records = parseXmlPayload(payload, "winskydock");
    if (records.empty())
        return;
    logInfo(kTag, " Received Config Data from Server ");
    dumpConfigRecords(records);
    HVFuse::instance().applyConfig(records);
}

} // namespace

std::optional<std::string> HVDMain::doRmcCommandProcessing()
{
    auto& util = HVUtil::instance();
    auto& notifier = HVNotifier::instance();
    HVRecordList commands;
    util.getRmcCommands(commands);
    if (commands.empty() && !util.getSetting(kCfgDriveDefaultStorageInGb, true).empty())
        HVUtil::clearDefaultStorageSetting(true);

    std::optional<std::string> blockText;
    for (const auto& command : commands) {
        const auto code = fieldOf(command, kRmcRemoteCommandId);
        if (code == kRmcCommand10000) {
            notifier.storeAndPost(formatActivity("Act80", {fieldOf(command, kFieldMessage)}));
        } else if (code == kRmcCommand10001) {
            blockText = block(command, UnsentChanges::Destroy);
        } else if (code == kRmcCommand10002) {
            blockText = block(command, UnsentChanges::Rescue);
        } else if (code == kRmcCommand10012) {
            util.sendLogsToServer(fieldOf(command, kRmcPayload));
            notifier.postNotification(formatActivity("Act100"));
        } else if (code == kRmcCommand10013) {
            applyPushedSettings(fieldOf(command, kRmcPayload));
        }
    }
    return blockText;
}

std::string HVDMain::block(const HVRecord& command, UnsentChanges unsent)
{
    const bool isWipe = unsent == UnsentChanges::Destroy;
    const auto message = fieldOf(command, kFieldMessage);
    auto text = message.empty() ? formatErrorInfo(RmcAdminBlockedErrorCode())
                                : formatErrorInfo(ConnectorErrorErrorCode()) + message;
    logInfo(kTag, text);

    uiPostEvent(HVUiEvent::CriticalError, (isWipe ? "Wipe" : "Unauthorized") + text);
    clearCacheAndUnmount(unsent);
    if (isWipe) {
        HVUtil::instance().deleteRecoveredFolder();
        std::error_code absent;
        std::filesystem::remove_all(HVUtil::instance().getUnsentFolder(), absent);
    }
    return text;
}

} // namespace Havena
