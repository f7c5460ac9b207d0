// A file that the server has refused to move is still where it was. Nothing that the user does next may destroy it.

#include "tests/mounted/Steps.h"

namespace Havena::test {
namespace {

struct Aftermath {
    const char* name;
    const char* steps; ///< see Steps.h, and "commit"
};

// clang-format off
const Aftermath kAftermaths[] = {
    {"ItsFolderIsDeletedAfterAListing", "commit; refresh .; rmdir d/e"},
    {"ItsFolderIsMadeAgain", "rmdir d/e; mkdir d/e; write d/e/a 9"},
    {"ItsFolderIsMadeAgainAndDeleted", "rmdir d/e; mkdir d/e; commit; rmdir d/e"},
    {"ItsFolderIsMadeAgainAfterAListing", "rmdir d/e; commit; refresh .; mkdir d/e; rmdir d/e"},
    {"TheFoldersAboveAreMadeAgain", "rmdir d/e; rmdir d; mkdir d; mkdir d/e; write d/e/a 9"},
    {"AnotherFolderTakesItsFoldersName", "rmdir d/e; commit; mv other d/e"},
    {"ItsFolderIsReplacedAndMadeAgain", "mv other d/e; commit; mv d/e x; mkdir d/e; write d/e/a 9"},
};
// clang-format on

class LeftBehindTest : public MountedTest, public testing::WithParamInterface<Aftermath> {};

TEST_P(LeftBehindTest, StaysOnTheServer)
{
    give("d/e/a", "the only copy");
    give("other/b", "other");
    rig.mount();
    server.inject(Call::Move, Fault().refuse("No").on(onServer("d/e/a")));

    Workplace volume(rig.myFiles());
    for (const auto& step : parseSteps(std::string("mv d/e/a a; ") + GetParam().steps + "; commit")) {
        if (step.verb == "commit")
            rig.commit();
        else
            volume.apply(step);
    }

    EXPECT_EQ(stored("d/e/a"), "the only copy");
}

void PrintTo(const Aftermath& aftermath, std::ostream* output)
{
    *output << aftermath.name;
}

INSTANTIATE_TEST_SUITE_P(RefusedMove, LeftBehindTest, testing::ValuesIn(kAftermaths));

class RefusedRenameTest : public MountedTest {
protected:
    void take(const std::string& steps)
    {
        for (const auto& step : parseSteps(steps))
            volume.apply(step);
    }

    Workplace volume{rig.myFiles()};
};

// The server refuses to rename folder e, and so keeps file a where it was, for e is in the way of its rename. A new
// file a needs that place: the journal tries a's rename again and, while it looks into the server's folder e, where
// another client has put a file, the user renames a third file onto e, which takes the file that the journal carries
// out of the volume.
TEST_F(RefusedRenameTest, FileReplacedWhileItsRenameIsTriedAgain)
{
    give("e/w", "ours");
    give("a", "the file a");
    rig.mount();
    server.inject(Call::Rename, Fault().refuse("No").on(onServer("e")).times(2));
    take("mv e x; ls x");
    rig.commit();
    take("mv a e");
    rig.commit();
    ASSERT_EQ(stored("a"), "the file a");

    give("e/theirs", "theirs");
    const auto listing = server.inject(Call::List, Fault().hang().on(onServer("e")));
    take("write a 9");
    rig.beginCommit();
    ASSERT_TRUE(server.waitUntilHeld());
    take("write n 20; mv n e");
    rig.settle();
    server.clearFault(listing);
    rig.commit();

    ASSERT_TRUE(rig.isRunning()) << rig.diagnostics();
    // Their file goes along with the folder's rename, which is made at last; the new file a, held up by the conflict,
    // is kept.
    EXPECT_EQ(stored("x/w"), "ours");
    EXPECT_EQ(stored("x/theirs"), "theirs");
    EXPECT_EQ(stored("e"), readFile(onVolume("e")));
    const auto newFile = readFile(onVolume("a"));
    EXPECT_TRUE(stored("a") == newFile || recovered()["a"] == newFile);
}

// The server refuses every move of folder d out of e, where another client then puts a file into d: the delete of e
// neither takes d along nor what they have put there.
TEST_F(RefusedRenameTest, TheirFileInAFolderLeftBehindOutlivesItsFolder)
{
    give("e/d/b", "ours");
    give("d2/c", "c");
    rig.mount();
    server.inject(Call::Move, Fault().refuse("No").on(onServer("e/d")));
    take("mv e/d d2/d");
    rig.commit();
    give("e/d/theirs", "theirs");
    fs::remove_all(onVolume("e"));
    rig.commit();

    ASSERT_TRUE(rig.isRunning()) << rig.diagnostics();
    EXPECT_EQ(stored("e/d/b"), "ours");
    EXPECT_EQ(stored("e/d/theirs"), "theirs");
    EXPECT_EQ(readFile(onVolume("d2/d/b")), "ours");
}

// Two uploads that run at once both need the rename of a, which the server refused, to be made at last: a's own
// change, and a new file that takes a's old name. The look of the one, held until the other has moved a, must not meet
// a at its new name and take it for another client's.
TEST_F(RefusedRenameTest, TwoUploadsCarryOutOneRename)
{
    give("a", "the file a");
    rig.mount();
    server.inject(Call::Rename, Fault().refuse("No").on(onServer("a")).times(1));
    take("mv a c");
    rig.commit();
    ASSERT_EQ(stored("a"), "the file a");

    const auto look = server.inject(Call::FileInfo, Fault().hang().on(onServer("c")).after(1).times(1));
    take("append c 9; write a 20");
    rig.beginCommit();
    ASSERT_TRUE(server.waitUntilHeld());
    ASSERT_TRUE(waitUntil([&] { return stored("c").has_value(); }));
    server.clearFault(look);
    rig.commit();

    ASSERT_TRUE(rig.isRunning()) << rig.diagnostics();
    EXPECT_EQ(rig.log().find("which the volume never saw there"), std::string::npos);
    EXPECT_EQ(stored("c"), readFile(onVolume("c")));
    EXPECT_EQ(stored("a"), readFile(onVolume("a")));
}

} // namespace
} // namespace Havena::test
