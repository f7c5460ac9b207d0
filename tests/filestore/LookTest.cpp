#include "filestore/ServerClearance.h"
#include "filestore/ServerGate.h"

#include <gtest/gtest.h>

namespace Havena {
namespace {

constexpr Sighting kFolder{.isDir = true};

Sighting file(std::int64_t size)
{
    return {.size = size};
}

ServerItem serverFile(std::int64_t size)
{
    return {.lookup = RemoteLookup::Present, .size = size};
}

const ServerItem kServerFolder{.lookup = RemoteLookup::Present, .isDir = true};

/// The folder d of the server's root, in the gate's index.
EntryPtr indexedFolder(const EntryPtr& root)
{
    auto folder = std::make_shared<HVFSEntry>();
    folder->isDir = folder->onServer = true;
    serverIndex().place(*folder, {root, "d"});
    return folder;
}

TEST(ServerLook, WhatStandsThereMustBeWhatTheVolumeKnewThere)
{
    const struct {
        const char* state;
        ServerItem found;
        std::vector<Sighting> expected;
        Look look;
    } cases[] = {
        {"nothing there", {.lookup = RemoteLookup::Absent}, {file(100)}, Look::Nothing},
        {"no answer", {.lookup = RemoteLookup::Unknown}, {file(100)}, Look::Unknown},
        {"the file that the volume knew", serverFile(100), {file(100)}, Look::Known},
        {"a file where the volume knew none", serverFile(45), {}, Look::Foreign},
        {"a file of another size", serverFile(45), {file(100)}, Look::Foreign},
        {"an empty file where the volume knew one of some bytes", serverFile(0), {file(5)}, Look::Foreign},
        {"some bytes where the volume knew an empty file", serverFile(5), {file(0)}, Look::Foreign},
        {"a file whose size the volume never learnt", serverFile(45), {file(-1)}, Look::Known},
        {"what an unanswered upload sent", serverFile(45), {file(100), file(45)}, Look::Known},
        {"a folder where the volume knew a file", kServerFolder, {file(100)}, Look::Foreign},
        {"a file where the volume knew a folder", serverFile(0), {kFolder}, Look::Foreign},
        {"a folder where the volume knew one", kServerFolder, {kFolder}, Look::Known},
        {"a folder where the volume knew none", kServerFolder, {}, Look::Foreign},
    };
    for (const auto& [state, found, expected, look] : cases)
        EXPECT_EQ(judge(found, expected), look) << state;
}

// The nodes of folders may go, and others take their place: what is remembered goes by the server's path.
TEST(ServerLook, RemembersByServerPath)
{
    const ModelLock lock;
    clearRemembered(lock);
    const auto root = std::make_shared<HVFSEntry>();
    const auto folderAt = [&](const std::string& name) {
        auto folder = std::make_shared<HVFSEntry>();
        folder->isDir = folder->onServer = true;
        folder->serverPlace = {root, name};
        return folder;
    };
    const auto folder = folderAt("d");
    rememberAt({folder, "a"}, file(45), lock);

    EXPECT_EQ(expectedAt({folder, "a"}, lock).size(), 1U);
    EXPECT_EQ(expectedAt({folderAt("d"), "a"}, lock).size(), 1U) << "another node for the same folder";
    EXPECT_TRUE(expectedAt({folder, "b"}, lock).empty());
    EXPECT_TRUE(expectedAt({folderAt("e"), "a"}, lock).empty());
    forgetRemembered({folder, "a"}, lock);
    EXPECT_TRUE(expectedAt({folder, "a"}, lock).empty());

    rememberAt({folder, "a"}, file(45), lock);
    moveRemembered("/d", "/e", lock); // the volume's own request has moved the folder
    EXPECT_TRUE(expectedAt({folder, "a"}, lock).empty());
    EXPECT_EQ(expectedAt({folderAt("e"), "a"}, lock).size(), 1U);
    clearRemembered(lock);
}

// What is remembered stays small: one entry a place, which ends with the folder above it, or once a listing shows
// what stands there.
TEST(ServerLook, RemembersLittleAndForgetsWhatIsSettled)
{
    const ModelLock lock;
    clearRemembered(lock);
    const auto root = std::make_shared<HVFSEntry>();
    const auto folder = indexedFolder(root);
    for (int attempt = 0; attempt < 3; ++attempt)
        rememberAt({folder, "a"}, file(45), lock);
    EXPECT_EQ(expectedAt({folder, "a"}, lock).size(), 1U) << "the same item, again and again";
    for (int size = 0; size < 100; ++size)
        rememberAt({folder, "a"}, file(size), lock);
    EXPECT_LT(expectedAt({folder, "a"}, lock).size(), 10U) << "a file that keeps failing at new sizes";
    EXPECT_EQ(judge(serverFile(99), expectedAt({folder, "a"}, lock)), Look::Known) << "the last of them";

    rememberAt({root, "d"}, kFolder, lock);
    rememberAt({root, "dd"}, file(45), lock);
    rememberAt({folder, "b"}, file(45), lock);
    forgetRememberedTree("/d", lock);
    EXPECT_EQ(rememberedPlaces(lock), 1U) << "only what is beside the folder stays";
    clearRemembered(lock);

    // A listing of d shows a of 45 bytes, which a node stands for, a folder e, and nothing else.
    const auto listed = std::make_shared<HVFSEntry>();
    listed->onServer = true;
    listed->size = 45;
    serverIndex().place(*listed, {folder, "a"});
    for (const auto* name : {"a", "b", "b/x", "e", "e/x", "c"})
        rememberAt({folder, name}, file(45), lock);
    rememberAt({folder, "c"}, file(30), lock); // no node stands for c's 45 bytes
    settleRemembered(folder, {{"a", serverFile(45)}, {"c", serverFile(45)}, {"e", kServerFolder}}, lock);
    serverIndex().clear(); // what is left is what is remembered
    EXPECT_TRUE(expectedAt({folder, "a"}, lock).empty()) << "the node tells";
    EXPECT_TRUE(expectedAt({folder, "b"}, lock).empty()) << "nothing there";
    EXPECT_TRUE(expectedAt({folder, "b/x"}, lock).empty()) << "nothing there, nor below it";
    EXPECT_FALSE(expectedAt({folder, "c"}, lock).empty()) << "no node stands for what is there";
    EXPECT_FALSE(expectedAt({folder, "e"}, lock).empty()) << "no node stands for the folder";
    EXPECT_FALSE(expectedAt({folder, "e/x"}, lock).empty()) << "in a folder that was not listed";
    clearRemembered(lock);
}

// A folder whose removal failed still holds what the volume knew in it, and nothing more: a new name there, or one
// beside it, is another client's.
TEST(ServerLook, AFolderLeftBehindHoldsWhatTheVolumeKnewThere)
{
    const ModelLock lock;
    clearRemembered(lock);
    const auto root = std::make_shared<HVFSEntry>();
    const auto folder = indexedFolder(root);
    const auto deleted = std::make_shared<HVFSEntry>(); // the user's delete of it went with the folder's
    deleted->onServer = true;
    deleted->size = 45;
    serverIndex().place(*deleted, {folder, "a"});
    rememberTree(*folder, lock);
    serverIndex().clear();

    const auto again = std::make_shared<HVFSEntry>(); // the folder, as a later listing brings it back
    again->isDir = true;
    again->serverPlace = {root, "d"};
    EXPECT_EQ(judge(serverFile(45), expectedAt({again, "a"}, lock)), Look::Known);
    EXPECT_EQ(judge(kServerFolder, expectedAt({root, "d"}, lock)), Look::Known);
    EXPECT_EQ(judge(serverFile(45), expectedAt({again, "z"}, lock)), Look::Foreign) << "inside it";
    EXPECT_EQ(judge(serverFile(45), expectedAt({root, "e"}, lock)), Look::Foreign) << "beside it";
    clearRemembered(lock);
}

} // namespace
} // namespace Havena
