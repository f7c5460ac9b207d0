#pragma once

namespace Havena::test {

/// Gives this process and its children the event port and the daemon's lock file to themselves, although both are
/// machine-wide: in namespaces of their own where the system allows it, else by waiting until no other isolated
/// process runs. Also ignores SIGPIPE. Call it first in main(), before any thread starts.
void isolateProcess();

} // namespace Havena::test
