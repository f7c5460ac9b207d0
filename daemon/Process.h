#pragma once

#include <string>

// The daemon's dealings with its own process.

namespace Havena {

/// A failure is reported on standard error, and the previous folder stays.
void changeDirectory(const std::string& path);

/// False when another daemon is running. The lock is held until the process ends.
bool takeSingleInstanceLock();

/// The exit handler: no mount outlives the process.
void exitCleanup();

/// Keeps a peer that hangs up from killing the process.
void surviveBrokenPipes();

/// Ignores SIGINT, SIGPIPE, SIGUSR1 and SIGHUP, where they still have their default action.
void ignoreSignals();

} // namespace Havena
