/*
 * Runs the extension against a host that reads real property lists and sends real HTTP requests,
 * with a fake UI server answering them. Every test gets its own temporary home folder, which is
 * also the working folder while the test runs and which holds the log. start() writes the settings
 * there and builds an extension from them, so the server must already be listening for its port to
 * be known. The tests then look at what the host was told, what the server received and how the
 * log ends.
 */
#include "extension/Extension.h"
#include "extension/Log.h"
#include "tests/extension/LinuxHost.h"
#include "tests/support/FakeUi.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>

namespace Havena::sidemark {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::EndsWith;
using testing::FieldsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::Not;
using testing::StrEq;

constexpr const char* kLogFile = "FinderSyncLog.txt";

Item itemAt(const std::string& path)
{
    return {path, "file://" + path};
}

// The value goes in without XML escaping, so it must not hold characters such as & or <. The type
// is the element's name, "integer" for the port.
std::string entry(const std::string& key, const std::string& value, const std::string& type = "string")
{
    return "<key>" + key + "</key>\n<" + type + ">" + value + "</" + type + ">\n";
}

std::string listOf(const std::string& entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n" + entries + "</dict></plist>";
}

class FinderExtension : public testing::Test {
protected:
    FinderExtension()
    {
        fs::current_path(home.path());
        // The log has to be there beforehand, because logging never creates it.
        test::writeFile(home / kLogFile, "");
    }

    // This body runs before the members are destroyed, so the process has left the home folder by
    // the time TempFolder ends.
    ~FinderExtension() override { fs::current_path(formerFolder); }

    void writeList(const std::string& text)
    {
        test::writeFile(home / "com.kilnworks.havena.sidemarksupport.plist", text);
    }

    // The folder and port entries are always written; passing "" leaves out just the product name.
    // Each call overwrites the list of the one before.
    Extension start(const std::string& moreEntries = entry("productname", "Havena"))
    {
        writeList(listOf(folderEntry + portEntry + moreEntries));
        return {host, home.path()};
    }

    Item file(const std::string& name)
    {
        test::writeFile(drive / name, "content");
        return itemAt(drive / name);
    }

    Item folder(const std::string& name)
    {
        fs::create_directories(drive / name);
        return itemAt(drive / name);
    }

    // The promise is shared because std::function needs a callable that can be copied, and a
    // promise can only be moved. The future may be dropped without waiting, as its destructor does
    // not block. The callback may run once at most: a second set_value would throw.
    static std::future<std::string> askForBadge(const Extension& extension, const Item& item)
    {
        const auto badge = std::make_shared<std::promise<std::string>>();
        auto shown = badge->get_future();
        extension.requestBadge(item, [badge](const std::string& identifier) { badge->set_value(identifier); });
        return shown;
    }

    std::string log() const { return test::readFile(home / kLogFile); }

