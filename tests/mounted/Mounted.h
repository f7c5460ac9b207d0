#pragma once

#include "tests/support/DaemonRig.h"
#include "tests/support/Descriptor.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <set>

namespace Havena::test {

namespace fs = std::filesystem;

inline constexpr std::size_t kMiB = 1024 * 1024;

using Names = std::set<std::string>;

// Plain file calls. Each throws std::system_error, so that errorOf() can tell why it failed.

/// Passes on what a system call returned, unless that is a failure.
ssize_t checked(ssize_t result);
Descriptor openFile(const fs::path& file, int flags);
/// One read, so fewer bytes than asked for mean that the volume gave fewer.
std::string readAt(const Descriptor& file, std::size_t offset, std::size_t size);
void writeAt(const Descriptor& file, std::size_t offset, const std::string& bytes);
/// Without the names that the FUSE library gives to files that were deleted while open.
Names namesIn(const fs::path& folder);
/// Reads the folder as often as it takes for the daemon to ask the server again.
Names freshNamesIn(const fs::path& folder);

/// The error number with which the action fails; 0 when it does not.
int errorOf(const std::function<void()>& action);

/// Stands for a file's content in a comparison, where the content itself would flood the report.
std::string fingerprint(const std::string& content);
/// The entries in which two results of readTree() differ, one on a line. Empty when they are equal.
std::string differences(const TextMap& expected, const TextMap& actual);

/// A test of the real daemon through its mount. It fails when the daemon does not exit cleanly at its end.
class MountedTest : public testing::Test {
protected:
    MountedTest(); // out of line: inlined, the rig's construction misleads the compiler's warnings
    void TearDown() override;

    // Names are relative to the user's own folder.

    [[nodiscard]] fs::path onVolume(const std::string& name) const { return rig.myFiles() / name; }
    [[nodiscard]] static std::string onServer(const std::string& name) { return "/user1/" + name; }
    void give(const std::string& name, const std::string& content) { server.putFile(onServer(name), content); }
    [[nodiscard]] std::optional<std::string> stored(const std::string& name) const;
    [[nodiscard]] TextMap storedTree() const { return server.tree("/user1"); }
    /// The recovered folder's files, without its folders.
    [[nodiscard]] TextMap recovered() const;
    [[nodiscard]] bool waitForActivity(const std::string& text) const;

    DaemonRig rig;
    FakeServer& server = rig.server;
};

} // namespace Havena::test
