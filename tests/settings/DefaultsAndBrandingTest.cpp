#include "settings/Branding.h"
#include "settings/DataFolder.h"
#include "settings/HVDefaultCfg.h"
#include "tests/support/Files.h"
#include "tests/support/Sandbox.h"

#include <gmock/gmock.h>

namespace Havena {
namespace {

using namespace test;
using namespace testing;

TEST(AdminDefaults, TakesTheFirstStringOfEachKey)
{
    const Sandbox sandbox;
    const std::pair<const char*, const char*> cases[] = {
        {"<dict>\n <key> k </key>\n <string> 0\n</string></dict>", "0"},
        {"<dict><key>k</key><string>1</string><key>k</key><string>2</string></dict>", "1"},
        {"<dict><key>k</key><integer>1</integer><key>j</key><string>2</string></dict>", ""},
        {"<dict><key>k</key><integer>1</integer><array><string>late</string></array></dict>", "late"},
        {"<dict><key>j</key><dict><key>k</key><string>nested</string></dict></dict>", "nested"},
        {"<!DOCTYPE plist PUBLIC '-//X//EN' 'http://127.0.0.1:1/p.dtd'><plist><key>k</key><string>1</string></plist>",
         "1"},
        {"<dict><key>k</key><string>kept</string><key>cut", "kept"},
        {"bplist00\xd1\x01\x02Qk\xff", ""},
    };
    EXPECT_EQ(HVDefaultCfg().getValue("k"), "");
    for (const auto& [document, expected] : cases) {
        writeFile(HVDefaultCfg::getPath(), document);
        EXPECT_EQ(HVDefaultCfg().getValue("k"), expected) << document;
    }
}

TEST(AdminDefaults, ExpandsUserAndHome)
{
    const Sandbox sandbox;
    ::setenv("USER", "user1", 1);
    sandbox.writeAdminDefaults({{"k", "${HOME}/${USER}-${USER}/${OTHER}"}});
    EXPECT_EQ(HVDefaultCfg().getValue("k"), sandbox.home().string() + "/user1-user1/${OTHER}");

    for (const auto& [home, expected] : {std::pair{"/Users/user1/", "/Users/user1"}, {"/", ""}, {"", ""}}) {
        ::setenv("HOME", home, 1);
        EXPECT_EQ(HVDefaultCfg::expandVariables("${HOME}"), expected) << home;
    }
}

TEST(Branding, FollowsTheFileAsItChanges)
{
    const Sandbox sandbox;
    const auto branding = [] {
        return std::vector{getProductName(), getCompanyName(), getUpdateUrl(), getSupportUrl()};
    };
    const auto builtIn = ElementsAre("Havena Drive", "Havena", StartsWith("https://"), StartsWith("https://"));
    EXPECT_THAT(branding(), builtIn);

    sandbox.writeBranding(
        {{"productname", "My Disk"}, {"company", "Firm"}, {"macupdateurl", "u"}, {"supporturl", "s"}});
    EXPECT_THAT(branding(), ElementsAre("My Disk", "Firm", "u", "s"));
    EXPECT_EQ(getDataLocation(), sandbox.home().string() + "/Library/Application Support/Firm/My Disk/data/");

    sandbox.writeBranding({{"productname", ""}, {"company", ""}, {"macupdateurl", ""}, {"supporturl", ""}});
    EXPECT_THAT(branding(), ElementsAre("CustomSkydock", "Havena", "", ""));

    writeFile("custom.xml", "<l><config><productname>A</productname><company>B</company></config><config/></l>");
    EXPECT_THAT(branding(), builtIn);
}

} // namespace
} // namespace Havena
