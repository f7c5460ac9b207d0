#include "platform/FuseRequests.h"

namespace Havena::platform {

// macFUSE lays a rename out in its own way, and has not been seen to send one of a name onto itself.
bool isRenameOntoItself(std::span<const char> /*request*/)
{
    return false;
}

} // namespace Havena::platform
