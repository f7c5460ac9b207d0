/*
 * Declares macOS's list of mounted volumes and the call that unmounts one.
 */
#pragma once

enum { MNT_NOWAIT, MNT_FORCE };

struct statfs {
    char f_fstypename[16];
    char f_mntonname[1024];
    char f_mntfromname[1024];
};

int fstatfs(int, struct statfs*);
int getfsstat(struct statfs*, int, int);
int getmntinfo(struct statfs**, int);
int unmount(const char*, int);
