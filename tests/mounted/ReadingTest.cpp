/*
 * Checks what a reader of the volume gets while files are downloaded, cached, changed on the
 * server or refused. Most tests put files on the server with give(), mount, inject a fault into
 * the downloads and compare what the volume returns with the server's content. Requests are
 * counted where a read should come from the cache or share a download. Tests that hold a download
 * halfway read in a second thread, and release the server before they collect its result.
 */
#include "tests/mounted/Mounted.h"
#include "tests/support/Host.h"

#include <gmock/gmock.h>

#include <future>

namespace Havena::test {
namespace {

class Reading : public MountedTest {
protected:
    /// Opens a file whose download stops after `bytes`, until the server is released.
    Descriptor openHalfDownloaded(const std::string& name, std::size_t bytes, Fault fault = {})
    {
        // The fault has to be in place before the open. It holds a single download, so other files
        // can still be fetched meanwhile, and on return the server has stopped at `bytes`.
        server.inject(Call::Download, fault.pauseAt(bytes).times(1));
        auto file = openFile(onVolume(name), O_RDONLY);
        EXPECT_TRUE(server.waitUntilHeld());
        return file;
    }

    int errorOfReading(const std::string& name) const
    {
        return errorOf([&] { readFile(onVolume(name)); });
    }
};

TEST_F(Reading, FilesOfEverySizeHaveTheServersBytes)
{
    // Empty, one byte, both sides of a 4096-byte page, one byte past 128 KiB, and a large file
    // that ends one byte past a whole MiB.
    for (const std::size_t size : {0UL, 1UL, 4095UL, 4096UL, 4097UL, 131'073UL, 25 * kMiB + 1})
        give("sizes/" + std::to_string(size), randomContent(size, size));
    rig.mount();

    EXPECT_EQ(differences(storedTree(), readTree(rig.myFiles())), "");

    server.clearRequests();
    EXPECT_EQ(differences(storedTree(), readTree(rig.myFiles())), "");
    EXPECT_EQ(server.count(Call::Download), 0U) << "the second time, from the cache";
}

TEST_F(Reading, ReadsEndWithTheFile)
{
    give("ten", "0123456789");
    rig.mount();
    const auto file = openFile(onVolume("ten"), O_RDONLY);

    EXPECT_EQ(readAt(file, 7, 4096), "789");
    EXPECT_EQ(readAt(file, 10, 1), "");
    EXPECT_EQ(readAt(file, kMiB, 1), "");
}

TEST_F(Reading, ManyReadersAtOnce)
{
    constexpr std::size_t kFiles = 12; // more than may be downloading and queued together
    const auto contentOf = [](std::size_t index) { return randomContent(kMiB + index, index); };
    for (std::size_t index = 0; index < kFiles; ++index)
        give(std::to_string(index), contentOf(index));
    // Slows the downloads down, so that the readers really overlap.
    server.inject(Call::Download, Fault().throttle(8 * kMiB));
    rig.mount();

    std::vector<std::future<std::string>> readers;
    // Three readers for each file: numbers 0, 12 and 24 all read "0". They have to share its
    // download, so 36 readers may cause only 12.
    for (std::size_t index = 0; index < 3 * kFiles; ++index)
        readers.push_back(std::async(std::launch::async, readFile, onVolume(std::to_string(index % kFiles))));

    for (std::size_t index = 0; index < readers.size(); ++index)
        EXPECT_EQ(fingerprint(readers[index].get()), fingerprint(contentOf(index % kFiles))) << index;
    EXPECT_EQ(server.count(Call::Download), kFiles);
}

TEST_F(Reading, ASeekFarIntoARunningDownloadDoesNotWaitForIt)
{
    struct Case {
        std::string name;
        Fault fault;
        std::size_t sizeOnServer; ///< since the listing
    };
    const auto listed = randomContent(24 * kMiB + 10);
    const Case cases[] = {
        {"with a length", Fault(), listed.size()},
        {"without a length", Fault().unknownLength(), listed.size()},
        {"shrunk, without a length", Fault().unknownLength(), 22 * kMiB + 7},
    };
    for (const auto& [name, fault, size] : cases)
        give(name, listed);
    rig.mount();
    for (const auto& [name, fault, size] : cases) {
        // The size has to be listed before the content is replaced: the volume then still expects
        // 24 MiB + 10 bytes where the server has only 22 MiB + 7 in the last case.
        EXPECT_EQ(freshSize(onVolume(name)), listed.size()) << name;
        give(name, listed.substr(0, size));
    }

    // The last page first: once a read has been short, the kernel itself answers a read past that end.
    const std::pair<std::size_t, std::size_t> reads[] = {{20 * kMiB + 3, 100}, {24 * kMiB, 4096}, {22 * kMiB, 4096}};
    for (const auto& [name, fault, size] : cases) {
        const auto content = listed.substr(0, size);
        // Every read starts at 20 MiB or later, so none can be answered from the first MiB that
        // has arrived.
        const auto file = openHalfDownloaded(name, kMiB, fault);
        auto ahead = std::async(std::launch::async, [&] {
            std::vector<std::string> found;
            for (const auto& [offset, count] : reads)
                found.push_back(readAt(file, offset, count));
            return found;
        });
        const auto status = ahead.wait_for(kPatience);
        const auto sizeShown = freshSize(onVolume(name));
        // Status and size are taken while the download is still held. The release has to come
        // before get(), which would otherwise wait forever on a read that waits for the download.
        server.release();

        EXPECT_EQ(status, std::future_status::ready) << name << ": the reads waited for the download";
        const auto found = ahead.get();
        for (std::size_t index = 0; index < std::size(reads); ++index) {
            const auto [offset, count] = reads[index];
            // min() keeps substr() from throwing when the offset lies past the end. At 24 MiB the
            // full files give their last 10 bytes and the shrunk one nothing; at 22 MiB the shrunk
            // one gives 7.
            EXPECT_EQ(found[index], content.substr(std::min(offset, size), count)) << name << " at " << offset;
        }
        EXPECT_EQ(sizeShown, size) << name;
        EXPECT_EQ(fingerprint(readFile(onVolume(name))), fingerprint(content)) << name;
    }
}

TEST_F(Reading, AFileStillDownloadingNeverReadsShortAndHoldsUpNoOther)
{
    const auto content = randomContent(4 * kMiB);
    give("slow", content);
    give("folder/other", "other");
    rig.mount();
    const auto file = openHalfDownloaded("slow", 2 * kMiB + 5);

    EXPECT_EQ(readAt(file, 0, 100), content.substr(0, 100));
    // Only the first 5 of these 100 bytes have arrived. The read has to wait for the rest, since a
    // short result would look like the end of the file.
    auto across = std::async(std::launch::async, [&] { return readAt(file, 2 * kMiB, 100); });
    EXPECT_EQ(readFile(onVolume("folder/other")), "other");
    EXPECT_EQ(freshSize(onVolume("slow")), content.size());
    EXPECT_EQ(across.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);

    server.release();
    EXPECT_EQ(across.get(), content.substr(2 * kMiB, 100));
}

TEST_F(Reading, TheDownloadLimitSparesDocuments)
{
    // With a limit of 1 MiB, a file one byte smaller is read and one of exactly that size is
    // refused before any download is requested. The document is larger still and passes, its
    // extension in capitals.
    give("below.bin", randomContent(kMiB - 1));
    give("at.bin", randomContent(kMiB));
    give("above.DOCX", randomContent(kMiB + 1));
    rig.mount({{"maxdownloadsizeinmb", "1"}});

    EXPECT_EQ(errorOfReading("below.bin"), 0);
    EXPECT_EQ(errorOfReading("above.DOCX"), 0);
    EXPECT_EQ(errorOfReading("at.bin"), EACCES);
    EXPECT_EQ(server.count(Call::Download, onServer("at.bin")), 0U);
    EXPECT_TRUE(rig.hasActivity("at.bin|1048576|1048576"));
}

TEST_F(Reading, AFailedDownloadIsAnErrorAndALaterOpenTriesAgain)
{
    const std::pair<std::string, Fault> cases[] = {
        {"cut off", Fault().cutOffAfter(kMiB)},
        {"cut off without a length", Fault().unknownLength().cutOffAfter(kMiB)},
        {"refused", Fault().fail(500)},
        {"dropped", Fault().drop()},
    };
    const auto content = randomContent(2 * kMiB);
    for (const auto& [name, fault] : cases)
        give(name, content);
    rig.mount();

    for (const auto& [name, fault] : cases) {
        server.inject(Call::Download, fault);
        EXPECT_EQ(errorOfReading(name), EIO) << name;
        server.clearFaults();
        rig.settle();
        // The whole content has to come, not the first MiB that the broken transfers left behind.
        EXPECT_EQ(fingerprint(readFile(onVolume(name))), fingerprint(content)) << name;
    }
    EXPECT_TRUE(rig.ui.waitFor("/downloadstatus", "|FAILED|NAME:/user1/cut off|SIZE:2097152|PROGRESS:100"));
    EXPECT_TRUE(rig.ui.waitFor("/notification", "/My Files/cut off"));
}

TEST_F(Reading, AnOpenTriesAgainWhileAFailedHandleIsStillOpen)
{
    give("a", "content");
    rig.mount();
    server.inject(Call::Download, Fault().fail(503));
    // The open succeeds and only the read reports the failure. The handle stays open to the end of
    // the test, so the later open cannot rely on its being closed.
    const auto failed = openFile(onVolume("a"), O_RDONLY);
    EXPECT_EQ(errorOf([&] { readAt(failed, 0, 7); }), EIO);

    server.clearFaults();

    EXPECT_EQ(readFile(onVolume("a")), "content");
}

TEST_F(Reading, ATimedOutSessionIsAnErrorAndIsAnnounced)
{
    give("cached", "kept");
    give("uncached", "x");
    give("folder/a", "x");
    rig.mount();
    readFile(onVolume("cached"));

    server.expireSessions();

    EXPECT_EQ(errorOfReading("uncached"), EIO);
    // The directory iterator throws fs::filesystem_error, which is a std::system_error, so
    // errorOf() catches it too.
    EXPECT_EQ(errorOf([&] { namesIn(onVolume("folder")); }), EIO);
    EXPECT_EQ(readFile(onVolume("cached")), "kept");
    EXPECT_TRUE(rig.ui.waitFor("/sessionhvservertimeout", "Session has timed out by server."));
}

TEST_F(Reading, AListedChangeOfSizeReplacesTheCachedCopy)
{
    give("a", "first");
    rig.mount();
    readFile(onVolume("a"));

    // The size goes from 5 to 10 bytes, and the fresh listing is what tells the volume.
    give("a", "the second");
    freshNamesIn(rig.myFiles());

    EXPECT_EQ(freshSize(onVolume("a")), 10U);
    EXPECT_EQ(readFile(onVolume("a")), "the second");
}

TEST_F(Reading, ACopyPastItsValidityIsCheckedWithTheServer)
{
    // Set before the mount, so that the daemon starts with it. At 0 seconds a copy is due for a
    // check at once, and no folder is listed in between that could reveal the new size instead.
    rig.sandbox.set("cachevalidationseconds", "0");
    give("a", "the first");
    rig.mount();
    readFile(onVolume("a"));
    rig.settle();
    give("a", "second");

    server.inject(Call::FileInfo, Fault().fail());
    EXPECT_EQ(readFile(onVolume("a")), "the first") << "while the server cannot be asked";
    rig.settle();
    server.clearFaults();
    EXPECT_EQ(readFile(onVolume("a")), "second");
}

TEST_F(Reading, ADownloadIsReported)
{
    give("a.txt", "hello");
    rig.mount();

    readFile(onVolume("a.txt"));

    // The lines are complete only once the daemon reports that nothing is pending.
    ASSERT_TRUE(rig.ui.waitFor("/nopendingops", "NOOPS"));
    auto lines = rig.ui.bodies("/downloadstatus");
    // How many progress lines appear depends on timing, so they are left out; the order of the
    // other three is fixed.
    std::erase_if(lines, [](const auto& line) { return line.find("|RUNNING|") != std::string::npos; });
    EXPECT_THAT(lines,
                testing::ElementsAre("DOWNLOAD:|INPENDING:0|QUEUE|NAME:/user1/a.txt|SIZE:5|PROGRESS:-1",
                                     "DOWNLOAD:|INPENDING:1|START|NAME:/user1/a.txt|SIZE:5|PROGRESS:0|SPEED:0",
                                     "DOWNLOAD:|INPENDING:0|SUCCESS|NAME:/user1/a.txt|SIZE:5|PROGRESS:100|SPEED:0"));
    EXPECT_TRUE(rig.hasActivity("|Act84|1|/user1/a.txt"));
}

} // namespace
} // namespace Havena::test
