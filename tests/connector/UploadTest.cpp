/*
 * Uploads a ten-byte file through the fixture's connector and checks what reaches its server, what
 * is stored there and what the caller gets back. The Uploads constructor writes and dates the
 * file, and request holds defaults that a test may change before it calls chunkedUploadFile, which
 * sends one request per chunk, or uploadFile, which sends a single one. sentOffsets reads the
 * server's record of requests, which grows through a test until clearRequests empties it.
 */
#include "shared/connector/Upload.h"
#include "shared/connector/BandwidthLimiter.h"
#include "tests/connector/ConnectorFixture.h"

namespace Havena::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// Each delimiter line is two dashes followed by the boundary from the Content-Type header, and the
// last one ends in two more. The name goes in as given, so a test passes it already escaped.
std::string multipartBody(const std::string& name, const std::string& data)
{
    return "-----------------------------248221545120005\r\n"
           "Content-Disposition: form-data; name=\"filedata\"; filename=\"" +
           name + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data +
           "\r\n-----------------------------248221545120005--\r\n";
}

class Uploads : public ConnectorFixture {
protected:
    Uploads()
    {
        writeFile(localFile, "0123456789");
        setFileTime(localFile, 1704164645);
    }

    [[nodiscard]] std::vector<std::string> sentOffsets() const
    {
        std::vector<std::string> offsets;
        for (const auto& sent : server.requests(Call::Upload))
            offsets.push_back(sent.param("offset") + (sent.param("complete") == "1" ? " last" : ""));
        return offsets;
    }

    std::atomic<bool> cancel = false;
    // The bytes come from localPath and the name from nameSourcePath, which need not exist while a
    // date is given. The date is already percent-encoded and goes into the address as it stands.
    UploadRequest request{.remoteFolder = "/user1",
                          .localPath = localFile,
                          .nameSourcePath = "/not/there/a b.txt",
                          .cancelFlag = &cancel,
                          .chunkSize = 4,
                          .date = "2020-05-06%2007%3A08%3A09"};
};

TEST_F(Uploads, ChunksCarryTheirPlaceAndReportProgress)
{
    std::vector<std::string> lines;
    std::vector<int> percentages;
    connector.setUploadStatusCallback([&](const std::string& line) {
        lines.push_back(line);
        // at() throws when the upload has no entry, so it must be listed during every report, the
        // one at 100 included. The connector must also allow this call from inside its callback.
        percentages.push_back(connector.getUploadProgress().at("/user1/a b.txt"));
    });
    ASSERT_TRUE(connector.chunkedUploadFile(request));

    EXPECT_EQ(server.content("/user1/a b.txt"), "0123456789");
    EXPECT_THAT(sentOffsets(), ElementsAre("0", "4", "8 last"));
    EXPECT_EQ(lastSent(), "POST /upload?appname=explorer&path=%2Fuser1&expandzip=0&offset=8&complete=1"
                          "&date=2020-05-06%2007%3A08%3A09&overwrite=1&filesize=10 " +
                              multipartBody("a b.txt", "89"));
    EXPECT_EQ(server.lastRequest().header("Content-Type"),
              "multipart/form-data; boundary=---------------------------248221545120005");
    EXPECT_THAT(percentages, ElementsAre(0, 40, 80, 100));
    EXPECT_EQ(lines.front(), "|RUNNING|NAME:/user1/a b.txt|PROGRESS:0|SIZE:10.000000|SPEED:0 Bytes/s");
    EXPECT_EQ(lines.back(), "|RUNNING|NAME:/user1/a b.txt|PROGRESS:100|SIZE:10.000000|SPEED:0");
    EXPECT_TRUE(connector.getUploadProgress().empty());
}

// Where nothing stood, the first part is refused if something has come meanwhile; the later parts continue the upload.
TEST_F(Uploads, OnlyTheFirstChunkGoesWithoutOverwriting)
{
    request.overwrite = false;
    ASSERT_TRUE(connector.chunkedUploadFile(request));
    std::vector<std::string> overwrites;
    for (const auto& sent : server.requests(Call::Upload))
        overwrites.push_back(sent.param("overwrite"));
    EXPECT_THAT(overwrites, ElementsAre("0", "1", "1"));

    // Now the name is taken, so the first part, sent with overwrite=0, is refused and the stored
    // file stays.
    server.putFile("/user1/a b.txt", "theirs");
    EXPECT_FALSE(connector.chunkedUploadFile(request));
    EXPECT_EQ(server.content("/user1/a b.txt"), "theirs");
}

