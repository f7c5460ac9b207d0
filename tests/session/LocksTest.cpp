/*
 * Tests how a session locks files on the server and reads what the server says about them. The
 * lock tests inject answers for the lock call and the file information call, then check the result
 * together with the requests sent and the notices shown, since a refusal may be ignored, tried
 * again or reported. The last tests need no server and call HVUtil directly.
 */
#include "core/Activities.h"
#include "tests/session/ConfigSeen.h"
#include "tests/session/SessionFixture.h"
#include "tests/support/Files.h"

#include <Poco/DateTimeParser.h>

namespace Havena::test {
namespace {

using namespace testing;

constexpr auto kFile = "/user1/a.docx";

class Locks : public SessionFixture {
protected:
    void SetUp() override
    {
        server.putFile(kFile, "abc");
        ASSERT_TRUE(logIn());
    }

    // The text "shown" stands for the path in messages to the user, as the notice for an
    // unreachable server proves; the request itself goes by kFile.
    HVLockResult lock(HVLockMode mode = HVLockMode::Write, bool notify = true)
    {
        return session.lockFileByRemotePath(kFile, "shown", mode, notify);
    }
};

TEST_F(Locks, ARequestCarriesItsModeAndExpiry)
{
    EXPECT_EQ(lock(), HVLockResult::Locked);
    auto request = server.lastRequest(Call::Lock);
    EXPECT_EQ(request.param("readlock"), "0");
    EXPECT_THAT(request.param("expiration"), MatchesRegex("... ... .. ..:..:.. GMT ...."));
    int zone = 0;
    const auto expiry = Poco::DateTimeParser::parse("%w %b %d %H:%M:%S GMT %Y", request.param("expiration"), zone);
    // Ten minutes ahead, give or take one for the time the test itself takes.
    EXPECT_NEAR((expiry - Poco::DateTime()).totalSeconds(), 600, 60);

    sandbox.set("disablelockexpiration", "1");
    // Without this wait the next lock could still go out under the old setting, with an absolute
    // time.
    awaitConfigSeen();
    EXPECT_EQ(lock(HVLockMode::Read), HVLockResult::Locked);
    request = server.lastRequest(Call::Lock);
    EXPECT_EQ(request.param("readlock"), "1");
    EXPECT_FALSE(request.params.contains("expiration"));
    EXPECT_EQ(request.param("relative_expiration"), "600");

    HVRecord info;
    ASSERT_TRUE(session.getFileLockInfo(kFile, info));
    EXPECT_EQ(fieldOf(info, "lockedby"), session.getProfile());
}

TEST_F(Locks, ARefusalIsIgnoredOnlyForAKnownHarmlessReason)
{

    const std::string needsAccess = "lock is allowed only if write access is available.";
    const auto because = [](const std::string& reason) { return Texts{formatActivity("Act68", {reason})}; };
    // A known reason is enough to ignore a refusal, but "disabled" must match to the letter: one
    // more full stop and it counts. For other reasons the file information decides: an empty list
    // means the file is absent and the refusal harmless, while a failed question leaves it
    // standing. The refusal for lack of write access is tried once more, hence two requests.
    const struct {
        const char* name;
        Fault lockCall;
        Fault infoCall;
        HVLockResult result;
        std::size_t requests;
        Texts notices;
    } cases[] = {
        {"disabled", Fault().refuse("Lock has been disabled by admin"), {}, HVLockResult::Ignored, 1, {}},
        {"inexact",
         Fault().refuse("Lock has been disabled by admin."),
         {},
         HVLockResult::Refused,
         1,
         because("Lock has been disabled by admin.")},
        {"new", Fault().refuse("LOCK REQUESTED FOR INVALID PATH: /x"), {}, HVLockResult::Ignored, 1, {}},
        {"absent", Fault().refuse("No"), Fault().reply(200, "<entries/>"), HVLockResult::Ignored, 1, {}},
        {"unknown", Fault().refuse("No"), Fault().fail(), HVLockResult::Refused, 1, because("No")},
        {"second try", Fault().refuse(needsAccess).times(1), {}, HVLockResult::Locked, 2, {}},
        {"no third", Fault().refuse(needsAccess), {}, HVLockResult::Refused, 2, because(needsAccess)},
        {"unreachable", Fault().drop(), Fault().drop(), HVLockResult::Refused, 1, {formatActivity("Act70", {"shown"})}},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.name);
        server.clearFaults();
        // The counts below are per case, so requests of the case before must not be included.
        server.clearRequests();
        server.inject(Call::Lock, expected.lockCall);
        server.inject(Call::FileInfo, expected.infoCall);
        EXPECT_EQ(lock(), expected.result);
        EXPECT_EQ(server.count(Call::Lock), expected.requests);
        EXPECT_EQ(takeNotifications(), expected.notices);
        EXPECT_EQ(takeActivities(), expected.notices);
    }
    // The faults of the last case, "unreachable", are still in force. The lock is refused as
    // before, but without notify there must be neither a notification nor an activity.
    EXPECT_EQ(lock(HVLockMode::Write, false), HVLockResult::Refused);
    EXPECT_THAT(takeNotifications(), IsEmpty());
    EXPECT_THAT(takeActivities(), IsEmpty());
}

TEST_F(Locks, AnItemIsPresentWhenItIsAFolderOrHasASizeAndUnknownWithoutOne)
{
    // The size 5000000000 does not fit into 32 bits and must still be read. "12a" starts like a
    // number but is none, so it counts like a missing size.
    const std::pair<std::string, RemoteLookup> cases[] = {
        {"<type>dir</type>", RemoteLookup::Present},
        {"<type>file</type><fullsize>5000000000</fullsize>", RemoteLookup::Present},
        {"<type>file</type><fullsize>12a</fullsize>", RemoteLookup::Unknown},
        {"<type>file</type>", RemoteLookup::Unknown},
    };
    HVRecord record;
    for (const auto& [fields, lookup] : cases) {
        server.inject(Call::FileInfo, Fault().reply(200, "<entries><entry>" + fields + "</entry></entries>").times(1));
        EXPECT_EQ(session.getFileInfoWrap(kFile, record), lookup) << fields;
    }

    // Without a session the answer is "unknown", not "absent": nobody has asked the server, so
    // nothing may be concluded about the file.
    session.processExiting();
    EXPECT_EQ(session.getFileInfoWrap(kFile, record), RemoteLookup::Unknown);
    EXPECT_FALSE(session.getFileLockInfo(kFile, record));
    EXPECT_EQ(lock(), HVLockResult::Refused);
}

TEST(FileInformation, TheTimeInUtcWinsEvenWhenEmpty)
{
    const auto record = std::make_shared<HVFields>(HVFields{{"modifiedepoch", "1"}});
    EXPECT_EQ(HVUtil::getModifiedEpoch(record), "1");
    // The key's presence decides, not its value: the older field is used only when this one is
    // missing.
    record->emplace("modifiedepochutc", "");
    EXPECT_EQ(HVUtil::getModifiedEpoch(record), "");
}

TEST(FileInformation, OnlyAReadableFileHasADigest)
{
    const TempFolder folder;
    writeFile(folder / "a", std::string(1'000'000, 'a'));
    std::string digest;
    EXPECT_TRUE(HVUtil::calculateFileMD5(folder / "a", digest));
    for (const auto& path : Texts{folder / "missing", folder.path(), ""})
        EXPECT_FALSE(HVUtil::calculateFileMD5(path, digest)) << path;
    // Checked after the failures on purpose: they must leave the digest of the million letters as
    // it was.
    EXPECT_EQ(digest, "7707d6ae4e027c70eea2a935c2296f21");
}

} // namespace
} // namespace Havena::test
