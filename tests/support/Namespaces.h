#pragma once

namespace Havena::test {

/// Moves this process into a network and a mount table of its own, with a private daemon lock file.
/// False, with nothing changed, where the system does not allow it.
bool enterPrivateNamespaces();

} // namespace Havena::test
