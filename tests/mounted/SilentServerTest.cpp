#include "tests/mounted/Mounted.h"
#include "tests/support/Wait.h"

#include <future>

namespace Havena::test {
namespace {

using namespace std::chrono_literals;

/// The longest that a request of the volume may wait for a server that answers nothing.
constexpr auto kBound = 10s;

/// The server takes every call and answers none, until the test ends or it is released.
class SilentServer : public MountedTest {
protected:
    SilentServer()
    {
        give("one.log", "old\n");
        give("a.txt", "a");
        give("report.DOCX", "old");
        give("uncached.txt", "never read");
        give("unlisted/inner.txt", "never listed");
    }

    ~SilentServer() override
    {
        // A request that waits in vain is let go here, so that a failing test still ends.
        server.release();
        for (auto& pending : running)
            pending.wait();
    }

    /// Mounts, lists and caches the files, then hangs the server.
    void mountAndHang()
    {
        rig.mount();
        for (const auto* name : {"one.log", "a.txt", "report.DOCX"})
            readFile(onVolume(name));
        rig.settle();
        server.inject(Call::Any, Fault().hang());
    }

    /// Starts the action on the volume; its error number, 0 for success, is to come within the bound.
    std::shared_future<int> begin(std::function<void()> action)
    {
        running.push_back(std::async(std::launch::async, [work = std::move(action)] { return errorOf(work); }).share());
        return running.back();
    }

    [[nodiscard]] static bool answersInTime(const std::shared_future<int>& answer, std::chrono::seconds bound = kBound)
    {
        return answer.wait_for(bound) == std::future_status::ready;
    }

    void append(const std::string& name, const std::string& bytes) const
    {
        const auto file = openFile(onVolume(name), O_WRONLY | O_APPEND);
        checked(::write(file.get(), bytes.data(), bytes.size()));
    }

    /// An append to the file that was never read needs its content from the server: it fails within the bound.
    void appendToUncachedFailsInTime()
    {
        const auto appended = begin([&] { append("uncached.txt", "more"); });
        ASSERT_TRUE(answersInTime(appended));
        EXPECT_EQ(appended.get(), EIO);
    }

    /// Once the server answers again, the file is as it was, on the volume and on the server.
    void expectUncachedAsItWas()
    {
        EXPECT_EQ(readFile(onVolume("uncached.txt")), "never read");
        EXPECT_EQ(stored("uncached.txt"), "never read");
    }

