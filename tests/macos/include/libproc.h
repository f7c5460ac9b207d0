/*
 * Declares asking for a process's details, here its name.
 */
#pragma once

#include <cstdint>

extern const int PROC_PIDTBSDINFO;

struct proc_bsdinfo {
    char pbi_name[32];
};

int proc_pidinfo(int, int, std::uint64_t, void*, int);
