#pragma once

#include "core/Record.h"

#include <string>

namespace Havena {

/// Connects every logger to the rotating log file and writes the banner. Takes "loglevel" and, with "testmode",
/// "loglocation" and "datalocation" from the records of "config.xml". Call it once, before other threads start.
/// Throws when the log folder cannot be created; a log file that cannot be written only leaves the daemon without one.
void setupLogging(const HVRecordList& config, const std::string& productName);

/// The file that setupLogging() chose; empty before.
[[nodiscard]] std::string getLogFilePath();

} // namespace Havena
