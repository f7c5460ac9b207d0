/*
 * Adds macOS's command for reserving disk space, and its argument, to the system's own header.
 */
#pragma once

#include_next <fcntl.h>

enum { F_ALLOCATECONTIG = 0x2, F_ALLOCATEALL = 0x4 };
enum { F_PEOFPOSMODE = 3, F_VOLPOSMODE = 4 };

#define F_PREALLOCATE 42

typedef struct fstore {
    unsigned int fst_flags;
    int fst_posmode;
    off_t fst_offset;
    off_t fst_length;
    off_t fst_bytesalloc;
} fstore_t;
