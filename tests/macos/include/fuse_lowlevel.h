#pragma once

struct fuse_session;

int fuse_session_exited(fuse_session*);
