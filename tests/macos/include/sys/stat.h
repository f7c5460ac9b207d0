/*
 * Adds macOS's file flags and their setters to the system's header.
 */
#pragma once

#include_next <sys/stat.h>

enum { UF_NODUMP, UF_OPAQUE, UF_HIDDEN };

int chflags(const char*, unsigned);
int lchflags(const char*, unsigned);
