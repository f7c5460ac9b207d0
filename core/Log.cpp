#include "core/Log.h"

#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <pthread.h>

namespace Havena {
namespace {

Poco::Message::Priority priorityOf(LogLevel level)
{
    switch (level) {
    case LogLevel::Trace:
        return Poco::Message::PRIO_TRACE;
    case LogLevel::Debug:
        return Poco::Message::PRIO_DEBUG;
    case LogLevel::Information:
        return Poco::Message::PRIO_INFORMATION;
    case LogLevel::Warning:
        return Poco::Message::PRIO_WARNING;
    case LogLevel::Error:
        break;
    }
    return Poco::Message::PRIO_ERROR;
}

} // namespace

void setLogLevel(LogLevel level)
{
    // The root logger hands its level to the loggers that are yet to be made.
    Poco::Logger::setLevel(Poco::Logger::root().name(), priorityOf(level));
    detail::lowestLogLevel = level;
}

void NamedLog::write(LogLevel level, std::string_view text) const
{
    auto& logger = Poco::Logger::get(name);
    while (!text.empty()) {
        const auto line = text.substr(0, text.find_first_of("\r\n"));
        logger.log(Poco::Message(name, std::string(line), priorityOf(level)));
        text.remove_prefix(std::min(line.size() + 1, text.size()));
    }
}

HVLogLine::HVLogLine(std::string_view tag, LogLevel lineLevel) : level(lineLevel)
{
    stream << '[' << std::hex << std::showbase << pthread_self() << std::dec << std::noshowbase << "] [" << tag << ']';
}

HVLogLine& HVLogLine::operator<<(std::ostream& (*manipulator)(std::ostream&))
{
    stream << manipulator;
    if (const std::string text = stream.str(); text.ends_with('\n')) {
        hvfsLog.write(level, text);
        stream.str({});
    }
    return *this;
}

} // namespace Havena
