#include "core/Activities.h"
#include "core/Paths.h"
#include "session/RecoveredTree.h"
#include "tests/session/ConfigSeen.h"
#include "tests/session/SessionFixture.h"
#include "tests/support/Descriptor.h"
#include "tests/support/Files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <fstream>
#include <thread>

namespace Havena::test {
namespace {

namespace fs = std::filesystem;
using namespace testing;

/// All of an open file, wherever its name is now.
std::string contentOf(const Descriptor& file)
{
    std::string content(1 << 16, '\0');
    const auto size = ::pread(file.get(), content.data(), content.size(), 0);
    content.resize(std::max<ssize_t>(size, 0));
    return content;
}

class Recovered : public SessionFixture {
protected:
    /// A new cache file whose content is "v" and the version.
    std::string cached(ContentVersion version)
    {
        const auto file = sandbox.root() / "cache" / std::to_string(version);
        writeFile(file, "v" + std::to_string(version));
        return file;
    }

    bool copy(const std::string& path, ContentVersion version)
    {
        return session.copyToRecoveredLocation(path, cached(version), version);
    }

    void commit(const std::string& path, ContentVersion version)
    {
        session.addToListRemoveFromRecovered(path, version);
        EXPECT_TRUE(session.removeFromRecoveredLocation());
    }

    [[nodiscard]] TextMap tree() const { return readTree(root); }

    const fs::path root = session.getRecoveredFolder();
};

TEST_F(Recovered, CopiesLieInPrivateFoldersUnderTheirVolumePath)
{
    ::umask(0);
    EXPECT_TRUE(copy("/My Files/a.txt", 1));
    EXPECT_TRUE(copy("/../../b", 2));
    EXPECT_FALSE(copy("/x/~a.txt", 3));
    EXPECT_FALSE(copy("/x/p.sb-1/a.txt", 4));
    EXPECT_FALSE(session.linkToRecoveredLocation("/x/a.tmp", cached(5), 5));
    EXPECT_FALSE(session.copyToRecoveredLocation("/x/folder", sandbox.home(), 6));
    EXPECT_FALSE(session.copyToRecoveredLocation("/x/vanished", sandbox.home() / "none", 7));

    EXPECT_EQ(tree(),
              (TextMap{{"My Files/", ""}, {"My Files/a.txt", "v1"}, {"__/", ""}, {"__/__/", ""}, {"__/__/b", "v2"}}));
    EXPECT_EQ(fs::status(root).permissions(), fs::perms::owner_all);
}

TEST_F(Recovered, AVersionIsCopiedOnceUnlessItsCopyIsGone)
{
    ASSERT_TRUE(copy("/a", 1));
    EXPECT_TRUE(session.copyToRecoveredLocation("/a", cached(2), 1));
    EXPECT_EQ(tree(), (TextMap{{"a", "v1"}}));

    session.deleteRecoveredFolder();
    EXPECT_TRUE(copy("/a", 1));
    EXPECT_EQ(tree(), (TextMap{{"a", "v1"}}));
}

TEST_F(Recovered, AFailedCopyLeavesTheEarlierOneWhole)
{
    ASSERT_TRUE(copy("/a", 1));
    const auto large = sandbox.root() / "large";
    writeFile(large, randomContent(1 << 20));

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit usual{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &usual), 0);
    const rlimit small{1 << 16, usual.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_FALSE(session.copyToRecoveredLocation("/a", large, 2));
    EXPECT_FALSE(session.copyToRecoveredLocation("/new/b", large, 2));
    ::setrlimit(RLIMIT_FSIZE, &usual);

    commit("/a", 2);
    EXPECT_EQ(tree(), (TextMap{{"a", "v1"}}));
}

TEST_F(Recovered, ALinkStandsInUntilACopyReplacesIt)
{
    ASSERT_TRUE(copy("/a", 1));
    const auto cacheFile = cached(2);
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(session.linkToRecoveredLocation("/a", cacheFile, 100));
        EXPECT_TRUE(fs::equivalent(root / "a", cacheFile));
        EXPECT_EQ(fs::hard_link_count(cacheFile), 2U);
    }
    commit("/a", 1);
    EXPECT_EQ(tree(), (TextMap{{"a", "v2"}}));

