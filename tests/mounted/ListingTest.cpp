/*
 * Checks what a mounted volume shows of the server: names, attributes, freshness and errors. The
 * tests put items on the server, mount, act through ordinary file calls and compare the result
 * with the server's tree or its count of requests. Work done on the volume is certain to be on the
 * server only after rig.commit(), so the server is looked at after that. A change made on the
 * server can stay hidden behind an earlier listing, which is why freshNamesIn is used where the
 * volume must have noticed it.
 */
#include "tests/mounted/Mounted.h"
#include "tests/support/Encoding.h"

#include <sys/stat.h>

#include <future>

namespace Havena::test {
namespace {

using Listing = MountedTest;

// The two spell the same visible name: here the last letter is one code point, U+00E9, and below
// it is a plain e followed by the combining accent U+0301.
const std::string kComposed = "caf\xC3\xA9";
const std::string kDecomposed = "cafe\xCC\x81";

// The word struct is needed because a function is called stat too. A failure leaves through
// checked, and errorOf turns it into the errno that the tests compare.
struct stat statusOf(const fs::path& path)
{
    struct stat status = {};
    checked(::stat(path.c_str(), &status));
    return status;
}

TEST_F(Listing, TheTopFoldersLeadToTheirPlacesOnTheServer)
{
    const TextMap places = {{"My Files", "/user1"},
                            {"Team Folders", "/SHARED/teamacct"},
                            {"Shared with Me/user2", "/SHARED/user2"},
                            {"Network Shares/disk", "/EXTERNAL/disk"}};
    // Each file holds its own place as content, so a folder that leads to the wrong place shows up
    // when it is read.
    for (const auto& [shown, place] : places)
        server.putFile(place + "/folder/old", place);
    rig.mount();

    EXPECT_EQ(namesIn(rig.mountPoint()), (Names{"My Files", "Network Shares", "Shared with Me", "Team Folders"}));
    for (const auto& [shown, place] : places) {
        EXPECT_EQ(readFile(rig.mountPoint() / shown / "folder/old"), place);
        writeFile(rig.mountPoint() / shown / "folder/new", shown);
        rig.commit();
        EXPECT_EQ(server.content(place + "/folder/new"), shown);
    }
}

TEST_F(Listing, AttributesComeFromTheListingAlone)
{
    give("folder/a", "12345");
    server.setModifiedTime(onServer("folder/a"), 1'500'000'000);
    rig.mount();

    const auto file = statusOf(onVolume("folder/a"));

    EXPECT_EQ(file.st_mode, S_IFREG | 0755U);
    EXPECT_EQ(file.st_size, 5);
    EXPECT_EQ(file.st_mtime, 1'500'000'000);
    EXPECT_EQ(file.st_uid, ::getuid());
    EXPECT_EQ(statusOf(onVolume("folder")).st_mode, S_IFDIR | 0755U);
    // Names are case-sensitive, and even this miss is answered without a second listing, as the
    // count below shows.
    EXPECT_EQ(errorOf([&] { statusOf(onVolume("folder/A")); }), ENOENT);
    EXPECT_EQ(server.count(Call::List, onServer("folder")), 1U);
    EXPECT_EQ(server.count(Call::Download), 0U);
}

TEST_F(Listing, OddNamesCanBeReadWrittenMovedAndDeleted)
{
    // Several of these change if they are encoded or decoded once too often: %41 would become A,
    // and a plus sign could become a space. The names user1 and My Files also occur in the paths
    // above them.
    const Names names = {"a b  c ",
                         "100% +1",
                         "%41",
                         "a&b=c",
                         "#1;2,3",
                         "it's (x)",
                         ".hidden",
                         "end.",
                         "$HOME",
                         "[x]{y}@!^",
                         kComposed,
                         "user1",
                         "日本語 \xF0\x9F\x93\x81",
                         "My Files"};
    // Each name serves as a folder and as the file in it, so it is tried in the middle and at the
    // end of a path.
    for (const auto& name : names)
        give(name + "/" + name, name);
    rig.mount();
    EXPECT_EQ(differences(storedTree(), readTree(rig.myFiles())), "");

    for (const auto& name : names) {
        fs::rename(onVolume(name) / name, onVolume(name) / (name + "2"));
        writeFile(onVolume(name + "3") / name, "new");
    }
    rig.commit();
    EXPECT_EQ(differences(readTree(rig.myFiles()), storedTree()), "");

    // The names are read once, before the first removal, so the loop does not list a folder that
    // it is emptying.
    for (const auto& name : namesIn(rig.myFiles()))
        fs::remove_all(onVolume(name));
    rig.commit();
    EXPECT_EQ(storedTree(), TextMap{});
}

TEST_F(Listing, ServerFilesWithTemporaryNamesCanBeRead)
{
    // The last one has the temporary-looking name on the folder, and its file must be reachable
    // all the same.
    for (const std::string name : {"~notes.txt", "a.tmp", "b.sb-1/c"})
        give(name, name);
    rig.mount();

    EXPECT_EQ(readTree(rig.myFiles()), storedTree());
}

TEST_F(Listing, ADecomposedServerNameIsUsableAndKeepsItsSpelling)
{
    give(kDecomposed + "/" + kDecomposed, "old");
    give(kDecomposed + "/x" + kDecomposed, "doomed");
    rig.mount();

    // The volume shows the composed spelling only, yet either spelling opens the file.
    ASSERT_EQ(namesIn(rig.myFiles()), Names{kComposed});
    EXPECT_EQ(readFile(onVolume(kComposed) / kComposed), "old");
    EXPECT_EQ(readFile(onVolume(kDecomposed) / kDecomposed), "old");

    writeFile(onVolume(kComposed) / kComposed, "newer");
    writeFile(onVolume(kComposed) / "added", "added");
    fs::remove(onVolume(kComposed) / ("x" + kComposed));
    rig.commit();
    // The changes made under the composed name land in the server's decomposed folder. A second
    // folder in the other spelling would mean that the name had been sent as it is shown.
    EXPECT_EQ(server.tree(onServer(kDecomposed)), (TextMap{{kDecomposed, "newer"}, {"added", "added"}}));
    EXPECT_FALSE(server.exists(onServer(kComposed)));
}

TEST_F(Listing, APathThatIsNotUtf8IsRefused)
{
    rig.mount();
    // The bytes FF and FE occur nowhere in valid UTF-8.
    const auto path = onVolume("\xFF\xFE");

    EXPECT_NE(errorOf([&] { statusOf(path); }), 0);
    EXPECT_NE(errorOf([&] { openFile(path, O_WRONLY | O_CREAT); }), 0);
    EXPECT_EQ(namesIn(rig.myFiles()), Names{});
}

TEST_F(Listing, EntriesThatCannotBeNamesAreLeftOut)
{
    std::string entries;
    for (const std::string name : {"", ".", "..", "../../up", "back\\slash", "good"})
        entries += encoding::recordElement(
            "entry", {{"path", onServer(name)}, {"dirpath", "/user1"}, {"name", name}, {"fullsize", "1"}});
    // The listing of /user1 is replaced by a ready-made reply, in which only the last entry has a
    // usable name.
    server.inject(Call::List, Fault().reply(200, encoding::xmlDocument("entries", entries)).on("/user1"));
    rig.mount();

    EXPECT_EQ(namesIn(rig.myFiles()), Names{"good"});
    // The fresh reading must leave them out as well, not just the first.
    EXPECT_EQ(freshNamesIn(rig.myFiles()), Names{"good"});
    EXPECT_NE(rig.log().find("../../up"), std::string::npos);
}

TEST_F(Listing, EveryThirdReadingAsksTheServer)
{
    give("folder/gone", "x");
    rig.mount();
    // This is the first reading. The second, after the server has changed, still shows the old
    // file, and the third asks again and shows the new one.
    namesIn(onVolume("folder"));
    server.remove(onServer("folder/gone"));
    give("folder/new", "x");

    EXPECT_EQ(namesIn(onVolume("folder")), Names{"gone"});
    EXPECT_EQ(namesIn(onVolume("folder")), Names{"new"});
}

TEST_F(Listing, AFailedListingIsAnErrorUnlessAnEarlierOneIsKnown)
{
    give("listed/a", "x");
    give("unlisted/a", "x");
    rig.mount();
    namesIn(onVolume("listed"));

    server.inject(Call::List, Fault().fail());
    // The listing from before the fault still answers, even for a fresh reading.
    EXPECT_EQ(freshNamesIn(onVolume("listed")), Names{"a"});
    // An error and not an empty folder, which would look as if the files were gone. For the same
    // reason rmdir below must fail.
    EXPECT_EQ(errorOf([&] { namesIn(onVolume("unlisted")); }), EIO);
    EXPECT_EQ(errorOf([&] { statusOf(onVolume("unlisted/a")); }), EIO);
    EXPECT_NE(::rmdir(onVolume("unlisted").c_str()), 0);
    EXPECT_TRUE(waitForActivity("|Act64|"));

    server.clearFaults();
    // The failure is not remembered: the next reading after it succeeds.
    EXPECT_EQ(namesIn(onVolume("unlisted")), Names{"a"});
}

// For a while after it has looked a name up, the kernel asks to remove it as what it was then.
TEST_F(Listing, AnItemIsRemovedOnlyAsWhatItIsNow)
{
    give("was a file", "x");
    server.makeFolder(onServer("was a folder"));
    rig.mount();
    // These two looks give the kernel the old kinds to remember, so they must come before the
    // server swaps them.
    statusOf(onVolume("was a file"));
    statusOf(onVolume("was a folder"));
    server.remove(onServer("was a file"));
    server.makeFolder(onServer("was a file"));
    server.remove(onServer("was a folder"));
    give("was a folder", "now a file");
    // Now the volume knows the new kinds while the kernel may still go by the old ones.
    freshNamesIn(rig.myFiles());
    const auto before = storedTree();

    EXPECT_EQ(errorOf([&] { checked(::unlink(onVolume("was a file").c_str())); }), EISDIR);
    EXPECT_EQ(errorOf([&] { checked(::rmdir(onVolume("was a folder").c_str())); }), ENOTDIR);
    rig.commit();
    EXPECT_EQ(storedTree(), before);
    EXPECT_EQ(freshNamesIn(rig.myFiles()), (Names{"was a file", "was a folder"}));
}

// The kernel looks afresh at the target of a rename, but may take the source from memory: the two can then differ
// while being one name. Such a rename must neither freeze the volume nor change anything.
TEST_F(Listing, ANameRenamedOntoItselfWhileTheKernelRemembersItAnswers)
{
    const std::pair<const char*, bool> cases[] = {{"folder gone", true}, {"file gone", false}};
    for (const auto& [name, isFolder] : cases) {
        if (isFolder)
            server.makeFolder(onServer(name));
        else
            give(name, "x");
    }
    rig.mount();
    freshNamesIn(rig.myFiles());

    for (const auto& [name, isFolder] : cases) {
        SCOPED_TRACE(name);
        const auto path = onVolume(name);
        server.remove(onServer(name));
        statusOf(path); // the kernel remembers it for a second from here
        // The volume has learnt that the name is gone, so only the kernel still believes in it.
        ASSERT_EQ(freshNamesIn(rig.myFiles()).count(name), 0U);

        // The rename runs on a thread of its own, so that one that never returns cannot block the
        // test. Without the kill below, get() would then wait forever.
        auto renamed = std::async(std::launch::async,
                                  [&] { return errorOf([&] { checked(::rename(path.c_str(), path.c_str())); }); });
        if (renamed.wait_for(kPatience) != std::future_status::ready)
            rig.kill(); // the volume is frozen; this ends the rename
        EXPECT_EQ(renamed.get(), ENOENT) << "as a look at the name now finds it";
        EXPECT_EQ(errorOf([&] { statusOf(path); }), ENOENT);
        // A write and a read show that the volume still works after the rename.
        writeFile(onVolume("proof"), name);
        EXPECT_EQ(readFile(onVolume("proof")), name);
    }

    // A file that another client replaced by a folder: the kernel, looking again, finds a folder where it knew a file.
    give("file now folder", "x");
    const auto path = onVolume("file now folder");
    ASSERT_EQ(freshNamesIn(rig.myFiles()).count("file now folder"), 1U);
    statusOf(path);
    server.remove(onServer("file now folder"));
    server.makeFolder(onServer("file now folder"));
    ASSERT_EQ(freshNamesIn(rig.myFiles()).count("file now folder"), 1U);
    EXPECT_EQ(errorOf([&] { checked(::rename(path.c_str(), path.c_str())); }), EISDIR);

    rig.commit();
    // The proof was last written in the second round, so it holds that name. The empty folder
    // appears with a slash and no content.
    EXPECT_EQ(storedTree(), (TextMap{{"proof", "file gone"}, {"file now folder/", ""}}));
}

TEST_F(Listing, PrecachingListsAheadAndDownloadsNothing)
{
    rig.sandbox.set("disableprecaching", "0");
    give("d/e/a", "x");
    rig.mount();

    // The test itself reads nothing on the volume, so this listing can only come from precaching,
    // which runs in the background and has to be waited for.
    EXPECT_TRUE(waitUntil([&] { return server.count(Call::List, onServer("d/e")) == 1; }));
    EXPECT_EQ(server.count(Call::Download), 0U);
}

TEST_F(Listing, TheFreeSpaceIsThatOfTheCachesDisk)
{
    rig.mount();
    EXPECT_EQ(fs::space(rig.mountPoint()).capacity, fs::space(rig.cacheFolder()).capacity);

    fs::remove_all(rig.cacheFolder());
    // Without the cache folder there is no disk to ask, and the error reaches the caller instead
    // of made-up numbers.
    EXPECT_EQ(errorOf([&] { std::ignore = fs::space(rig.mountPoint()); }), ENOENT);
}

} // namespace
} // namespace Havena::test
