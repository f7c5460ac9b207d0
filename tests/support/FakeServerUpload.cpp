/*
 * Takes in a file as a series of chunks, one per request, and puts it in place when the last one
 * completes the announced size. Between requests the staged file waits in partialUploads under its
 * server path. onUpload() has resumeUpload() take it out, appends the new bytes, and hands it to
 * acceptChunk(), which either parks it again or renames it to its final path.
 */
#include "tests/support/Exchange.h"
#include "tests/support/Files.h"
#include "tests/support/Replies.h"
#include "tests/support/UploadForm.h"

#include <fcntl.h>

namespace Havena::test {

namespace fs = std::filesystem;
using replies::Refusal;

namespace {

/// Returns the number of bytes added to the file.
std::uint64_t receiveChunk(Exchange& exchange, const fs::path& file)
{
    const UploadForm form(exchange.request);
    // O_APPEND puts this chunk behind those already staged.
    const Descriptor output(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    exchange.receiveText(form.headerSize);
    exchange.receiveInto(output, form.dataSize);
    if (exchange.receiveText(form.trailer.size()) != form.trailer)
        throw BadRequest("malformed multipart trailer");
    return form.dataSize;
}

} // namespace

HttpReply FakeServer::onUpload(Exchange& exchange)
{
    const auto& request = exchange.request;
    const auto offset = request.params.contains("offset") ? requestNumber(request.param("offset")) : 0;
    auto upload = resumeUpload(request.subject, offset);
    // The staged file now belongs to this call alone, so a failure must delete it before the
    // exception goes on.
    try {
        upload.size += receiveChunk(exchange, upload.file);
        acceptChunk(request, upload);
    } catch (...) {
        fs::remove(upload.file);
        throw;
    }
    return {200, "OK"};
}

void FakeServer::ignoreOverwriteRefusal()
{
    const std::lock_guard lock(mutex);
    overwritesAlways = true;
}

/// Takes the upload out of the table while its chunk comes in: a chunk that fails ends it, and a second upload of the
/// same path cannot mix its bytes in.
FakeServer::PartialUpload FakeServer::resumeUpload(const std::string& path, std::uint64_t offset)
{
    const std::lock_guard lock(mutex);
    const auto earlier = partialUploads.extract(path);
    if (earlier && earlier.mapped().size == offset)
        return earlier.mapped();
    // A chunk that does not continue the parked file discards it; with offset 0 the upload then
    // starts over.
    if (earlier)
        fs::remove(earlier.mapped().file);
    if (offset != 0)
        throw Refusal("The chunk does not follow the previous one");
    return {newStagingFile()};
}

void FakeServer::acceptChunk(const ServerRequest& request, const PartialUpload& upload)
{
    const auto& path = request.subject;
    const bool isLast = request.required("complete") == "1";
    const auto announcedSize = requestNumber(request.required("filesize"));
    const auto date = dateOf(request);
    // For a filesize of 10, chunks of 4, 4 and 2 give sizes 4, 8 and 10. Only the last may reach
    // 10, and it must hit it exactly.
    if (isLast ? upload.size != announcedSize : upload.size >= announcedSize)
        throw Refusal("The chunks do not add up to the file's size");

    // Held from the checks to the rename, so that the answers still apply when the file moves.
    const std::lock_guard lock(mutex);
    requireChangeable(path);
    if (fs::is_directory(diskPath(path)) || (exists(path) && request.param("overwrite") != "1" && !overwritesAlways))
        throw Refusal("The name is taken");
    if (isLast) {
        // Set before the rename, so that the file never shows at its final path with another time.
        setFileTime(upload.file, date);
        fs::rename(upload.file, diskPath(path));
    } else {
        partialUploads[path] = upload;
    }
}

} // namespace Havena::test
