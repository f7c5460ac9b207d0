#pragma once

#include "tests/support/HttpMessage.h"

namespace Havena::test {

/// The frame of an upload's multipart body, which is the part header, the file's data and the trailer.
struct UploadForm {
    /// Throws BadRequest unless the body is one part named "filedata" with a file name.
    explicit UploadForm(const HttpRequest& request);

    std::string fileName;
    std::size_t headerSize;
    std::uint64_t dataSize;
    std::string trailer;
};

} // namespace Havena::test