    EXPECT_TRUE(session.copyToRecoveredLocation("/a", cacheFile, 2));
    EXPECT_EQ(readFile(cacheFile), "v2");
    writeFile(cacheFile, "changed again");
    EXPECT_FALSE(session.linkToRecoveredLocation("/a", "/proc/self/status", 101)) << "on another file system";
    EXPECT_EQ(tree(), (TextMap{{"a", "v2"}}));
}

TEST_F(Recovered, OlderCopiesInTheWayAreMovedAside)
{
    EXPECT_TRUE(copy("/a", 1));
    EXPECT_TRUE(copy("/a/b/c", 2));
    EXPECT_TRUE(session.linkToRecoveredLocation("/a", cached(3), 3));
    commit("/a", 1);
    commit("/a/b/c", 2);
    EXPECT_EQ(tree(), (TextMap{{"Older copy 1 of a", "v1"},
                               {"Older copy 2 of a/", ""},
                               {"Older copy 2 of a/b/", ""},
                               {"Older copy 2 of a/b/c", "v2"},
                               {"a", "v3"}}));

    const auto longest = std::string(255, 'n');
    EXPECT_TRUE(copy("/" + longest, 4));
    EXPECT_TRUE(copy("/" + longest + "/b", 5));
    EXPECT_EQ(readFile(root / olderCopyName(longest, 1)), "v4");
}

// A long name keeps its start and its ending, within the limit of 255 bytes, whole characters only.
TEST(OlderCopy, KeepsWhatMakesItsNameRecognisable)
{
    const auto repeated = [](const std::string& piece, std::size_t times) {
        std::string text;
        for (std::size_t index = 0; index < times; ++index)
            text += piece;
        return text;
    };
    const struct {
        std::string name;
        std::string start;
        std::string ending;
    } cases[] = {
        {"a.txt", "a.txt", "a.txt"},
        {std::string(234, 'n'), std::string(234, 'n'), std::string(234, 'n')}, // fits whole with the longest number
        {"Report " + std::string(233, 'n') + ".txt", "Report nnn", "nnn.txt"},
        {"Überblick " + repeated("é", 120) + " Fassung.pdf", "Überblick ééé", "éé Fassung.pdf"},
        {repeated("日本", 50) + " 最終版.docx", "日本日本", "日本 最終版.docx"},
        {repeated("😀", 62) + "x.odt", "😀😀", "😀x.odt"},
    };
    for (const auto& [name, start, ending] : cases) {
        for (const int number : {1, 12, 123456}) {
            const auto prefix = "Older copy " + std::to_string(number) + " of ";
            const auto older = olderCopyName(name, number);
            EXPECT_LE(older.size(), 255U) << name;
            EXPECT_GE(older.size(), std::min<std::size_t>(prefix.size() + name.size(), 250)) << name;
            EXPECT_TRUE(older.starts_with(prefix + start)) << older;
            EXPECT_TRUE(older.ends_with(ending)) << older;
            EXPECT_TRUE(toNfc(older).has_value()) << older;
        }
    }
}

TEST_F(Recovered, ACopyOfNoKnownVersionIsNeverReplaced)
{
    writeFile(root / "earlier", "of an earlier run");
    ASSERT_TRUE(copy("/preserved", 1));
    session.preserveRecoveredCopy("/preserved");

    EXPECT_TRUE(copy("/earlier", 2));
    EXPECT_TRUE(session.linkToRecoveredLocation("/preserved", cached(3), 3));
    writeFile(root / "earlier", "edited by the user");
    EXPECT_TRUE(session.moveRecoveredCopy("/preserved", "/earlier", 3));
    EXPECT_EQ(tree(), (TextMap{{"Older copy 1 of earlier", "of an earlier run"},
                               {"Older copy 2 of earlier", "edited by the user"},
                               {"Older copy 1 of preserved", "v1"},
                               {"earlier", "v3"}}));
}

TEST_F(Recovered, ACopyMovesOnlyAsTheVersionThatItIs)
{
    ASSERT_TRUE(copy("/d/e/a", 1));
    EXPECT_FALSE(session.moveRecoveredCopy("/d/e/a", "/f/b", 2));
    EXPECT_FALSE(session.moveRecoveredCopy("/d/e/a", "/f/b.tmp", 1));
    EXPECT_TRUE(session.moveRecoveredCopy("/d/e/a", "/d/e/a", 1));
    EXPECT_TRUE(session.moveRecoveredCopy("/d/e/a", "/f/b", 1));
    EXPECT_EQ(tree(), (TextMap{{"f/", ""}, {"f/b", "v1"}}));

    commit("/f/b", 1);
    EXPECT_THAT(tree(), IsEmpty());
    EXPECT_TRUE(fs::is_directory(root));
}

TEST_F(Recovered, ACopyIsNotInItsOwnWayWhenOnlyItsCaseChanges)
{
    ASSERT_TRUE(copy("/a", 1));
    if (!fs::exists(root / "A"))
        fs::create_hard_link(root / "a", root / "A"); // as near as this disk comes to ignoring case
    EXPECT_TRUE(session.moveRecoveredCopy("/a", "/A", 1));
    EXPECT_THAT(tree(), AllOf(Contains(Pair("A", "v1")), Not(Contains(Key(StartsWith("Older copy"))))));
}

TEST_F(Recovered, OnlyWhatTheServerHoldsIsRemoved)
{
    writeFile(root / "of an earlier run", "v1");
    for (const auto* path : {"/newer", "/edited", "/twice", "/d/sent/a", "/d/failed/b"}) {
        ASSERT_TRUE(copy(path, 1));
        if (path != std::string("/d/failed/b"))
            session.addToListRemoveFromRecovered(path, 1);
    }
    ASSERT_TRUE(copy("/newer", 2));
    ASSERT_TRUE(copy("/twice", 2));
    writeFile(root / "edited", "by the user");
    session.addToListRemoveFromRecovered("/twice", 2);
    session.addToListRemoveFromRecovered("/of an earlier run", 1);
    commit("/d", 1);

    EXPECT_EQ(tree(), (TextMap{{"of an earlier run", "v1"},
                               {"newer", "v2"},
                               {"edited", "by the user"},
                               {"d/", ""},
                               {"d/failed/", ""},
                               {"d/failed/b", "v1"}}));
}

TEST_F(Recovered, NothingIsListedOrRemovedWhileRecoveringIsOff)
{
    ASSERT_TRUE(copy("/before", 1));
    ASSERT_TRUE(copy("/meanwhile", 2));
    session.addToListRemoveFromRecovered("/before", 1);
    sandbox.set("disablerecovering", "1");
    awaitConfigSeen();
    session.addToListRemoveFromRecovered("/meanwhile", 2);
    EXPECT_FALSE(session.removeFromRecoveredLocation());
    EXPECT_THAT(tree(), SizeIs(2));

    sandbox.unset("disablerecovering");
    awaitConfigSeen();
    EXPECT_TRUE(session.removeFromRecoveredLocation());
    EXPECT_EQ(tree(), (TextMap{{"meanwhile", "v2"}}));
}

TEST_F(Recovered, PruningNeverFailsACopyOrLinkIntoTheSameFolder)
{
    const auto work = [this](const std::string& path, const std::string& cacheFile) {
        for (ContentVersion version = 1; version <= 300; ++version) {
            ASSERT_TRUE(session.linkToRecoveredLocation(path, cacheFile, 0));
            ASSERT_TRUE(session.copyToRecoveredLocation(path, cacheFile, version));
            ASSERT_TRUE(fs::exists(root.string() + path));
            commit(path, version);
        }
    };
    std::thread other(work, "/a/b/c/1", cached(1));
    work("/a/b/c/2", cached(2));
    other.join();
    EXPECT_THAT(tree(), IsEmpty());
}

/// A cache file that is being written, with the changes that the volume notes since each of the last two copies.
class Written {
public:
    Written(fs::path file, const std::string& content) : path(std::move(file)) { writeFile(path, content); }

