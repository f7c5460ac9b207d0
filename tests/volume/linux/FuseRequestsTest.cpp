/*
 * Checks that forgets, and renames of a name onto itself, are recognised from the raw bytes of a
 * request. The helpers build these bytes from the kernel's own structures, so the layout is the
 * one that goes over the device.
 */
#include "platform/FuseRequests.h"

#include <linux/fuse.h>

#include <gtest/gtest.h>

#include <string>

namespace Havena::platform {
namespace {

using namespace std::string_literals;

/// The bytes of a structure of the kernel's, as they go over the device.
template <typename Part>
std::string bytesOf(const Part& part)
{
    // Copies the memory as it is, so it suits plain structures without pointers only.
    return {reinterpret_cast<const char*>(&part), sizeof part};
}

/// A request as the kernel sends it: its head, then its body.
std::string request(std::uint32_t opcode, std::uint64_t node, const std::string& body)
{
    fuse_in_header head{};
    // The length in the head counts the head itself too.
    head.len = static_cast<std::uint32_t>(sizeof head + body.size());
    head.opcode = opcode;
    head.unique = 7;
    head.nodeid = node;
    return bytesOf(head) + body;
}

TEST(LinuxFuseRequests, ForgetsAreToldByTheirHead)
{
    fuse_forget_in one{};
    one.nlookup = 3;
    fuse_batch_forget_in batch{};
    batch.count = 1;
    const std::string forgetOne = request(FUSE_FORGET, 5, bytesOf(one));
    // The single and the batched forget both count. The last case is cut to 7 bytes, less than a
    // head, and must simply be answered with false.
    const std::pair<std::string, bool> cases[] = {
        {forgetOne, true},
        {request(FUSE_BATCH_FORGET, 0, bytesOf(batch) + bytesOf(fuse_forget_one{5, 3})), true},
        {request(FUSE_LOOKUP, 1, "a\0"s), false},
        {request(FUSE_INTERRUPT, 0, bytesOf(fuse_interrupt_in{9})), false},
        {forgetOne.substr(0, 7), false},
    };
    for (const auto& [bytes, isOne] : cases)
        EXPECT_EQ(isForget(bytes), isOne) << bytes.size() << " bytes";
}

TEST(LinuxFuseRequests, ARenameOntoItselfIsOneNameInOneFolder)
{
    // The old folder is the node in the head and the new one stands in the body; the two names
    // follow, each ended by a NUL.
    const auto rename = [](std::uint64_t from, std::uint64_t to, const std::string& names) {
        fuse_rename_in body{};
        body.newdir = to;
        return request(FUSE_RENAME, from, bytesOf(body) + names);
    };
    // This body is longer by the flags, so the names start further back than in a plain rename.
    fuse_rename2_in withFlags{};
    withFlags.newdir = 4;
    // The folders and the whole names must be equal: "ab" to "a" is no match although one starts
    // with the other. A last name without its NUL does not count, nor does a link, whatever its
    // folder.
    const std::pair<std::string, bool> cases[] = {
        {rename(4, 4, "a\0a\0"s), true},
        {request(FUSE_RENAME2, 4, bytesOf(withFlags) + "a\0a\0"s), true},
        {rename(4, 5, "a\0a\0"s), false},
        {rename(4, 4, "a\0b\0"s), false},
        {rename(4, 4, "ab\0a\0"s), false},
        {rename(4, 4, "a\0a"s), false},
        {request(FUSE_LINK, 4, bytesOf(fuse_link_in{4}) + "a\0"s), false},
    };
    for (const auto& [bytes, isOne] : cases)
        EXPECT_EQ(isRenameOntoItself(bytes), isOne) << bytes.size() << " bytes";
}

} // namespace
} // namespace Havena::platform
