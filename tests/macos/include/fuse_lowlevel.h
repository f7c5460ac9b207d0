/*
 * Declares the session and channel calls for a request loop of one's own, which receives a request
 * into a fuse_buf and processes it until the session has exited.
 */
#pragma once

#include <cstddef>
#include <sys/types.h>
#include <sys/uio.h>

struct fuse_chan;
struct fuse_session;

/* These are single bits, 2, 4 and 8, so they can be combined. */
enum fuse_buf_flags { FUSE_BUF_IS_FD = 1 << 1, FUSE_BUF_FD_SEEK = 1 << 2, FUSE_BUF_FD_RETRY = 1 << 3 };

struct fuse_buf {
    size_t size;
    fuse_buf_flags flags;
    void* mem;
    int fd;
    off_t pos;
};

int fuse_session_exited(fuse_session*);
void fuse_session_exit(fuse_session*);
fuse_chan* fuse_session_next_chan(fuse_session*, fuse_chan*);
int fuse_session_receive_buf(fuse_session*, fuse_buf*, fuse_chan**);
void fuse_session_process_buf(fuse_session*, const fuse_buf*, fuse_chan*);
int fuse_chan_fd(fuse_chan*);
size_t fuse_chan_bufsize(fuse_chan*);
int fuse_chan_send(fuse_chan*, const iovec[], size_t);
void fuse_remove_signal_handlers(fuse_session*);
