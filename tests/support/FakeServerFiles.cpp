#include "tests/support/FakeServer.h"

#include "tests/support/Files.h"
#include "tests/support/Replies.h"
#include "tests/support/ServerPath.h"

#include <Poco/DateTimeParser.h>
#include <Poco/File.h>

#include <algorithm>

namespace Havena::test {

namespace fs = std::filesystem;
using namespace serverPath;

fs::path FakeServer::diskPath(const std::string& path) const
{
    return root() / normal(path).substr(1);
}

void FakeServer::putFile(const std::string& path, std::string_view content)
{
    const auto staged = newStagingFile();
    writeFile(staged, content);
    const std::lock_guard lock(mutex);
    fs::create_directories(diskPath(path).parent_path());
    fs::rename(staged, diskPath(path));
}

void FakeServer::makeFolder(const std::string& path)
{
    const std::lock_guard lock(mutex);
    fs::create_directories(diskPath(path));
}

void FakeServer::remove(const std::string& path)
{
    const std::lock_guard lock(mutex);
    fs::remove_all(diskPath(path));
    dropLocks(normal(path));
}

void FakeServer::setModifiedTime(const std::string& path, std::int64_t epochSeconds) const
{
    setFileTime(diskPath(path), epochSeconds);
}

std::int64_t FakeServer::modifiedTime(const std::string& path) const
{
    return Poco::File(diskPath(path).string()).getLastModified().epochTime();
}

bool FakeServer::exists(const std::string& path) const
{
    return isServed(normal(path)) && fs::exists(diskPath(path));
}

std::optional<std::string> FakeServer::content(const std::string& path) const
{
    const std::lock_guard lock(mutex);
    return fs::is_regular_file(diskPath(path)) ? std::optional(readFile(diskPath(path))) : std::nullopt;
}

TextMap FakeServer::tree(const std::string& folder) const
{
    const std::lock_guard lock(mutex);
    return readTree(diskPath(folder));
}

void FakeServer::setReadOnly(const std::string& path, bool readOnly)
{
    const std::lock_guard lock(mutex);
    if (readOnly)
        readOnlyPaths.insert(normal(path));
    else
        readOnlyPaths.erase(normal(path));
}

void FakeServer::createTopFolders()
{
    for (const auto& folder : {ownFolder(), join(kShared, kTeamAccount), std::string(kExternal)})
        makeFolder(folder);
    fs::create_directories(stagingFolder());
}

std::string FakeServer::ownFolder() const
{
    return "/" + user();
}

/// Beside the top folders, so that no call can reach it and a rename moves a finished file into place.
fs::path FakeServer::stagingFolder() const
{
    return root() / ".uploads";
}

fs::path FakeServer::newStagingFile()
{
    return stagingFolder() / std::to_string(++lastSerial);
}

bool FakeServer::isServed(const std::string& path) const
{
    return path == "/" || isWithin(path, ownFolder()) || isWithin(path, kShared) || isWithin(path, kExternal);
}

bool FakeServer::isWritable(const std::string& path) const
{
    return path != "/" && path != kShared && path != kExternal &&
           std::none_of(readOnlyPaths.begin(), readOnlyPaths.end(),
                        [&](const auto& readOnly) { return isWithin(path, readOnly); });
}

/// That the item at the path may be made, replaced or taken away. No reason names the path: "OK" in a file's name would
/// make an upload's refusal read as success.
void FakeServer::requireChangeable(const std::string& path) const
{
    const auto folder = parentOf(path);
    if (!isServed(folder) || !fs::is_directory(diskPath(folder)))
        throw replies::Refusal("The folder does not exist");
    if (!isWritable(folder) || !isWritable(path))
        throw replies::Refusal("No write access");
    requireNoForeignLock(path);
}

/// The request's "date" in seconds since the epoch; an empty one means now.
std::int64_t FakeServer::dateOf(const HttpRequest& request)
{
    const auto& text = request.required("date");
    if (text.empty())
        return Poco::Timestamp().epochTime();
    constexpr std::string_view kShape = "2024-01-02 03:04:05";
    Poco::DateTime date;
    int zone = 0;
    if (text.size() != kShape.size() || !Poco::DateTimeParser::tryParse("%Y-%m-%d %H:%M:%S", text, date, zone))
        throw BadRequest("not a date");
    return date.timestamp().epochTime();
}

} // namespace Havena::test
