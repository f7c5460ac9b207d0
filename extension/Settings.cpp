#include "extension/Settings.h"

#include "extension/Log.h"

#include <pwd.h>
#include <unistd.h>

namespace Havena::sidemark {
namespace {

const std::string kListName = "com.kilnworks.havena.sidemarksupport.plist";

std::string textOf(const Dictionary& list, const std::string& key)
{
    const auto entry = list.find(key);
    return entry == list.end() ? kMissingText : entry->second;
}

bool hasValue(const Dictionary& list, const std::string& key)
{
    const auto entry = list.find(key);
    if (entry != list.end() && !entry->second.empty())
        return true;
    _Log(kListName + " has no " + key);
    return false;
}

std::optional<Settings> settingsOf(const Dictionary& list)
{
    Settings settings{textOf(list, "drivefolderlocation"), textOf(list, "uiipcport"), textOf(list, "productname")};
    _Log("drivefolderlocation = " + settings.drivefolderlocation);
    _Log("port number = " + settings.uiipcport);
    _Log("product name = " + settings.productName);
    if (!hasValue(list, "drivefolderlocation") || !hasValue(list, "uiipcport"))
        return std::nullopt;
    return settings;
}

} // namespace

std::optional<std::string> RealHomeDirectory()
{
    const passwd* user = ::getpwuid(::getuid());
    if (!user || !user->pw_dir)
        return std::nullopt;
    return user->pw_dir;
}

std::optional<Settings> readSettings(Host& host, const std::optional<std::string>& home)
{
    if (!home) {
        _Log("The user has no entry in the password database");
        return std::nullopt;
    }
    if (const auto list = host.readPropertyList(*home + '/' + kListName))
        return settingsOf(*list);
    _Log(kListName + " not found");
    return std::nullopt;
}

} // namespace Havena::sidemark
