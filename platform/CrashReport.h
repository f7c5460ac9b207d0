#pragma once

#include <string>

// What the daemon leaves behind when it dies: a line that names the signal, or the exception that nobody caught, and
// the stack of the thread that met it, in the log file and on standard error.

namespace Havena::platform {

/// Catches SIGABRT, SIGSEGV, SIGBUS, SIGFPE and SIGILL, and makes std::terminate report before it aborts. After the
/// report a signal takes its course: with the handler that was there at the first call, where a sanitizer has one,
/// else with the default action. Call it first thing, and again once libraries that put in handlers of their own have
/// started; later calls only put this one back.
void reportFatalEnds();

/// Where the report goes besides standard error. The file is opened only when the report is written, so a rotated log
/// gets it in its current file.
void setFatalReportFile(const std::string& path);

} // namespace Havena::platform
