#include "tests/support/Encoding.h"
#include "tests/support/Exchange.h"
#include "tests/support/ServerPath.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace Havena::test {
namespace {

/// The head of a download's reply, and the bytes that go with it.
struct Selection {
    HttpReply reply;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

/// The first byte that a "Range" header asks for, and the one after its last.
std::pair<std::uint64_t, std::uint64_t> parseRange(std::string_view range, std::uint64_t total)
{
    constexpr std::string_view kUnit = "bytes=";
    const auto dash = range.find('-');
    if (!range.starts_with(kUnit) || dash == std::string_view::npos)
        throw BadRequest("malformed range");
    const auto first = range.substr(kUnit.size(), dash - kUnit.size());
    const auto last = range.substr(dash + 1);
    if (first.empty())
        return {total - std::min(requestNumber(last), total), total};
    return {requestNumber(first), last.empty() ? total : std::min(requestNumber(last) + 1, total)};
}

Selection selectBytes(const HttpRequest& request, std::uint64_t total)
{
    HttpReply reply{200, {}, {{"Content-Type", "application/octet-stream"}}};
    if (!request.hasHeader("Range"))
        return {reply, 0, total};
    const auto [first, end] = parseRange(request.header("Range"), total);
    if (first >= end)
        return {{416, {}, {{"Content-Range", "bytes */" + std::to_string(total)}}}};
    reply.status = 206;
    reply.headers["Content-Range"] =
        "bytes " + std::to_string(first) + "-" + std::to_string(end - 1) + "/" + std::to_string(total);
    return {reply, first, end - first};
}

} // namespace

std::string FakeServer::downloadUrl(const std::string& path) const
{
    return url() + "/core/downloadfile?filepath=" + encoding::percentEncoded(path) +
           "&filename=" + encoding::percentEncoded(serverPath::nameOf(path));
}

std::string FakeServer::publish(const std::string& urlPath, std::string document)
{
    const std::lock_guard lock(mutex);
    published[urlPath] = std::move(document);
    return url() + urlPath;
}

HttpReply FakeServer::onDownload(Exchange& exchange)
{
    const auto& request = exchange.request;
    request.required("filename");
    Descriptor file(::open(diskPath(request.subject).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!isServed(request.subject) || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {404, "No such file"};
    const auto selection = selectBytes(request, static_cast<std::uint64_t>(status.st_size));
    exchange.attach(std::move(file), selection.offset, selection.size);
    return selection.reply;
}

HttpReply FakeServer::onImage(Exchange& exchange)
{
    return {200, exchange.request.call == Call::ProfileImage ? kProfileImage : kBrandImage};
}

HttpReply FakeServer::onOther(Exchange& exchange)
{
    const std::lock_guard lock(mutex);
    const auto document = published.find(exchange.request.path);
    if (document == published.end())
        return {404, "No such address"};
    auto selection = selectBytes(exchange.request, document->second.size());
    selection.reply.body = document->second.substr(selection.offset, selection.size);
    return selection.reply;
}

} // namespace Havena::test
