#include "tests/daemon/DaemonTest.h"

#include "tests/support/Host.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>

namespace Havena::test {
namespace {

class Process : public DaemonTest {
protected:
    /// How many threads ("task") or descriptors ("fd") the daemon has.
    [[nodiscard]] std::ptrdiff_t count(const std::string& kind) const
    {
        return std::distance(fs::directory_iterator("/proc/" + std::to_string(rig.pid()) + "/" + kind), {});
    }
};

TEST_F(Process, RoundsOfMountingLeaveNothingBehind)
{
    const auto round = [&](bool isBusy) {
        rig.mount();
        expectWorkingVolume();
        const auto file = isBusy ? writeAndHold("open.txt", "open") : Descriptor();
        ASSERT_EQ(run("unmount"), "1");
        ASSERT_FALSE(rig.isMounted());
    };
    round(true);
    // The control server's pool may grow a little; a leak in every other round would be twice this.
    constexpr int kSpareThreads = 5;
    const auto threads = count("task") + kSpareThreads;
    const auto descriptors = count("fd");
    for (int index = 0; index < 20; ++index)
        ASSERT_NO_FATAL_FAILURE(round(index % 2 == 0));
    EXPECT_TRUE(waitUntil([&] { return count("task") <= threads; })) << count("task");
    EXPECT_TRUE(waitUntil([&] { return count("fd") <= descriptors; })) << count("fd");
}

TEST_F(Process, AnUnsentFileIsRescuedWithoutRoomForACopy)
{
    const auto disk = rig.sandbox.dataFolder();
    fs::create_directories(disk);
    ASSERT_EQ(::mount("small", disk.c_str(), "tmpfs", 0, "size=8m"), 0);
    rig.sandbox.set("disablerecovering", "1");
    rig.mount();
    const auto content = randomContent(5'000'000);
    const auto file = writeAndHold("large.bin", content);
    rig.stop();
    EXPECT_TRUE(recovered() == std::set{content});
    removeMount(disk);
}

TEST_F(Process, AFullRecoveredDiskDoesNotCostTheUnsentFile)
{
    const auto disk = rig.sandbox.root() / "stick";
    fs::create_directories(disk);
    ASSERT_EQ(::mount("small", disk.c_str(), "tmpfs", 0, "size=1m"), 0);
    rig.sandbox.set("recoveredlocation", disk.string());
    rig.mount();
    const auto content = randomContent(2'000'000);
    const auto file = writeAndHold("large.bin", content);
    rig.stop();
    EXPECT_TRUE(readFile(rig.cacheFolder().replace_filename("Unsent") / "My Files/large.bin") == content);
    removeMount(disk);
}

TEST_F(Process, AFullCacheDiskFailsTheWriteAndKeepsWhatWasWritten)
{
    const auto disk = rig.sandbox.dataFolder();
    fs::create_directories(disk);
    ASSERT_EQ(::mount("small", disk.c_str(), "tmpfs", 0, "size=8m"), 0);
    rig.mount();
    const auto content = randomContent(1'000'000);
    const auto path = rig.myFiles() / "grows.bin";
    writeFile(path, content);

    const int file = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(file, 0);
    std::string written = content;
    ssize_t count = 0;
    while ((count = ::write(file, content.data(), content.size())) > 0)
        written.append(content, 0, static_cast<std::size_t>(count));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(readFile(path).starts_with(written));
    EXPECT_EQ(::ftruncate(file, static_cast<off_t>(content.size() + 10)), 0);
    EXPECT_EQ(::close(file), 0);
    rig.commit();
    EXPECT_TRUE(rig.server.content("/user1/grows.bin") == written.substr(0, content.size() + 10));
    rig.stop();
    removeMount(disk);
}

TEST_F(Process, TheFileManagerGetsTheFolderAndNoDescriptor)
{
    const auto report = rig.sandbox.root() / "shown.txt";
    const auto program = rig.sandbox.root() / "bin" / "xdg-open";
    writeFile(program, "#!/bin/sh\necho \"[$1]\" $(ls -l /proc/$$/fd) >> '" + report.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);
    writeFile(report, "");
    ::setenv("PATH", (program.parent_path().string() + ":" + std::getenv("PATH")).c_str(), 1);
    const auto isShown = [&](const fs::path& folder) {
        return waitUntil([&] { return readFile(report).find('[' + folder.string() + ']') != std::string::npos; });
    };

    rig.sandbox.set("openexploreronstartup", "1");
    rig.mount();
    EXPECT_TRUE(isShown(rig.mountPoint()));
    for (const auto* inherited : {"hvfs.pid", "/dev/fuse", "socket:"})
        EXPECT_THAT(readFile(report), Not(HasSubstr(inherited)));

    writeFile(report, "");
    EXPECT_EQ(run("opendrive"), "1");
    EXPECT_TRUE(isShown(rig.mountPoint()));
    EXPECT_EQ(run("openrecoveredfolder"), "1");
    EXPECT_TRUE(isShown(rig.recoveredFolder()));
}

} // namespace
} // namespace Havena::test
