#pragma once

#include "shared/connector/ReplyReader.h"

#include <zlib.h>

namespace Havena {

/// Inflates gzip data while it arrives. Unlike Poco's inflating stream it insists on the end mark and its checksum.
class Gunzip {
public:
    explicit Gunzip(ByteSource compressed);
    Gunzip(const Gunzip&) = delete;
    Gunzip& operator=(const Gunzip&) = delete;
    ~Gunzip();

    /// The inflated data as a ByteSource.
    std::size_t read(std::span<char> into);

private:
    void refill();

    ByteSource source;
    std::array<char, 16384> input;
    z_stream stream{};
    bool hasEnded = false;
};

} // namespace Havena
