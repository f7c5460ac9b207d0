/*
 * Runs the life of the server and keeps the log of what it was asked. The listener exists just
 * between start() and stop(), while the folder, the log and the port outlast it, so a test can
 * take the server away and bring it back. Queries lock the mutex for one look at the log, and the
 * waits repeat such queries.
 */
#include "tests/support/FakeServer.h"

#include <algorithm>

namespace Havena::test {
namespace {

bool matches(const ServerRequest& request, Call call)
{
    return call == Call::Any || request.call == call;
}

} // namespace

FakeServer::FakeServer(FakeServerOptions chosen) : options(std::move(chosen)), statusFields(initialStatus())
{
    if (options.root.empty())
        options.root = ownRoot.emplace().path();
    options.root = std::filesystem::absolute(options.root);
    // The folders must exist before start(), since calls can arrive from then on.
    createTopFolders();
    start();
}

FakeServer::~FakeServer()
{
    // Connections end before the staging folder goes. Errors of the removal are ignored because a
    // destructor must not throw.
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(stagingFolder(), ignored);
}

void FakeServer::stop()
{
    // Comes first, so that calls held by a fault can end when the listener goes.
    faults.setStopping(true);
    listener.reset();
}

void FakeServer::start()
{
    faults.setStopping(false);
    // The first start uses the chosen port, and kAnyPort leaves the choice open; later starts
    // reuse the port that was bound, so addresses already given out stay valid.
    listener.emplace(
        boundPort == kAnyPort ? options.port : port(),
        [this](const HttpRequest& request, HttpConnection& connection) { serve(request, connection); }, options.tls);
    boundPort = listener->port();
}

std::string FakeServer::url(const std::string& host) const
{
    return (options.tls ? "https://" : "http://") + host + ":" + std::to_string(port());
}

TextMap FakeServer::settings() const
{
    return {{"url", url()}, {"profile", user()}, {"password", password()}};
}

std::vector<ServerRequest> FakeServer::requests(Call call) const
{
    const std::lock_guard lock(mutex);
    std::vector<ServerRequest> found;
    std::copy_if(recorded.begin(), recorded.end(), std::back_inserter(found),
                 [call](const auto& request) { return matches(request, call); });
    return found;
}

ServerRequest FakeServer::lastRequest(Call call) const
{
    // requests() locks the mutex itself, which is not recursive, so it must not be held here.
    const auto found = requests(call);
    if (found.empty())
        throw std::runtime_error("The server has had no such request.");
    return found.back();
}

std::size_t FakeServer::count(Call call, const std::optional<std::string>& subject) const
{
    const std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count_if(recorded.begin(), recorded.end(), [&](const auto& request) {
        return matches(request, call) && (!subject || request.subject == *subject);
    }));
}

bool FakeServer::waitForCount(Call call, std::size_t atLeast, std::chrono::milliseconds timeout) const
{
    // count() locks anew at each check, so requests can be recorded in between. Those removed by
    // clearRequests() no longer count.
    return waitUntil([&] { return count(call) >= atLeast; }, timeout);
}

bool FakeServer::waitUntilHeld(std::size_t calls, std::chrono::milliseconds timeout) const
{
    return waitUntil([&] { return heldCalls() >= calls; }, timeout);
}

void FakeServer::clearRequests()
{
    const std::lock_guard lock(mutex);
    recorded.clear();
}

void FakeServer::setRecording(bool on)
{
    const std::lock_guard lock(mutex);
    recording = on;
}

void FakeServer::record(const ServerRequest& request)
{
    const std::lock_guard lock(mutex);
    // Switching recording off keeps the earlier entries, but counts and waits do not see what
    // arrives meanwhile.
    if (recording)
        recorded.push_back(request);
}

} // namespace Havena::test
