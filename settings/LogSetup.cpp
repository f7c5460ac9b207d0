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
#include <Poco/Formatter.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Path.h>

#include <array>
#include <atomic>
#include <ctime>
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

/// Lays a line out as "%Y-%m-%d %H:%M:%S:%i [%I] [%T]:%q: %t" in local time. Poco's pattern formatter has the C library
/// look at the zone's file for every line; here it looks once a minute, so that a change of zone is seen all the same.
class LineFormatter : public Poco::Formatter {
public:
    void format(const Poco::Message& message, std::string& text) override
    {
        const auto microseconds = message.getTime().epochMicroseconds();
        const std::time_t seconds = microseconds / kMicroseconds;
        if (const auto minute = seconds / kMinute; lastZoneLook.exchange(minute, std::memory_order_relaxed) != minute)
            ::tzset();
        std::tm fields{};
        ::localtime_r(&seconds, &fields); // unlike localtime(), leaves the zone as tzset() found it
        std::array<char, 64> stamp{};
        const auto length = std::strftime(stamp.data(), stamp.size(), "%Y-%m-%d %H:%M:%S:", &fields);
        const auto milliseconds = std::to_string(microseconds % kMicroseconds / 1000 + 1000).substr(1);
        text.append(stamp.data(), length) += milliseconds;
        text += concat(" [", message.getTid(), "] [", message.getThread(), "]:", priorityLetter(message), ": ",
                       message.getText());
    }

private:
    static constexpr std::int64_t kMicroseconds = 1'000'000;
    static constexpr std::time_t kMinute = 60;

    static char priorityLetter(const Poco::Message& message)
    {
        static constexpr std::string_view kLetters = "?FCEWNIDT";
        const auto priority = static_cast<std::size_t>(message.getPriority());
        return priority < kLetters.size() ? kLetters[priority] : '?';
    }

    std::atomic<std::time_t> lastZoneLook{-1};
};

Poco::Channel::Ptr openChannel(const std::string& path)
{
    auto formatter = Poco::makeAuto<LineFormatter>();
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
