/*
 * Pins down the names of the folders in which an account keeps its cache and its recovered files.
 * The hash tests fix the numbers that serve as folder names when short paths are enabled; the
 * others ask AccountFolders directly with many settings, then a logged-in session whose settings
 * change under it.
 */
#include "session/AccountFolders.h"
#include "session/CityHash.h"
#include "settings/FsDB.h"
#include "tests/core/LogCapture.h"
#include "tests/session/SessionFixture.h"

namespace Havena::test {
namespace {

using namespace testing;
using Folders = SessionFixture;

// The numbers must not change: with "enableshortcachepath" they are the folder names, and another
// result would leave a user's existing cache and recovered files behind. The one for "user1"
// appears again as a folder below.
TEST(ProfileHash, NamesTheFoldersThatOtherBuildsMade)
{
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"", 11160318154034397263U},
        {"abc", 4220206313085259313U},
        {"user1", 1789713958700957985U},
        {"first.last", 7869679405054236799U},
        {"first.last@example.com", 9181769197986831031U},
        {"a.rather.long.profile.name@files.example.com", 15902002171929557844U},
    };
    for (const auto& [profile, hash] : cases)
        EXPECT_EQ(cityHash64(profile), hash) << profile;
}

TEST(ProfileHash, StaysTheSameForProfilesOfMoreThanOneBlock)
{
    // Has 44 characters, so three in a row make 132, enough for the longest size of 129.
    const std::string name = "a.rather.long.profile.name@files.example.com";
    const std::pair<std::size_t, std::uint64_t> cases[] = {
        {65, 10695177236516815036U}, {128, 12130864459001139925U}, {129, 1631720380280542528U}};
    for (const auto& [size, hash] : cases)
        EXPECT_EQ(cityHash64((name + name + name).substr(0, size)), hash) << size;
}

TEST(ProfileHash, EveryByteOfALongProfileCounts)
{
    for (const std::size_t size : {64U, 65U, 128U, 129U}) {
        std::set<std::uint64_t> hashes;
        for (std::size_t at = 0; at < size; ++at)
            hashes.insert(cityHash64(std::string(size, 'a').replace(at, 1, "b")));
        // The variants differ only in where the "b" stands, so as many hashes as places means that
        // no two of them collide.
        EXPECT_EQ(hashes.size(), size);
    }
}

TEST_F(Folders, LieWhereTheSettingsSay)
{
    const std::string data = sandbox.dataFolder();
    const std::string home = sandbox.home();
    const std::string usual = data + "/host1_8443.user1";
    const std::string hashed = data + "/1789713958700957985";
    struct Case {
        HVFields settings;
        std::string account;
        // Built from the member before it, so the order of the two matters. A case that gives only
        // settings and account expects the usual subfolder.
        std::string recovered = account + "/Recovered";
    };
    // Parts that are ".." become "__", so no setting can climb out of the data folder. This is
    // judged after url, dot and profile are joined: an empty url with profile "." gives ".." and
    // thus "__", while ".." followed by the dot gives "...", which stays. In the last case only
    // the first account name in the path is replaced by the hash.
    const Case cases[] = {
        {{}, usual},
        {{{"cachelocation", "Default"}, {"recoveredlocation", ""}}, usual},
        {{{"cachelocation", "${HOME}/Caches/"}}, home + "/Caches/host1_8443.user1"},
        {{{"enableshortcachepath", "1"}}, hashed},
        {{{"url", "http://host1/sub"}}, data + "/host1/sub.user1"},
        {{{"url", "host1:80"}}, data + "/host1_80.user1"},
        {{{"url", ""}}, data + "/.user1"},
        {{{"profile", "x/../..\\.."}}, data + "/host1_8443.x/__/__/__"},
        {{{"url", "https://../.."}, {"profile", "/.."}}, data + "/__/.../__"},
        {{{"url", ""}, {"profile", "."}}, data + "/__"},
        {{{"recoveredlocation", "${HOME}\\Saved"}}, usual, home + "/Saved"},
        {{{"recoveredlocation", "/r/host1_8443.user1/host1_8443.user1"}, {"enableshortcachepath", "1"}},
         hashed,
         "/r/1789713958700957985/host1_8443.user1"},
    };
    AccountFolders folders;
    for (const auto& expected : cases) {
        const auto settings = std::make_shared<HVFields>(expected.settings);
        // insert() leaves existing keys alone, so these are defaults and a case's own url or
        // profile wins, even an empty one.
        settings->insert({{"url", "https://host1:8443/"}, {"profile", "user1"}});
        EXPECT_EQ(folders.cacheFolder(settings), expected.account + "/Cache");
        EXPECT_EQ(folders.recoveredFolder(settings), expected.recovered);
    }
}

TEST_F(Folders, StayThoseOfTheLoginUntilTheNextOne)
{
    ASSERT_TRUE(logIn());
    const std::string account = sandbox.dataFolder() / ("127.0.0.1_" + std::to_string(server.port()) + ".user1");

    sandbox.configure({{"profile", "abc"}, {"enableshortcachepath", "1"}});
    EXPECT_EQ(session.getRecoveredFolder(), account + "/Recovered");
    EXPECT_EQ(session.getCacheFolder(false), account + "/Cache");
    session.processExiting();
    // Even the end of the session does not switch to the new settings; only the next login does.
    // The number below is the hash of "abc" from the first test.
    EXPECT_EQ(session.getCacheFolder(false), account + "/Cache");

    logIn();
    EXPECT_EQ(session.getCacheFolder(false), sandbox.dataFolder() / "4220206313085259313/Cache");
    EXPECT_EQ(session.getRecoveredFolder(), sandbox.dataFolder() / "4220206313085259313/Recovered");
}

TEST_F(Folders, ANewRecoveredLocationIsTakenAtOnceAndLoggedOnce)
{
    ASSERT_TRUE(logIn());
    EXPECT_THAT(session.getRecoveredFolder(), EndsWith("/Recovered"));
    FsDB::instance().setValue(kSectionConfig, "recoveredlocation", "/elsewhere");

    // Capturing has to start before the first question, as it is the asking that notices the new
    // value and logs it. The second question finds it known and adds no line.
    const LogCapture log;
    EXPECT_EQ(session.getRecoveredFolder(), "/elsewhere");
    EXPECT_EQ(session.getRecoveredFolder(), "/elsewhere");
    EXPECT_THAT(log.lines(), Contains(EndsWith(" : Recovered folder path configured to /elsewhere")).Times(1));
}

} // namespace
} // namespace Havena::test
