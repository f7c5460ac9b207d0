#include "shared/connector/HVConnector.h"

#include "core/Constants.h"
#include "core/Log.h"

#include <Poco/Net/FTPStreamFactory.h>
#include <Poco/Net/HTTPSStreamFactory.h>
#include <Poco/Net/HTTPStreamFactory.h>

#include <utility>

namespace Havena {

namespace {

std::atomic<std::uint64_t> connectorCount = 0;

/// This thread's unread error texts, by the connectors' serial numbers.
thread_local std::map<std::uint64_t, std::string> lastErrors;

HVRecord copyOf(const HVRecord& record)
{
    return record ? std::make_shared<HVFields>(*record) : nullptr;
}

void registerUriFactoriesOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Poco::Net::HTTPStreamFactory::registerFactory();
        Poco::Net::HTTPSStreamFactory::registerFactory();
        Poco::Net::FTPStreamFactory::registerFactory();
    });
}

} // namespace

HVConnector::HVConnector(const HVRecordList& records, bool registerUriFactories, std::string userAgentText,
                         CookieList sessionCookies)
    : serialNumber(++connectorCount), settings(copyOf(firstRecord(records))), userAgent(std::move(userAgentText)),
      authenticated(!sessionCookies.empty()), cookies(std::move(sessionCookies))
{
    if (registerUriFactories)
        registerUriFactoriesOnce();
}

HVConnector::~HVConnector()
{
    rootLog.trace("~HVConnector");
}

std::string HVConnector::getServerUrl() const
{
    return fieldOf(settings, kCfgUrl);
}

CookieList HVConnector::getCookies() const
{
    return copyUnderLock(cookies);
}

std::string HVConnector::getLastError()
{
    const auto unread = lastErrors.extract(serialNumber);
    return unread ? std::move(unread.mapped()) : std::string();
}

void HVConnector::setLastError(std::string text)
{
    if (text.empty())
        lastErrors.erase(serialNumber);
    else
        lastErrors[serialNumber] = std::move(text);
}

std::string HVConnector::getConnectionError()
{
    const std::lock_guard lock(stateMutex);
    return std::exchange(connectionError, {});
}

void HVConnector::setUploadStatusCallback(UploadStatusCallback callback)
{
    const std::lock_guard lock(stateMutex);
    uploadStatusCallback.swap(callback);
}

void HVConnector::setDownloadProgressCallback(DownloadProgressCallback callback)
{
    const std::lock_guard lock(stateMutex);
    downloadProgressCallback.swap(callback);
}

} // namespace Havena
