#pragma once

#include <cstdint>
#include <string>

namespace Havena {

enum class OpType : std::int32_t {
    List = 0,
    Stat = 1,
    Read = 2,
    Write = 3,
    CreateFolder = 4,
    CreateFile = 5,
    Rename = 6,
    Delete = 7,
    SetSize = 8,
    Open = 9,
    Close = 10,
};

/// A change made on the volume, as the upload journal queues it and the log describes it.
struct InPayload {
    OpType op = OpType::List;
    std::string path;   ///< volume path; for a rename the source
    std::string toPath; ///< rename only
    std::int64_t offset = -1;
    std::int32_t size = -1;
    bool skip = false;       ///< cancelled: the journal drops the record unprocessed
    bool pathLocked = false; ///< the record holds a server lock on `path`
};

} // namespace Havena
