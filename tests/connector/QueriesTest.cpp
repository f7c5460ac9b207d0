/*
 * Checks the read-only queries of a logged-in connector: what they send, and how they tell a real
 * answer from a broken one. The tests put files on the fake server or queue a faulty reply, make
 * the query, and look at the result and at the output arguments. The common rule is that a failure
 * must not look like an empty folder or an absent file, and that outputs filled earlier survive
 * it.
 */
#include "tests/connector/ConnectorFixture.h"
#include "tests/support/Encoding.h"

#include <set>

namespace Havena::test {
namespace {

using Queries = ConnectorFixture;

const std::string kOneEntry = "<entries><entry><name>a</name></entry></entries>";

TEST_F(Queries, ListingIsAskedForCompressedAndGivesEveryEntry)
{
    constexpr std::size_t kFiles = 600;
    for (std::size_t number = 0; number < kFiles; ++number)
        server.putFile("/user1/a b/" + std::to_string(number), "x");
    EXPECT_EQ(connector.getFileList("/user1/a b").records.size(), kFiles);
    EXPECT_EQ(lastSent(), "POST /core/getfilelist path=%2Fuser1%2Fa%20b&showhidden=0");
    EXPECT_EQ(server.lastRequest().header("Accept-Encoding"), "gzip");
    // A set ignores repeats, so 600 members prove 600 different paths. With a callback the records
    // go there and the returned list stays empty.
    std::set<std::string> streamed;
    const auto streaming =
        connector.getFileList("/user1/a b", {}, [&](auto record) { streamed.insert(fieldOf(record, "path")); });
    EXPECT_TRUE(streaming && streaming.records.empty());
    EXPECT_EQ(streamed.size(), kFiles);
    EXPECT_TRUE(streamed.contains("/user1/a b/599"));

    failNext(Fault().reply(200, "<entries><meta><total>0</total></meta></entries>").unknownLength());
    // The hv and filestate parameters appear only when asked for; the request above had neither.
    // The reply's meta element ends up in metaRecords, so the folder still counts as empty.
    const auto list = connector.getFileList("/", {.showHidden = 1, .hvFlag = true, .fileStateFlag = true});
    EXPECT_EQ(lastSent(), "POST /core/getfilelist path=%2F&showhidden=1&hv=1&filestate=1");
    EXPECT_TRUE(list && list.records.empty());
    EXPECT_EQ(fieldOf(firstRecord(list.metaRecords), "total"), "0");
}

TEST_F(Queries, RefusedOrIncompleteListingIsNoEmptyFolder)
{
    const auto packed = encoding::gzipped(kOneEntry);
    auto damaged = packed;
    // A gzip stream ends with four bytes of checksum and four of length. The sixth byte from the
    // end lies in the checksum, so the data still unpacks in full and only the check can notice
    // the damage.
    damaged[damaged.size() - 6] ^= 1;
    const TextMap gzip{{"Content-Encoding", "gzip"}};
    // Of these failures only the 401 is passed on as a status. The body of ten characters and two
    // spaces is cut after ten, so the document is complete but shorter than announced, which still
    // fails. Cutting four bytes off the packed reply removes just its length field.
    const std::pair<Fault, int> cases[] = {
        {Fault().fail(401, "<entries/>"), 401},
        {Fault().fail(500, "<entries/>"), kNoStatus},
        {Fault().drop(), kNoStatus},
        {Fault().cutOffAfter(30), kNoStatus},
        {Fault().reply(200, "<entries/>  ").cutOffAfter(10), kNoStatus},
        {Fault().reply(200, packed.substr(0, packed.size() - 4), gzip), kNoStatus},
        {Fault().reply(200, damaged, gzip), kNoStatus},
        {Fault().reply(200, packed, {{"Content-Encoding", "GZIP"}}), kNoStatus},
    };
    for (const auto& [fault, status] : cases) {
        // Names the case in a failure message by the number of requests so far, since the rows
        // have no label.
        SCOPED_TRACE(server.count());
        failNext(fault);
        const auto list = connector.getFileList("/");
        EXPECT_FALSE(list);
        EXPECT_EQ(list.errorText, "Trouble retrieving file list.");
        EXPECT_EQ(list.replyStatus, status);
    }
}

TEST_F(Queries, FileInformationTellsAbsentFromUnknown)
{
    server.putFile("/user1/a&b", "12345");
    HVRecord record;
    EXPECT_EQ(connector.getFileInfo("/user1/a&b", record), RemoteLookup::Present);
    EXPECT_EQ(lastSent(), "GET /core/fileinfo?file=%2Fuser1%2Fa%26b");

    // Absent needs a successful reply that holds no entry. A 404 is not enough, even with
    // well-formed XML, and neither is a reply with two entries, a bare ampersand or a missing end.
    // A caller may act on Absent, so doubt has to give Unknown.
    const std::pair<Fault, RemoteLookup> cases[] = {
        {Fault(), RemoteLookup::Absent},
        {Fault().fail(404, "<html><p>Not found"), RemoteLookup::Unknown},
        {Fault().fail(404, "<entries/>"), RemoteLookup::Unknown},
        {Fault().reply(200), RemoteLookup::Absent},
        {Fault().fail(401, "<entries/>"), RemoteLookup::Unknown},
        {Fault().fail(503, "<entries/>"), RemoteLookup::Unknown},
        {Fault().drop(), RemoteLookup::Unknown},
        {Fault().reply(200, kOneEntry).cutOffAfter(0), RemoteLookup::Unknown},
        {Fault().reply(200, kOneEntry).cutOffAfter(9).unknownLength(), RemoteLookup::Unknown},
        {Fault().reply(200, "<entries>").unknownLength(Fault::Framing::UntilClose), RemoteLookup::Unknown},
        {Fault().reply(200, "<entries><entry><name>a&b</name></entry></entries>"), RemoteLookup::Unknown},
        {Fault().reply(200, "<entries><entry/><entry/></entries>"), RemoteLookup::Unknown},
    };
    for (const auto& [fault, expected] : cases) {
        SCOPED_TRACE(server.count());
        failNext(fault);
        EXPECT_EQ(connector.getFileInfo("/user1/other", record), expected);
    }
    // The file has five bytes. The record still describes it after the lookups above, so neither
    // Absent nor Unknown overwrites the output.
    EXPECT_EQ(fieldOf(record, "fullsize"), "5");
}

TEST_F(Queries, StatusNeedsA200)
{
    // Starts with one null record to show whether the list is touched. The 500 leaves it alone
    // although its body holds a status, while a 200 without records empties it.
    HVRecordList records(1);
    failNext(Fault().fail(500, "<s><status><a>1</a></status></s>"));
    EXPECT_FALSE(connector.getServerStatus(records, true));
    EXPECT_EQ(records, HVRecordList(1));

    failNext(Fault().reply(200, "<s/>"));
    EXPECT_TRUE(connector.getServerStatus(records, true));
    EXPECT_TRUE(records.empty());
}

TEST_F(Queries, LockInformationAndLinksChangeTheirOutputOnlyOnSuccess)
{
    server.putFile("/user1/a b", "x");
    server.lockAs("/user1/a b", "bob");
    HVRecord record;
    EXPECT_TRUE(connector.getFileLockInfo("/user1/a b", record));
    EXPECT_EQ(lastSent(), "GET /core/getfilelockinfo?path=%2Fuser1%2Fa%20b");
    std::string link;
    // Despite the helper's name this is a success: the connector accepts code 1 and takes the
    // reply's text as the link.
    failNext(Fault().refuse("https://link", "1"));
    EXPECT_TRUE(connector.getSharedLink("/user1/a b", link));
    EXPECT_EQ(lastSent(), "GET /core/getsharedlink?sharelocation=%2Fuser1%2Fa%20b");

    for (const auto& fault : {Fault().refuse("no"), Fault().reply(200, kDoubleReply), Fault().drop()}) {
        // The fault is applied twice because two calls follow in each round. It is copied since
        // the loop's element is const.
        server.inject(Call::Any, Fault(fault).times(2));
        EXPECT_FALSE(connector.getFileLockInfo("/user1/a b", record));
        EXPECT_FALSE(connector.getSharedLink("/user1/a b", link));
    }
    // Both values date from before the failures, so a failed call has not cleared or replaced
    // them.
    EXPECT_EQ(fieldOf(record, "lockedby"), "bob");
    EXPECT_EQ(link, "https://link");
}

} // namespace
} // namespace Havena::test
