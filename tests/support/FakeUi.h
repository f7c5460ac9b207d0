#pragma once

#include "tests/support/HttpListener.h"
#include "tests/support/Wait.h"

#include <condition_variable>
#include <vector>

namespace Havena::test {

/// An event has a `path` ("/notification") and a `body`; a question of the Finder extension has a raw `target`.
using UiEvent = HttpRequest;

/// Stands in for the user-interface application: records the daemon's events and the extension's questions.
class FakeUi {
public:
    static constexpr std::uint16_t kEventPort = 34570;

    /// `observer` is told of each event as it arrives, one at a time; it must not call this object.
    explicit FakeUi(std::uint16_t port = kEventPort, std::function<void(const UiEvent&)> observer = {});
    ~FakeUi();

    [[nodiscard]] std::uint16_t port() const { return listener.port(); }

    /// In order of arrival. An event is recorded before it is answered.
    [[nodiscard]] std::vector<UiEvent> events() const;
    [[nodiscard]] std::vector<std::string> bodies(const std::string& path) const;
    [[nodiscard]] std::size_t count(const std::string& path) const { return bodies(path).size(); }
    /// Whether an event on the path has come whose body contains the text.
    [[nodiscard]] bool received(const std::string& path, const std::string& text = {}) const;
    void clear();

    /// Waits until received(path, text).
    [[nodiscard]] bool waitFor(const std::string& path, const std::string& text = {},
                               std::chrono::milliseconds timeout = kPatience) const;
    /// Waits until at least that many events have come on the path.
    [[nodiscard]] bool waitForCount(const std::string& path, std::size_t atLeast,
                                    std::chrono::milliseconds timeout = kPatience) const;

    /// Chooses the answer to a whole raw target or, failing that, to a path. Others get an empty one with status 200.
    void replyTo(const std::string& targetOrPath, std::string body, int status = 200);

    /// From now on events are recorded but not answered, until release().
    void hang() { setHanging(true); }
    void release() { setHanging(false); }

private:
    void setHanging(bool hangs);
    HttpReply answer(const UiEvent& event);

    const std::function<void(const UiEvent&)> onEvent;
    mutable std::mutex mutex;
    std::condition_variable released;
    std::vector<UiEvent> recorded;            // guarded by mutex
    std::map<std::string, HttpReply> replies; // guarded by mutex
    bool hanging = false;                     // guarded by mutex
    bool stopping = false;                    // guarded by mutex
    HttpListener listener;
};

} // namespace Havena::test
