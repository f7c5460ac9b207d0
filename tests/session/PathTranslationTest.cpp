#include "session/HVPathPrefixTable.h"
#include "session/PathText.h"

#include <gtest/gtest.h>

namespace Havena {
namespace {

using Case = std::pair<const char*, const char*>;

HVPathPrefixTable tableFor(HVFields status = {}, const std::string& profile = "user1",
                           const HVTopFolderNames& names = {})
{
    status.insert({{"teamfolderenabled", "1"}, {"teamfoldername", "Team Folders"}, {"teamfolderaccount", "teamacct"}});
    return {std::make_shared<HVFields>(status), profile, names, {}};
}

TEST(PathTranslation, VolumePathsBecomeServerPaths)
{
    const Case cases[] = {
        {"/", ""},
        {"\\", ""},
        {"/My Files", "/user1"},
        {"/My Files/a.txt", "/user1/a.txt"},
        {"\\My Files\\a.txt", "/user1/a.txt"},
        {"/My Files/Report (user2)/a", "/user1/Report (user2)/a"},
        {"/My Files2/x", "/My Files2/x"},
        {"/Team Folders/x (y)", "/SHARED/teamacct/x (y)"},
        {"/Network Shares/srv/f", "/EXTERNAL/srv/f"},
        {"/Shared with Me/Report (user2)/a (1).txt", "/SHARED/user2/a (1).txt"},
        {"/Shared with Me/Report/a.txt", "/SHARED/Report/a.txt"},
        {"/Shared with Me/a) (b/c", "/SHARED/a) (b/c"},
        {"/Shared with Me/a (b/c", "/SHARED/a (b/c"},
        {"/Other/x", "/Other/x"},
    };
    for (const auto& [local, server] : cases)
        EXPECT_EQ(tableFor().toServer(local), server) << local;
}

TEST(PathTranslation, ServerPathsBecomeVolumePaths)
{
    const Case cases[] = {
        {"", "/"},
        {"/user1/a.txt", "/My Files/a.txt"},
        {"\\user1\\a.txt", "/My Files/a.txt"},
        {"/user10/x", "/user10/x"},
        {"/SHARED/TEAMACCT", "/Team Folders"},
        {"/SHARED/teamacct/x", "/Team Folders/x"},
        {"/SHARED/TEAMACCT/x", "/Shared with Me/TEAMACCT/x"},
        {"/SHARED/teamacct2/x", "/Shared with Me/teamacct2/x"},
        {"/SHAREDX", "/SHAREDX"},
        {"/EXTERNAL/srv", "/Network Shares/srv"},
    };
    for (const auto& [server, local] : cases)
        EXPECT_EQ(tableFor().toLocal(server), local) << server;
    EXPECT_EQ(tableFor({}, "My").toLocal("/My Files/a"), "/My Files/a");
}

TEST(PathTranslation, FoldersThatAreNotThereTranslateNothing)
{
    const auto withoutTeams = tableFor({{"teamfolderenabled", "true"}});
    EXPECT_EQ(withoutTeams.toLocal("/SHARED/teamacct/x"), "/Shared with Me/teamacct/x");
    EXPECT_EQ(withoutTeams.toServer("/Team Folders/x"), "/Team Folders/x");

    const HVPathPrefixTable beforeLogin;
    EXPECT_EQ(beforeLogin.toServer("\\My Files\\a"), "/My Files/a");
    EXPECT_EQ(beforeLogin.toLocal("/SHARED/a"), "/SHARED/a");
}

TEST(PathTranslation, AFolderIsTranslatedUnderTheNameThatItIsShownWith)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        // the server's name, the user interface's, the one shown
        {"Network Shares", "Netzwerk", "Netzwerk"},
        {"", "Netzwerk", "Netzwerk"},
        {"", "", "Network Shares"},
        {"R&amp;D &amp;lt;&apos;&quot;&gt;", "Netzwerk", "R&D <'\">"},
        {"../../x", "", ".._.._x"},
        {"", "..", "__"},
    };
    for (const auto& [fromServer, wanted, shown] : cases) {
        const auto table = tableFor({{"networkfoldername", fromServer}}, "user1", {.networkShares = wanted});
        EXPECT_EQ(table.names().networkShares, shown);
        EXPECT_EQ(table.toLocal("/EXTERNAL/a"), std::string("/") + shown + "/a");
        EXPECT_EQ(table.toServer(std::string("/") + shown + "/a"), "/EXTERNAL/a");
    }
    EXPECT_EQ(tableFor({{"teamfoldername", ""}}).names().teamFolders, "");
}

TEST(PathText, OnlyWholeParentStepsAreConfined)
{
    EXPECT_EQ(confinePath("../a\\..\\.../..b/c../../.."), "__/a/__/.../..b/c../__/__");
    EXPECT_EQ(normalizeSeparators("\\a\\\\b///c"), "/a/b//c");
}

} // namespace
} // namespace Havena
