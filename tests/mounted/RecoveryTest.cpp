#include "tests/mounted/Mounted.h"
#include "tests/support/Host.h"

#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Havena::test {
namespace {

class Recovery : public MountedTest {
protected:
    void TearDown() override
    {
        MountedTest::TearDown();
        for (const auto& disk : disks)
            removeMount(disk);
    }

    /// So that the recovered folder can't link to the cache.
    void putRecoveredFolderOnAnotherDisk(const char* options = nullptr)
    {
        putOnDiskOfItsOwn(rig.recoveredFolder(), options);
    }

    /// The cache and the recovered folder on one small disk, which a test can fill.
    void putAccountOnSmallDisk() { putOnDiskOfItsOwn(rig.cacheFolder().parent_path(), kSmallDisk); }

    void expectToldOfRecovery(const std::string& activity) const
    {
        EXPECT_TRUE(waitForActivity(activity));
        EXPECT_TRUE(waitForActivity("|Act32|2|1|1"));
        EXPECT_TRUE(rig.ui.waitFor("/recoveredcountinc", "1"));
    }

    static constexpr auto kSmallDisk = "size=4m";

private:
    void putOnDiskOfItsOwn(const fs::path& folder, const char* options)
    {
        fs::create_directories(folder);
        ASSERT_EQ(::mount("other", folder.c_str(), "tmpfs", 0, options), 0);
        disks.push_back(folder);
    }

