#include "tests/support/Namespaces.h"

namespace Havena::test {

bool enterPrivateNamespaces()
{
    return false; // macOS has none.
}

} // namespace Havena::test
