/*
 * Checks how server records become tree nodes, and how a later listing is merged into a tree that
 * may hold local work. One test reads single records. The other builds a root, a folder and a file
 * by merging listings, puts the file into a local state, then merges what another client has done.
 * Nodes are compared by pointer, so one that was replaced by an equal node counts as lost. The
 * expectations rely on the defaults of entry(), a file of size 3.
 */
#include "filestore/ListingMerge.h"

#include <gtest/gtest.h>

namespace Havena {
namespace {

HVRecord entry(const std::string& path, HVFields fields = {})
{
    // Values passed in `fields` win, because insert() leaves a key alone that is already there:
    // {"type", "dir"} makes a folder. For "/user1/a" the name is "a".
    fields.insert({{"path", path}, {"name", path.substr(path.rfind('/') + 1)}, {"type", "file"}, {"fullsize", "3"}});
    return std::make_shared<HVFields>(std::move(fields));
}

TEST(TreeNode, ReadsItsRecord)
{
    // Where "canupload" is given, it decides. Without it a root is read-only and anything else
    // writable. A size with a stray letter reads as 0.
    const struct {
        HVFields fields;
        bool writable;
        std::int64_t size;
    } cases[] = {
        {{}, true, 3},
        {{{"isroot", "1"}}, false, 3},
        {{{"isroot", "0"}, {"canupload", "0"}}, false, 3},
        {{{"isroot", "1"}, {"canupload", "1"}, {"fullsize", "+5000000000"}}, true, 5'000'000'000},
        {{{"fullsize", "12a"}}, true, 0},
    };
    for (const auto& [fields, writable, size] : cases) {
        const HVFSEntry node(entry("/user1/a", fields));
        EXPECT_EQ(node.writable, writable);
        EXPECT_EQ(node.size, size);
    }
    // Here the name is the last part of the path, and the "name" field is not used.
    EXPECT_EQ(HVFSEntry(entry("/SHARED/user2", {{"name", "Report (user2)"}})).name, "user2");
}

void giveCopy(HVFSEntry& file, bool isSent)
{
    file.cache.complete = true;
    file.cache.serverSize = file.size;
    file.cache.serverVersion = 1;
    // The copy counts as sent while its version equals the server's: 1 and 1, against 2 and 1
    // after a local change.
    file.cache.version = isSent ? 1 : 2;
}

void failUpload(HVFSEntry& file, bool isRecovered)
{
    // Has to come first, as the version it sets is read below: a recoveredVersion of 2 means that
    // this very content was recovered, 0 that it was not.
    giveCopy(file, false);
    file.cache.uploadFailed = true;
    file.cache.recovery.change().recoveredVersion = isRecovered ? file.cache.version : 0;
}

/// What another client has done where the file, or its folder, stood when the volume listed it last.
enum class TheirChange { Deleted, Rewritten, TurnedIntoAFolder, TookTheFoldersPlace };

TEST(ListingMerge, KeepsWhatTheServerCannotGiveBack)
{
    // What survives another kind in its place is what survives a rewrite: content whose upload failed waits in the
    // recovered folder, and the volume shows their item.
    const struct {
        const char* state;
        void (*prepare)(HVFSEntry&);
        bool survivesDeletion;
        bool survivesChange;
    } cases[] = {
        {"not cached", [](HVFSEntry&) {}, false, false},
        {"cached", [](HVFSEntry& file) { giveCopy(file, true); }, false, false},
        {"open", [](HVFSEntry& file) { file.cache.openHandles = 1; }, true, true},
        {"queued", [](HVFSEntry& file) { file.queuedRecords = 1; }, true, true},
        {"changed", [](HVFSEntry& file) { giveCopy(file, false); }, true, true},
        {"failed, and recovered", [](HVFSEntry& file) { failUpload(file, true); }, true, false},
        {"failed, and not recovered", [](HVFSEntry& file) { failUpload(file, false); }, true, true},
    };
    const std::pair<TheirChange, HVRecordList> changes[] = {
        {TheirChange::Deleted, {entry("/user1/d", {{"type", "dir"}})}},
        {TheirChange::Rewritten, {entry("/user1/d", {{"type", "dir"}})}},
        {TheirChange::TurnedIntoAFolder, {entry("/user1/d", {{"type", "dir"}})}},
        {TheirChange::TookTheFoldersPlace, {entry("/user1/d")}},
    };
    for (const auto& [state, prepare, survivesDeletion, survivesChange] : cases) {
        for (const auto& [change, top] : changes) {
            const auto root = std::make_shared<HVFSEntry>();
            int abandoned = 0;
            const auto merge = [&](HVFSEntry& folder, HVRecordList records) {
                mergeInParentList(folder, readListing(std::move(records), false), [&](auto&) { ++abandoned; });
            };
            merge(*root, {entry("/user1/d", {{"type", "dir"}})});
            const auto folder = root->findChild("d");
            merge(*folder, {entry("/user1/d/a")});
            const auto file = folder->findChild("a");
            prepare(*file);
            // Read now, because the merges below may change or drop the content.
            const bool wasUnsent = file->cache.hasUnsentContent();

            // For TookTheFoldersPlace this listing is the whole change: the folder itself turns up
            // as a file, so nothing is merged into it afterwards.
            merge(*root, top);
            if (change == TheirChange::Deleted)
                merge(*folder, {});
            else if (change == TheirChange::Rewritten)
                merge(*folder, {entry("/user1/d/a", {{"fullsize", "7"}})});
            else if (change == TheirChange::TurnedIntoAFolder)
                merge(*folder, {entry("/user1/d/a", {{"type", "dir"}})});

            // The size tells a kept file from one that was updated in place, since a rewrite lists
            // 7.
            const bool survives = root->findChild("d") == folder && folder->findChild("a") == file && file->size == 3;
            const bool expected = change == TheirChange::Deleted ? survivesDeletion : survivesChange;
            EXPECT_EQ(survives, expected) << state << ", change " << static_cast<int>(change);
            EXPECT_EQ(abandoned, wasUnsent && !survives ? 1 : 0) << state << ", change " << static_cast<int>(change);
            if (!survives) {
                EXPECT_NE(root->findChild("d")->isDir, change == TheirChange::TookTheFoldersPlace) << state;
            }
            root->discard();
        }
    }
}

} // namespace
} // namespace Havena