    /// Lets the server answer again and has the journal send what it holds.
    void wakeServer()
    {
        server.clearFaults();
        for (auto& pending : running)
            pending.wait();
        rig.commit();
    }

private:
    std::vector<std::shared_future<int>> running;
};

TEST_F(SilentServer, AnAppendToACachedFileAnswersWithinTheBoundAndReachesTheServerLater)
{
    // Once with the copy's trust lapsing while the lock question waits, once with the copy trusted.
    for (const auto* validity : {"1", "600"}) {
        SCOPED_TRACE(validity);
        rig.sandbox.set("cachevalidationseconds", validity);
        mountAndHang();

        const auto answer = begin([&] { append("one.log", "more\n"); });
        ASSERT_TRUE(answersInTime(answer));
        EXPECT_EQ(answer.get(), 0);
        EXPECT_EQ(readFile(onVolume("one.log")), "old\nmore\n");

        wakeServer();
        EXPECT_EQ(stored("one.log"), "old\nmore\n");
        rig.stop();
        give("one.log", "old\n");
    }
}

TEST_F(SilentServer, FiftyAppendsPayTheWaitOnce)
{
    mountAndHang();

    const auto answer = begin([&] {
        for (int count = 0; count < 50; ++count)
            append("one.log", std::to_string(count) + '\n');
    });
    ASSERT_TRUE(answersInTime(answer, kBound + 5s));
    EXPECT_EQ(answer.get(), 0);

    wakeServer();
    std::string expected = "old\n";
    for (int count = 0; count < 50; ++count)
        expected += std::to_string(count) + '\n';
    EXPECT_EQ(stored("one.log"), expected);
}

TEST_F(SilentServer, ARenameIsRefusedAndANewFolderBesideItQueuedWithinTheBound)
{
    mountAndHang();

    const auto renamed = begin([&] { fs::rename(onVolume("a.txt"), onVolume("b.txt")); });
    const auto created = begin([&] { fs::create_directory(onVolume("new")); });
    ASSERT_TRUE(answersInTime(renamed));
    EXPECT_EQ(renamed.get(), EACCES) << "the server could not be asked for its locks";
    ASSERT_TRUE(answersInTime(created));
    EXPECT_EQ(created.get(), 0);
    EXPECT_TRUE(namesIn(rig.myFiles()).contains("new"));
    EXPECT_TRUE(namesIn(rig.myFiles()).contains("a.txt"));

    wakeServer();
    EXPECT_EQ(stored("a.txt"), "a");
    EXPECT_FALSE(stored("b.txt"));
    EXPECT_TRUE(server.exists(onServer("new")));
    EXPECT_EQ(errorOf([&] { fs::rename(onVolume("one.log"), onVolume("two.log")); }), 0)
        << "the server answers again, and the next rename asks anew";
}

TEST_F(SilentServer, ADocumentWhoseLockGoesUnansweredOpensOnlyForReadingWithItsNotice)
{
    mountAndHang();

    const auto opened = begin([&] { openFile(onVolume("report.DOCX"), O_RDWR); });
    ASSERT_TRUE(answersInTime(opened));
    EXPECT_EQ(opened.get(), EACCES);
    EXPECT_TRUE(waitForActivity("|Act49|1|/My Files/report.DOCX"));
    EXPECT_EQ(readFile(onVolume("report.DOCX")), "old");

    wakeServer();
    EXPECT_EQ(stored("report.DOCX"), "old");
}

TEST_F(SilentServer, ADocumentWhoseLockIsBeingReleasedToASilentServerOpensOnlyForReadingWithinTheBound)
{
    mountAndHang();
    server.clearFaults();
    openFile(onVolume("report.DOCX"), O_RDWR); // closed at once: the lock goes some seconds later
    server.inject(Call::Any, Fault().hang());
    ASSERT_TRUE(waitUntil([&] { return server.count(Call::Unlock) == 1; }));

    const auto opened = begin([&] { openFile(onVolume("report.DOCX"), O_RDWR); });
    ASSERT_TRUE(answersInTime(opened));
    EXPECT_EQ(opened.get(), EACCES);
    EXPECT_TRUE(waitForActivity("|Act49|1|/My Files/report.DOCX"));
}

TEST_F(SilentServer, WorkThatNeedsTheServerFailsWithinTheBound)
{
    mountAndHang();

    const auto read = begin([&] { readFile(onVolume("uncached.txt")); });
    const auto listed = begin([&] { namesIn(onVolume("unlisted")); });
    ASSERT_TRUE(answersInTime(read));
    EXPECT_EQ(read.get(), EIO);
    ASSERT_TRUE(answersInTime(listed));
    EXPECT_EQ(listed.get(), EIO);
    ASSERT_NO_FATAL_FAILURE(appendToUncachedFailsInTime());

    wakeServer();
    expectUncachedAsItWas();
    EXPECT_EQ(namesIn(onVolume("unlisted")), Names{"inner.txt"});
}

// Only the download hangs, so nothing has yet shown the server silent: a write that needs the content still gives up
// within the bound, and the content comes once the server answers.
TEST_F(SilentServer, AWriteThatWaitsForAHungDownloadFailsWithinTheBound)
{
    rig.mount();
    rig.settle();
    server.inject(Call::Download, Fault().hang());
    ASSERT_NO_FATAL_FAILURE(appendToUncachedFailsInTime());

    wakeServer();
    expectUncachedAsItWas();
}

// The server answers again, but the connection of the download that it left says nothing still: the program's next
// write does not wait on that one, and gets the content.
TEST_F(SilentServer, AWriteAfterOneThatGaveUpOnAHungDownloadGetsTheContent)
{
    rig.mount();
    rig.settle();
    server.inject(Call::Download, Fault().hang().times(1));
    auto file = openFile(onVolume("uncached.txt"), O_WRONLY | O_APPEND);
    const auto appendOnce = [&] { checked(::write(file.get(), " more", 5)); };
    const auto first = begin(appendOnce);
    ASSERT_TRUE(answersInTime(first));
    EXPECT_EQ(first.get(), EIO);

    const auto second = begin(appendOnce);
    ASSERT_TRUE(answersInTime(second));
    EXPECT_EQ(second.get(), 0);
    file = Descriptor();
    rig.commit();
    EXPECT_EQ(stored("uncached.txt"), "never read more");
}

TEST_F(SilentServer, AnOpenFileWhoseDownloadHangsIsDeletedOrMovedWithinTheBound)
{
    give("deleted.txt", "deleted");
    give("moved.txt", "moved");
    rig.mount();
    readFile(onVolume("a.txt"));
    rig.settle();
    server.inject(Call::Download, Fault().hang());
    auto deleted = openFile(onVolume("deleted.txt"), O_RDONLY);
    auto moved = openFile(onVolume("moved.txt"), O_RDONLY);
    ASSERT_TRUE(server.waitUntilHeld(2));
    auto written = openFile(onVolume("a.txt"), O_RDWR);
    writeAt(written, 0, "written");

    // A deleted file that is open is hidden under another name first, and that name goes at its last close.
    const auto removals = {begin([&] { fs::remove(onVolume("deleted.txt")); }),
                           begin([&] { fs::rename(onVolume("moved.txt"), onVolume("renamed.txt")); }),
                           begin([&] { fs::remove(onVolume("a.txt")); })};
    for (const auto& answer : removals) {
        ASSERT_TRUE(answersInTime(answer));
        EXPECT_EQ(answer.get(), 0);
    }
    EXPECT_EQ(namesIn(rig.myFiles()), (Names{"one.log", "renamed.txt", "report.DOCX", "uncached.txt", "unlisted"}));
    EXPECT_EQ(readAt(written, 0, 100), "written") << "a deleted file keeps its content while it is open";
    deleted = Descriptor();
    written = Descriptor();

    wakeServer();
    EXPECT_EQ(readAt(moved, 0, 100), "moved") << "the moved file's download went on";
    EXPECT_FALSE(stored("deleted.txt"));
    EXPECT_FALSE(stored("moved.txt"));
    EXPECT_EQ(stored("renamed.txt"), "moved");
    EXPECT_FALSE(stored("a.txt"));
}

TEST_F(SilentServer, RequestsAboutAFileWhoseMoveWaitsForAHungDownloadAnswerWithinTheBound)
{
    give("moved.txt", "moved");
    rig.mount();
    rig.settle();
    server.inject(Call::Download, Fault().hang());
    const auto handle = openFile(onVolume("moved.txt"), O_RDONLY);
    ASSERT_TRUE(server.waitUntilHeld(1));
    fs::rename(onVolume("moved.txt"), onVolume("renamed.txt"));
    // The journal's move waits for the download, which holds on to the name that it asked for.
    rig.beginCommit();
    ASSERT_TRUE(waitUntil([&] { return rig.isUploading(); }));

    // One after another: the kernel has a rename of the file wait for a read of it.
    struct Request {
        const char* what;
        std::function<void()> action;
        int error;
    };
    const std::vector<Request> requests = {
        {"a read", [&] { readAt(handle, 0, 100); }, EIO},
        // As if the lock question went unanswered.
        {"a write open", [&] { openFile(onVolume("renamed.txt"), O_RDWR); }, 0},
        {"a rename", [&] { fs::rename(onVolume("renamed.txt"), onVolume("again.txt")); }, EACCES},
    };
    for (const auto& request : requests) {
        SCOPED_TRACE(request.what);
        const auto answer = begin(request.action);
        ASSERT_TRUE(answersInTime(answer));
        EXPECT_EQ(answer.get(), request.error);
    }

    wakeServer();
    EXPECT_EQ(readAt(handle, 0, 100), "moved");
    EXPECT_EQ(stored("renamed.txt"), "moved");
    EXPECT_FALSE(stored("moved.txt"));
    EXPECT_FALSE(stored("again.txt"));
}

TEST_F(SilentServer, RequestsAboutAFolderWhoseMoveHangsAnswerWithinTheBound)
{
    rig.mount();
    rig.settle();
    server.inject(Call::Rename, Fault().hang());
    server.inject(Call::Move, Fault().hang());
    fs::rename(onVolume("unlisted"), onVolume("folder"));
    rig.beginCommit();
    ASSERT_TRUE(server.waitUntilHeld(1));

    const auto listed = begin([&] { namesIn(onVolume("folder")); });
    const auto renamed = begin([&] { fs::rename(onVolume("folder"), onVolume("again")); });
    ASSERT_TRUE(answersInTime(listed));
    EXPECT_EQ(listed.get(), EIO);
    ASSERT_TRUE(answersInTime(renamed));
    EXPECT_EQ(renamed.get(), EACCES);

    wakeServer();
    EXPECT_EQ(namesIn(onVolume("folder")), Names{"inner.txt"});
    EXPECT_TRUE(server.exists(onServer("folder/inner.txt")));
    EXPECT_FALSE(server.exists(onServer("unlisted")));
}

} // namespace
} // namespace Havena::test