    void write(std::int64_t offset, const std::string& bytes)
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(offset);
        file << bytes;
        file.close();
        for (auto& entry : changes)
            entry.since.add(offset, std::ssize(bytes));
        ++version;
    }

    void resize(std::int64_t size)
    {
        fs::resize_file(path, size);
        for (auto& entry : changes)
            entry.since.cut(size);
        ++version;
    }

    /// Answers whether the copy could be patched.
    bool update(HVUtil& session, const std::string& volumePath)
    {
        const int source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool isUpdated = session.updateRecoveredCopy(volumePath, source, fs::file_size(path), version, changes);
        ::close(source);
        if (isUpdated)
            noteCopied();
        return isUpdated;
    }

    void noteCopied() { changes = {ContentChanges{version, {}}, std::move(changes[0])}; }

    const fs::path path;
    ContentVersion version = 1;
    std::array<ContentChanges, 2> changes{ContentChanges{1, {}}, ContentChanges{}};
};

TEST_F(Recovered, ACopyIsPatchedFromItsSpareAndTradesPlacesWithIt)
{
    const struct {
        const char* name;
        std::int64_t offset;
        std::string bytes; ///< none for a new size: `offset`
    } edits[] = {
        {"an append", 10, "tail"},
        {"an overwrite inside", 2, "XY"},
        {"a cut", 5, ""},
        {"a write past the end", 20, "far"},
        {"a write that joins two", 12, "--bridge--"},
        {"a growth", 40, ""},
        {"a cut below where the spare ends", 3, ""},
        {"an append after the cut", 3, "again"},
        {"nothing", 0, "again"},
    };
    Written file(sandbox.root() / "cache" / "a", "0123456789");
    ASSERT_TRUE(session.copyToRecoveredLocation("/a", file.path, file.version));
    // Two files take turns, so the one that was the copy two edits ago is the copy again: patched, not made anew.
    std::vector<Descriptor> copies;
    for (const auto& [name, offset, bytes] : edits) {
        if (bytes.empty())
            file.resize(offset);
        else
            file.write(offset, bytes);
        ASSERT_TRUE(file.update(session, "/a")) << name;
        EXPECT_EQ(readFile(root / "a"), readFile(file.path)) << name;
        if (copies.size() >= 2) {
            EXPECT_EQ(contentOf(copies[copies.size() - 2]), readFile(file.path)) << name;
        }
        copies.emplace_back(::open((root / "a").c_str(), O_RDONLY | O_CLOEXEC));
    }

    commit("/a", file.version);
    EXPECT_EQ(tree(), TextMap{}) << "the spare, and its folder, go with a copy that the server has";
    EXPECT_EQ(session.getRecoveredItemCount(), 0);
}