TEST_F(Uploads, OnlyTheSingleFormSendsAnEmptyFile)
{
    writeFile(localFile, "");
    // Writing renews the modification time, so it is set again.
    setFileTime(localFile, 1704164645);
    EXPECT_TRUE(connector.chunkedUploadFile(request));
    EXPECT_EQ(server.count(), 0U);

    EXPECT_TRUE(connector.uploadFile(request));
    // The single form takes the date from the file even though request.date is set, and it has no
    // offset.
    EXPECT_EQ(lastSent(), "POST /upload?appname=explorer&path=%2Fuser1&expandzip=0&date=2024-01-02%2003%3A04%3A05"
                          "&overwrite=1&filesize=0&complete=1 " +
                              multipartBody("a b.txt", ""));
    EXPECT_FALSE(server.lastRequest().hasHeader("Connection"));
}

TEST_F(Uploads, WithoutADateTheNamingFileGivesIt)
{
    // There is no nameSourcePath, so name and date both come from localPath. The slash that ends
    // the folder is not doubled.
    EXPECT_TRUE(connector.chunkedUploadFile({.remoteFolder = "/user1/", .localPath = localFile}));
    EXPECT_EQ(server.modifiedTime("/user1/local.bin"), 1704164645);

    const auto source = sandbox.root() / "report.docx";
    writeFile(source, "other");
    setFileTime(source, 1600000000);
    EXPECT_TRUE(
        connector.chunkedUploadFile({.remoteFolder = "/user1", .localPath = localFile, .nameSourcePath = source}));
    EXPECT_EQ(server.modifiedTime("/user1/report.docx"), 1600000000);
}

TEST_F(Uploads, NameCannotBreakOutOfThePartHeader)
{
    // A bare quote would end the filename and a line break would end the header line, so they
    // travel as %22, %0D and %0A.
    request.nameSourcePath = "a\"b\r\nc";
    connector.uploadFile(request);
    EXPECT_EQ(server.lastRequest().body, multipartBody("a%22b%0D%0Ac", "0123456789"));
}

TEST_F(Uploads, SuccessNeedsTheWordAndTheStatus)
{
    // The word counts anywhere in the body but with its exact case, so "ok" and "succeeded" fail
    // despite status 200. Line breaks are dropped from the error text, and a success leaves it
    // empty.
    const std::tuple<Fault, bool, const char*> cases[] = {
        {Fault().reply(200, "All OK here"), true, ""},
        {Fault().reply(201, "Succeeded"), true, ""},
        {Fault().reply(200, "ok\r\nsucceeded\r\n"), false, "oksucceeded"},
        {Fault().fail(500, "BROKEN"), false, "BROKEN"},
        {Fault().fail(401, "Bad TOKEN"), false, "Bad TOKEN"},
        {Fault().loseReply(), false, "Failed: No message received"},
    };
    // One chunk holds the whole file, so each form sends one request and the two faults cover both
    // calls.
    request.chunkSize = 10;
    for (const auto& [fault, succeeds, text] : cases) {
        server.inject(Call::Upload, Fault(fault).times(2));
        for (const auto& result : {connector.chunkedUploadFile(request), connector.uploadFile(request)}) {
            EXPECT_EQ(static_cast<bool>(result), succeeds) << text;
            EXPECT_EQ(result.errorText, text);
        }
        EXPECT_TRUE(connector.getUploadProgress().empty());
    }
}

