/*
 * Starts the programs that the volume is measured against, and times runs of curl. The mounts and
 * the WebDAV server follow one pattern: make the folders, start a child process with its output in
 * a file, and wait until it is ready or has ended. If it is not running by then, the constructor
 * throws with that output in the message. The distant mount reaches its server through a link that
 * adds the delay. For curl, each run gets a fresh configuration file, and the files are verified
 * outside the measured time.
 */
#include "tests/bench/Baselines.h"

#include "tests/support/Encoding.h"
#include "tests/support/Files.h"
#include "tests/support/Host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

namespace Havena::bench {
namespace {

// The value is quoted but not escaped, so it must not contain a double quote or a backslash.
std::string option(const std::string& name, const std::string& value)
{
    return name + " = \"" + value + "\"\n";
}

/// Not a ChildProcess: its fork of this large process and its polling would count against curl.
bool runCurl(std::string configFile)
{
    std::string program = "curl";
    // curl heeds this option only as its first argument; it keeps a user's own configuration from
    // changing the run.
    std::string noUserConfig = "--disable";
    std::string configOption = "--config";
    // Four pointers for five places: the last one stays null and ends the list, as posix_spawnp
    // requires.
    const std::array<char*, 5> arguments{program.data(), noUserConfig.data(), configOption.data(), configFile.data()};
    pid_t id = 0;
    int status = 0;
    return ::posix_spawnp(&id, program.c_str(), nullptr, nullptr, arguments.data(), environ) == 0 &&
           ::waitpid(id, &status, 0) == id && status == 0;
}

/// A port of the loopback address that nothing listens on, for a program that must be told one.
std::uint16_t freePort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in `address` is 0, which lets bind() pick a free one; getsockname() then writes it
    // back.
    const bool isBound = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                         ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (probe >= 0)
        ::close(probe);
    require(isBound, "No free port");
    return ntohs(address.sin_port);
}

bool isListening(std::uint16_t port)
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connects = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0)
        ::close(probe);
    return connects;
}

} // namespace

OtherMount::OtherMount(const std::string& program,
                       const std::function<std::vector<std::string>(const fs::path&)>& command)
{
    // The command names these folders, and the program needs its mount point, so both exist before
    // it starts.
    fs::create_directories(diskFiles());
    fs::create_directory(folder / "volume");
    process.emplace(command(folder.path()), folder / "output.txt");
    // Also stops waiting when the process has ended, so that a failed start is reported at once.
    const bool decided =
        test::waitUntil([&] { return test::isMountPoint(folder / "volume") || !process->isRunning(); });
    if (!decided || !process->isRunning())
        throw std::runtime_error(program + " does not mount: " + test::readFile(folder / "output.txt"));
}

OtherMount::~OtherMount()
{
    // The process goes first, then any mount that is left. `folder` is a member and is destroyed
    // only after both steps.
    process.reset();
    test::removeMount(folder / "volume");
}

Bindfs::Bindfs()
    : OtherMount("bindfs", [](const fs::path& top) -> std::vector<std::string> {
          // "-f" keeps bindfs in the foreground. In the background the process watched here would
          // end while the mount lived on.
          return {"/usr/bin/env", "bindfs",           "--multithreaded", "-o",          "big_writes",
                  "-f",           "--no-allow-other", top / "disk",      top / "volume"};
      })
{}

Rclone::Rclone()
    : OtherMount("rclone", [](const fs::path& top) -> std::vector<std::string> {
          // ":local:" names a remote that needs no configuration, and "/dev/null" keeps the user's
          // own settings out.
          return {"/usr/bin/env", "rclone",      "mount",      ":local:" + (top / "disk").string(),
                  top / "volume", "--config",    "/dev/null",  "--vfs-cache-mode",
                  "full",         "--cache-dir", top / "cache"};
      })
{}

WebDavServer::WebDavServer(std::chrono::milliseconds delay, const std::function<void(const fs::path&)>& fill)
{
    fs::create_directories(servedFiles());
    fill(servedFiles());
    // Chosen here rather than by rclone, because both the probe and the link have to know it.
    const auto port = freePort();
    process.emplace(std::vector<std::string>{"/usr/bin/env", "rclone", "serve", "webdav", folder / "served", "--addr",
                                             "127.0.0.1:" + std::to_string(port), "--config", "/dev/null"},
                    folder / "output.txt");
    const bool decided = test::waitUntil([&] { return isListening(port) || !process->isRunning(); });
    if (!decided || !process->isRunning())
        throw std::runtime_error("rclone does not serve WebDAV: " + test::readFile(folder / "output.txt"));
    link.emplace(port, delay);
}

std::string WebDavServer::url() const
{
    // The port is that of the link, not of rclone: a client sent straight to the server would not
    // feel the delay.
    return "http://127.0.0.1:" + std::to_string(link->port()) + "/";
}

// The server is the first base class, so it is already running when the command asks for url().
// Destruction goes the other way, and the mount is gone before its server.
DistantRclone::DistantRclone(std::chrono::milliseconds delay, const std::function<void(const fs::path&)>& fill)
    : WebDavServer(delay, fill), OtherMount("rclone", [this](const fs::path& top) -> std::vector<std::string> {
          return {"/usr/bin/env", "rclone",      "mount",      ":webdav:",  top / "volume",
                  "--webdav-url", url(),         "--config",   "/dev/null", "--vfs-cache-mode",
                  "full",         "--cache-dir", top / "cache"};
      })
{}

double Curl::timeDownload(const FileSet& files, const std::string& serverFolder)
{
    std::string config;
    // curl pairs each url with the output at the same position, so one process fetches all the
    // files.
    for (const auto& name : files.names)
        config += option("url", server.downloadUrl(fs::path(serverFolder) / name)) + option("output", folder / name);
    const auto seconds = timeRun(config);
    verify(files, folder.path());
    return seconds;
}

double Curl::timeUpload(const FileSet& files, const std::string& serverFolder)
{
    place(files, folder.path());
    const auto address = server.url() + "/upload?path=" + test::encoding::percentEncoded(serverFolder) +
                         "&complete=1&date=&filesize=" + std::to_string(files.fileSize);
    // The "@" makes curl send the content of the file as a form part, not the path as text.
    const auto seconds = timeRun(option("url", address) + option("output", folder / "reply.txt") +
                                 option("form", "filedata=@" + (folder / files.names.front()).string()));
    verify(files, server.diskPath(serverFolder));
    return seconds;
}

double Curl::timeRun(const std::string& config)
{
    // "fail" turns an HTTP error status into a failed exit, which runCurl() notices; otherwise an
    // error page could be saved as if it were the file. The "*" bypasses any proxy set in the
    // environment, and "Connection: close" gives each file a connection of its own.
    test::writeFile(folder / "config.txt", "silent\nshow-error\nfail\n" + option("noproxy", "*") +
                                               option("header", "Connection: close") +
                                               option("header", "Cookie: " + server.ssoCookies("; ")) + config);
    return secondsOf([&] { require(runCurl(folder / "config.txt"), "curl has failed"); });
}

} // namespace Havena::bench