TEST_F(Recovered, OnlyACopyOfTheVersionThatTheChangesStartFromIsPatched)
{
    Written file(sandbox.root() / "cache" / "a", "closed");
    file.write(0, "half");
    EXPECT_FALSE(file.update(session, "/a")) << "there is no copy";
    ASSERT_TRUE(session.linkToRecoveredLocation("/a", file.path, 100));
    EXPECT_FALSE(file.update(session, "/a")) << "a link is up to date by itself";

    ASSERT_TRUE(session.copyToRecoveredLocation("/a", file.path, file.version));
    file.noteCopied();
    file.write(0, "more");
    writeFile(root / "a", "edited by the user");
    EXPECT_FALSE(file.update(session, "/a"));
    EXPECT_EQ(readFile(root / "a"), "edited by the user");
}

TEST_F(Recovered, APatchThatFailsLeavesTheCopyAsItWas)
{
    Written file(sandbox.root() / "cache" / "a", "small");
    ASSERT_TRUE(session.copyToRecoveredLocation("/a", file.path, file.version));
    file.write(5, "er");
    ASSERT_TRUE(file.update(session, "/a")); // the spare is a copy of the whole

    file.write(1 << 20, "far"); // past what the disk takes
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit usual{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &usual), 0);
    const rlimit small{1 << 16, usual.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_FALSE(file.update(session, "/a"));
    ::setrlimit(RLIMIT_FSIZE, &usual);

    EXPECT_EQ(tree(), (TextMap{{"a", "smaller"}}));
}