// The caller looks at the place once more just before the last chunk, which goes only on its word.
TEST_F(Uploads, TheLastChunkWaitsForTheCallersWord)
{
    std::vector<std::int64_t> asked;
    // The argument is the number of bytes already sent, 8 after two chunks of four.
    request.beforeLastChunk = [&](std::int64_t sent) {
        asked.push_back(sent);
        EXPECT_THAT(sentOffsets(), ElementsAre("0", "4"));
        return TransferResult{TransferOutcome::Completed};
    };
    ASSERT_TRUE(connector.chunkedUploadFile(request));
    EXPECT_THAT(asked, ElementsAre(8));
    EXPECT_EQ(server.content("/user1/a b.txt"), "0123456789");

    server.remove("/user1/a b.txt");
    // sentOffsets would otherwise still show the first upload.
    server.clearRequests();
    // This result refuses, and its text becomes the upload's own error.
    request.beforeLastChunk = [](std::int64_t) { return TransferResult{.errorText = "theirs is there"}; };
    EXPECT_EQ(connector.chunkedUploadFile(request).errorText, "theirs is there");
    EXPECT_THAT(sentOffsets(), ElementsAre("0", "4"));
    EXPECT_FALSE(server.exists("/user1/a b.txt"));
    EXPECT_TRUE(connector.getUploadProgress().empty());

    // A file of one chunk has nothing before it to wait on.
    request.chunkSize = 10;
    asked.clear();
    request.beforeLastChunk = [&](std::int64_t sent) {
        asked.push_back(sent);
        return TransferResult{};
    };
    EXPECT_TRUE(connector.chunkedUploadFile(request));
    EXPECT_TRUE(asked.empty());
}

TEST_F(Uploads, RefusedOrCancelledUploadSendsNoFurtherChunk)
{
    // Lets the first chunk pass and fails the second.
    server.inject(Call::Upload, Fault().fail(500, "full").after(1).times(1));
    EXPECT_EQ(connector.chunkedUploadFile(request).errorText, "full");

    connector.setUploadStatusCallback([&](const std::string&) { cancel = true; });
    const auto result = connector.chunkedUploadFile(request);
    EXPECT_TRUE(result.wasCancelled());
    EXPECT_EQ(result.errorText, "Canceled by user");
    // 0 and 4 belong to the refused upload, the last 0 to the cancelled one, whose first chunk
    // still went out.
    EXPECT_THAT(sentOffsets(), ElementsAre("0", "4", "0"));
}

TEST_F(Uploads, FileThatShrinksOrIsMissingFails)
{
    // The file is cut from ten bytes to nine while the upload is under way, so the last chunk
    // comes up a byte short.
    connector.setUploadStatusCallback([&](const std::string&) { std::filesystem::resize_file(localFile, 9); });
    EXPECT_THAT(connector.chunkedUploadFile(request).errorText, StartsWith("Failed: "));
    EXPECT_FALSE(server.exists("/user1/a b.txt"));

    std::filesystem::remove(localFile);
    EXPECT_EQ(connector.chunkedUploadFile(request).errorText, "Failed: Opening File for upload");
    EXPECT_THAT(connector.uploadFile(request).errorText, StartsWith("Failed: File not found"));
}

TEST_F(Uploads, SizesAndOffsetsGoBeyondFourGiB)
{
    // Both numbers exceed 32 bits, where 5000000000 would wrap to 705032704. The size comes from
    // the file, and only the address is built, so nothing is sent.
    std::filesystem::resize_file(localFile, 6'000'000'000);
    EXPECT_THAT(Upload(request).chunkAddress(5'000'000'000, false, "d"),
                HasSubstr("&offset=5000000000&complete=0&date=d&overwrite=1&filesize=6000000000"));
}

TEST_F(Uploads, WithoutALimitNoTransferIsCut)
{
    auto& limiter = BandwidthLimiter::getBWLimiterInstance();
    constexpr std::int64_t kHuge = std::int64_t{1} << 40;
    EXPECT_EQ(limiter.reserveBW_upload(kHuge, {}), kHuge);
    EXPECT_EQ(limiter.reserveBW_download(kHuge, {}), kHuge);

    // More than the file holds, so the chunk at offset 0 is also the last.
    request.chunkSize = 100;
    EXPECT_TRUE(connector.chunkedUploadFile(request));
    EXPECT_THAT(sentOffsets(), ElementsAre("0 last"));

    failNext(Fault().unknownLength());
    const auto download = connector.downloadFile({.remotePath = "/user1/a b.txt", .localPath = localFile});
    EXPECT_TRUE(download);
    EXPECT_EQ(download.errorText, "") << "there is no limit that a reply without a length escapes";
    EXPECT_EQ(readFile(localFile), "0123456789");
}

} // namespace
} // namespace Havena::test
