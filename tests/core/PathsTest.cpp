/*
 * Checks the path helpers against tables of input and expected output, and the guard that keeps
 * threads apart on one path. The helpers work on text alone, so the paths need not exist.
 * HVPathGuard takes a path and the length of its folder part, and holds the path from construction
 * until release or destruction.
 */
#include "core/Paths.h"

#include "core/HVPathGuard.h"

#include <gtest/gtest.h>

#include <thread>
#include <tuple>
#include <vector>

namespace Havena::test {
namespace {

TEST(Paths, OneTrailingSeparatorIsRemoved)
{
    // Either slash counts as a separator. One standing alone is kept, and "/a//" loses just one.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"/", "/"}, {"\\", "\\"}, {"/a", "/a"}, {"/a/", "/a"}, {"/a//", "/a/"}, {"a\\", "a"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(removeTrailingSeparator(path), expected) << path;
}

TEST(Paths, SplitIntoParentAndName)
{
    // The cut is at the last separator of either kind, which goes to neither half. "/a" and "a"
    // therefore give the same empty parent, and "a/b\c" returns its parent with a backslash.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/a/b/c.txt", "/a/b", "c.txt"},
        {"", "", ""},
        {"a", "", "a"},
        {"/a", "", "a"},
        {"/", "", ""},
        {"/a/", "/a", ""},
        {"a//b", "a/", "b"},
        {"a/b\\c", "a\\b", "c"},
    };
    for (const auto& [path, parent, name] : cases) {
        EXPECT_EQ(splitPath(path).parent, parent) << path;
        EXPECT_EQ(splitPath(path).name, name) << path;
    }
}

TEST(Paths, AFolderHoldsWholeNamesOnly)
{
    // "/ab" begins with "/a" but is not inside it: the match must end at a separator, and case
    // counts.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"/a", "/a", true}, {"/a/b", "/a", true}, {"/a/b", "/a/", true}, {"/a", "/", true},
        {"/", "/", true},   {"/ab", "/a", false}, {"/a", "/a/b", false}, {"/A/b", "/a", false},
    };
    for (const auto& [path, folder, expected] : cases)
        EXPECT_EQ(isAtOrUnder(path, folder), expected) << path << " in " << folder;
}

TEST(Paths, TemporaryNames)
{
    for (const char* path : {"/x/~$report.docx", "/x/report.DOCX~", "/x/file.TMP", "/x/file.Mactf", "a.b.crdownload",
                             "/x/a.sb-1234/report.docx", "/x/.fuse_hidden0001", "/x/.DS_Store", "/x/a.~tmp"})
        EXPECT_TRUE(isTemporaryName(path)) << path;
    // A .tmp ending counts at the end of the name, not on a folder or in mid-name, while an .sb-
    // folder above makes its files temporary.
    for (const char* path : {"", "/", "/x/report.docx", "/x/.~lock.report.odt#", "/x/file.", "/x/.fuse_hid",
                             "/x/report~", "/x/tmp", "/x/a.tmp.docx", "/x.tmp/a", "/~x/a.txt", "/x/a.parts"})
        EXPECT_FALSE(isTemporaryName(path)) << path;
}

TEST(Paths, NfcComposesAndRefusesWhatIsNotUtf8)
{
    EXPECT_EQ(toNfc(""), "");
    EXPECT_EQ(toNfc("/Plain.txt"), "/Plain.txt");
    EXPECT_EQ(toNfc("/Cafe\u0301/\u1112\u1161\u11ab"), "/Caf\u00e9/\ud55c");
    EXPECT_EQ(toNfc("\ufb01le"), "\ufb01le") << "a ligature is another name, not another spelling";
    for (const char* text : {"caf\xe9", "\xc0\xaf", "\xed\xa0\x80", "cut \xe2\x82"})
        EXPECT_EQ(toNfc(text), std::nullopt);
}

TEST(PathGuard, OneThreadAtATimeWorksOnAPath)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 500;
    // What the folder is called has nothing to do with the file's name, not even where it looks like a safe save's.
    for (const std::string folder : {"/cache", "/data/host.sb-1.profile/Recovered"}) {
        int counts[2] = {};
        const auto work = [&](int file) {
            for (int round = 0; round < kRounds; ++round) {
                const HVPathGuard guard(folder + "/" + std::to_string(file), folder.size());
                // Read, yield and write back would lose counts if two threads were in here at
                // once. Four threads of 500 rounds must give 2000 per file.
                const int before = counts[file];
                std::this_thread::yield();
                counts[file] = before + 1;
            }
        };

        std::vector<std::thread> threads;
        for (int index = 0; index < kThreads; ++index)
            threads.emplace_back(work, index % 2);
        for (auto& thread : threads)
            thread.join();

        EXPECT_EQ(counts[0], kThreads / 2 * kRounds) << folder;
        EXPECT_EQ(counts[1], kThreads / 2 * kRounds) << folder;
    }
}

// Each of these would wait for this very thread, and so for ever.
TEST(PathGuard, OtherTemporaryAndReleasedPathsDoNotWait)
{
    // In each pair the second guard would wait on the first if such paths were guarded. The length
    // 2 leaves .sb-1 outside the folder part, where it counts.
    const HVPathGuard unguarded[] = {HVPathGuard("", 0),
                                     HVPathGuard("", 0),
                                     HVPathGuard("/a.tmp", 0),
                                     HVPathGuard("/a.tmp", 0),
                                     HVPathGuard("/r/x.sb-1/b", 2),
                                     HVPathGuard("/r/x.sb-1/b", 2)};
    HVPathGuard first("/a", 0);
    const HVPathGuard otherCase("/A", 0);
    // The constructor already holds the path. This call must not wait, and one release must still
    // be enough for second to get it.
    first.acquire();
    first.release();
    {
        const HVPathGuard second("/a", 0);
    }
    first.acquire();
}

} // namespace
} // namespace Havena::test
