#include "tests/support/Encoding.h"
#include "tests/support/Exchange.h"
#include "tests/support/Replies.h"
#include "tests/support/ServerPath.h"

namespace Havena::test {

using namespace serverPath;
using replies::Refusal;

void FakeServer::lockAs(const std::string& path, const std::string& owner)
{
    const std::lock_guard lock(mutex);
    lockOwners[normal(path)] = owner;
}

void FakeServer::removeLock(const std::string& path)
{
    const std::lock_guard lock(mutex);
    lockOwners.erase(normal(path));
}

std::string FakeServer::lockOwner(const std::string& path) const
{
    const std::lock_guard lock(mutex);
    const auto found = lockOwners.find(normal(path));
    return found == lockOwners.end() ? std::string() : found->second;
}

TextMap FakeServer::locks() const
{
    const std::lock_guard lock(mutex);
    return lockOwners;
}

void FakeServer::disableLocking()
{
    const std::lock_guard lock(mutex);
    lockingDisabled = true;
}

/// Asking again for one's own lock renews it. Locks do not expire here.
HttpReply FakeServer::onLock(Exchange& exchange)
{
    const auto& path = exchange.request.subject;
    exchange.request.required("readlock");
    const std::lock_guard lock(mutex);
    if (lockingDisabled)
        throw Refusal("Lock has been disabled by admin");
    if (!exists(path))
        throw Refusal("Lock requested for invalid path: " + path);
    if (!isWritable(path))
        throw Refusal("Lock is allowed only if write access is available");
    requireNoForeignLock(path);
    lockOwners[path] = user();
    return replies::success();
}

HttpReply FakeServer::onUnlock(Exchange& exchange)
{
    const auto& path = exchange.request.subject;
    const std::lock_guard lock(mutex);
    requireNoForeignLock(path);
    if (lockOwners.erase(path) == 0)
        throw Refusal("File is not locked");
    return replies::success();
}

HttpReply FakeServer::onLockInfo(Exchange& exchange)
{
    const auto owner = lockOwner(exchange.request.subject);
    const TextMap fields{{"locked", owner.empty() ? "0" : "1"}, {"lockedby", owner}};
    return replies::xml("locks", encoding::recordElement("filelockinfo", fields));
}

/// Looks at the path's own lock and at those below it only, as a server with an index of its locks does: thousands of
/// locks must not make every lock request slower.
void FakeServer::requireNoForeignLock(const std::string& path) const
{
    const auto refuseForeign = [&](const std::string& owner) {
        if (owner != user())
            throw Refusal("File is locked by " + owner);
    };
    if (path == "/") {
        for (const auto& [locked, owner] : lockOwners)
            refuseForeign(owner);
        return;
    }
    if (const auto own = lockOwners.find(path); own != lockOwners.end())
        refuseForeign(own->second);
    // The names below the path sort between it with "/" and it with the character after "/".
    const auto end = lockOwners.lower_bound(path + '0');
    for (auto below = lockOwners.lower_bound(path + '/'); below != end; ++below)
        refuseForeign(below->second);
}

void FakeServer::moveLocks(const std::string& from, const std::string& to)
{
    // The item's own lock, and those below it, which sort between its name with "/" and with the character after it.
    TextMap moved;
    if (auto own = lockOwners.extract(from))
        moved.emplace(to, std::move(own.mapped()));
    const auto end = lockOwners.lower_bound(from + '0');
    for (auto below = lockOwners.lower_bound(from + '/'); below != end;) {
        moved.emplace(to + below->first.substr(from.size()), std::move(below->second));
        below = lockOwners.erase(below);
    }
    for (auto& [locked, owner] : moved)
        lockOwners.insert_or_assign(locked, std::move(owner));
}

void FakeServer::dropLocks(const std::string& path)
{
    std::erase_if(lockOwners, [&](const auto& entry) { return isWithin(entry.first, path); });
}

} // namespace Havena::test
