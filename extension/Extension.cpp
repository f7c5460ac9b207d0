#include "extension/Extension.h"

#include "extension/Log.h"
#include "extension/Requests.h"

#include <future>
#include <memory>
#include <sys/stat.h>

namespace Havena::sidemark {
namespace {

// Not std::filesystem, which macOS has only from 10.15 on.
bool isFolder(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isOutsideMyFiles(const std::string& path)
{
    return path.find("My Files") == std::string::npos;
}

bool always(const std::string&)
{
    return true;
}

struct Action {
    int tag;
    const char* beforeProduct;
    const char* afterProduct;
    const char* image;
    const char* pathPrefix;
    bool (*isOfferedFor)(const std::string& path);
};

constexpr Action kActions[] = {
    {1, "Share ", " Link", "HVLink.png", "/share?path=", always},
    {2, "Create Direct ", " Link", "HVDirectLink.png", "/getdlink?path=", isOutsideMyFiles},
    {3, "View ", " Properties", "HVProperties.png", "/props?path=", always},
    {4, "Search In ", " Site", "HVWebsite.png", "/search?path=", isFolder},
};

constexpr Badge kBadges[] = {{"cached", "cached.png", "cached"}, {"dirty", "dirty.png", "dirty"}};

std::string badgeForReply(const std::string& path, const Reply& reply)
{
    _Log("Data received for " + path + " : " + reply.value_or(""));
    for (const Badge& badge : kBadges)
        if (reply == badge.identifier)
            return badge.identifier;
    return {};
}

} // namespace

Extension::Extension(Host& system, const std::optional<std::string>& home) : host(system)
{
    _Log("-[FinderSync init] launched from " + host.bundlePath() + " ; compiled at " __TIME__);
    settings = readSettings(host, home);
    if (!settings)
        return;
    host.observeFolder(settings->drivefolderlocation);
    for (const Badge& badge : kBadges)
        host.registerBadge(badge);
}

void Extension::beginObserving(const Item& folder)
{
    _Log("beginObservingDirectoryAtURL:" + folder.url);
}

void Extension::endObserving(const Item& folder)
{
    _Log("endObservingDirectoryAtURL:" + folder.url);
}

void Extension::requestBadge(const Item& item, std::function<void(const std::string&)> show) const
{
    _Log("requestBadgeIdentifierForURL:" + item.url);
    if (!settings || isFolder(item.path))
        return;
    _Log("Getting status for file path : " + item.path);
    host.get(requestUrl(settings->uiipcport, "/getoverlaystatus?path=", item.path),
             [path = item.path, show = std::move(show)](const Reply& reply) { show(badgeForReply(path, reply)); });
}

std::vector<MenuItem> Extension::menuFor(const std::vector<Item>& selection) const
{
    std::vector<MenuItem> menu;
    if (!settings || selection.empty())
        return menu;
    for (const Action& action : kActions)
        if (action.isOfferedFor(selection.front().path))
            menu.push_back(
                {action.tag, action.beforeProduct + settings->productName + action.afterProduct, action.image});
    return menu;
}

void Extension::rightClickMenuAction(const MenuItem& chosen, const Item& target,
                                     const std::vector<Item>& selection) const
{
    _Log("Menu selection = " + std::to_string(chosen.tag));
    for (const Action& action : kActions)
        if (action.tag == chosen.tag && settings && !selection.empty())
            sendAndWait(requestUrl(settings->uiipcport, action.pathPrefix, selection.front().path));

    _Log("rightClickMenuAction: menu item: " + chosen.title + ", target = " + target.url + ", items = ");
    for (const Item& item : selection)
        _Log("    " + item.url);
}

void Extension::sendAndWait(const std::string& url) const
{
    // Shared, because the answering thread may still be inside set_value() when this one goes on.
    const auto answer = std::make_shared<std::promise<Reply>>();
    std::future<Reply> pending = answer->get_future();
    host.get(url, [answer](const Reply& reply) { answer->set_value(reply); });
    if (const Reply reply = pending.get())
        _Log("Response from server = " + *reply);
}

} // namespace Havena::sidemark
