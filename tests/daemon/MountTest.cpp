#include "tests/daemon/DaemonTest.h"

#include "tests/support/Host.h"

#include <cerrno>
#include <csignal>

namespace Havena::test {
namespace {

using Mount = DaemonTest;
using testing::AnyOf;

TEST_F(Mount, AFailureIsReportedAndCanBeMadeGood)
{
    rig.start();
    rig.saveSettings({{"mountpoint", rig.sandbox.root() / "a&b" / "<missing>"}});
    for (const auto* command : {"loginmount", "mount"}) {
        const auto reply = control.control(command);
        EXPECT_EQ(reply.result(), "0");
        EXPECT_THAT(reply.message(), HasSubstr("Failed to Mount disk"));
    }
    EXPECT_TRUE(rig.hasActivity("|Act85|"));
    EXPECT_TRUE(rig.hasActivity("a&b/<missing>"));
    EXPECT_EQ(control.status(), "1");

    rig.saveSettings();
    EXPECT_EQ(run("mount"), "1");
    expectWorkingVolume();
}

TEST_F(Mount, ACacheThatCannotBeMadeIsAFailureWithAMessage)
{
    rig.sandbox.set("cachelocation", rig.executable() / "below a file");
    rig.start();
    rig.saveSettings();
    for (const auto* command : {"loginmount", "mount"}) {
        const auto reply = control.control(command);
        ASSERT_EQ(reply.status, 200) << command;
        EXPECT_EQ(reply.result(), "0");
        EXPECT_NE(reply.message(), "");
    }
    EXPECT_FALSE(rig.isMounted());
}

TEST_F(Mount, NoMountPointMeansTheDefaultFolder)
{
    const auto folder = rig.sandbox.home() / "cloudmount";
    rig.mount({{"mountpoint", ""}});
    EXPECT_TRUE(fs::is_directory(folder / "My Files"));
    EXPECT_EQ(control.config("getmountpoints").field("currentmountpoint"), folder.string() + "/");
    rig.stop();
    EXPECT_FALSE(isMountPoint(folder));
}

TEST_F(Mount, TheOverrideBeatsTheSettingAndMayBeALink)
{
    const auto link = rig.sandbox.root() / "link";
    fs::create_directory_symlink("volume", link);
    rig.sandbox.set("mountoptionsoverride", link.string() + "/");
    rig.mount({{"mountpoint", rig.sandbox.root() / "unused"}});
    expectWorkingVolume();
}

TEST_F(Mount, NeitherTheFolderNorTheNameIsInterpreted)
{
    const auto folder = rig.sandbox.root() / "my drive; touch injected";
    fs::create_directory(folder);
    FakeServer odd({.user = "a,ro,nonsense"});
    TextMap settings = odd.settings();
    settings["mountpoint"] = folder;
    rig.mount(settings);
    writeFile(folder / "My Files" / "a.txt", "not read-only");
    EXPECT_EQ(run("forcelogout"), "1");
    EXPECT_FALSE(isMountPoint(folder));
    EXPECT_FALSE(fs::exists("injected"));
}

TEST_F(Mount, ASecondOneKeepsTheQueueAndTheOpenFiles)
{
    const std::string commands[] = {"loginmount", "mount"};
    for (const auto& command : commands) {
        server.putFile("/user1/" + command + ".b", "b");
        server.putFile("/user1/" + command + ".gone", "gone");
    }
    rig.mount();
    for (const auto& command : commands) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(fs::exists(rig.myFiles() / (command + ".gone")));
        auto file = writeAndHold(command + ".open", "open");
        writeAndStall(command + ".a", "a");
        fs::rename(rig.myFiles() / (command + ".b"), rig.myFiles() / (command + ".c"));
        fs::remove(rig.myFiles() / (command + ".gone"));

        ASSERT_EQ(runInTime(command), "1");
        EXPECT_EQ(::write(file.get(), "+", 1), 1);
        file = Descriptor();
        server.clearFaults();
        rig.commit();
        const TextMap expected = {{command + ".a", "a"}, {command + ".c", "b"}, {command + ".open", "open+"}};
        for (const auto& [name, content] : expected) {
            EXPECT_EQ(server.content("/user1/" + name), content) << name;
            EXPECT_EQ(readFile(rig.myFiles() / name), content) << name;
        }
        for (const auto* gone : {".b", ".gone"}) {
            EXPECT_EQ(server.content("/user1/" + command + gone), std::nullopt) << gone;
            EXPECT_FALSE(fs::exists(rig.myFiles() / (command + gone))) << gone;
        }
    }
    expectWorkingVolume();
}

TEST_F(Mount, AnotherFolderTakesTheQueueAndWhatWasOpenAlong)
{
    server.putFile("/user1/b.txt", "b");
    rig.mount();
    auto file = writeAndHold("open.txt", "open");
    writeAndStall("a.txt", "a");
    fs::rename(rig.myFiles() / "b.txt", rig.myFiles() / "c.txt");
    const auto elsewhere = rig.sandbox.root() / "elsewhere";
    fs::create_directory(elsewhere);
    control.config("set", {{"mountpoint", elsewhere.string()}});

    ASSERT_EQ(runInTime("mount"), "1");
    EXPECT_TRUE(isMountPoint(elsewhere));
    EXPECT_FALSE(isMountPoint(rig.mountPoint()));
    EXPECT_EQ(::write(file.get(), "+", 1), -1) << "the old volume is gone";
    file = Descriptor();
    server.clearFaults();
    rig.commit();
    const TextMap expected = {{"a.txt", "a"}, {"c.txt", "b"}, {"open.txt", "open"}};
    EXPECT_EQ(server.tree("/user1"), expected);
    EXPECT_EQ(readTree(elsewhere / "My Files"), expected);

    control.config("set", {{"mountpoint", rig.mountPoint().string()}});
    ASSERT_EQ(runInTime("mount"), "1");
    expectWorkingVolume();
}

// A volume on which a file is open leaves its folder at once, and goes on serving that file out of sight.
TEST_F(Mount, AVolumeTakenOffFromOutsideCanBeMountedAgain)
{
    const std::pair<const char*, bool> cases[] = {{"mount", false}, {"mount", true}, {"loginmount", true}};
    const auto nameOf = [](const char* command, bool isBusy) {
        return command + std::string(isBusy ? "-busy" : "-idle");
    };
    TextMap expected;
    for (const auto& [command, isBusy] : cases) {
        server.putFile("/user1/" + nameOf(command, isBusy) + ".b", "b");
        expected.emplace(nameOf(command, isBusy) + ".b", "b");
    }
    rig.mount();
    for (const auto& [command, isBusy] : cases) {
        const auto name = nameOf(command, isBusy);
        SCOPED_TRACE(name);
        expected.erase(name + ".b");
        expected.insert({{name + ".a", "a"}, {name + ".c", "b"}});
        if (isBusy)
            expected.emplace(name + ".open", "open");
        auto file = isBusy ? writeAndHold(name + ".open", "open") : Descriptor();
        writeAndStall(name + ".a", "a");
        fs::rename(rig.myFiles() / (name + ".b"), rig.myFiles() / (name + ".c"));
        removeMount(rig.mountPoint());
        EXPECT_TRUE(waitUntil([&] { return control.status() == "1"; }));

        ASSERT_EQ(runInTime(command), "1");
        EXPECT_TRUE(rig.isMounted());
        if (isBusy) {
            EXPECT_EQ(::write(file.get(), "+", 1), -1) << "the old volume is gone";
        }
        file = Descriptor();
        server.clearFaults();
        rig.commit();
        EXPECT_EQ(server.tree("/user1"), expected);
        EXPECT_EQ(readTree(rig.myFiles()), expected);
    }

    for (const int ignored : {SIGINT, SIGHUP, SIGUSR1, SIGPIPE})
        ::kill(rig.pid(), ignored);
    expectWorkingVolume();
}

// A request that waits for a hung server must not hold up the next mount, nor the logins and logouts behind it. Its
// program is told that it failed, so it changes nothing.
TEST_F(Mount, ANewFolderDoesNotWaitForRequestsOfAHungServer)
{
    const auto elsewhere = rig.sandbox.root() / "elsewhere";
    fs::create_directory(elsewhere);
    const std::pair<std::string, std::function<void()>> ways[] = {
        {"the setting changed",
         [&] {
             control.config("set", {{"mountpoint", elsewhere.string()}});
         }},
        {"ejected by force",
         [&] {
             breakMount(elsewhere);
             EXPECT_TRUE(waitUntil([&] { return control.status() == "1"; }));
         }},
    };
    TextMap expected;
    for (const auto& [way, takeAway] : ways) {
        for (const auto* kind : {".read", ".written", ".renamed", ".opened"}) {
            server.putFile("/user1/" + way + kind, way);
            expected[way + kind] = way;
        }
    }
    rig.sandbox.set("cachevalidationseconds", "0"); // so that an open asks the server
    rig.mount();
    auto volume = rig.mountPoint() / "My Files";
    for (const auto& [way, takeAway] : ways) {
        SCOPED_TRACE(way);
        readFile(volume / (way + ".opened"));
        for (const auto call : {Call::Download, Call::Lock, Call::FileInfo})
            server.inject(call, Fault().hang());
        const Descriptor read(::open((volume / (way + ".read")).c_str(), O_RDONLY | O_CLOEXEC));
        const Descriptor written(::open((volume / (way + ".written")).c_str(), O_WRONLY | O_CLOEXEC));
        const auto errorOf = [](auto result) { return result == -1 ? errno : 0; };
        auto reading = std::async(std::launch::async, [&] {
            char byte = 0;
            return errorOf(::read(read.get(), &byte, 1));
        });
        auto writing = std::async(std::launch::async, [&] { return errorOf(::write(written.get(), "changed", 7)); });
        const auto from = volume / (way + ".renamed");
        const auto to = volume / (way + ".moved");
        auto renaming = std::async(std::launch::async, [&] { return errorOf(::rename(from.c_str(), to.c_str())); });
        const auto opened = volume / (way + ".opened");
        auto opening = std::async(std::launch::async, [&] {
            const Descriptor descriptor(::open(opened.c_str(), O_RDONLY | O_CLOEXEC));
            return errorOf(descriptor.get());
        });
        ASSERT_TRUE(server.waitUntilHeld(4));

        takeAway();
        EXPECT_EQ(runInTime("mount"), "1");
        // The old volume is gone, and the kernel ends what waited for it. A read may find the connection gone when it
        // asks again.
        EXPECT_THAT(reading.get(), AnyOf(ECONNABORTED, ENOTCONN));
        EXPECT_EQ(writing.get(), ECONNABORTED);
        EXPECT_EQ(renaming.get(), ECONNABORTED);
        EXPECT_EQ(opening.get(), ECONNABORTED);
        server.clearFaults();
        volume = elsewhere / "My Files";
        writeFile(volume / (way + ".opened"), "edited");
        expected[way + ".opened"] = "edited";
    }
    rig.commit();
    EXPECT_EQ(readTree(volume), expected);
    EXPECT_EQ(server.tree("/user1"), expected);

    control.config("set", {{"mountpoint", rig.mountPoint().string()}});
    ASSERT_EQ(runInTime("mount"), "1");
    expectWorkingVolume();
}

// The requests of a volume whose connection the kernel has cut go nowhere, so it counts as unmounted from that moment,
// even while a request still waits for a hung server, and a mount brings a new one.
TEST_F(Mount, ACutConnectionCountsAsUnmountedAtOnce)
{
    server.putFile("/user1/held.txt", "held");
    rig.mount();
    server.inject(Call::Download, Fault().hang());
    const Descriptor file(::open((rig.myFiles() / "held.txt").c_str(), O_RDONLY | O_CLOEXEC));
    auto reading = std::async(std::launch::async, [&] {
        char byte = 0;
        return ::read(file.get(), &byte, 1);
    });
    ASSERT_TRUE(server.waitUntilHeld());

    breakMount(rig.mountPoint());
    EXPECT_EQ(reading.get(), -1);
    EXPECT_TRUE(waitUntil([&] { return control.status() == "1"; }));
    EXPECT_TRUE(isMountPoint(rig.mountPoint())) << "told only once the request was let go";
    EXPECT_EQ(runInTime("mount"), "1");
    server.clearFaults();
    EXPECT_EQ(readFile(rig.myFiles() / "held.txt"), "held");
    expectWorkingVolume();
}

TEST_F(Mount, TheNextStartMountsOverAKilledDaemonsVolume)
{
    rig.mount();
    const auto keepsItBusy = writeAndHold("open.txt", "x");
    writeAndStall("closed.txt", "closed and unsent");
    rig.kill();
    ASSERT_TRUE(rig.isMounted());
    server.clearFaults();

    rig.start();
    ::kill(rig.pid(), SIGPIPE); // no mount has happened yet to have it ignored
    EXPECT_EQ(run("loginmount"), "1");
    EXPECT_THAT(recovered(), Contains("closed and unsent"));
    expectWorkingVolume();
}

TEST_F(Mount, ClearingTheCacheSparesWhatIsOpenOrUnsent)
{
    server.putFile("/user1/idle.txt", "idle");
    rig.sandbox.set("disablerecovering", "1");
    rig.mount();
    EXPECT_EQ(readFile(rig.myFiles() / "idle.txt"), "idle");
    auto file = writeAndHold("open.txt", "open");
    writeAndStall("running.txt", "running");
    writeFile(rig.myFiles() / "queued.txt", "queued");
    rig.settle();

    EXPECT_EQ(run("clearcache"), "1");
    EXPECT_FALSE(fs::exists(rig.cacheFolder() / "My Files" / "idle.txt"));
    file = Descriptor();
    server.clearFaults();
    rig.commit();
    for (const std::string name : {"open", "running", "queued", "idle"}) {
        EXPECT_EQ(server.content("/user1/" + name + ".txt"), name);
        EXPECT_EQ(readFile(rig.myFiles() / (name + ".txt")), name);
    }
}

} // namespace
} // namespace Havena::test
