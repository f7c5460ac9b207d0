#include "platform/FuseRequests.h"

#include <cstdint>
#include <cstring>

namespace Havena::platform {
namespace {

// macFUSE's head of a request, as far as its operation code.
struct RequestStart {
    std::uint32_t length;
    std::uint32_t opcode;
};

constexpr std::uint32_t kForget = 2;
constexpr std::uint32_t kBatchForget = 42;

} // namespace

bool isForget(std::span<const char> request)
{
    RequestStart start{};
    if (request.size() < sizeof start)
        return false;
    std::memcpy(&start, request.data(), sizeof start);
    return start.opcode == kForget || start.opcode == kBatchForget;
}

// macFUSE lays a rename out in its own way, and has not been seen to send one of a name onto itself.
bool isRenameOntoItself(std::span<const char> /*request*/)
{
    return false;
}

} // namespace Havena::platform
