/*
 * Declares reading and setting file attributes, such as the creation time, with an attrlist to say
 * which are meant.
 */
#pragma once

#include <cstddef>
#include <cstdint>

using attrgroup_t = std::uint32_t;

extern const int ATTR_BIT_MAP_COUNT, ATTR_CMN_CRTIME, ATTR_CMN_CHGTIME, ATTR_CMN_BKUPTIME, FSOPT_NOFOLLOW;

struct attrlist {
    unsigned short bitmapcount;
    attrgroup_t commonattr;
};

int getattrlist(const char*, void*, void*, std::size_t, unsigned);
int setattrlist(const char*, void*, void*, std::size_t, unsigned);