    std::vector<fs::path> disks;
};

TEST_F(Recovery, ACopyLastsFromTheCloseUntilTheServerHasIt)
{
    server.makeFolder(onServer("d"));
    rig.mount();
    server.inject(Call::Upload, Fault().hang());

    writeFile(onVolume("d/a"), "new");
    writeFile(onVolume("d/a.tmp"), "scratch");
    rig.beginCommit();
    ASSERT_TRUE(server.waitUntilHeld());
    EXPECT_EQ(recovered(), (TextMap{{"d/a", "new"}}));

    server.release();
    rig.commit();
    EXPECT_EQ(readTree(rig.recoveredFolder()), TextMap{}) << "its folders go with it";
}

TEST_F(Recovery, APendingCopyFollowsItsFile)
{
    give("d/a", "old");
    rig.mount();
    server.inject(Call::FileInfo, Fault().hang());
    writeFile(onVolume("d/a"), "newer");
    rig.settle();

    fs::rename(onVolume("d/a"), onVolume("d/b"));
    fs::rename(onVolume("d"), onVolume("e"));
    EXPECT_EQ(recovered(), (TextMap{{"e/b", "newer"}}));

    server.release();
    rig.commit();
    EXPECT_EQ(recovered(), TextMap{});
}

/// How a writer makes what it has written so far survive a crash, without closing the file.
enum class Mark {
    Fsync,
    DupClosed,  ///< as a program does that closes a copy of its descriptor
    ChildEnded, ///< as in `make > log`, where each command inherits the descriptor
};

enum class Then { StaysOpen, Crashes, Exits };

/// What befalls three files in the middle of being written: "a", whose closed content the server refused; "b", a new
/// one; and "c", whose closed content the server has.
struct HalfWritten {
    const char* name;
    bool onAnotherDisk; ///< so that the recovered folder can't link to the cache
    Mark mark;
    int marks; ///< each after a write; the first writes the file's content, each further one appends "+"
    Then then;
    TextMap expected;
};

// clang-format off
const HalfWritten kHalfWritten[] = {
    {"WhileOpen", false, Mark::Fsync, 0, Then::StaysOpen, {{"a", "closed"}, {"b", "new"}}},
    {"AfterAnFsync", false, Mark::Fsync, 1, Then::StaysOpen,
     {{"Older copy 1 of a", "closed"}, {"a", "ha"}, {"b", "new"}, {"c", "half"}}},
    {"AfterAnFsyncAndACrash", false, Mark::Fsync, 1, Then::Crashes,
     {{"Older copy 1 of a", "closed"}, {"a", "ha"}, {"b", "new"}, {"c", "half"}}},
    {"AfterADupIsClosedAndACrash", false, Mark::DupClosed, 2, Then::Crashes,
     {{"Older copy 1 of a", "closed"}, {"a", "ha+"}, {"b", "new+"}, {"c", "half+"}}},
    {"AfterAChildEndsAndAnExit", false, Mark::ChildEnded, 1, Then::Exits,
     {{"Older copy 1 of a", "closed"}, {"a", "ha"}, {"b", "new"}, {"c", "half"}}},
    {"OnAnotherDiskAfterAnFsyncAndACrash", true, Mark::Fsync, 1, Then::Crashes,
     {{"Older copy 1 of a", "closed"}, {"a", "ha"}, {"b", "new"}, {"c", "half"}}},
    {"OnAnotherDiskAfterTenFsyncsAndACrash", true, Mark::Fsync, 10, Then::Crashes,
     {{"Older copy 1 of a", "closed"}, {"a", "ha+++++++++"}, {"b", "new+++++++++"}, {"c", "half+++++++++"}}},
    {"OnAnotherDiskAfterDupsAreClosedAndAnExit", true, Mark::DupClosed, 3, Then::Exits,
     {{"Older copy 1 of a", "closed"}, {"a", "ha++"}, {"b", "new++"}, {"c", "half++"}}},
    {"OnAnotherDiskAfterChildrenEndAndACrash", true, Mark::ChildEnded, 4, Then::Crashes,
     {{"Older copy 1 of a", "closed"}, {"a", "ha+++"}, {"b", "new+++"}, {"c", "half+++"}}},
};
// clang-format on

void mark(const Descriptor& file, Mark how)
{
    switch (how) {
    case Mark::Fsync:
        checked(::fsync(file.get()));
        break;
    case Mark::DupClosed:
        checked(::close(static_cast<int>(checked(::dup(file.get())))));
        break;
    case Mark::ChildEnded:
        // Its end closes every descriptor that it inherited, and its parent learns of that end only afterwards.
        if (const auto child = checked(::fork()); child == 0)
            ::_exit(0);
        else
            checked(::waitpid(static_cast<pid_t>(child), nullptr, 0));
        break;
    }
}

class HalfWrittenTest : public Recovery, public testing::WithParamInterface<HalfWritten> {};

TEST_P(HalfWrittenTest, TheCopyHoldsTheLastClosedContent)
{
    if (GetParam().onAnotherDisk)
        putRecoveredFolderOnAnotherDisk();
    give("c", "sent");
    rig.mount();
    server.inject(Call::Upload, Fault().fail().on(onServer("a")));
    writeFile(onVolume("a"), "closed");
    rig.commit();

    const std::pair<Descriptor, std::string> files[] = {
        {openFile(onVolume("a"), O_WRONLY | O_TRUNC), "ha"},
        {openFile(onVolume("b"), O_WRONLY | O_CREAT), "new"},
        {openFile(onVolume("c"), O_WRONLY | O_TRUNC), "half"},
    };
    for (int round = 0; round < std::max(GetParam().marks, 1); ++round) {
        for (const auto& [file, content] : files) {
            writeAt(file, round == 0 ? 0 : content.size() + round - 1, round == 0 ? content : "+");
            if (round < GetParam().marks)
                mark(file, GetParam().mark);
        }
    }
    if (GetParam().then == Then::Crashes)
        rig.kill();
    if (GetParam().then == Then::Exits)
        rig.stop();

    EXPECT_EQ(recovered(), GetParam().expected);
    if (GetParam().then == Then::Exits) {
        EXPECT_FALSE(fs::exists(rig.recoveredFolder() / ".hvspare")) << "no spare outlives the run";
    }
}

void PrintTo(const HalfWritten& halfWritten, std::ostream* output)
{
    *output << halfWritten.name;
}

INSTANTIATE_TEST_SUITE_P(Recovery, HalfWrittenTest, testing::ValuesIn(kHalfWritten));

/// Leaves no room on the disk of the folder for a file to grow by a page.
void fillDiskOf(const fs::path& folder)
{
    const auto filler = openFile(folder / "filler", O_WRONLY | O_CREAT);
    const std::string block(64 * 1024, 'f');
    for (const std::size_t size : {block.size(), std::size_t{1}}) {
        while (::write(filler.get(), block.data(), size) > 0) {
        }
    }
    EXPECT_EQ(errno, ENOSPC);
}

/// Whether the recovered folder holds closed content of the file: the newer under its name, or the older as the copy
/// that a flush set aside.
bool holdsClosedContent(TextMap recovered, const std::string& name, const std::string& newer, const std::string& older)
{
    return recovered[name] == newer || recovered["Older copy 1 of " + name] == older;
}

TEST_F(Recovery, OnAFullDiskALinkKeepsTheOlderCopyBesideIt)
{
    putAccountOnSmallDisk();
    rig.mount();
    server.inject(Call::Upload, Fault().fail().on(onServer("a")));
    writeFile(onVolume("a"), "closed");
    rig.commit();
    server.inject(Call::FileInfo, Fault().hang()); // the server is to get none of it meanwhile

    const auto content = std::string(256 * 1024, 'n');
    {
        const auto file = openFile(onVolume("a"), O_WRONLY);
        writeAt(file, 0, content);
        checked(::fsync(file.get())); // the closed content is set aside for a link to what is being written
        fillDiskOf(rig.cacheFolder().parent_path());
    } // so the close can copy neither it nor a spare
    rig.settle();
    EXPECT_EQ(recovered(), (TextMap{{"Older copy 1 of a", "closed"}, {"a", content}}));

    fs::remove(rig.cacheFolder().parent_path() / "filler");
    writeAt(openFile(onVolume("a"), O_WRONLY), content.size(), "+");
    rig.settle();
    rig.kill();
    EXPECT_EQ(recovered(), (TextMap{{"a", content + "+"}})) << "the older copy goes once newer content is in place";
}

TEST_F(Recovery, OnceTheServerHasWhatAFullDiskKeptNothingStays)
{
    putAccountOnSmallDisk();
    rig.mount();
    server.inject(Call::Upload, Fault().fail().times(1));
    writeFile(onVolume("a"), "closed");
    rig.commit();
    const auto outage = server.inject(Call::FileInfo, Fault().hang());

    const auto content = std::string(256 * 1024, 'n');
    {
        const auto file = openFile(onVolume("a"), O_WRONLY);
        writeAt(file, 0, content);
        checked(::fsync(file.get()));
        fillDiskOf(rig.cacheFolder().parent_path());
    }
    rig.settle();
    fs::remove(rig.cacheFolder().parent_path() / "filler");
    server.clearFault(outage);
    server.release();
    rig.commit();

    EXPECT_EQ(stored("a"), content);
    EXPECT_EQ(recovered(), TextMap{});
}

/// A close that finds a copy of half-written content in the recovered folder, as after writes by a mapping.
struct LateWrite {
    const char* name;
    std::size_t size;
    bool fillsDisk; ///< before those writes; else the daemon is killed as soon as the close begins to copy
};

const LateWrite kLateWrites[] = {
    {"OnAFullDisk", 256 * 1024, true},
    {"KilledWhileItCloses", 64 * kMiB, false},
};

class LateWriteTest : public Recovery, public testing::WithParamInterface<LateWrite> {};

TEST_P(LateWriteTest, TheLastClosedContentIsAlwaysInTheRecoveredFolder)
{
    putRecoveredFolderOnAnotherDisk(GetParam().fillsDisk ? kSmallDisk : nullptr);
    rig.mount();
    server.inject(Call::Upload, Fault().fail().on(onServer("a")));
    writeFile(onVolume("a"), "closed");
    rig.commit();
    server.inject(Call::FileInfo, Fault().hang());

    auto content = std::string(GetParam().size, 'h');
    void* mapped = nullptr;
    {
        const auto file = openFile(onVolume("a"), O_RDWR);
        writeAt(file, 0, content);
        mapped = ::mmap(nullptr, content.size(), PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
        ASSERT_NE(mapped, MAP_FAILED);
    } // the last flush, which copies what has been written so far
    rig.settle();
    EXPECT_EQ(recovered()["Older copy 1 of a"], "closed");
    if (GetParam().fillsDisk)
        fillDiskOf(rig.recoveredFolder());

    static_cast<char*>(mapped)[0] = 'm';
    content[0] = 'm';
    checked(::munmap(mapped, content.size())); // the page is written after the flush, then the file is released
    if (GetParam().fillsDisk) {
        rig.settle();
    } else {
        // Without a pause, so that the kill lands while the close brings a spare up to date.
        const auto spares = rig.recoveredFolder() / ".hvspare";
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!fs::exists(spares) && std::chrono::steady_clock::now() < deadline) {
        }
    }
    rig.kill();

    EXPECT_TRUE(holdsClosedContent(recovered(), "a", content, "closed")) << differences({}, recovered());
}

void PrintTo(const LateWrite& lateWrite, std::ostream* output)
{
    *output << lateWrite.name;
}

INSTANTIATE_TEST_SUITE_P(Recovery, LateWriteTest, testing::ValuesIn(kLateWrites),
                         [](const auto& lateWrite) { return std::string(lateWrite.param.name); });

TEST_F(Recovery, AnOlderCopyGoesOnceTheServerHasItsContent)
{
    rig.mount();
    server.inject(Call::Upload, Fault().hang().times(1));
    writeFile(onVolume("a"), "first");
    rig.beginCommit();
    ASSERT_TRUE(server.waitUntilHeld());

    const auto file = openFile(onVolume("a"), O_WRONLY | O_TRUNC);
    writeAt(file, 0, "half");
    checked(::fsync(file.get()));
    EXPECT_EQ(recovered(), (TextMap{{"Older copy 1 of a", "first"}, {"a", "half"}}));

    server.release();
    rig.commit();
    EXPECT_EQ(stored("a"), "first");
    EXPECT_EQ(recovered(), (TextMap{{"a", "half"}}));
}

/// What the process has handed to the system to write, by the kernel's count.
std::int64_t bytesWrittenBy(pid_t process)
{
    const auto figures = readFile("/proc/" + std::to_string(process) + "/io");
    const auto start = figures.find("wchar: ");
    return start == std::string::npos ? -1 : std::stoll(figures.substr(start + 7));
}

TEST_F(Recovery, OnAnotherDiskEachFlushCopiesWhatChanged)
{
    putRecoveredFolderOnAnotherDisk();
    rig.mount();
    auto content = std::string(16 * kMiB, 'x');
    writeFile(onVolume("log"), content);
    rig.commit();

    // As `make > log` does with the commands that it runs.
    const auto log = openFile(onVolume("log"), O_WRONLY | O_APPEND);
    const auto before = bytesWrittenBy(rig.pid());
    for (int child = 0; child < 20; ++child) {
        const auto line = "line " + std::to_string(child) + "\n";
        checked(::write(log.get(), line.data(), line.size()));
        content += line;
        mark(log, Mark::ChildEnded);
    }
    const auto written = bytesWrittenBy(rig.pid()) - before;
    rig.kill();

    EXPECT_EQ(fingerprint(recovered()["log"]), fingerprint(content));
    // At most two whole copies: the first one, and the first spare, which a disk that shares blocks makes at no cost.
    EXPECT_LT(written, 3 * 16 * kMiB) << written;
}

class EachCloseTest : public Recovery, public testing::WithParamInterface<bool> {};

TEST_P(EachCloseTest, CopiesWhatWasWrittenSinceTheLastOne)
{
    const bool hasOtherDisk = GetParam();
    if (hasOtherDisk)
        putRecoveredFolderOnAnotherDisk();
    auto content = std::string(16 * kMiB, 'x');
    give("log", content);
    rig.mount();
    server.inject(Call::FileInfo, Fault().hang()); // the server is to get none of it meanwhile
    const auto append = [&](int number) {
        const auto line = "line " + std::to_string(number) + "\n";
        checked(::write(openFile(onVolume("log"), O_WRONLY | O_APPEND).get(), line.data(), line.size()));
        content += line;
    };
    // The whole copies: on the same disk the first close makes one. On another one the first flush makes one, and
    // the second makes one while the first is an older copy. After those, each one copies what has changed.
    const int wholeCopies = hasOtherDisk ? 2 : 1;
    // The kernel sends the last release after the close has returned. Then the older copy is gone, into the spare, and
    // the copy in its place is no link.
    const auto isSettled = [&] {
        std::error_code absent;
        return !fs::exists(rig.recoveredFolder() / "My Files/Older copy 1 of log") &&
               fs::hard_link_count(rig.recoveredFolder() / "My Files/log", absent) == 1;
    };
    // Each append waits for the release of the one before: a release that overlaps the next flush finds the spare
    // in use, and copies the older copy whole.
    std::int64_t before = 0;
    for (int number = 0; number <= 20; ++number) {
        if (number == wholeCopies)
            before = bytesWrittenBy(rig.pid());
        append(number);
        ASSERT_TRUE(waitUntil(isSettled)) << number << differences({}, readTree(rig.recoveredFolder()));
    }
    const auto written = bytesWrittenBy(rig.pid()) - before;
    rig.kill();

    EXPECT_EQ(recovered().size(), 1U);
    EXPECT_EQ(fingerprint(recovered()["log"]), fingerprint(content));
    EXPECT_LT(written, 16 * kMiB) << written;
}

INSTANTIATE_TEST_SUITE_P(Recovery, EachCloseTest, testing::Bool(),
                         [](const auto& disk) { return disk.param ? "OnAnotherDisk" : "OnTheSameDisk"; });

TEST_F(Recovery, AnOpenFileThatLosesItsNameInTheCacheKeepsItsContent)
{
    give("a", "old");
    rig.mount();
    {
        const auto file = openFile(onVolume("a"), O_WRONLY);
        writeAt(file, 0, "mine");
        // What opening "A" does where the cache's disk ignores case.
        fs::remove(rig.cacheFolder() / "My Files/a");
        writeFile(rig.cacheFolder() / "My Files/a", "the namesake's");
    }
    rig.commit();

    expectToldOfRecovery("|Act38|1|a");
    EXPECT_EQ(recovered(), (TextMap{{"a", "mine"}}));
    EXPECT_EQ(server.content(onServer("a")), "old");
}

TEST_F(Recovery, AnExitSparesTheClosedContentOfAHalfWrittenFile)
{
    rig.mount();
    server.inject(Call::Upload, Fault().fail());
    writeFile(onVolume("a"), "closed");
    rig.commit();

    const auto rewritten = openFile(onVolume("a"), O_WRONLY | O_TRUNC);
    const auto created = openFile(onVolume("b"), O_WRONLY | O_CREAT);
    writeAt(rewritten, 0, "ha");
    writeAt(created, 0, "new");
    rig.stop();

    EXPECT_EQ(recovered(), (TextMap{{"Older copy 1 of a", "closed"}, {"a", "ha"}, {"b", "new"}}));
}

TEST_F(Recovery, ADraftThatIsRenamedWhileOpenHasACopy)
{
    rig.mount();
    server.inject(Call::Upload, Fault().fail());
    const auto file = openFile(onVolume("a.tmp"), O_WRONLY | O_CREAT);
    writeAt(file, 0, "draft");

    fs::rename(onVolume("a.tmp"), onVolume("a"));
    rig.commit();

    EXPECT_EQ(recovered(), (TextMap{{"a", "draft"}}));
}

TEST_F(Recovery, AClosedFileSurvivesTheDaemonsDeath)
{
    give("a", "old");
    rig.mount();

    writeFile(onVolume("a"), "edited");
    writeFile(onVolume("b"), "created");
    rig.kill();

    EXPECT_EQ(recovered(), (TextMap{{"a", "edited"}, {"b", "created"}}));
}

TEST_F(Recovery, AMountRemovesWhatAKilledCopyLeftBehind)
{
    const auto folder = rig.recoveredFolder() / "My Files" / "d";
    fs::create_directories(folder);
    writeFile(folder / ".hvcopy-4711-1798000000000000000.tmp", "half a cop");
    writeFile(folder / ".hvcopy-notes.txt", "the user's");
    writeFile(rig.recoveredFolder() / ".hvspare" / "12", "a whole older version");
    rig.mount();

    EXPECT_EQ(readTree(rig.recoveredFolder()),
              (TextMap{{"My Files/", ""}, {"My Files/d/", ""}, {"My Files/d/.hvcopy-notes.txt", "the user's"}}));
}

TEST_F(Recovery, AFailedUploadIsReportedAndNotRepeated)
{
    rig.mount();
    server.inject(Call::Upload, Fault().fail().times(1));

    writeFile(onVolume("a"), "new");
    rig.commit();

    EXPECT_EQ(stored("a"), std::nullopt);
    EXPECT_EQ(recovered(), (TextMap{{"a", "new"}}));
    expectToldOfRecovery("|Act38|1|a");
    EXPECT_TRUE(rig.ui.waitFor("/uploadstatus", "|FAILED|NAME:/user1/a"));

    writeFile(onVolume("a"), "again");
    rig.commit();
    EXPECT_EQ(stored("a"), "again");
    EXPECT_EQ(recovered(), TextMap{});
}

/// How a file whose closed content the server lacks gives up its name.
enum class Gone { Deleted, DeletedWhileOpen, RenamedAway };

class GoneTest : public Recovery, public testing::WithParamInterface<Gone> {};

TEST_P(GoneTest, TheCopyOfAFileThatLeftItsNameOutlivesANewFileThere)
{
    rig.mount();
    server.inject(Call::Upload, Fault().fail());
    writeFile(onVolume("a"), "unsent");
    rig.commit();
    {
        const auto reader = GetParam() == Gone::DeletedWhileOpen ? openFile(onVolume("a"), O_RDONLY) : Descriptor();
        if (GetParam() == Gone::RenamedAway)
            fs::rename(onVolume("a"), onVolume("b"));
        else
            fs::remove(onVolume("a"));
        rig.settle();
        EXPECT_EQ(recovered()["a"], "unsent") << "where the failure was reported";

        writeFile(onVolume("a"), "new");
        rig.settle();
    }
    rig.commit();
    auto copies = recovered();
    const auto all = differences({}, copies);
    EXPECT_EQ(copies["Older copy 1 of a"], "unsent") << all;
    EXPECT_EQ(copies["a"], "new") << all;
}

std::string nameOf(const testing::TestParamInfo<Gone>& gone)
{
    constexpr std::array<const char*, 3> kNames{"Deleted", "DeletedWhileOpen", "RenamedAway"};
    return kNames.at(static_cast<std::size_t>(gone.param));
}

INSTANTIATE_TEST_SUITE_P(Recovery, GoneTest, testing::Values(Gone::Deleted, Gone::DeletedWhileOpen, Gone::RenamedAway),
                         nameOf);

TEST_F(Recovery, AConflictKeepsBothVersions)
{
    give("a", "base");
    rig.mount();
    writeAt(openFile(onVolume("a"), O_WRONLY), 4, " mine");
    give("a", "somebody else's");

    freshNamesIn(rig.myFiles());
    EXPECT_EQ(readFile(onVolume("a")), "base mine") << "until the journal is done with it";
    rig.commit();

    EXPECT_EQ(stored("a"), "somebody else's");
    EXPECT_EQ(recovered(), (TextMap{{"a", "base mine"}}));
    expectToldOfRecovery("|Act35|1|/My Files/a");

    freshNamesIn(rig.myFiles());
    std::ignore = freshSize(onVolume("a"));
    EXPECT_EQ(readFile(onVolume("a")), "somebody else's") << "reopening loads the server's copy";
}

TEST_F(Recovery, NothingIsOverwrittenWhenTheServerCannotBeAsked)
{
    give("a", "base");
    rig.mount();
    writeAt(openFile(onVolume("a"), O_WRONLY), 4, " mine");

    server.inject(Call::FileInfo, Fault().fail().on(onServer("a")));
    rig.commit();

    EXPECT_EQ(server.count(Call::Upload), 0U);
    EXPECT_EQ(recovered(), (TextMap{{"a", "base mine"}}));
    expectToldOfRecovery("ERROR|File");
}

TEST_F(Recovery, ASuccessSparesTheCopyOfANewerVersion)
{
    rig.mount();
    server.inject(Call::Upload, Fault().hang().times(1));
    server.inject(Call::Upload, Fault().fail());
    writeFile(onVolume("a"), "first");
    rig.beginCommit();
    ASSERT_TRUE(server.waitUntilHeld());

    writeFile(onVolume("a"), "later");
    rig.settle();
    server.release();
    rig.commit();

    EXPECT_EQ(stored("a"), "first");
    EXPECT_EQ(recovered(), (TextMap{{"a", "later"}}));
}

TEST_F(Recovery, ASuccessSparesTheCopiesOfFailuresNearby)
{
    server.makeFolder(onServer("d/sub"));
    give("d/old", "old");
    rig.mount();
    server.inject(Call::Upload, Fault().fail().on(onServer("d/sub/bad")));

    writeFile(onVolume("d/sub/bad"), "bad");
    writeFile(onVolume("d/good"), "good");
    fs::rename(onVolume("d/old"), onVolume("d/new"));
    rig.commit();

    EXPECT_EQ(recovered(), (TextMap{{"d/sub/bad", "bad"}}));
    EXPECT_TRUE(rig.hasActivity("|Act31|2|2|3"));
}

TEST_F(Recovery, SwitchedOffItStillKeepsWhatFailed)
{
    rig.sandbox.set("disablerecovering", "1");
    rig.mount();
    server.inject(Call::Upload, Fault().hang().fail());

    writeFile(onVolume("a"), "new");
    rig.beginCommit();
    ASSERT_TRUE(server.waitUntilHeld());
    EXPECT_EQ(recovered(), TextMap{});

    server.release();
    rig.commit();
    EXPECT_EQ(recovered(), (TextMap{{"a", "new"}}));
}

TEST_F(Recovery, AMoveWhoseReplyIsLostIsFoundOut)
{
    give("a", "the only copy");
    rig.mount();
    fs::rename(onVolume("a"), onVolume("b"));
    server.inject(Call::Rename, Fault().loseReply().times(1));
    const auto outage = server.inject(Call::FileInfo, Fault().fail().after(2));
    rig.commit();
    server.clearFault(outage);

    fs::rename(onVolume("b"), onVolume("c"));
    writeFile(onVolume("b"), "new");
    rig.commit();

    EXPECT_EQ(storedTree(), (TextMap{{"b", "new"}, {"c", "the only copy"}}));
}

TEST_F(Recovery, ARefusedRenameOntoAnOpenFileKeepsThatFile)
{
    give("locked", "other");
    give("open", "precious");
    server.lockAs(onServer("locked"), "user2");
    rig.mount();
    {
        const auto held = openFile(onVolume("open"), O_RDONLY);
        EXPECT_EQ(errorOf([&] { fs::rename(onVolume("locked"), onVolume("open")); }), EACCES);
        EXPECT_EQ(readAt(held, 0, 100), "precious");
    }
    rig.commit();

    EXPECT_EQ(stored("open"), "precious");
    EXPECT_EQ(namesIn(rig.myFiles()), (Names{"locked", "open"}));
}

TEST_F(Recovery, AnOpenFileSurvivesARenameThatFailsForItsOwnName)
{
    rig.mount();
    writeFile(onVolume("open"), "precious");
    writeFile(onVolume("draft.tmp"), "other");
    {
        const auto held = openFile(onVolume("open"), O_RDONLY);
        server.inject(Call::Lock, Fault().fail().after(1)); // the first lock is that of the hiding
        server.inject(Call::FileInfo, Fault().fail());
        EXPECT_EQ(errorOf([&] { fs::rename(onVolume("draft.tmp"), onVolume("open")); }), EACCES);
        server.clearFaults();
    }
    rig.commit();

    EXPECT_EQ(stored("open"), "precious");
    EXPECT_EQ(readFile(onVolume("open")), "precious");
}

} // namespace
} // namespace Havena::test
