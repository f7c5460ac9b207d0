#pragma once

#include <Poco/Net/HTTPResponse.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace Havena {

/// Fills the start of a buffer with at least one byte and says how many; 0 at the end. Throws when it breaks off.
using ByteSource = std::function<std::size_t(std::span<char>)>;

/// Takes one HTTP reply apart. Unlike Poco's streams it tells a reply that breaks off from one that ends, and it reads
/// bodies straight into the caller's buffer.
class ReplyReader {
public:
    /// Reads the head.
    explicit ReplyReader(ByteSource connection);

    [[nodiscard]] const Poco::Net::HTTPResponse& head() const { return response; }
    [[nodiscard]] int status() const { return statusCode; }
    [[nodiscard]] bool hasSuccessStatus() const { return status() / 100 == 2; }
    /// kUnspecified when the reply does not announce it.
    [[nodiscard]] std::int64_t contentLength() const { return length; }
    /// True when only the end of the connection ends the body, so that a cut may pass unnoticed.
    [[nodiscard]] bool endsWithConnection() const { return framing == Framing::UntilClose; }

    /// The body as a ByteSource; `into` must not be empty.
    std::size_t read(std::span<char> into);

private:
    enum class Framing { Length, Chunks, UntilClose };

    void readHead();
    void chooseFraming();
    void beginChunk();
    std::string readLine();
    std::size_t take(std::span<char> into);

    ByteSource source;
    std::array<char, 4096> lineBuffer;
    std::string_view unread; // within lineBuffer

    Poco::Net::HTTPResponse response;
    int statusCode = 0;
    Framing framing = Framing::UntilClose;
    std::int64_t length = 0;
    std::uint64_t remaining = 0; // of the body, or of the current chunk
    bool isInsideChunk = false;
};

} // namespace Havena
