#include "shared/connector/Gunzip.h"

#include <Poco/Exception.h>

namespace Havena {

namespace {

constexpr int kGzipWindowBits = MAX_WBITS + 16;

} // namespace

Gunzip::Gunzip(ByteSource compressed) : source(std::move(compressed))
{
    if (const int code = inflateInit2(&stream, kGzipWindowBits); code != Z_OK)
        throw Poco::IOException(zError(code));
}

Gunzip::~Gunzip()
{
    inflateEnd(&stream);
}

std::size_t Gunzip::read(std::span<char> into)
{
    stream.next_out = reinterpret_cast<Bytef*>(into.data());
    stream.avail_out = static_cast<uInt>(into.size());
    while (!hasEnded && stream.avail_out == into.size()) {
        const int code = inflate(&stream, Z_NO_FLUSH);
        hasEnded = code == Z_STREAM_END;
        if (code == Z_BUF_ERROR)
            refill();
        else if (code != Z_OK && !hasEnded)
            throw Poco::IOException(zError(code));
    }
    return into.size() - stream.avail_out;
}

void Gunzip::refill()
{
    stream.next_in = reinterpret_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(source(input));
    if (stream.avail_in == 0)
        throw Poco::IOException("The compressed data ends before it is complete");
}

} // namespace Havena
