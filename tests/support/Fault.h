#pragma once

#include "tests/support/HttpMessage.h"

#include <chrono>

namespace Havena::test {

/// The calls of the server's API.
enum class Call {
    Any, ///< in a fault or a question: every call
    Login,
    TwoFactorLogin,
    RequestDeviceAccess,
    RegisterClient,
    Logout,
    Status,
    List, ///< from here to SharedLink: the calls about files
    FileInfo,
    Download,
    Upload,
    CreateFolder,
    Delete,
    Rename,
    Move,
    Lock,
    Unlock,
    LockInfo,
    SharedLink,
    GetCommands,
    AckCommands,
    ProfileImage,
    BrandImage,
    Other, ///< a published document, or an unknown address
};

/// What goes wrong with a call, and when. The pieces combine:
///
///     server.inject(Call::Download, Fault().pauseAt(4096).on("/user1/a.bin").times(1));
///     server.inject(Call::Upload, Fault().fail(500, "BROKEN").after(1));
///
/// "The transfer" is the file data of an upload, and the reply's body for every other call.
struct Fault {
    enum class Framing { ContentLength, Chunked, UntilClose };

    // When. Without any of these: every time, until it is cleared.

    /// Only calls about this server path (for a rename or move: its source).
    Fault& on(std::string serverPath) { return with(path, std::move(serverPath)); }
    /// Only calls about an item directly in this server folder.
    Fault& in(std::string serverFolder) { return with(folder, std::move(serverFolder)); }
    /// Only questions about a path that is spelled so, such as a folder's with its trailing "/".
    Fault& askedAs(std::string serverPath) { return with(spelling, std::move(serverPath)); }
    Fault& times(std::size_t calls) { return with(timesLeft, calls); }
    /// Lets that many matching calls pass first.
    Fault& after(std::size_t calls) { return with(callsToSpare, calls); }

    // Before the call is carried out.

    Fault& delay(std::chrono::milliseconds duration) { return with(wait, duration); }
    /// Waits until released, then goes on.
    Fault& hang() { return with(hangs, true); }

    // In place of carrying it out.

    /// Answers with any status, body and headers.
    Fault& reply(int status, std::string body = {}, TextMap headers = {});
    Fault& fail(int status = 500, std::string body = {}) { return reply(status, std::move(body)); }
    /// Answers with a command reply that does not report success.
    Fault& refuse(const std::string& message, const std::string& result = "0");
    Fault& redirect(const std::string& location) { return reply(302, {}, {{"Location", location}}); }
    /// Closes the connection without a word.
    Fault& drop() { return with(drops, true); }

    // While it is carried out.

    /// Closes the connection after that many bytes of the transfer, if it has more.
    Fault& cutOffAfter(std::uint64_t bytes) { return with(cutOffPoint, bytes); }
    /// Stops after that many bytes of the transfer, if it has more, until released.
    Fault& pauseAt(std::uint64_t bytes) { return with(pausePoint, bytes); }
    Fault& throttle(std::uint64_t bytesPerSecond) { return with(rate, bytesPerSecond); }
    /// Announces no length. Cut off, a chunked body lacks its end mark and the other kind ends with a reset.
    Fault& unknownLength(Framing kind = Framing::Chunked) { return with(framing, kind); }
    /// Makes the change, then closes the connection without a word.
    Fault& loseReply() { return with(losesReply, true); }

    std::optional<std::string> path;
    std::optional<std::string> folder;
    std::optional<std::string> spelling;
    std::optional<std::size_t> timesLeft;
    std::size_t callsToSpare = 0;
    std::chrono::milliseconds wait{0};
    bool hangs = false;
    std::optional<HttpReply> cannedReply;
    bool drops = false;
    std::optional<std::uint64_t> cutOffPoint;
    std::optional<std::uint64_t> pausePoint;
    std::optional<std::uint64_t> rate;
    Framing framing = Framing::ContentLength;
    bool losesReply = false;

private:
    template <typename Field, typename Value>
    Fault& with(Field& field, Value value)
    {
        field = std::move(value);
        return *this;
    }
};

} // namespace Havena::test