    // Declared first, so it is read before the constructor's body changes the working folder.
    const fs::path formerFolder = fs::current_path();
    test::TempFolder home;
    const fs::path drive = home / "drive";
    // Destroyed after ui, which is declared below it: the server ends first, then the host waits
    // for requests still under way.
    LinuxHost host;
    // Optional so that a test can end the server early and have its requests fail.
    std::optional<test::FakeUi> ui{std::in_place, 0};
    const std::string folderEntry = entry("drivefolderlocation", drive);
    // Must stay below ui, whose port it reads, just as folderEntry must stay below drive.
    const std::string portEntry = entry("uiipcport", std::to_string(ui->port()), "integer");
};

TEST_F(FinderExtension, ObservesTheDriveFolderAndRegistersItsBadges)
{
    start();

    EXPECT_THAT(host.observedFolders, ElementsAre(drive.string()));
    EXPECT_THAT(host.badges, ElementsAre(FieldsAre(StrEq("cached"), StrEq("cached.png"), StrEq("cached")),
                                         FieldsAre(StrEq("dirty"), StrEq("dirty.png"), StrEq("dirty"))));
    EXPECT_THAT(log(), EndsWith("drivefolderlocation = " + drive.string() +
                                "\nport number = " + std::to_string(ui->port()) + "\nproduct name = Havena\n"));
}

TEST_F(FinderExtension, IsIdleWithoutUsableSettings)
{
    // The host is shared by all the cases, so a single registration or request in one of them
    // would also fail those after it. The badge's future is dropped, since an idle extension need
    // not call back.
    const auto expectIdle = [&](const std::optional<std::string>& homeFolder, const std::string& reason) {
        SCOPED_TRACE(reason);
        const Extension extension(host, homeFolder);
        EXPECT_THAT(log(), EndsWith(reason + "\n"));
        const Item item = file("a.txt");
        askForBadge(extension, item);
        extension.rightClickMenuAction({1, "Share"}, item, {item});
        EXPECT_THAT(extension.menuFor({item}), IsEmpty());
        EXPECT_THAT(host.observedFolders, IsEmpty());
        EXPECT_THAT(host.badges, IsEmpty());
        EXPECT_EQ(host.requestCount(), 0U);
    };
    // No list has been written yet, so this case has to come before the loop below.
    expectIdle(home.path(), "com.kilnworks.havena.sidemarksupport.plist not found");
    expectIdle(std::nullopt, "no entry in the password database");

    // The first list is not well-formed XML, which the host reports in the same way as a missing
    // file. An empty folder location counts as none.
    const std::pair<std::string, std::string> lists[] = {
        {"<plist><dict>", "not found"},
        {listOf(portEntry), "has no drivefolderlocation"},
        {listOf(portEntry + entry("drivefolderlocation", "")), "has no drivefolderlocation"},
        {listOf(folderEntry), "has no uiipcport"},
    };
    for (const auto& [list, reason] : lists) {
        writeList(list);
        expectIdle(home.path(), reason);
    }
}

// The whole reply is compared, with its case and without trimming: "dirty" sets a badge, "dirty\n"
// clears it. The log is read as soon as get() returns, which relies on the line being written
// before the callback runs.
TEST_F(FinderExtension, OnlyAnExactReplySetsABadge)
{
    const Extension extension = start();
    const Item item = file("a.txt");
    const std::pair<const char*, const char*> cases[] = {
        {"cached", "cached"}, {"dirty", "dirty"}, {"Cached", ""}, {"dirty\n", ""}, {"cache", ""}, {"", ""},
    };
    for (const auto& [reply, badge] : cases) {
        ui->replyTo("/getoverlaystatus", reply);
        EXPECT_EQ(askForBadge(extension, item).get(), badge) << reply;
        EXPECT_THAT(log(), EndsWith("Data received for " + item.path + " : " + reply + "\n"));
    }
}

TEST_F(FinderExtension, FoldersGetNoBadge)
{
    askForBadge(start(), folder("Reports"));
    EXPECT_EQ(host.requestCount(), 0U);
}

TEST_F(FinderExtension, ABadgeRequestDoesNotWaitForItsReply)
{
    ui->replyTo("/getoverlaystatus", "dirty");
    ui->hang();
    // The extension is a temporary that ends with this statement, long before the reply comes, so
    // handling the reply must not depend on it.
    auto badge = askForBadge(start(), file("a.txt"));
    // Once the server has the request, the zero wait below shows a reply that is outstanding, not
    // a request that has yet to start.
    ASSERT_TRUE(ui->waitFor("/getoverlaystatus"));
    EXPECT_EQ(badge.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    ui->release();
    EXPECT_EQ(badge.get(), "dirty");
}

// A bare & would end the value of the path parameter, so it becomes %26, while + and = pass
// unchanged. Encoding goes byte by byte: the two UTF-8 bytes C3 A9 become %C3%A9.
TEST_F(FinderExtension, PathsAreEncodedForAQuery)
{
    const Extension extension = start();
    const std::pair<const char*, const char*> cases[] = {
        {"/R&D plan.txt", "/R%26D%20plan.txt"},
        {"/azAZ09!$'()*+,-.:;=?@_~", "/azAZ09!$'()*+,-.:;=?@_~"},
        {"/\"#%<>[\\]^`{|}\r\n", "/%22%23%25%3C%3E%5B%5C%5D%5E%60%7B%7C%7D%0D%0A"},
        {"/caf\xC3\xA9", "/caf%C3%A9"},
    };
    for (const auto& [path, encoded] : cases) {
        ui->clear();
        askForBadge(extension, itemAt(path)).wait();
        ASSERT_EQ(ui->events().size(), 1U) << path;
        EXPECT_EQ(ui->events()[0].target, std::string("/getoverlaystatus?path=") + encoded);
    }
}

// The first item alone decides. A file in "My Files" selected together with the folder Team gets
// neither the direct link, which items in "My Files" lack, nor the search, which only folders
// have.
TEST_F(FinderExtension, TheMenuFollowsTheFirstSelectedItem)
{
    const Extension extension = start();
    const auto share = FieldsAre(1, "Share Havena Link", "HVLink.png");
    const auto directLink = FieldsAre(2, "Create Direct Havena Link", "HVDirectLink.png");
    const auto properties = FieldsAre(3, "View Havena Properties", "HVProperties.png");
    const auto search = FieldsAre(4, "Search In Havena Site", "HVWebsite.png");

    EXPECT_THAT(extension.menuFor({file("My Files/a.txt"), folder("Team")}), ElementsAre(share, properties));
    EXPECT_THAT(extension.menuFor({folder("My Files/d")}), ElementsAre(share, properties, search));
    EXPECT_THAT(extension.menuFor({file("Team/a.txt")}), ElementsAre(share, directLink, properties));
    EXPECT_THAT(extension.menuFor({folder("Team")}), ElementsAre(share, directLink, properties, search));
    EXPECT_THAT(extension.menuFor({}), IsEmpty());

    // Without a product name the title is still built, with "(null)" in its place.
    EXPECT_EQ(start("").menuFor({folder("Team")}).at(0).title, "Share (null) Link");
}

// The path sent is that of the first selected item, not of the target /d. Nothing waits between
// the call and the checks, so the action must return only after the reply has come and been
// logged.
TEST_F(FinderExtension, AnActionSendsTheFirstSelectedItemAndWaits)
{
    const Extension extension = start();
    const std::pair<int, std::string> cases[] = {{1, "/share"}, {2, "/getdlink"}, {3, "/props"}, {4, "/search"}};
    for (const auto& [tag, path] : cases) {
        ui->clear();
        ui->replyTo(path, "done");
        extension.rightClickMenuAction({tag, "Title"}, itemAt("/d"), {itemAt("/d/a&b"), itemAt("/d/c")});

        ASSERT_EQ(ui->events().size(), 1U) << path;
        EXPECT_EQ(ui->events()[0].target, path + "?path=/d/a%26b");
        EXPECT_THAT(log(), EndsWith("Menu selection = " + std::to_string(tag) +
                                    "\nResponse from server = done\n"
                                    "rightClickMenuAction: menu item: Title, target = file:///d, items = \n"
                                    "    file:///d/a&b\n    file:///d/c\n"));
    }

    // An empty selection sends nothing, so the count stays at the four requests of the loop.
    extension.rightClickMenuAction({1, "Title"}, itemAt("/d"), {});
    EXPECT_EQ(host.requestCount(), std::size(cases));
}

TEST_F(FinderExtension, AFailedRequestClearsTheBadgeAndLogsNoResponse)
{
    const Extension extension = start();
    const Item item = file("a.txt");
    // With the server gone the connection fails, and the host passes on nullopt as the reply.
    ui.reset();

    EXPECT_EQ(askForBadge(extension, item).get(), "");
    extension.rightClickMenuAction({1, "Title"}, item, {item});
    // Both requests were still handed to the host; only their replies are missing.
    EXPECT_EQ(host.requestCount(), 2U);
    EXPECT_THAT(log(), Not(HasSubstr("Response from server")));
}

TEST_F(FinderExtension, LogsToStandardErrorAndNeverCreatesTheLogFile)
{
    fs::remove(home / kLogFile);
    testing::internal::CaptureStderr();
    // The %s must come out as it stands, which shows that the message is not used as a format
    // string. In the pattern, 44 spaces and the 6 letters of "caller" fill 50 columns, after one
    // space that follows DEBUG.
    _Log("100%s", "caller", 7);

    EXPECT_THAT(testing::internal::GetCapturedStderr(), MatchesRegex("DEBUG  {44}caller:  7 - 100%s\n"));
    EXPECT_FALSE(fs::exists(home / kLogFile));
}

} // namespace
} // namespace Havena::sidemark
