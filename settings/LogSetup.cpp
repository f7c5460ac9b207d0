#include "settings/LogSetup.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/Text.h"
#include "platform/CrashReport.h"
#include "settings/DataFolder.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/FileChannel.h>
#include <Poco/FileStream.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>
#include <Poco/PatternFormatter.h>

#include <iostream>

namespace Havena {
namespace {

constexpr auto kOpenFailure = "setupLogging Failed opening log file for writing";
constexpr auto kConnectFailure = "setupLogging Failed setting log file for logging";

std::string logFilePath; // written before other threads start

LogLevel levelNamed(std::string_view name)
{
    if (name == "trace")
        return LogLevel::Trace;
    return name == "debug" ? LogLevel::Debug : LogLevel::Information;
}

/// Makes `path` absolute and says whether the log can go there.
bool prepareLogPath(std::string& path)
try {
    path = Poco::Path(path).makeAbsolute().toString();
    const Poco::File file(path);
    if (!file.exists())
        return true;
    std::cout << "LOG FILE EXISTS " << std::endl;
    if (!file.canWrite()) {
        std::cout << "FILE NOT WRITEABLE! " << std::endl;
        return false;
    }
    const Poco::FileOutputStream trial(path, std::ios::app);
    return true;
} catch (const Poco::Exception& error) {
    std::cerr << kOpenFailure << ' ' << error.name() << std::endl;
    return false;
} catch (...) {
    std::cerr << kOpenFailure << std::endl;
    return false;
}

Poco::Channel::Ptr openChannel(const std::string& path)
{
    auto formatter = Poco::makeAuto<Poco::PatternFormatter>("%Y-%m-%d %H:%M:%S:%i [%I] [%T]:%q: %t");
    formatter->setProperty("times", "local");
    auto file = Poco::makeAuto<Poco::FileChannel>(path);
    file->setProperty("rotation", "2 M");
    file->setProperty("purgeCount", "1");
    auto channel = Poco::makeAuto<Poco::FormattingChannel>(formatter, file);
    channel->open();
    return channel;
}

void writeBanner(const std::string& productName)
{
    rootLog.info("*********** ", productName, " LOG **********");
    const auto date = Poco::DateTimeFormatter::format(Poco::Timestamp(), "%Y-%m-%d %H:%M:%S");
    for (const auto& line : {concat("Date :  ", date), concat("Version : ", kClientVersion)}) {
        rootLog.info(line);
        std::cout << line << std::endl;
    }
}

void connectLoggers(const std::string& path, LogLevel level, const std::string& productName)
try {
    Poco::Logger::setChannel(Poco::Logger::root().name(), openChannel(path));
    setLogLevel(level);
    writeBanner(productName);
} catch (const Poco::Exception& error) {
    std::cerr << kConnectFailure << ' ' << error.displayText() << std::endl;
} catch (...) {
    std::cerr << kConnectFailure << std::endl;
}

} // namespace

void setupLogging(const HVRecordList& config, const std::string& productName)
{
    const auto settings = firstRecord(config);
    auto folder = getDataLocation(); // "datalocation" alone does not move the log
    if (hasField(settings, "testmode")) {
        folder = fieldOf(settings, "loglocation", folder);
        if (hasField(settings, "datalocation"))
            setConfiguredDataLocation(fieldOf(settings, "datalocation"));
    }
    createPrivateFolder(folder);

    auto path = folder + "/" + replaceAll(productName, " ", "") + ".log";
    std::cout << "LOG FILE NAME is " << path << std::endl;
    if (prepareLogPath(path))
        connectLoggers(path, levelNamed(fieldOf(settings, kCfgLogLevel)), productName);
    logFilePath = path;
    platform::setFatalReportFile(path);
}

std::string getLogFilePath()
{
    return logFilePath;
}

} // namespace Havena
