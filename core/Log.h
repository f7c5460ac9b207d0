#pragma once

#include <atomic>
#include <sstream>
#include <string>
#include <string_view>

namespace Havena {

enum class LogLevel { Trace = 0, Debug = 1, Information = 2, Warning = 3, Error = 4 };

/// Sets the level of every logger, present and future; Information until then. The only way to change it: the level is
/// also kept in `lowestLogLevel`, so that a line that is not wanted costs one load and no lock.
void setLogLevel(LogLevel level);

namespace detail {
inline std::atomic<LogLevel> lowestLogLevel{LogLevel::Information};
}

/// Streams the pieces into one text.
template <typename... Pieces>
std::string concat(const Pieces&... pieces)
{
    std::ostringstream text;
    static_cast<void>((text << ... << pieces));
    return std::move(text).str();
}

/// Writes plain lines on one of the daemon's named loggers. A line below the log level is never built.
class NamedLog {
public:
    explicit constexpr NamedLog(const char* loggerName) : name(loggerName) {}

    [[nodiscard]] static bool isEnabled(LogLevel level)
    {
        return level >= detail::lowestLogLevel.load(std::memory_order_relaxed);
    }

    template <typename... Pieces>
    void log(LogLevel level, const Pieces&... pieces) const
    {
        if (isEnabled(level))
            write(level, concat(pieces...));
    }

    // clang-format off
    template <typename... Pieces> void trace(const Pieces&... pieces) const { log(LogLevel::Trace, pieces...); }
    template <typename... Pieces> void debug(const Pieces&... pieces) const { log(LogLevel::Debug, pieces...); }
    template <typename... Pieces> void info(const Pieces&... pieces) const { log(LogLevel::Information, pieces...); }
    template <typename... Pieces> void error(const Pieces&... pieces) const { log(LogLevel::Error, pieces...); }
    // clang-format on

    /// Each line of `text` becomes a message of its own.
    void write(LogLevel level, std::string_view text) const;

private:
    const char* name;
};

inline constexpr NamedLog hvfsLog{"HVFS"};
inline constexpr NamedLog rootLog{"root"};
inline constexpr NamedLog cbfsLog{"HVCbfs"};
inline constexpr NamedLog daemonLog{"hvdaemon"};
inline constexpr NamedLog mountLog{"pravelcbfs"};
inline constexpr NamedLog controlLog{"Skydock"};

/// One line on the logger "HVFS": "[thread] [tag]" and whatever is streamed in. std::endl hands it to the logger;
/// a line that is never ended writes nothing. Most callers want logInfo() and its siblings.
class HVLogLine {
public:
    HVLogLine(std::string_view tag, LogLevel lineLevel);

    template <typename Piece>
    HVLogLine& operator<<(const Piece& piece)
    {
        stream << piece;
        return *this;
    }

    HVLogLine& operator<<(std::ostream& (*manipulator)(std::ostream&));

private:
    std::ostringstream stream;
    LogLevel level;
};

/// Writes "[thread] [tag] : " and the pieces. The tag is the calling method's name, usually `__func__`.
template <typename... Pieces>
void logLine(LogLevel level, std::string_view tag, const Pieces&... pieces)
{
    if (!NamedLog::isEnabled(level))
        return;
    HVLogLine line(tag, level);
    ((line << " : ") << ... << pieces) << std::endl;
}

// clang-format off
template <typename... Pieces> void logTrace(std::string_view tag, const Pieces&... pieces) { logLine(LogLevel::Trace, tag, pieces...); }
template <typename... Pieces> void logDebug(std::string_view tag, const Pieces&... pieces) { logLine(LogLevel::Debug, tag, pieces...); }
template <typename... Pieces> void logInfo(std::string_view tag, const Pieces&... pieces) { logLine(LogLevel::Information, tag, pieces...); }
template <typename... Pieces> void logWarning(std::string_view tag, const Pieces&... pieces) { logLine(LogLevel::Warning, tag, pieces...); }
template <typename... Pieces> void logError(std::string_view tag, const Pieces&... pieces) { logLine(LogLevel::Error, tag, pieces...); }
// clang-format on

} // namespace Havena
