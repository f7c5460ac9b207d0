/*
 * Tests how the connector fetches content: whole files and open-ended ranges into a local file,
 * and fixed ranges into a buffer. A typical test injects a fault for the next call, runs the
 * download and compares the result, the local bytes and the request that the server got. The
 * content is random, so a shifted or missing piece shows. Where a download has to be watched or
 * cancelled midway, it runs on a second thread while the server holds its answer.
 */
#include "tests/connector/ConnectorFixture.h"

#include <csignal>
#include <fstream>
#include <future>
#include <sys/resource.h>

namespace Havena::test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::MatchesRegex;

constexpr auto kPath = "/user1/a b.bin";
constexpr auto kBadStatus = "Failed: Bad HTTP Status for Download File";

class Downloads : public ConnectorFixture {
protected:
    Downloads() { server.putFile(kPath, content); }

    // Asks for as many bytes as the buffer holds, 10,000 here; received in the result tells how
    // many of them count.
    RangeResult getRange(std::int64_t start)
    {
        return connector.getRange({.remotePath = kPath, .fileName = "a b.bin", .cancelFlag = &cancel, .start = start},
                                  buffer);
    }

    const std::string content = randomContent(100'000);
    std::string buffer = std::string(10'000, ' ');
    HVEvent cancel;
    DownloadRequest request{.remotePath = kPath, .fileName = "a b.bin", .localPath = localFile, .cancelFlag = &cancel};
};

TEST_F(Downloads, WholeFileIsPrivateAndReplacedInPlace)
{
    std::vector<std::int64_t> lengths;
    request.onLength = [&](std::int64_t length) { lengths.push_back(length); };
    const auto result = connector.downloadFile(request);
    EXPECT_TRUE(result);
    EXPECT_EQ(result.replyStatus, 200);
    EXPECT_EQ(lastSent(), "GET /core/downloadfile?filepath=%2Fuser1%2Fa%20b.bin&filename=a%20b.bin&redirect=1");
    EXPECT_FALSE(server.lastRequest().hasHeader("Range"));
    EXPECT_TRUE(readFile(localFile) == content);
    EXPECT_EQ(fs::status(localFile).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    const auto sameFile = sandbox.root() / "link";
    // A second name for the same file. A download that wrote a new file and renamed it would leave
    // the old content under this name.
    fs::create_hard_link(localFile, sameFile);
    for (const auto framing : {Fault::Framing::Chunked, Fault::Framing::UntilClose}) {
        // Longer than the reply, so that leftovers of the old content would show.
        writeFile(localFile, content);
        failNext(Fault().reply(200, "short").unknownLength(framing));
        EXPECT_TRUE(connector.downloadFile(request));
        EXPECT_EQ(readFile(sameFile), "short");
    }
    EXPECT_THAT(lengths, ElementsAre(100'000, kUnspecified, kUnspecified));
    // 100,000 and twice the 5 bytes of "short": the count runs on from one download to the next.
    EXPECT_EQ(connector.getBytesDownloaded(), 100'010);
}

TEST_F(Downloads, BytesCanBeReadWhileTheServerStallsAndProgressComesOnceASecond)
{
    std::vector<std::string> reports;
    connector.setDownloadProgressCallback([&](auto& name, auto& text) { reports.push_back(name + " " + text); });
    std::atomic<std::int64_t> written = 0;
    request.onWritten = [&](std::int64_t total) { written = total; };
    server.inject(Call::Download, Fault().pauseAt(37'000));
    auto download = std::async(std::launch::async, [&] { return connector.downloadFile(request); });

    // EXPECT and not ASSERT before release(): an early return would skip it, and the future of
    // std::async waits in its destructor for the download, which the server still holds.
    EXPECT_TRUE(waitUntil([&] { return written == 37'000; }));
    EXPECT_TRUE(readFile(localFile) == content.substr(0, 37'000));
    // Shows that the download is still waiting, and lets the second pass after which progress is
    // due: 37,000 of 100,000 bytes are 37 percent.
    EXPECT_EQ(download.wait_for(std::chrono::seconds(1)), std::future_status::timeout);
    server.release();

    ASSERT_TRUE(download.get());
    EXPECT_EQ(written, 100'000);
    EXPECT_THAT(reports, testing::Contains(MatchesRegex(R"(/user1/a b.bin 37\.000000\|SPEED:[0-9.]+ KB/s)")));
    EXPECT_THAT(reports.back(), testing::StartsWith("/user1/a b.bin 100|SPEED:"));
}

TEST_F(Downloads, RangesWorkBeyondFourGiB)
{
    constexpr std::int64_t kStart = 5'000'000'000;
    // Opening empties the file, and writing behind its end leaves a gap that reads as zeros. The
    // start lies above 4,294,967,296, so an offset kept in 32 bits would come out wrong.
    std::ofstream(server.diskPath(kPath), std::ios::binary).seekp(kStart) << content;

    EXPECT_TRUE(getRange(kStart + 5));
    // The last byte is included: 5,000,000,005 + 10,000 - 1 = 5,000,010,004.
    EXPECT_EQ(server.lastRequest().header("Range"), "bytes=5000000005-5000010004");
    EXPECT_TRUE(buffer == content.substr(5, buffer.size()));

    // A download with a start writes at that place in the local file and must not empty it, so the
    // first byte has to survive.
    writeFile(localFile, "kept");
    request.rangeStart = kStart;
    request.appName = "my app";
    EXPECT_TRUE(connector.downloadFile(request));
    EXPECT_THAT(lastSent(), testing::EndsWith("&app=my%20app&redirect=1"));
    EXPECT_EQ(server.lastRequest().header("Range"), "bytes=5000000000-");
    std::ifstream local(localFile, std::ios::binary);
    EXPECT_EQ(local.get(), 'k');
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(local.seekg(kStart)), {}) == content);
}

TEST_F(Downloads, RangeMustBeTheBytesAskedForOrEndWithTheFile)
{
    struct Case {
        std::optional<Fault> fault;
        std::int64_t start;
        std::optional<std::string> bytes; ///< none: it fails
        std::int64_t fileSize = kUnspecified;
    };
    // A 200 means that the file comes from its beginning, which is right for a start of 0 and
    // wrong for 1.
    const auto wholeFile = Fault().reply(200, content.substr(0, buffer.size()));
    const auto few = [](const std::string& range) { return Fault().reply(206, "few", {{"Content-Range", range}}); };
    const std::int64_t size = std::ssize(content);
    // "few" has 3 bytes where 10,000 were asked for, which is right just at the end of the file.
    // Bytes 1-3 of 4 end with the last one and pass. Of 100,000, more would follow; with * the end
    // isn't known; 2-4 starts at the wrong byte; a file of 3 has no byte 3. Near the real end
    // 5,000 bytes are left, and 4,999 are a failure. At the end or behind it, an empty result is a
    // success.
    const Case cases[] = {
        {wholeFile, 1, {}},
        {wholeFile, 0, content.substr(0, buffer.size())},
        {Fault().reply(206, "few"), 1, {}},
        {few("bytes 1-3/100000"), 1, {}},
        {few("bytes 1-3/*"), 1, {}},
        {few("bytes 2-4/5"), 1, {}},
        {few("bytes 1-3/3"), 1, {}},
        {few("bytes 1-3/4"), 1, "few", 4},
        {Fault().cutOffAfter(9'999), 1, {}},
        {Fault().unknownLength(), 1, {}},
        {{}, size - 5'000, content.substr(size - 5'000), size},
        {Fault().cutOffAfter(4'999), size - 5'000, {}},
        {{}, size, "", size},
        {{}, 2 * size, "", size},
        {Fault().fail(416), size, {}},
    };
    for (const auto& [fault, start, bytes, fileSize] : cases) {
        if (fault)
            failNext(*fault);
        const auto result = getRange(start);
        const auto name = std::to_string(start) + " " + std::to_string(server.count());
        EXPECT_EQ(result.outcome, bytes ? TransferOutcome::Completed : TransferOutcome::Failed) << name;
        if (result && bytes) {
            EXPECT_TRUE(buffer.substr(0, result.received) == *bytes) << name;
            EXPECT_EQ(result.fileSize, fileSize) << name;
        }
    }

    failNext(wholeFile);
    request.rangeStart = 1;
    EXPECT_EQ(connector.downloadFile(request).errorText, kBadStatus);
}

TEST_F(Downloads, RefusalsLeaveTheLocalFileAlone)
{
    // Of these, just the 403 passes on the server's text, and has a fixed one when there is none.
    // The redirect to /nowhere reports 302, the status of the first reply.
    const std::tuple<Fault, int, const char*> cases[] = {
        {Fault().fail(401), 401, "Failed: Got Server Unauthorized Error. No Authentication to Download File"},
        {Fault().fail(403, "Not for you"), 403, "Not for you"},
        {Fault().fail(403), 403, "Failed: File Access Forbidden."},
        {Fault().fail(404, "gone"), 404, kBadStatus},
        {Fault().fail(302, "no location"), 302, kBadStatus},
        {Fault().redirect("/nowhere"), 302, kBadStatus},
    };
    writeFile(localFile, "old");
    for (const auto& [fault, status, text] : cases) {
        failNext(fault);
        const auto result = connector.downloadFile(request);
        EXPECT_EQ(result.errorText, text);
        EXPECT_EQ(result.replyStatus, status);
        // The call above has used up the fault.
        failNext(fault);
        EXPECT_EQ(getRange(0).errorText, text);
    }
    // Holds as long as the local file isn't emptied before the status has been checked.
    EXPECT_EQ(readFile(localFile), "old");
}

TEST_F(Downloads, BrokenBodiesAndUnwritableFilesFail)
{
    for (const auto framing : {Fault::Framing::ContentLength, Fault::Framing::Chunked, Fault::Framing::UntilClose}) {
        failNext(Fault().cutOffAfter(50'000).unknownLength(framing));
        const auto result = connector.downloadFile(request);
        EXPECT_EQ(result.outcome, TransferOutcome::Failed);
        EXPECT_EQ(result.errorText, "Download failed");
    }

    request.localPath = sandbox.root() / "missing" / "file";
    EXPECT_THAT(connector.downloadFile(request).errorText, testing::StartsWith("Failed: File not found"));
}

TEST_F(Downloads, FullDiskFails)
{
    // A limit on file sizes acts as a full disk does: a short write, then an error.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit usual{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &usual), 0);
    // One byte less than the content, so the write fails at the very end. Just the soft limit goes
    // down, since a process without privileges can't raise the hard one again.
    const rlimit tight{content.size() - 1, usual.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const auto result = connector.downloadFile(request);
    // Put back before the check, as the limit holds for the whole process and the files it writes.
    setrlimit(RLIMIT_FSIZE, &usual);
    EXPECT_EQ(result.errorText, "Download failed");
}

TEST_F(Downloads, OneRedirectIsFollowedAndOtherHostsGetNoCookies)
{
    failNext(Fault().redirect(server.downloadUrl(kPath)));
    const auto result = connector.downloadFile(request);
    EXPECT_TRUE(result && readFile(localFile) == content);
    // The status of the first reply, even though the download succeeded.
    EXPECT_EQ(result.replyStatus, 302);

    FakeServer storage;
    storage.publish("/a//blob", content);
    failNext(Fault().redirect(storage.url("localhost") + "/a//blob?key=a%2Bb"));
    EXPECT_TRUE(getRange(7));
    EXPECT_TRUE(buffer == content.substr(7, buffer.size()));
    EXPECT_EQ(storage.lastRequest().target, "/a//blob?key=a%2Bb");
    EXPECT_EQ(storage.lastRequest().header("Cookie"), "");

    // The second redirect in a row isn't followed and counts as a bad status.
    server.inject(Call::Download, Fault().redirect(server.downloadUrl(kPath)).times(2));
    EXPECT_EQ(connector.downloadFile(request).errorText, kBadStatus);
}

TEST_F(Downloads, CancelEndsAWaitForAHungServer)
{
    const std::function<TransferResult()> calls[] = {[&] { return connector.downloadFile(request); },
                                                     [&] { return getRange(0); }};
    // The first gives no reply at all; the second stalls in the body, short of the 10,000 bytes of
    // the range.
    for (const auto& fault : {Fault().hang(), Fault().pauseAt(5'000)}) {
        for (const auto& call : calls) {
            cancel.clear();
            // Calls held in earlier rounds count too, so the wait is for one more. It makes the
            // cancel meet a call that is waiting, not one yet to start.
            const auto heldBefore = server.heldCalls();
            failNext(fault);
            auto running = std::async(std::launch::async, call);
            EXPECT_TRUE(server.waitUntilHeld(heldBefore + 1));
            cancel.set();
            EXPECT_EQ(running.wait_for(kPatience), std::future_status::ready);
            EXPECT_TRUE(running.get().wasCancelled());
        }
    }
    // cancel is still set from the last round, so this call needs no hung server to end.
    EXPECT_EQ(connector.downloadFile(request).errorText, "Canceled by user");
}

TEST_F(Downloads, ImagesAreFetchedWithoutRedirects)
{
    EXPECT_TRUE(connector.downloadToFile("/core/getcustomimage?type=login", localFile));
    EXPECT_EQ(lastSent(), "GET /core/getcustomimage?type=login");
    for (const auto& fault : {Fault().redirect(server.downloadUrl(kPath)), Fault().fail(403, "no")}) {
        failNext(fault);
        // Unlike downloadFile, this follows no redirect and doesn't pass on the text of a 403.
        EXPECT_EQ(connector.downloadToFile("/core/getprofileimage", localFile).errorText, kBadStatus);
    }
    // Still the image of the first call: the failures haven't touched it.
    EXPECT_EQ(readFile(localFile), FakeServer::kBrandImage);
}

} // namespace
} // namespace Havena::test
