#include "core/Activities.h"
#include "core/Log.h"
#include "settings/FsDB.h"
#include "tests/core/LogCapture.h"
#include "tests/session/ConfigSeen.h"
#include "tests/session/SessionFixture.h"

namespace Havena::test {
namespace {

using namespace testing;
using Configuration = SessionFixture;
using Policies = SessionFixture;

void store(const char* key, const char* value)
{
    FsDB::instance().setValue(kSectionConfig, key, value);
}

TEST_F(Configuration, AChangeIsSeenByTheNextQuestionOrAnEditByHandWithinASecond)
{
    constexpr std::chrono::seconds kByHand{1};
    EXPECT_FALSE(session.isPrecachingDisabled());
    store("disableprecaching", "1");
    EXPECT_TRUE(session.isPrecachingDisabled());

    for (const std::string value : {"1", "01", "true", "1"}) {
        sandbox.set("enablethumbnailpreview", value);
        EXPECT_TRUE(waitUntil([&] { return session.isThumbnailPreviewEnabled() == (value == "1"); }, kByHand)) << value;
    }

    EXPECT_EQ(session.getCurrentLanguage(), "english");
    sandbox.writeAdminDefaults({{"currentlanguage", "german"}});
    EXPECT_TRUE(waitUntil([&] { return session.getCurrentLanguage() == "german"; }, kByHand));
}

TEST_F(Configuration, IsLoadedOnlyWhenAskedForAndChanged)
{
    const auto first = session.getConfigRecords(true);
    EXPECT_EQ(session.getConfigRecords(true), first) << "the very same record objects";

    sandbox.set("profile", "other");
    awaitConfigSeen();
    sandbox.set("profile", "third");
    EXPECT_EQ(session.getSetting("profile", false), "other");
    EXPECT_TRUE(waitUntil([&] { return session.getSetting("profile", true) == "third"; }));
    EXPECT_EQ(fieldOf(first.front(), "profile"), "user1");
}

TEST_F(Configuration, AnEditUndoneAtOnceIsSeen)
{
    awaitConfigSeen();
    EXPECT_EQ(session.getSetting("profile", true), "user1");
    sandbox.set("profile", "other");
    store("friendlyname", "a write of the daemon's own, which has the file read again");
    EXPECT_EQ(session.getSetting("profile", true), "other");
    sandbox.set("profile", "user1");
    EXPECT_TRUE(waitUntil([&] { return session.getSetting("profile", true) == "user1"; }, std::chrono::seconds(1)));
}

TEST_F(Configuration, AMissingOneIsNotKept)
{
    std::filesystem::remove(sandbox.bundle() / "config.xml");
    EXPECT_TRUE(waitUntil([&] { return session.getConfigRecords(true).empty(); }));
    sandbox.configure({});
    EXPECT_EQ(session.getSetting("profile", false), "user1");
}

TEST_F(Policies, TheDownloadLimitIsTheStoredNumberOfMegabytes)
{
    EXPECT_EQ(session.maxDLSize(), 52'428'800);
    for (const auto& [text, bytes] : {std::pair("+4096", 4'294'967'296), {"0", 0}, {"-1", 0}}) {
        store("maxdownloadsizeinmb", text);
        EXPECT_EQ(session.maxDLSize(), bytes) << text;
    }
    for (const auto* bad : {"", "50MB", " 5", "2147483648"}) {
        store("maxdownloadsizeinmb", bad);
        EXPECT_EQ(session.maxDLSize(), 52'428'800) << bad;
        EXPECT_EQ(FsDB::instance().getValue(kSectionConfig, "maxdownloadsizeinmb"), "50") << bad;
    }
}

TEST_F(Policies, OnlyOfficeDocumentsMayReachTheDownloadLimit)
{
    constexpr std::int64_t kLimit = 1 << 20;
    store("maxdownloadsizeinmb", "1");
    sizes = {{"/below", kLimit - 1}, {"/a.DOCX", kLimit}, {"/a.docx.zip", kLimit}, {"/~a.docx", kLimit + 1}};

    EXPECT_TRUE(session.isDownloadable("/below/"));
    EXPECT_TRUE(session.isDownloadable("/a.DOCX"));
    EXPECT_FALSE(session.isDownloadable("/a.docx.zip"));
    EXPECT_FALSE(session.isDownloadable("/~a.docx"));
    EXPECT_FALSE(session.isDownloadable("/unknown.docx"));
    EXPECT_THAT(takeActivities(), ElementsAre(formatActivity("Act66", {"/a.docx.zip", "1048576", "1048576"}),
                                              formatActivity("Act66", {"/~a.docx", "1048577", "1048576"})));
    EXPECT_THAT(takeNotifications(), IsEmpty());

    store("maxdownloadsizeinmb", "0");
    EXPECT_TRUE(session.isDownloadable("/a.docx.zip"));
}

TEST_F(Policies, AutoLockTypesAreTakenAsWritten)
{
    sandbox.set("autolocktypes", "odt, DOC\npsd");
    EXPECT_THAT(session.getAutoLockTypes(), ElementsAre("", "DOC", "odt", "psd"));
    EXPECT_TRUE(session.isAutoLockType("/a.ODT"));
    EXPECT_FALSE(session.isAutoLockType("/a.DOC"));
    EXPECT_FALSE(session.isAutoLockType("/folder.odt/odt"));
}

TEST_F(Policies, TheUserIsToldWhyANameIsRefused)
{
    const std::pair<const char*, Texts> cases[] = {
        {"/a:b/ c/trailing ", {}},
        {"/\u00a0a", {}},
        {"/d/a<b\\c", {formatActivity("Act104", {"a<b\\c", "\\"})}},
        {"/d/ a*", {formatActivity("Act104", {" a*", "*"})}},
        {"/d/\ta", {formatActivity("Act105", {"\ta"})}},
        // The upload could not carry these as they are; the notice shows them on one line.
        {"/d/new\nline.txt", {formatActivity("Act104", {"new\\nline.txt", "\\n"})}},
        {"/d/\ra", {formatActivity("Act104", {"\\ra", "\\r"})}},
        {"/d/a:\n", {formatActivity("Act104", {"a:\\n", ":"})}},
    };
    for (const auto& [path, notices] : cases) {
        EXPECT_EQ(HVUtil::isRenamePathCorrect(path), notices.empty()) << path;
        EXPECT_EQ(takeNotifications(), notices) << path;
    }
    EXPECT_THAT(takeActivities(), IsEmpty());
}

TEST(DebugTexts, DescribeOperationsAndListings)
{
    const LogCapture log;
    const InPayload rename{.op = OpType::Rename, .path = "/a", .toPath = "/b", .pathLocked = true};
    HVUtil::logFsOperation("Run", rename, true);
    HVUtil::logFsOperation("Hidden", rename, false);
    setLogLevel(LogLevel::Debug);
    HVUtil::logFsOperation("Odd", {.op = OpType{11}, .path = "/a", .toPath = "", .skip = true}, false);
    HVUtil::printFolderContentData("T", {{"/d", true, 7}});

    EXPECT_THAT(log.lines(),
                ElementsAre("Run OP=[Renaming]PATH=[/a]TOPATH=[/b]OFFSET=[-1]SIZE=[-1]SKIP=[0] WITH_LOCK=[1]",
                            "Odd OP=[Unknown operation]PATH=[/a]TOPATH=[]OFFSET=[-1]SIZE=[-1]SKIP=[1]",
                            EndsWith("] : T " + std::string(49, '*')), EndsWith("] : T  : /d : 1 : 7")));
}

} // namespace
} // namespace Havena::test
