#include "control/WebServerWorker.h"
#include "core/HVNotifier.h"
#include "daemon/HVDMain.h"
#include "daemon/Process.h"
#include "filestore/FileStoreLinks.h"
#include "platform/CrashReport.h"
#include "platform/System.h"
#include "settings/FsDB.h"

#include <Poco/Util/Application.h>
#include <Poco/Util/HelpFormatter.h>

#include <iostream>

namespace {

using namespace Havena;

/// The database can't be opened before the start-up has found the data folder, so it is looked for at each use.
class StoredActivities final : public ActivityStore {
    bool addActivity(const std::string& record, int type) override
    {
        return FsDB::instance().addActivity(record, type);
    }
    bool getActivities(ActivityRows& rows) override { return FsDB::instance().getActivities(rows); }
};

/// Gives the lower layers what they need of the upper ones.
void connectLayers()
{
    static StoredActivities activities;
    auto& notifier = HVNotifier::instance();
    notifier.setActivityStore(&activities);
    notifier.setProgressSource(&HVUtil::instance());
    notifier.setTransferCounts(&FileStoreLinks::instance());
    HVUtil::instance().setFileStore(&FileStoreLinks::instance());
}

class HVMacAppMain : public Poco::Util::Application {
    void initialize(Application& self) override
    {
        loadConfiguration();
        Application::initialize(self);
    }

    void defineOptions(Poco::Util::OptionSet& options) override
    {
        Application::defineOptions(options);
        options.addOption(Poco::Util::Option("help", "h", "display help information on command line arguments")
                              .callback(Poco::Util::OptionCallback<HVMacAppMain>(this, &HVMacAppMain::handleHelp)));
    }

    void handleHelp(const std::string& /*name*/, const std::string& /*value*/)
    {
        helpRequested = true;
        Poco::Util::HelpFormatter formatter(options());
        formatter.setCommand(commandName());
        formatter.setUsage("OPTIONS");
        formatter.setHeader("HavenaDrive2 engine.");
        formatter.format(std::cout);
        stopOptionsProcessing();
    }

    int main(const std::vector<std::string>& /*arguments*/) override
    {
        if (!helpRequested) {
            connectLayers();
            WebServerWorker controlServer;
            HVDMain::instance().InitDrive(controlServer);
        }
        return EXIT_OK; // also after a refused start, of which the user interface has heard by an event
    }

    bool helpRequested = false;
};

} // namespace

int main(int argc, char** argv)
{
    platform::reportFatalEnds();
    holdTermination(); // before any thread starts
    platform::limitHeapPools();
    Poco::AutoPtr<HVMacAppMain> application = new HVMacAppMain;
    platform::reportFatalEnds(); // the framework's own handlers would turn a fault into an abort that says nothing
    try {
        application->init(argc, argv);
    } catch (const Poco::Exception& error) {
        application->logger().log(error);
        return Poco::Util::Application::EXIT_CONFIG;
    }
    return application->run();
}
