/*
 * Runs the platform functions against the real Linux kernel: copying files, reserving disk space
 * and starting the file manager. The failures are real ones too, brought about by a file size
 * limit, a small tmpfs that is filled up and a PATH without the program.
 */
#include "platform/Desktop.h"
#include "platform/Files.h"

#include "tests/support/Files.h"
#include "tests/support/Host.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace Havena::test {
namespace {

namespace fs = std::filesystem;

TEST(CopyFile, CrossesFileSystems)
{
    const TempFolder folder;
    const fs::path inMemory = "/dev/shm" / folder.path().filename();
    const auto content = randomContent(1'000'001);
    writeFile(inMemory, content);

    EXPECT_NO_THROW(platform::copyFileFast(inMemory, folder / "to"));
    fs::remove(inMemory);
    EXPECT_TRUE(readFile(folder / "to") == content);
}

TEST(CopyFile, RunningOutOfRoomHalfwayLeavesTheEarlierCopyWhole)
{
    const TempFolder folder;
    writeFile(folder / "from", randomContent(200'000));
    writeFile(folder / "recovered/to", "earlier");

    rlimit unlimited{};
    ::getrlimit(RLIMIT_FSIZE, &unlimited);
    // Only the soft limit is lowered. The hard one stays, since a process without privileges could
    // not raise it again afterwards.
    const rlimit limited{100'000, unlimited.rlim_max};
    // By default this signal ends the process. Ignored, it lets the write past 100,000 bytes fail
    // with an error that the copy can report.
    std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limited);
    EXPECT_THROW(platform::copyFileFast(folder / "from", folder / "recovered/to"), fs::filesystem_error);
    ::setrlimit(RLIMIT_FSIZE, &unlimited);

    EXPECT_EQ(readTree(folder / "recovered"), (TextMap{{"to", "earlier"}}));
}

TEST(ReserveRoom, TheWritesThatItMadeRoomForOutlastAFullDisk)
{
    const TempFolder folder;
    const auto disk = folder / "disk";
    fs::create_directory(disk);
    ASSERT_EQ(::mount("small", disk.c_str(), "tmpfs", 0, "size=1m"), 0);
    const std::shared_ptr<void> unmount(nullptr, [&](void*) { removeMount(disk); });
    writeFile(disk / "older", "closed");
    const int file = ::open((disk / "older").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    // Locals are destroyed in reverse order, so the file is closed before the file system that it
    // lies on is unmounted.
    const std::shared_ptr<void> closer(nullptr, [file](void*) { ::close(file); });

    constexpr std::int64_t kRoom = 256 * 1024;
    ASSERT_TRUE(platform::reserveRoom(file, 2, kRoom));
    EXPECT_EQ(readFile(disk / "older"), "closed");
    const int filler = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    ::close(filler);

    EXPECT_FALSE(platform::reserveRoom(file, kRoom, 2 * kRoom)) << "the disk is full";
    const std::string patch(kRoom - 2, 'p');
    // From offset 2 the patch ends at 262,144, the end of the reserved room, and is written in
    // full though the filler left nothing free.
    EXPECT_EQ(::pwrite(file, patch.data(), patch.size(), 2), std::ssize(patch));
    EXPECT_TRUE(readFile(disk / "older") == "cl" + patch);
}

TEST(Desktop, ThePathIsOneOperandAndTheFileManagerIsNotWaitedFor)
{
    const TempFolder folder;
    ::setenv("PATH", folder.path().c_str(), 1);
    EXPECT_EQ(platform::showFolder("/"), std::errc::no_such_file_or_directory);

    // Stays until it is killed, as a file manager's window does.
    writeFile(folder / "xdg-open", R"(#!/bin/sh
echo $$ >"$0.pid"; echo "$#:$1" >"$0.new"; /bin/mv "$0.new" "$0.arguments"; exec /bin/sleep 600
)");
    fs::permissions(folder / "xdg-open", fs::perms::owner_all);
    // The leading dash would read as an option, hence the ./ that is expected in front of it. The
    // quotes and $(c) must arrive unchanged, which they would not if a shell expanded them.
    EXPECT_FALSE(platform::showFolder("-a \"b\"; $(c)"));
    // The script moves the file to this name once it is complete, so its presence means that it
    // can be read and that the pid was written before it.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(folder / "xdg-open.arguments"); }));
    EXPECT_EQ(readFile(folder / "xdg-open.arguments"), "1:./-a \"b\"; $(c)\n");

    const pid_t child = std::stoi(readFile(folder / "xdg-open.pid"));
    ::kill(child, SIGKILL);
    // Signal 0 still succeeds for an ended child that nobody has waited for; it fails once the
    // child is reaped.
    EXPECT_TRUE(waitUntil([&] { return ::kill(child, 0) != 0; })) << "a zombie is left";
}

} // namespace
} // namespace Havena::test
