#pragma once

enum { MNT_NOWAIT, MNT_FORCE };

struct statfs {
    char f_fstypename[16];
    char f_mntonname[1024];
};

int getfsstat(struct statfs*, int, int);
int unmount(const char*, int);
