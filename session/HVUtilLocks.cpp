#include "session/HVUtil.h"

#include "core/Activities.h"
#include "core/Constants.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "core/Text.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/MD5Engine.h>

#include <cerrno>
#include <cstdio>

namespace Havena {
namespace {

constexpr auto kLockTag = "lockFileByRemotePath";

std::string getExpirationDateForLock(std::chrono::milliseconds period)
{
    const auto expiry = Poco::Timestamp() + std::chrono::microseconds(period).count();
    auto text = Poco::DateTimeFormatter::format(expiry, "%w %b %d %H:%M:%S %Z %Y");
    logDebug(__func__, "Set Lock expiration to ", text);
    return text;
}

HVLockResult ignoreRefusal(std::string_view why)
{
    logInfo(kLockTag, why);
    return HVLockResult::Ignored;
}

HVLockResult reportRefusal(const std::string& reason, const std::string& displayText, bool notify)
{
    logError(kLockTag, "SERVER REJECTED LOCK REQUEST WITH: ",
             reason.empty() ? displayText + " : Lock failed - Opening in READ ONLY mode"
                            : reason + " (Opening in READ ONLY) ");
    if (notify) {
        HVNotifier::instance().storeAndPost(reason.empty() ? formatActivity("Act70", {displayText})
                                                           : formatActivity("Act68", {reason}));
    }
    return HVLockResult::Refused;
}

} // namespace

HVLockResult HVUtil::lockFileByRemotePath(const std::string& remotePath, const std::string& displayText,
                                          HVLockMode mode, bool notify)
{
    const bool readLock = mode == HVLockMode::Read;
    logInfo(kLockTag, "Locking ", remotePath, readLock ? " (ReadLock)" : " (Lock)");
    const auto connector = getConnector();
    if (!connector)
        return reportRefusal({}, displayText, notify);

    auto* const store = fileStore.load();
    const auto period = store != nullptr ? store->lockExpiration() : std::chrono::milliseconds::zero();
    const auto expiration = isLockExpirationDisabled() ? std::string() : getExpirationDateForLock(period);
    const auto requestLock = [&] {
        connector->setLastError({}); // an unanswered request must not inherit an older call's reason
        return connector->lockFile(remotePath, readLock, expiration,
                                   std::chrono::duration_cast<std::chrono::seconds>(period));
    };
    if (requestLock())
        return HVLockResult::Locked;

    const auto reason = connector->getLastError();
    if (reason == "Lock has been disabled by admin")
        return ignoreRefusal("Lock has been disabled by admin. Auto locking be ignored");
    if (startsWithNoCase(reason, "Lock requested for invalid path:"))
        return ignoreRefusal("Ignoring lock error, as the file is newly created (new).");
    if (HVRecord record; getFileInfoWrap(remotePath, record) == RemoteLookup::Absent)
        return ignoreRefusal("Ignoring lock error, as the file is newly created.");
    if (startsWithNoCase(reason, "Lock is allowed only if write access is available") && requestLock())
        return HVLockResult::Locked;
    return reportRefusal(reason, displayText, notify);
}

RemoteLookup HVUtil::getFileInfoWrap(const std::string& remotePath, HVRecord& record) const
{
    const auto connector = getConnector();
    const auto lookup = connector ? connector->getFileInfo(remotePath, record) : RemoteLookup::Unknown;
    if (lookup != RemoteLookup::Present)
        return lookup;
    if (fieldOf(record, kFieldType) == kValueDir || parseInteger<std::int64_t>(fieldOf(record, kFieldFullSize)))
        return RemoteLookup::Present;
    // A record without a size says nothing of the file: taken for its absence, it would let the file be overwritten.
    logError(__func__, "WARNING: Fullsize key not present for ", fieldOf(record, kFieldName),
             " The server did not say whether the file is there");
    return RemoteLookup::Unknown;
}

bool HVUtil::getFileLockInfo(const std::string& remotePath, HVRecord& record) const
{
    const auto connector = getConnector();
    return connector && connector->getFileLockInfo(remotePath, record);
}

std::string HVUtil::formatTimeForServer(std::chrono::system_clock::time_point time)
{
    return formatDateParameter(time);
}

std::string HVUtil::getModifiedEpoch(const HVRecord& record)
{
    return fieldOf(record, hasField(record, kFieldModifiedEpochUtc) ? kFieldModifiedEpochUtc : kFieldModifiedEpoch);
}

bool HVUtil::calculateFileMD5(const std::string& path, std::string& digest)
{
    constexpr std::size_t kBufferSize = 524'288;
    if (path.empty()) {
        logError(__func__, "PATH given to the MD5 calculation was empty!");
        return false;
    }
    Poco::MD5Engine engine;
    std::vector<char> buffer(kBufferSize);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    while (file && std::feof(file.get()) == 0 && std::ferror(file.get()) == 0)
        engine.update(buffer.data(), std::fread(buffer.data(), 1, buffer.size(), file.get()));
    if (!file || std::ferror(file.get()) != 0) {
        logError(__func__, std::generic_category().message(errno));
        return false;
    }
    digest = Poco::DigestEngine::digestToHex(engine.digest());
    return true;
}

} // namespace Havena
