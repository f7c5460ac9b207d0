/*
 * Queues a file action that closes descriptors from 3 up, and hands out this process's own
 * environment.
 */
#include "platform/Launch.h"

#include <unistd.h>

namespace Havena::platform {

int detail::closeOtherDescriptors(posix_spawn_file_actions_t& actions)
{
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    return 0;
}

char** detail::environment()
{
    return environ;
}

} // namespace Havena::platform
