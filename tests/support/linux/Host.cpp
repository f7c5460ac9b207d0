/*
 * Looks up, removes and breaks mounts on Linux, and asks for file sizes past the kernel's cache.
 * deviceAt reads the process's own mount table, and the functions that ask about a mount rest on
 * its answer: isMountPoint directly, breakMount and hasUnansweredRequests through connectionFile.
 * Nothing is remembered between calls, so an answer holds only for the moment at which the table
 * was read.
 */
#include "tests/support/Host.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>

namespace Havena::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kConnections = "/sys/fs/fuse/connections";

/// The path as the mount table spells it.
std::string tableSpelling(const fs::path& path)
{
    std::string spelling;
    // A space would end the field in the table, so "/mnt/my disk" has to be looked up as
    // "/mnt/my\040disk".
    for (const char letter : path.string())
        spelling += letter == ' ' ? std::string("\\040") : std::string(1, letter);
    return spelling;
}

/// The minor device number of the topmost mount at the path, which is also the name of its FUSE connection.
std::optional<std::string> deviceAt(const fs::path& path)
{
    const std::string wanted = tableSpelling(path);
    std::optional<std::string> found;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::string ignored;
        std::string device;
        std::string place;
        // A line such as "36 25 0:52 / /mnt/x rw" gives the device "0:52" and the place "/mnt/x";
        // what is kept of it is "52".
        std::istringstream(line) >> ignored >> ignored >> device >> ignored >> place;
        // The search goes on after a match: a mount stacked on the same place is listed further
        // down, so the last match wins.
        if (place == wanted)
            found = device.substr(device.find(':') + 1);
    }
    return found;
}

} // namespace

void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

bool isMountPoint(const fs::path& path)
{
    return deviceAt(path).has_value();
}

void removeMount(const fs::path& path)
{
    // Mounts can be stacked on one path, and each call detaches one of them. The loop ends at the
    // first refusal, be it that nothing is left or that the right to unmount is lacking.
    while (::umount2(path.c_str(), MNT_DETACH) == 0)
        continue;
    // Still being mounted means that the direct way was refused, as it is to an ordinary user;
    // fusermount can do it for the user's own FUSE mounts.
    if (isMountPoint(path))
        std::ignore = ChildProcess({"/usr/bin/env", "fusermount", "-u", "-z", path}, "/dev/null").wait();
}

/// The control file of the FUSE connection at the path; empty when nothing is mounted there.
fs::path connectionFile(const fs::path& mountPoint, const char* name)
{
    const auto device = deviceAt(mountPoint);
    if (!device)
        return {};
    const fs::path file = fs::path(kConnections) / *device / name;
    // The file is also missing while the control file system is not mounted, so that is made up
    // for here, which needs the right to mount.
    if (!fs::exists(file) && ::mount("fusectl", kConnections, "fusectl", 0, nullptr) != 0)
        throw std::system_error(errno, std::generic_category(), std::string("mounting fusectl at ") + kConnections);
    return file;
}

void breakMount(const fs::path& path)
{
    const auto abort = connectionFile(path, "abort");
    if (abort.empty())
        throw std::runtime_error("nothing is mounted at " + path.string());
    writeFile(abort, "1");
}

bool hasUnansweredRequests(const fs::path& mountPoint)
{
    const auto counter = connectionFile(mountPoint, "waiting");
    // The emptiness test comes first, so that without a mount the answer is false and no file is
    // read.
    return !counter.empty() && std::stoi(readFile(counter)) != 0;
}

std::uint64_t freshSize(const fs::path& file)
{
    struct statx attributes = {};
    // The flag makes the file system fetch the attributes anew, where a plain stat could answer
    // from what the kernel remembers.
    if (::statx(AT_FDCWD, file.c_str(), AT_STATX_FORCE_SYNC, STATX_SIZE, &attributes) != 0)
        throw std::system_error(errno, std::generic_category(), "asking for the size of " + file.string());
    return attributes.stx_size;
}

} // namespace Havena::test
