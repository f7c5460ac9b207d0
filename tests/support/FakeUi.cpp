/*
 * Records each event that the listener delivers and answers it with a chosen or default reply. The
 * listener calls answer(), while the test reads the record and sets replies through the other
 * methods; one mutex guards what they share. While hanging is set, answer() waits on the condition
 * variable after recording.
 */
#include "tests/support/FakeUi.h"

#include <algorithm>

namespace Havena::test {

// The listener is the last member: it starts when the rest is ready and is destroyed first.
FakeUi::FakeUi(std::uint16_t port, std::function<void(const UiEvent&)> observer)
    : onEvent(std::move(observer)),
      listener(port, [this](const UiEvent& event, HttpConnection& connection) { connection.reply(answer(event)); })
{}

FakeUi::~FakeUi()
{
    const std::lock_guard lock(mutex);
    // Lets answers that still hang return, so that they do not outlast the listener's destruction.
    stopping = true;
    released.notify_all();
}

std::vector<UiEvent> FakeUi::events() const
{
    const std::lock_guard lock(mutex);
    return recorded;
}

std::vector<std::string> FakeUi::bodies(const std::string& path) const
{
    const std::lock_guard lock(mutex);
    std::vector<std::string> found;
    for (const auto& event : recorded) {
        if (event.path == path)
            found.push_back(event.body);
    }
    return found;
}

bool FakeUi::received(const std::string& path, const std::string& text) const
{
    const auto all = bodies(path);
    // An empty text is found in every body, so then any event on the path will do.
    return std::any_of(all.begin(), all.end(), [&](const auto& body) { return body.find(text) != std::string::npos; });
}

void FakeUi::clear()
{
    const std::lock_guard lock(mutex);
    recorded.clear();
}

bool FakeUi::waitFor(const std::string& path, const std::string& text, std::chrono::milliseconds timeout) const
{
    // The mutex is not held here, because received() takes it for each try.
    return waitUntil([&] { return received(path, text); }, timeout);
}

bool FakeUi::waitForCount(const std::string& path, std::size_t atLeast, std::chrono::milliseconds timeout) const
{
    return waitUntil([&] { return count(path) >= atLeast; }, timeout);
}

void FakeUi::replyTo(const std::string& targetOrPath, std::string body, int status)
{
    const std::lock_guard lock(mutex);
    replies[targetOrPath] = {status, std::move(body)};
}

void FakeUi::setHanging(bool hangs)
{
    const std::lock_guard lock(mutex);
    hanging = hangs;
    released.notify_all();
}

HttpReply FakeUi::answer(const UiEvent& event)
{
    std::unique_lock lock(mutex);
    recorded.push_back(event);
    // Called under the mutex, hence one event at a time; an observer that called back would lock
    // itself out.
    if (onEvent)
        onEvent(event);
    // Waiting gives up the mutex, so further events are still recorded. The reply is looked up
    // afterwards, so one chosen during the hang counts.
    released.wait(lock, [this] { return !hanging || stopping; });
    for (const auto& key : {event.target, event.path}) {
        if (replies.contains(key))
            return replies.at(key);
    }
    return {};
}

} // namespace Havena::test