TEST_F(Recovered, AnOlderCopyThatNewContentReplacesBecomesTheSpareOfItsLink)
{
    Written file(sandbox.root() / "cache" / "a", "closed");
    ASSERT_TRUE(session.copyToRecoveredLocation("/a", file.path, file.version));
    for (int round = 0; round < 3; ++round) {
        // What a flush does to unsent closed content, and to the file that is being written again.
        const auto closed = file.version;
        const auto older = session.setRecoveredCopyAside("/a", closed);
        ASSERT_TRUE(older) << round;
        file.write(std::ssize(readFile(file.path)), "+line");
        ASSERT_TRUE(session.linkToRecoveredLocation("/a", file.path, 1000 + round));

        // Then its close.
        EXPECT_FALSE(session.makeRecoveredSpare(*older, file.version, "/a")) << "not of that version";
        ASSERT_TRUE(session.makeRecoveredSpare(*older, closed, "/a"));
        EXPECT_EQ(tree().size(), 3U) << "the link, the spare and its folder: what a crash leaves now";
        ASSERT_TRUE(file.update(session, "/a")) << round;
        EXPECT_EQ(tree(), (TextMap{{"a", readFile(file.path)}})) << "the spare has taken the link's place";
        EXPECT_FALSE(fs::equivalent(root / "a", file.path));
    }

    ASSERT_TRUE(session.copyToRecoveredLocation("/b", cached(7), 7));
    const auto older = session.setRecoveredCopyAside("/b", 7);
    ASSERT_TRUE(older);
    writeFile(root / older->substr(1), "edited by the user");
    EXPECT_FALSE(session.makeRecoveredSpare(*older, 7, "/b"));
    EXPECT_EQ(readFile(root / older->substr(1)), "edited by the user");
}

TEST_F(Recovered, ACopySetAsideIsStillKnownByItsVersion)
{
    for (const auto* path : {"/d/a", "/d/b"})
        ASSERT_TRUE(copy(path, 1));
    EXPECT_EQ(session.setRecoveredCopyAside("/d/a", 2), std::nullopt);
    EXPECT_EQ(session.setRecoveredCopyAside("/d/a", 1), "/d/Older copy 1 of a");
    EXPECT_EQ(session.setRecoveredCopyAside("/d/b", 1), "/d/Older copy 1 of b");
    ASSERT_TRUE(copy("/d/a", 3));
    ASSERT_TRUE(copy("/d/Older copy 1 of b", 4)) << "a file of the volume with that name";

    commit("/d/Older copy 1 of a", 1);
    commit("/d/Older copy 1 of b", 1);
    EXPECT_EQ(
        tree(),
        (TextMap{
            {"d/", ""}, {"d/Older copy 1 of b", "v4"}, {"d/Older copy 1 of Older copy 1 of b", "v1"}, {"d/a", "v3"}}));
}

TEST_F(Recovered, ItsEntriesAreCountedAndDeleted)
{
    session.deleteRecoveredFolder();
    EXPECT_EQ(session.getRecoveredItemCount(), 0);
    EXPECT_FALSE(fs::exists(root));

    writeFile(root / ".DS_Store", "");
    writeFile(root / "d/a", "");
    writeFile(root / "d/b", "");
    EXPECT_EQ(session.getRecoveredItemCount(), 2);

    session.deleteRecoveredFolder();
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_EQ(session.getRecoveredItemCount(), 0);
    EXPECT_THAT(takeActivities(), ElementsAre(formatActivity("Act67")));
}

} // namespace
} // namespace Havena::test
