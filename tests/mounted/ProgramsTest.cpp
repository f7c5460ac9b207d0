// Real programs, each on the volume and on a plain folder.

#include "tests/mounted/Mounted.h"

namespace Havena::test {
namespace {

class Programs : public MountedTest {
protected:
    void SetUp() override
    {
        // Twelve folders with five files each: number 7 becomes "source/part 3/sub1/7.bin" with 7
        // * 7 * 50 = 2450 bytes. Number 0 is an empty file, and the spaces in the folder names
        // test the quoting too.
        for (std::size_t index = 0; index < 60; ++index) {
            const auto folder = "source/part " + std::to_string(index % 4) + "/sub" + std::to_string(index % 3);
            writeFile(outside / folder / (std::to_string(index) + ".bin"), randomContent(index * index * 50, index));
        }
        writeFile(outside / "source/words.txt", "one old word\nand one more\n");
        fs::create_directory(outside / "source/empty");
        fs::create_directory(plain);
        rig.mount();
    }

    /// The script finds the sample tree in $OUTSIDE/source.
    [[nodiscard]] testing::AssertionResult succeeds(const fs::path& folder, const std::string& script) const
    {
        const auto output = outside / "output";
        // After the script, "sh" fills $0, which makes the sample folder $1 and the working folder
        // $2. With -e the first command that fails ends the script.
        ChildProcess shell({"/bin/sh", "-ec", "OUTSIDE=$1; cd \"$2\"; " + script, "sh", outside.path(), folder},
                           output);
        if (shell.wait(4 * kPatience) == 0)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << script << " failed in " << folder << ":\n" << readFile(output);
    }

    void runAndCommit(const std::string& script)
    {
        // An expectation, not an assertion: after a failed script the comparison below still shows
        // what reached the server.
        EXPECT_TRUE(succeeds(rig.myFiles(), script));
        rig.commit();
        EXPECT_EQ(differences(readTree(rig.myFiles()), storedTree()), "") << script;
        EXPECT_FALSE(rig.hasActivity("ERROR|")) << script;
    }

    // The plain folder goes first, so a script that fails even there ends the test step before the
    // volume is touched. The volume is then compared with the server, and the server with the
    // plain folder. Both folders keep their contents, so the next script of a test builds on this
    // one.
    void expectAsOnADisk(const std::string& script)
    {
        ASSERT_TRUE(succeeds(plain, script));
        runAndCommit(script);
        EXPECT_EQ(differences(readTree(plain), storedTree()), "") << script;
    }

    TempFolder outside;
    // Initialised from `outside`, which therefore has to be declared first.
    const fs::path plain = outside / "plain";
    // The server's files as they lie on its disk, so that a program can examine what was stored
    // without going through the mount.
    const fs::path serversFolder = server.diskPath("/user1");
};

TEST_F(Programs, CopyEditMoveAndRemove)
{
    expectAsOnADisk("cp -r $OUTSIDE/source a; cp -rp a b");
    // sed -i replaces the file by a new one and keeps the old as words.txt.bak, which the second
    // sed replaces again; >> appends to the file in place.
    expectAsOnADisk("sed -i.bak s/old/new/ a/words.txt; sed -i.bak s/more/less/ a/words.txt; echo end >> b/words.txt");
    expectAsOnADisk("mv a/part* a/empty; mv b a/b; touch a/touched");
    expectAsOnADisk("rm -r a/b a/empty");
}

// A copy of many new files asks about their places and folders once for all: little more than one request a file.
TEST_F(Programs, ACopyOfManyNewFilesMakesAboutOneRequestAFile)
{
    constexpr std::size_t kFiles = 500;
    constexpr std::size_t kFolders = 10;
    for (std::size_t index = 0; index < kFiles; ++index)
        writeFile(outside / "many" / ("folder" + std::to_string(index % kFolders)) / std::to_string(index),
                  randomContent(4096, index));
    // Leaves out the requests of the mount. The count still includes the commit and the reading
    // back in runAndCommit(), and may reach 500 + 6 * 10 = 560.
    server.clearRequests();
    server.inject(Call::Any, Fault().delay(std::chrono::milliseconds(20))); // as a distant server answers
    runAndCommit("cp -a $OUTSIDE/many copy");
    server.clearFaults();
    const auto requests = server.count(Call::Any);
    std::cout << requests << " requests\n";
    EXPECT_LE(requests, kFiles + 6 * kFolders);
}

TEST_F(Programs, Tar)
{
    expectAsOnADisk("tar cf - -C $OUTSIDE source | tar xf -");
    expectAsOnADisk("echo changed > source/words.txt; tar cf - -C $OUTSIDE source | tar xf -");
}

TEST_F(Programs, Rsync)
{
    expectAsOnADisk("rsync -a $OUTSIDE/source/ copy/");

    writeFile(outside / "source/words.txt", "other words");
    fs::remove_all(outside / "source/part 1");
    fs::rename(outside / "source/part 2", outside / "source/part 5");
    // Has to replace words.txt, delete "part 1" and "part 2" from the copy, and add "part 5".
    expectAsOnADisk("rsync -a --delete $OUTSIDE/source/ copy/");
}

TEST_F(Programs, Git)
{
    const std::string commit = "git add -A; git -c user.name=A -c user.email=a@b.example commit -qm ";
    runAndCommit("cp -r $OUTSIDE/source work; cd work; git init -q; " + commit + "first");
    // The gc packs the loose objects and deletes them, so many small files give way to a few
    // before fsck reads everything back.
    runAndCommit("cd work; echo more >> words.txt; " + commit + "second; git gc -q --prune=now; git fsck --full");

    EXPECT_TRUE(succeeds(serversFolder / "work", "git fsck --full; git diff --exit-code HEAD; git rev-parse HEAD~1"));
}

TEST_F(Programs, Sqlite)
{
    const std::string fill = "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                             "insert into t select i, randomblob(200) from n;";
    runAndCommit("sqlite3 db 'create table t(i, b); " + fill + "'");
    // The delete leaves 500 rows and the second fill adds 2000, hence the 2500 expected below. The
    // vacuum rewrites the database, and the fill after it goes through a write-ahead log.
    runAndCommit("sqlite3 db 'delete from t where i > 500; vacuum; pragma journal_mode = wal; " + fill + "'");

    EXPECT_TRUE(succeeds(serversFolder, "test $(sqlite3 db 'pragma integrity_check') = ok; "
                                        "test $(sqlite3 db 'select count(*) from t') = 2500"));
}

TEST_F(Programs, AMoveOffTheVolumeKeepsTheOriginalWhenItsDownloadBreaks)
{
    give("only copy", randomContent(2 * kMiB));
    server.inject(Call::Download, Fault().cutOffAfter(kMiB));

    // The test -f comes first because mv would also fail on a file that is not there. The script
    // succeeds only if mv fails.
    EXPECT_TRUE(succeeds(rig.myFiles(), "test -f 'only copy'; ! mv 'only copy' $OUTSIDE"));
    // Without the commit, a deletion still waiting in the journal would go unnoticed.
    rig.commit();

    EXPECT_TRUE(server.exists(onServer("only copy")));
}

} // namespace
} // namespace Havena::test
