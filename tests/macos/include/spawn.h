/*
 * Adds macOS's close-by-default flag to the system's own header.
 */
#pragma once

#include_next <spawn.h>

extern const int POSIX_SPAWN_CLOEXEC_DEFAULT;
