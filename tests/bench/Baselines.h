#pragma once

#include "tests/bench/LateLink.h"
#include "tests/bench/Work.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <functional>

// What the volume is measured against. Both keep their files on the disk that holds the daemon's cache.

namespace Havena::bench {

/// A mount by another program of a folder on the disk below, for as long as the object lives. Its paths are as deep as
/// those of the volume.
class OtherMount {
public:
    [[nodiscard]] fs::path myFiles() const { return folder / "volume/My Files"; }
    /// The same folder on the disk below, which stands for the server where there is one.
    [[nodiscard]] fs::path diskFiles() const { return folder / "disk/My Files"; }
    [[nodiscard]] pid_t pid() const { return process.value().pid(); }

protected:
    /// `command` is given the folder that holds "disk", "volume" and whatever else the program keeps.
    OtherMount(const std::string& program, const std::function<std::vector<std::string>(const fs::path&)>& command);
    ~OtherMount();
    OtherMount(const OtherMount&) = delete;
    OtherMount& operator=(const OtherMount&) = delete;

private:
    test::TempFolder folder;
    std::optional<test::ChildProcess> process;
};

/// A pass-through on the daemon's FUSE library.
class Bindfs : public OtherMount {
public:
    Bindfs();
};

/// rclone's mount with its full cache: a file that is opened is kept in its cache, and what is written there goes back
/// to the folder below five seconds after the last close, as the volume's journal waits for a quiet moment.
class Rclone : public OtherMount {
public:
    Rclone();
};

/// rclone's WebDAV server of a folder, on the loopback address, behind a late link.
class WebDavServer {
public:
    /// `fill` puts the files into servedFiles() before the server starts.
    WebDavServer(std::chrono::milliseconds delay, const std::function<void(const fs::path&)>& fill);

    /// What it serves, as deep as the volume's paths.
    [[nodiscard]] fs::path servedFiles() const { return folder / "served/My Files"; }
    [[nodiscard]] std::string url() const;

private:
    test::TempFolder folder;
    std::optional<test::ChildProcess> process;
    std::optional<LateLink> link;
};

/// rclone's mount with its full cache, as above, of a WebDAV server whose every request arrives `delay` late.
class DistantRclone : private WebDavServer, public OtherMount {
public:
    DistantRclone(std::chrono::milliseconds delay, const std::function<void(const fs::path&)>& fill);

    using WebDavServer::servedFiles;
};

/// One run of curl against the stand-in server. The functions return seconds, the program's start included.
class Curl {
public:
    explicit Curl(test::FakeServer& standIn) : server(standIn) {}

    /// Saves the files of a server folder to the disk, one after another and with a connection for each.
    double timeDownload(const FileSet& files, const std::string& serverFolder);
    /// Sends the only file of the set from the disk into a server folder, in one request.
    double timeUpload(const FileSet& files, const std::string& serverFolder);

private:
    double timeRun(const std::string& config);

    test::FakeServer& server;
    test::TempFolder folder;
};

} // namespace Havena::bench
