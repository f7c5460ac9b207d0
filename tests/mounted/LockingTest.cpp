/*
 * Checks when the volume locks a document on the server, when it gives the lock back, and how it
 * treats a lock held by another user. Opening a document for writing takes the lock, and it stays
 * until the file is closed and its changes are uploaded. The scopes in the tests matter for this,
 * as a descriptor closes its file when it is destroyed.
 */
#include "tests/mounted/Mounted.h"

namespace Havena::test {
namespace {

class Locking : public MountedTest {
protected:
    Locking()
    {
        give("report.DOCX", "old");
        give("notes.txt", "old");
    }

    [[nodiscard]] bool waitUntilAllUnlocked() const
    {
        return waitUntil([this] { return server.locks().empty(); });
    }
};

TEST_F(Locking, ADocumentIsLockedFromOpeningUntilItsUpload)
{
    rig.mount();
    {
        const auto file = openFile(onVolume("report.DOCX"), O_RDWR);
        EXPECT_EQ(server.locks(), (TextMap{{onServer("report.DOCX"), "user1"}}));
        EXPECT_EQ(server.lastRequest(Call::Lock).param("relative_expiration"), "600");
        EXPECT_TRUE(waitForActivity("|Act63|1|/My Files/report.DOCX"));
        writeAt(file, 0, "new");
        // This descriptor is dropped at once, and the lock must survive that, as the first one is
        // still open.
        openFile(onVolume("report.DOCX"), O_RDWR);
        EXPECT_EQ(server.count(Call::Lock), 1U) << "a second handle shares the lock";
    }
    // Holding the upload makes the time between closing and uploading visible, and the lock must
    // still be there.
    server.inject(Call::Upload, Fault().hang());
    rig.beginCommit();
    ASSERT_TRUE(server.waitUntilHeld());
    EXPECT_EQ(server.count(Call::Unlock), 0U);

    server.release();
    EXPECT_TRUE(waitUntilAllUnlocked());
    EXPECT_EQ(stored("report.DOCX"), "new");
    EXPECT_TRUE(waitForActivity("|Act61|1|/user1/report.DOCX"));
}

TEST_F(Locking, NoLockForReadingForOtherFilesOrWhenSwitchedOff)
{
    rig.mount();
    openFile(onVolume("report.DOCX"), O_RDONLY);
    openFile(onVolume("notes.txt"), O_RDWR);
    // The setting takes effect on the mounted volume, without a new mount.
    rig.saveSettings({{"lockonupdate", "0"}});
    openFile(onVolume("report.DOCX"), O_RDWR);

    EXPECT_EQ(server.count(Call::Lock), 0U);
}

TEST_F(Locking, AnotherUsersLockAllowsOnlyReading)
{
    give("mine", "mine");
    rig.mount();
    // A foreign lock counts for notes.txt too, although the volume takes no lock of its own on
    // such a file.
    for (const std::string name : {"report.DOCX", "notes.txt"}) {
        SCOPED_TRACE(name);
        server.lockAs(onServer(name), "user2");

        EXPECT_EQ(errorOf([&] { openFile(onVolume(name), O_RDWR); }), EACCES);
        EXPECT_TRUE(rig.hasActivity("|Act47|2|/My Files/" + name + "|user2"));
        EXPECT_EQ(errorOf([&] { fs::resize_file(onVolume(name), 1); }), EACCES);
        EXPECT_EQ(errorOf([&] { fs::rename(onVolume(name), onVolume("other")); }), EACCES);
        EXPECT_EQ(errorOf([&] { fs::rename(onVolume("mine"), onVolume(name)); }), EACCES);
        EXPECT_EQ(readFile(onVolume(name)), "old");
    }
    // The refused renames must not leave a lock behind on their source.
    EXPECT_TRUE(waitUntil([&] { return server.lockOwner(onServer("mine")).empty(); }));
}

TEST_F(Locking, AServerWithoutLocksIsNoObstacle)
{
    server.disableLocking();
    rig.mount();

    writeFile(onVolume("report.DOCX"), "new");
    fs::rename(onVolume("report.DOCX"), onVolume("final.docx"));
    rig.commit();

    EXPECT_EQ(stored("final.docx"), "new");
}

TEST_F(Locking, EveryLockIsReleasedHoweverItsFileEnds)
{
    for (const std::string name :
         {"unchanged", "renamed", "d/moved", "replaced", "deleted", "failed", "stuck", "chain"})
        give(name + ".docx", "old");
    rig.mount();
    // These two faults stay for the whole test, so the locks must go even though this upload and
    // the rename below never succeed.
    server.inject(Call::Upload, Fault().fail().on(onServer("failed.docx")));
    server.inject(Call::Rename, Fault().fail().on(onServer("stuck.docx")));
    {
        std::vector<Descriptor> files;
        for (const std::string name : {"unchanged", "renamed", "d/moved", "replaced", "deleted", "failed"})
            files.push_back(openFile(onVolume(name + ".docx"), O_RDWR));
        ASSERT_EQ(server.locks().size(), files.size());
        // Starting at 1 leaves the first file open for writing but never changed, so no upload of
        // it can bring the unlock.
        for (std::size_t index = 1; index < files.size(); ++index)
            writeAt(files[index], 0, "newer");

        writeFile(onVolume("draft.tmp"), "draft");
        // The pairs run in order: d takes an open file along, the draft replaces an open one, and
        // chain.docx passes through x before it overwrites notes.txt.
        const std::pair<const char*, const char*> renames[] = {
            {"renamed.docx", "new name.docx"}, {"d", "e"},          {"draft.tmp", "replaced.docx"},
            {"stuck.docx", "free.docx"},       {"chain.docx", "x"}, {"x", "notes.txt"}};
        for (const auto& [from, to] : renames)
            fs::rename(onVolume(from), onVolume(to));
        fs::remove(onVolume("deleted.docx"));
        rig.commit();
        // The lock has followed the file to its new name, and the commit does not end it while the
        // descriptor is open.
        EXPECT_EQ(server.lockOwner(onServer("new name.docx")), "user1") << "it is still open";
    }
    // By now the descriptors are closed, so this commit can finish what was held back by them.
    rig.commit();

    EXPECT_TRUE(waitUntilAllUnlocked()) << testing::PrintToString(server.locks());
}

} // namespace
} // namespace Havena::test
