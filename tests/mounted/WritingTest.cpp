/*
 * Works on a mounted volume with ordinary file calls and checks what the test server holds
 * afterwards and how many calls of a kind it took to get there. The usual path is: give() puts
 * files on the server, rig.mount() shows them below onVolume(), the test changes them, and
 * rig.commit() waits until the queued changes are carried out, so that storedTree() can be
 * compared. Where a test injects faults to hold or fail calls, they must be in place before the
 * step that is to meet them.
 */
#include "tests/mounted/Mounted.h"
#include "tests/support/Host.h"

#include <sys/stat.h>

#include <future>

namespace Havena::test {
namespace {

using Writing = MountedTest;

TEST_F(Writing, AChangeIsSentUnaskedOnceTheVolumeIsQuiet)
{
    rig.mount();

    writeFile(onVolume("a"), "new");

    // Nobody calls commit() here, so the content can only arrive because the daemon starts sending
    // by itself; hence the polling.
    EXPECT_TRUE(waitUntil([&] { return stored("a") == "new"; }));
}

TEST_F(Writing, ALargeFileArrivesWhole)
{
    const auto content = randomContent(41 * kMiB);
    rig.mount();

    writeFile(onVolume("large"), content);
    rig.commit();

    EXPECT_EQ(differences({{"large", content}}, storedTree()), "");
    // The file goes in parts. If all but the last are of one size, three calls for 41 MiB mean
    // parts of at least 13 2/3 and less than 20 1/2 MiB.
    EXPECT_EQ(server.count(Call::Upload), 3U);
}

TEST_F(Writing, OnlyWhatIsNeededIsSent)
{
    for (const std::string name : {"moved", "read", "tree/a", "tree/sub/b"})
        give(name, "old");
    rig.mount();

    readFile(onVolume("read"));
    // An open for writing that writes nothing is no change. Were it taken for one, "read" would
    // add a second upload to the count below.
    openFile(onVolume("read"), O_RDWR);
    fs::rename(onVolume("moved"), onVolume("there"));
    fs::remove_all(onVolume("tree"));
    for (const std::string name : {"first name", "short-lived"}) {
        writeFile(onVolume(name), "new");
        rig.settle();
    }
    // Both new files must still be unsent here: the server then needs no rename for the first and
    // hears nothing of the second.
    fs::rename(onVolume("first name"), onVolume("final name"));
    fs::remove(onVolume("short-lived"));
    rig.commit();

    EXPECT_EQ(storedTree(), (TextMap{{"final name", "new"}, {"read", "old"}, {"there", "old"}}));
    // The download is for "read", the upload for "final name", the rename for "moved". The single
    // delete is for "tree": its two files and the subfolder go with it, although remove_all()
    // removes them one by one.
    for (const auto call : {Call::Download, Call::Upload, Call::Rename, Call::Delete})
        EXPECT_EQ(server.count(call), 1U) << "call " << static_cast<int>(call);
    EXPECT_EQ(server.count(Call::Move), 0U);
}

TEST_F(Writing, ChangesWaitForARunningDownload)
{
    const auto content = randomContent(2 * kMiB);
    const std::function<void()> changes[] = {
        [&] { fs::resize_file(onVolume("0"), 10); },
        [&] { writeAt(openFile(onVolume("1"), O_WRONLY), content.size() - 3, "end"); },
        [&] { fs::rename(onVolume("2"), onVolume("moved")); },
        [&] { fs::remove(onVolume("3")); },
    };
    for (std::size_t index = 0; index < std::size(changes); ++index)
        give(std::to_string(index), content);
    rig.mount();

    for (std::size_t index = 0; index < std::size(changes); ++index) {
        // The call held in the round before must be gone, or waitUntilHeld() below could take it
        // for the new one.
        ASSERT_TRUE(waitUntil([&] { return server.heldCalls() == 0; }));
        server.inject(Call::Download, Fault().pauseAt(kMiB).times(1));
        // The open has to return while the content is still on its way: this same thread lets the
        // download go on, after it has stopped at 1 of 2 MiB.
        openFile(onVolume(std::to_string(index)), O_RDONLY);
        ASSERT_TRUE(server.waitUntilHeld());
        // The change may block until the download is released, so it needs a thread of its own.
        // Its get() also passes on what the change threw.
        auto change = std::async(std::launch::async, changes[index]);
        change.wait_for(std::chrono::milliseconds(200)); // its chance to run ahead
        server.release();
        change.get();
    }
    rig.commit();

    // File "3" is missing because it was deleted. In "1" the last three of 2097152 bytes are
    // replaced, so its size stays the same; a change that overtook the download could be
    // overwritten by it.
    const TextMap expected = {
        {"0", content.substr(0, 10)}, {"1", content.substr(0, content.size() - 3) + "end"}, {"moved", content}};
    EXPECT_EQ(differences(expected, storedTree()), "");
    EXPECT_EQ(differences(expected, readTree(rig.myFiles())), "");
}

TEST_F(Writing, AChangeToAFileThatCannotBeFetchedFailsAndChangesNothing)
{
    give("a", "0123456789");
    rig.mount();
    // Both changes keep part of the old content, the first 4 bytes or those around offset 2, so
    // they cannot do without the download. The fault has no times() and lasts until clearFaults().
    server.inject(Call::Download, Fault().fail());

    EXPECT_NE(errorOf([&] { fs::resize_file(onVolume("a"), 4); }), 0);
    EXPECT_NE(errorOf([&] { writeAt(openFile(onVolume("a"), O_WRONLY), 2, "x"); }), 0);

    EXPECT_EQ(freshSize(onVolume("a")), 10U);
    server.clearFaults();
    rig.commit();
    // A change that failed must not leave anything in the queue, or the commit would send a file
    // whose content was never fetched.
    EXPECT_EQ(server.count(Call::Upload), 0U);
    EXPECT_EQ(readFile(onVolume("a")), "0123456789");
}

TEST_F(Writing, WhatIsNotAllowedIsRefusedAtOnce)
{
    give("fixed/a", "kept");
    server.makeFolder(onServer("fixed/empty"));
    server.makeFolder(onServer("\u00e9"));
    give("mine", "kept");
    server.setReadOnly(onServer("fixed"));
    const auto before = storedTree();
    rig.mount();

    const auto create = [](const fs::path& path) { openFile(path, O_WRONLY | O_CREAT); };
    // The errors are part of the promise, as programs act on them. In "move into itself" the
    // target spells the same folder as "e" plus a combining accent, so EINVAL is only found if
    // both spellings count as one name.
    const std::tuple<const char*, int, std::function<void()>> cases[] = {
        {"write", EACCES, [&] { writeAt(openFile(onVolume("fixed/a"), O_WRONLY), 0, "x"); }},
        {"truncate", EACCES, [&] { fs::resize_file(onVolume("fixed/a"), 1); }},
        {"empty at the open", EACCES, [&] { openFile(onVolume("fixed/a"), O_WRONLY | O_TRUNC); }},
        {"delete", EACCES, [&] { fs::remove(onVolume("fixed/a")); }},
        {"delete a folder", EACCES, [&] { fs::remove(onVolume("fixed/empty")); }},
        {"create", EACCES, [&] { create(onVolume("fixed/b")); }},
        {"create a folder", EACCES, [&] { fs::create_directory(onVolume("fixed/d")); }},
        {"move out", EACCES, [&] { fs::rename(onVolume("fixed/a"), onVolume("a")); }},
        {"move in", EACCES, [&] { fs::rename(onVolume("mine"), onVolume("fixed/b")); }},
        {"create at the top", EACCES, [&] { create(rig.mountPoint() / "a"); }},
        {"prohibited character", EACCES, [&] { create(onVolume("a:b")); }},
        {"leading blank", EACCES, [&] { fs::create_directory(onVolume(" d")); }},
        {"rename to a bad name", EACCES, [&] { fs::rename(onVolume("mine"), onVolume("what?")); }},
        // The server would get "%0A" for it.
        {"line feed", EACCES, [&] { create(onVolume("new\nline.txt")); }},
        {"rename to a carriage return", EACCES, [&] { fs::rename(onVolume("mine"), onVolume("mine\r")); }},
        {"move into itself", EINVAL, [&] { fs::rename(onVolume("\u00e9"), onVolume("e\u0301/d")); }},
        {"symbolic link", ENOTSUP, [&] { fs::create_symlink("mine", onVolume("link")); }},
        {"hard link", ENOTSUP, [&] { fs::create_hard_link(onVolume("mine"), onVolume("link")); }},
        {"pipe", ENOTSUP, [&] { checked(::mkfifo(onVolume("pipe").c_str(), 0644)); }},
    };
    for (const auto& [what, error, action] : cases)
        EXPECT_EQ(errorOf(action), error) << what;

    rig.commit();
    EXPECT_EQ(readTree(rig.myFiles()), before);
    EXPECT_EQ(storedTree(), before);
    // Besides the error code, the user gets a notification with the path: Act114 for the file,
    // Act113 for the folder.
    EXPECT_TRUE(rig.ui.waitFor("/notification", "|Act114|1|/My Files/fixed/b"));
    EXPECT_TRUE(rig.ui.waitFor("/notification", "|Act113|1|/My Files/fixed/d"));
}

TEST_F(Writing, NothingOfOneSessionHauntsTheNext)
{
    for (const std::string name : {"cached", "deleted", "renamed"})
        give(name, "old");
    rig.mount();
    readFile(onVolume("cached"));
    fs::remove(onVolume("deleted"));
    fs::rename(onVolume("renamed"), onVolume("new name"));
    rig.settle();
    // With these calls failing, the delete and the rename cannot reach the server before the
    // logout, so the session ends with both still undone.
    for (const auto call : {Call::Delete, Call::Rename})
        server.inject(call, Fault().fail());

    ASSERT_EQ(rig.control.control("forcelogout").result(), "1");
    server.clearFaults();
    give("cached", "changed meanwhile");
    rig.mount();

    // The server never heard of the delete and the rename, so the old names are back. The commit
    // below would reveal leftovers of the first session, as the server accepts calls again by
    // then.
    EXPECT_EQ(freshNamesIn(rig.myFiles()), (Names{"cached", "deleted", "renamed"}));
    writeFile(onVolume("cached"), "mine");
    rig.commit();
    EXPECT_EQ(storedTree(), (TextMap{{"cached", "mine"}, {"deleted", "old"}, {"renamed", "old"}}));
}

// A program that writes a file in parts, or keeps it open between them, never has half of it on the server: only the
// last close sends it. Each file is open for writing while the journal runs twice, the second time after a rename.
// What a new file replaces stays on the server until the new content is there.
TEST_F(Writing, NothingOfAFileOpenForWritingIsSent)
{
    give("saved", "old");
    give("replaced", "older");
    rig.mount();
    const std::string half(1000, 'h');
    writeFile(onVolume("saved"), "closed"); // queued, and open again before it is sent
    fs::remove(onVolume("replaced"));
    rig.settle();
    const std::pair<std::string, int> cases[] = {
        {"new", O_WRONLY | O_CREAT},
        {"empty", O_WRONLY | O_CREAT},
        {"saved", O_WRONLY | O_TRUNC},
        {"replaced", O_WRONLY | O_CREAT},
    };
    std::vector<Descriptor> handles;
    for (const auto& [name, flags] : cases) {
        handles.push_back(openFile(onVolume(name), flags));
        if (name != "empty")
            writeAt(handles.back(), 0, half);
    }
    rig.commit();
    // "new" and "empty" are not there at all yet, not even as empty files, and the delete of
    // "replaced" is held back along with its successor's content.
    EXPECT_EQ(differences({{"saved", "old"}, {"replaced", "older"}}, storedTree()), "");

    for (const auto& [name, flags] : cases)
        fs::rename(onVolume(name), onVolume(name + "'"));
    rig.commit();
    // The renames do reach the server, but they move the old contents; the open files still add
    // nothing.
    EXPECT_EQ(differences({{"saved'", "old"}, {"replaced'", "older"}}, storedTree()), "");

    for (std::size_t index = 0; index < handles.size(); ++index) {
        if (cases[index].first != "empty")
            writeAt(handles[index], half.size(), half);
        // Assigning an empty Descriptor closes the file, which is what allows it to be sent. The
        // handle was opened under the old name, and its second half must end up under the new one.
        handles[index] = Descriptor();
    }
    rig.commit();
    EXPECT_EQ(differences({{"new'", half + half}, {"empty'", ""}, {"saved'", half + half}, {"replaced'", half + half}},
                          storedTree()),
              "");
}

// The user's delete of what a file replaced reaches the server, also when the file went before its content did.
TEST_F(Writing, AReplacedFileGoesWithItsSuccessorThatNeverWasSent)
{
    give("a", "older");
    rig.mount();
    fs::remove(onVolume("a"));
    auto handle = openFile(onVolume("a"), O_WRONLY | O_CREAT);
    writeAt(handle, 0, "half");
    rig.commit();
    EXPECT_EQ(differences({{"a", "older"}}, storedTree()), "");

    // The successor goes while it is still open and unsent, so there is no upload left that could
    // replace "older"; the delete held back so far has to be sent itself.
    fs::remove(onVolume("a"));
    handle = Descriptor();
    rig.commit();
    EXPECT_EQ(differences({}, storedTree()), "");
}

TEST_F(Writing, ARunningRecordCountsAsPending)
{
    give("a", "old");
    rig.mount();
    // In place before the delete, since the daemon may send that without being asked.
    server.inject(Call::Delete, Fault().hang());
    fs::remove(onVolume("a"));

    rig.beginCommit();

    // Only once the server holds the call is the record running and no longer just queued. That is
    // also why beginCommit() is used: a commit that waits for the end would hang with it.
    ASSERT_TRUE(server.waitUntilHeld());
    EXPECT_TRUE(rig.isUploading());
}

} // namespace
} // namespace Havena::test
