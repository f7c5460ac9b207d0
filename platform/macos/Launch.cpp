/*
 * Leaves the file actions untouched and returns the spawn flag that closes descriptors by default.
 */
#include "platform/Launch.h"

#include <crt_externs.h>

namespace Havena::platform {

int detail::closeOtherDescriptors(posix_spawn_file_actions_t& /*actions*/)
{
    return POSIX_SPAWN_CLOEXEC_DEFAULT;
}

char** detail::environment()
{
    return *_NSGetEnviron();
}

} // namespace Havena::platform
