#include "tests/mounted/Mounted.h"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>

namespace Havena::test {
namespace {

constexpr uid_t kNobody = 65534;

/// Does what a desktop system has done for its users, in a mount table that only this process sees.
void openFuseToEveryone(const fs::path& scratch)
{
    checked(::unshare(CLONE_NEWNS));
    checked(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr));
    ::mount("fusectl", "/sys/fs/fuse/connections", "fusectl", 0, nullptr); // fails when it is there already

    struct stat device = {};
    checked(::stat("/dev/fuse", &device));
    const auto node = scratch / "fuse";
    checked(::mount("tmpfs", scratch.c_str(), "tmpfs", 0, nullptr));
    checked(::mknod(node.c_str(), S_IFCHR, device.st_rdev));
    checked(::chmod(node.c_str(), 0666));
    checked(::mount(node.c_str(), "/dev/fuse", nullptr, MS_BIND, nullptr));
    checked(::umount2(scratch.c_str(), MNT_DETACH));
}

/// Whoever cannot give a file away is an ordinary user already, perhaps posing as root in a user namespace.
void becomeOrdinary(const fs::path& folder)
{
    if (::chown(folder.c_str(), kNobody, kNobody) != 0)
        return;
    openFuseToEveryone(folder);
    checked(::setgroups(0, nullptr));
    checked(::setgid(kNobody));
    checked(::setuid(kNobody));
    checked(::prctl(PR_SET_DUMPABLE, 1)); // or the process may not look at its own entries in /proc
}

void require(bool condition, const DaemonRig& rig, const std::string& what)
{
    if (!condition)
        throw std::runtime_error("It is not so that " + what + rig.diagnostics());
}

void useTheVolume(const fs::path& executable)
{
    DaemonRig rig({.executable = executable});
    rig.server.putFile("/user1/old", "old");
    rig.mount();
    require(readFile(rig.myFiles() / "old") == "old", rig, "a file can be read");

    // The mode goes to the cached copy, where it binds the daemon as it never binds root.
    for (const auto mode : {fs::perms::owner_read, fs::perms::none}) {
        const auto content = std::to_string(static_cast<int>(mode));
        writeFile(rig.myFiles() / "new", content);
        fs::permissions(rig.myFiles() / "new", mode);
        rig.commit();
        require(rig.server.content("/user1/new") == content, rig, "a protected file is sent");
    }

    rig.kill();
    rig.mount();
    require(readFile(rig.myFiles() / "new") == "0", rig, "a dead mount is replaced");

    const auto keepsItBusy = openFile(rig.myFiles() / "old", O_RDONLY);
    rig.stop();
}

[[noreturn]] void runAsOrdinaryUser(const fs::path& folder)
{
    try {
        becomeOrdinary(folder);
        useTheVolume(folder / "hvdrive2");
        ::_exit(EXIT_SUCCESS);
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        ::_exit(EXIT_FAILURE);
    }
}

TEST(OrdinaryUser, MountsWritesAndUnmounts)
{
    const TempFolder folder; // The build folder may be closed to other users.
    fs::copy_file(builtDaemon(), folder / "hvdrive2");
    fs::permissions(folder / "hvdrive2", fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);

    EXPECT_EXIT(runAsOrdinaryUser(folder.path()), testing::ExitedWithCode(EXIT_SUCCESS), "");
}

} // namespace
} // namespace Havena::test
