#include "tests/support/Encoding.h"
#include "tests/support/Exchange.h"
#include "tests/support/Replies.h"
#include "tests/support/ServerPath.h"

#include <sys/stat.h>

namespace Havena::test {

namespace fs = std::filesystem;
using namespace serverPath;

/// A folder that does not exist is listed as empty.
HttpReply FakeServer::onList(Exchange& exchange)
{
    const auto& request = exchange.request;
    const auto meta = encoding::recordElement("meta", {{"parentpath", parentOf(request.subject)}});
    auto reply = replies::xml("entries", meta + (request.subject == "/" ? topEntries() : entriesIn(request.subject)));
    if (request.header("Accept-Encoding").find("gzip") != std::string::npos) {
        reply.body = encoding::gzipped(reply.body);
        reply.headers["Content-Encoding"] = "gzip";
    }
    return reply;
}

HttpReply FakeServer::onFileInfo(Exchange& exchange)
{
    const auto& path = exchange.request.subject;
    return replies::xml("fileinfo", isServed(path) ? entryOf(path, parentOf(path), nameOf(path)) : "");
}

HttpReply FakeServer::onSharedLink(Exchange& exchange)
{
    requireExisting(exchange.request.subject);
    return replies::success(url() + "/link" + exchange.request.subject);
}

/// Empty when there is no such item.
std::string FakeServer::entryOf(const std::string& path, const std::string& folder, const std::string& name) const
{
    struct stat status {};
    if (::stat((root().native() + path).c_str(), &status) != 0)
        return {};
    const bool isFolder = S_ISDIR(status.st_mode);
    std::unique_lock lock(mutex);
    const bool writable = isWritable(path);
    lock.unlock();
    const auto modified = std::to_string(status.st_mtime);
    return encoding::recordElement("entry", {{"path", path},
                                             {"dirpath", folder},
                                             {"name", name},
                                             {"type", isFolder ? "dir" : "file"},
                                             {"fullsize", std::to_string(isFolder ? 0 : status.st_size)},
                                             {"modifiedepoch", modified},
                                             {"modifiedepochutc", modified},
                                             {"isroot", folder == "/" ? "1" : "0"},
                                             {"canupload", writable ? "1" : "0"}});
}

/// Empty when team folders are switched off.
std::string FakeServer::teamFolder() const
{
    const std::lock_guard lock(mutex);
    auto status = statusFields;
    return status["teamfolderenabled"] == "1" ? normal(std::string(kShared) + "/" + status["teamfolderaccount"]) : "";
}

std::string FakeServer::topEntries() const
{
    const auto team = teamFolder();
    return entryOf(ownFolder(), "/", "My Files") + (team.empty() ? "" : entryOf(team, "/", "Team Folders")) +
           entryOf(kShared, "/", "Shared with Me") + entryOf(kExternal, "/", "Network Shares");
}

std::string FakeServer::entriesIn(const std::string& folder) const
{
    std::string entries;
    if (!isServed(folder))
        return entries;
    const auto team = teamFolder();
    std::error_code absent;
    for (const auto& item : fs::directory_iterator(diskPath(folder), absent)) {
        const std::string name = item.path().filename();
        const auto path = std::string(folder).append("/").append(name);
        if (path != team) // That one is listed at the root.
            entries += entryOf(path, folder, name);
    }
    return entries;
}

} // namespace Havena::test
