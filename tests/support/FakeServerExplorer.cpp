#include "tests/support/Exchange.h"
#include "tests/support/Replies.h"
#include "tests/support/ServerPath.h"

namespace Havena::test {

namespace fs = std::filesystem;
using namespace serverPath;
using replies::Refusal;

HttpReply FakeServer::onCreateFolder(Exchange& exchange)
{
    const auto& path = exchange.request.subject;
    const auto date = dateOf(exchange.request);
    const std::lock_guard lock(mutex);
    if (exists(path))
        throw Refusal(fs::is_directory(diskPath(path)) ? "KWHV-01449-The folder already exists" : "The name is taken");
    requireChangeable(path);
    fs::create_directory(diskPath(path));
    setModifiedTime(path, date);
    return replies::success();
}

HttpReply FakeServer::onDelete(Exchange& exchange)
{
    const auto& path = exchange.request.subject;
    const std::lock_guard lock(mutex);
    requireExisting(path);
    requireChangeable(path);
    fs::remove_all(diskPath(path));
    dropLocks(path);
    return replies::success();
}

HttpReply FakeServer::onRename(Exchange& exchange)
{
    const auto& request = exchange.request;
    move(request.subject, join(parentOf(request.subject), request.required("newname")), false);
    return replies::success();
}

HttpReply FakeServer::onMove(Exchange& exchange)
{
    const auto& request = exchange.request;
    move(request.subject, normal(request.required("toname")), request.param("overwrite") == "1");
    return replies::success();
}

void FakeServer::move(const std::string& from, const std::string& to, bool overwrite)
{
    const std::lock_guard lock(mutex);
    requireExisting(from);
    requireChangeable(from);
    requireChangeable(to);
    if (isWithin(to, from))
        throw Refusal("One path lies within the other");
    if (exists(to) && !overwrite)
        throw Refusal("The target already exists");
    if (isWithin(from, to)) { // as real servers do: the target goes first, and the source with it
        fs::remove_all(diskPath(to));
        dropLocks(to);
        throw Refusal("The item does not exist");
    }
    // A file replaces a file in one step, so that no listing finds neither.
    if (fs::is_directory(diskPath(from)) || fs::is_directory(diskPath(to))) {
        fs::remove_all(diskPath(to));
        dropLocks(to);
    }
    fs::rename(diskPath(from), diskPath(to));
    moveLocks(from, to);
}

void FakeServer::requireExisting(const std::string& path) const
{
    if (!exists(path))
        throw Refusal("The item does not exist");
}

} // namespace Havena::test
