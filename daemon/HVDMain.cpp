#include "daemon/HVDMain.h"

#include "core/Constants.h"
#include "core/ErrorInfo.h"
#include "core/Formats.h"
#include "core/Log.h"
#include "core/PeriodicTask.h"
#include "core/UiEvents.h"
#include "daemon/Process.h"
#include "daemon/ServerDeadline.h"
#include "platform/System.h"
#include "settings/Branding.h"
#include "settings/Config.h"
#include "settings/HVXmlHandler.h"
#include "settings/LogSetup.h"
#include "volume/HVFuse.h"

#include <cstdlib>
#include <iostream>
#include <thread>

namespace Havena {
namespace {

using namespace std::chrono_literals;

constexpr auto kPollPeriod = 5min;
constexpr auto kFirstPoll = kPollPeriod + 500ms;
/// Gives the user interface time to show a critical error before it sees the daemon end.
constexpr auto kLinger = 1s;

} // namespace

std::string sslLevelOf(const HVRecord& settings)
{
    return fieldOf(settings, kCfgSslLevel, "CLIENT_USE");
}

std::string sslVerifyOf(const HVRecord& settings, const char* logTag)
{
    constexpr auto kStrict = "VERIFY_STRICT";
    auto mode = fieldOf(settings, kCfgSslVerify, kStrict);
    if (mode == kStrict || mode == "VERIFY_NONE")
        return mode;
    logError(logTag, " The supplied default for sslverify ", mode, " is invalid. Ignoring");
    return kStrict;
}

HVDMain& HVDMain::instance()
{
    static HVDMain daemon;
    return daemon;
}

void HVDMain::InitDrive(ControlServer& controlServer)
{
    if (!OSXInitSetup()) {
        std::cerr << " Failed OS level initialization. aborting" << std::endl;
        return;
    }
    const auto config = loadConfig(true);
    if (config.empty()) {
        std::cout << formatErrorInfo(ConfigNotFoundErrorCode()) << std::flush;
        return;
    }
    logInfo(__func__, "Product Name : ", productName);
    logInfo(__func__, "Update URL : ", updateUrl);
    logInfo(__func__, "Support URL : ", supportUrl);
    if (!setupSSL(config)) {
        uiPostEvent(HVUiEvent::CriticalError, "SSL initialization Error");
        return;
    }
    HVFuse::instance();

    if (fieldOf(config.front(), kCfgAutoCheckForUpdates) == "1") {
        logInfo(__func__, "Automatic check for updates enabled");
        std::string address;
        uiPostEvent(HVUiEvent::AutoUpdateResult, checkForUpdates(address) ? address : "NOT AVAILABLE");
    }
    serve(controlServer);
}

void HVDMain::serve(ControlServer& controlServer)
{
    // The system kills a little later, and takes with it whatever the journal still holds.
    const TerminationWatch termination([this] {
        logInfo("terminate", "SIGTERM received. Exiting as if forced");
        exitDrive(true);
    });
    const PeriodicTask timer(kFirstPoll, kPollPeriod, [this] {
        // In turn, or a wipe that was meant for one account could hit the next.
        const std::lock_guard turn(lifecycleMutex);
        if (!exitRequested)
            doRmcCommandProcessing();
    });
    if (const auto result = controlServer.start(); result != ControlServer::StartResult::Listening) {
        uiPostEvent(HVUiEvent::CriticalError, result == ControlServer::StartResult::PortInUse
                                                  ? "Port is in use. Exiting."
                                                  : "Unable to start the control server. Exiting.");
        std::this_thread::sleep_for(kLinger);
        return;
    }
    uiPostEvent(HVUiEvent::DriveServiceReady, "Drive Service Started");
    exited.get_future().wait();
    const ServerDeadline deadline; // a request may still be waiting for the file server
    controlServer.stop();
}

bool HVDMain::OSXInitSetup()
{
    const int major = kernelMajorVersion(platform::kernelRelease(), __func__);
    surviveBrokenPipes();
    changeDirectory(platform::getBundlePath());
    const auto config = readConfigFile(kFileConfigXml);
    loadBranding();
    setupLogging(config, productName);

    if (!takeSingleInstanceLock()) {
        uiPostEvent(HVUiEvent::CriticalError, "Duplicate Instance");
        return false;
    }
    std::atexit(exitCleanup);
    std::cout << "OSX VERSION=" << major << std::endl;
    if (!platform::isOsSupported(major)) {
        uiPostEvent(HVUiEvent::CriticalError, "OS Version Error");
        return false;
    }
    return true;
}

void HVDMain::loadBranding()
{
    productName = getProductName();
    updateUrl = getUpdateUrl();
    supportUrl = getSupportUrl();
}

bool HVDMain::setupSSL(const HVRecordList& config)
{
    const auto level = sslLevelOf(config.front());
    const auto verify = sslVerifyOf(config.front(), __func__);
    logInfo(__func__, "SSL Level = ", level, ": SSL verify=", verify);
    try {
        HVConnector::initSSL(level, verify);
        return true;
    } catch (const std::exception& error) {
        logInfo(__func__, " Unable to initialize SSL engine :  ", error.what());
        return false;
    }
}

bool HVDMain::checkForUpdates(std::string& address)
{
    const bool available = HVFuse::checkForUpdates(address);
    logInfo(__func__, available ? "Updates Available. URL: " + address : "No Updates Available");
    return available;
}

} // namespace Havena
