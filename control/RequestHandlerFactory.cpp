#include "control/RequestHandlerFactory.h"

#include "control/Handlers.h"
#include "core/Log.h"

#include <Poco/URI.h>

namespace Havena {
namespace {

template <typename Handler>
Poco::Net::HTTPRequestHandler* make()
{
    return new Handler;
}

constexpr std::pair<std::string_view, Poco::Net::HTTPRequestHandler* (*)()> kRoutes[] = {
    {"/status", make<StatusRequestHandler>},
    {"/control", make<DriveControlRequestHandler>},
    {"/config", make<SettingsHandler>},
    {"/activity", make<ActivityHandler>},
    {"/checkforupdates", make<CheckForUpdatesRqHandler>},
    {"/share", make<ShareFileRequestHandler>},
    {"/search", make<SearchRequestHandler>},
    {"/ssologin", make<SSOLoginRequestHandler>},
    {"/excon", make<ConfigRequestHandler>},
    {"/props", make<CoreDisplayProperties>},
    {"/getdlink", make<CoreGetSharedLink>},
    {"/canceldownload", make<CancelDownload>},
};

bool isUri(const std::string& target)
{
    try {
        static_cast<void>(Poco::URI(target));
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

} // namespace

Poco::Net::HTTPRequestHandler* RequestHandlerFactory::createRequestHandler(const Poco::Net::HTTPServerRequest& request)
{
    const auto& target = request.getURI();
    if (target == "/" || !isUri(target))
        return new Core404RequestHandler;
    for (const auto& [prefix, makeHandler] : kRoutes) {
        if (target.starts_with(prefix))
            return makeHandler();
    }
    // Without the query, which may carry a password.
    controlLog.error("URL Handler not found for ", target.substr(0, target.find('?')));
    return new Core404RequestHandler;
}

} // namespace Havena
