// libfuse 2.9 as macFUSE extends it. Only what the daemon uses, in no particular order.
#pragma once

#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <utime.h>

// Both are handled by pointer only, so they need no definition.
struct fuse;
struct fuse_session;

/// What the kernel offers at the start, and what the volume takes of it.
struct fuse_conn_info {
    unsigned capable;
    // Set in init, and only with bits that capable offers too.
    unsigned want;
};

// With this bit, open receives O_TRUNC itself and has to empty the file. Without it, a separate
// truncate comes first.
#define FUSE_CAP_ATOMIC_O_TRUNC (1 << 3)

struct fuse_context {
    struct fuse* fuse;
    pid_t pid;
    // Holds what init returned, and destroy receives the same pointer at the end.
    void* private_data;
};

struct fuse_file_info {
    int flags;
    unsigned flock_release : 1;
    // Chosen by create, open or opendir, and handed back with later calls on that handle until its
    // release.
    std::uint64_t fh;
};

struct setattr_x {
    // Its bits tell which of the fields below are set; the others must not be applied.
    std::int32_t valid;
    mode_t mode;
    uid_t uid;
    gid_t gid;
    off_t size;
    timespec acctime, modtime, crtime, chgtime, bkuptime;
    std::uint32_t flags;
};

using fuse_fill_dir_t = int (*)(void*, const char*, const struct stat*, off_t);

// The operations report failure as a negated errno. Success is 0, except where a count is
// returned, as by read and write.
struct fuse_operations {
    void* (*init)(fuse_conn_info*);
    void (*destroy)(void*);
    int (*statfs)(const char*, struct statvfs*);
    int (*getattr)(const char*, struct stat*);
    int (*fgetattr)(const char*, struct stat*, fuse_file_info*);
    int (*opendir)(const char*, fuse_file_info*);
    // The filler returns nonzero when its buffer is full, and the listing then has to stop.
    int (*readdir)(const char*, void*, fuse_fill_dir_t, off_t, fuse_file_info*);
    int (*releasedir)(const char*, fuse_file_info*);

    int (*create)(const char*, mode_t, fuse_file_info*);
    int (*open)(const char*, fuse_file_info*);
    int (*read)(const char*, char*, size_t, off_t, fuse_file_info*);
    int (*write)(const char*, const char*, size_t, off_t, fuse_file_info*);
    int (*truncate)(const char*, off_t);
    int (*ftruncate)(const char*, off_t, fuse_file_info*);
    // Comes with every close of a descriptor, so one open may see several, whereas release comes
    // once, after the last.
    int (*flush)(const char*, fuse_file_info*);
    int (*fsync)(const char*, int, fuse_file_info*);
    int (*release)(const char*, fuse_file_info*);
    // The word struct keeps the type apart from the member flock that follows.
    int (*lock)(const char*, fuse_file_info*, int, struct flock*);
    int (*flock)(const char*, fuse_file_info*, int);

    int (*mknod)(const char*, mode_t, dev_t);
    int (*mkdir)(const char*, mode_t);
    int (*unlink)(const char*);
    int (*rmdir)(const char*);
    int (*rename)(const char*, const char*);
    int (*symlink)(const char*, const char*);
    int (*link)(const char*, const char*);

    int (*chmod)(const char*, mode_t);
    int (*chown)(const char*, uid_t, gid_t);
    int (*utime)(const char*, utimbuf*);
    int (*utimens)(const char*, const timespec[2]);
    int (*listxattr)(const char*, char*, size_t);
    int (*removexattr)(const char*, const char*);

    // These two take a position on macOS, and the rest exist only there.
    int (*setxattr)(const char*, const char*, const char*, size_t, int, std::uint32_t);
    // A size of 0 asks how much room the value needs.
    int (*getxattr)(const char*, const char*, char*, size_t, std::uint32_t);
    int (*getxtimes)(const char*, timespec*, timespec*);
    int (*setbkuptime)(const char*, const timespec*);
    int (*setchgtime)(const char*, const timespec*);
    int (*setcrtime)(const char*, const timespec*);
    int (*chflags)(const char*, std::uint32_t);
    // The member hides the type of the same name, so the word struct is required here and below.
    int (*setattr_x)(const char*, struct setattr_x*);
    int (*fsetattr_x)(const char*, struct setattr_x*, fuse_file_info*);
};

fuse_context* fuse_get_context();
// Mounts as well, and gives null on failure. The mount point it stores through the char** is what
// fuse_teardown takes later.
fuse* fuse_setup(int, char*[], const fuse_operations*, size_t, char**, int*, void*);
void fuse_teardown(fuse*, char*);
void fuse_destroy(fuse*);
int fuse_start_cleanup_thread(fuse*);
void fuse_stop_cleanup_thread(fuse*);
// Only marks the loop to end; it does not wait for that.
void fuse_exit(fuse*);
fuse_session* fuse_get_session(fuse*);
