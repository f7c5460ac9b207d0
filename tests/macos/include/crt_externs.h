/*
 * Declares macOS's way to reach the environment from a library.
 */
#pragma once

char*** _NSGetEnviron();
