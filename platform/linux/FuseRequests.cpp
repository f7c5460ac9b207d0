/*
 * Recognises two kinds of request from the raw bytes that the kernel sends, without libfuse's
 * parser. Both tests copy out the fixed head and choose by its opcode. The rename test then reads
 * on through the body and the two names behind it. A request too short for what is read gets
 * false.
 */
#include "platform/FuseRequests.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace Havena::platform {
namespace {

// The kernel's message layout, which libfuse 2.9 does not publish.
struct RequestHead {
    std::uint32_t length;
    std::uint32_t opcode;
    std::uint64_t unique;
    std::uint64_t node;
    std::uint32_t uid;
    std::uint32_t gid;
    std::uint32_t pid;
    std::uint32_t padding;
};

constexpr std::uint32_t kForget = 2;
constexpr std::uint32_t kBatchForget = 42;
constexpr std::uint32_t kRename = 12;
constexpr std::uint32_t kRename2 = 45; // also carries flags
// The new folder's node takes these 8 bytes; the longer body adds 4 of flags and 4 of padding.
constexpr std::size_t kRenameBody = 8;
constexpr std::size_t kRename2Body = 16;

/// The name that starts the text, without its end mark; nothing when there is no end mark.
std::string_view takeName(std::span<const char>& text)
{
    const auto end = std::find(text.begin(), text.end(), '\0');
    if (end == text.end())
        return {nullptr, 0};
    const std::string_view name(text.data(), static_cast<std::size_t>(end - text.begin()));
    // Steps past the end mark, so that the next call takes the next name: "a\0b\0" gives "a", then
    // "b".
    text = text.subspan(name.size() + 1);
    return name;
}

std::uint32_t opcodeOf(std::span<const char> request)
{
    RequestHead head{};
    if (request.size() < sizeof head)
        return 0;
    // Copied, since the bytes need not be aligned for the struct.
    std::memcpy(&head, request.data(), sizeof head);
    return head.opcode;
}

} // namespace

bool isForget(std::span<const char> request)
{
    const auto opcode = opcodeOf(request);
    return opcode == kForget || opcode == kBatchForget;
}

bool isRenameOntoItself(std::span<const char> request)
{
    RequestHead head{};
    if (request.size() < sizeof head)
        return false;
    std::memcpy(&head, request.data(), sizeof head);
    const std::size_t body = head.opcode == kRename ? kRenameBody : head.opcode == kRename2 ? kRename2Body : 0;
    if (body == 0 || request.size() < sizeof head + body)
        return false;
    // Either body starts with this field.
    std::uint64_t newFolder = 0;
    std::memcpy(&newFolder, request.data() + sizeof head, sizeof newFolder);

    auto names = request.subspan(sizeof head + body);
    const auto from = takeName(names);
    const auto to = takeName(names);
    // A null data() marks a name without its end, which an empty name is not. The same name in
    // another folder is a real move.
    return from.data() != nullptr && to.data() != nullptr && newFolder == head.node && from == to;
}

} // namespace Havena::platform
