/*
 * Checks how the Linux members that fillSystemMembers enters turn the system's arguments into an
 * AttributeChange. The callback keeps the change and answers an error, which must come back from
 * the member.
 */
#include "platform/FuseMembers.h"

#include <fuse.h>
#include <gtest/gtest.h>

namespace Havena::platform {
namespace {

// Outside the test because the callback, which captures nothing, could not reach a local variable.
AttributeChange lastChange;

TEST(LinuxFuseMembers, WhatTheCallerLeavesOutIsNotChanged)
{
    AttributeCallbacks callbacks{};
    callbacks.setattr = [](const char*, const AttributeChange& change) {
        lastChange = change;
        return -EPERM;
    };
    fuse_operations operations{};
    fillSystemMembers(operations, callbacks);

    // An owner of -1 is how chown says that the owner stays.
    EXPECT_EQ(operations.chown("/a", static_cast<uid_t>(-1), 20), -EPERM);
    EXPECT_FALSE(lastChange.owner);
    EXPECT_EQ(lastChange.group, 20U);

    // The markers stand in the nanoseconds: the access time is left out, the modification time is
    // to be the current one.
    const timespec times[] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    const time_t before = currentTime().tv_sec;
    EXPECT_EQ(operations.utimens("/a", times), -EPERM);
    EXPECT_FALSE(lastChange.accessTime);
    EXPECT_GE(lastChange.modificationTime.value().tv_sec, before);
}

} // namespace
} // namespace Havena::platform
