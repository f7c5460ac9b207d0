#include "session/HVPathPrefixTable.h"

#include "core/Log.h"
#include "core/Text.h"
#include "session/PathText.h"

#include <sstream>

namespace Havena {
namespace {

constexpr auto kFieldTeamFolderName = "teamfoldername";

std::string nameOr(const std::string& wanted, const std::string& standard)
{
    return wanted.empty() ? standard : confineName(wanted);
}

/// A name that the administrator chose wins. The standard one gives way to the user interface's translation of it.
std::string chooseName(const std::string& fromServer, const std::string& wanted, const std::string& standard)
{
    if (fromServer.empty() || fromServer == standard)
        return nameOr(wanted, standard);
    return confineName(unescapeXml(fromServer));
}

bool replacePrefix(std::string& path, const std::string& prefix, const std::string& replacement)
{
    if (prefix.empty() || !path.starts_with(prefix) || (path.size() > prefix.size() && path[prefix.size()] != '/'))
        return false;
    path.replace(0, prefix.size(), replacement);
    return true;
}

std::string ownerOf(const std::string& sharedItem)
{
    const auto open = sharedItem.find('(');
    const auto close = sharedItem.find(')');
    return close != std::string::npos && open < close ? sharedItem.substr(open + 1, close - open - 1) : sharedItem;
}

/// "/SHARED/Report (user1)/a.txt" is "/SHARED/user1/a.txt" on the server.
std::string sharedItemToServerPath(const std::string& path)
{
    constexpr int kItemIndex = 2;
    if (path.find('(') == std::string::npos)
        return path;
    std::istringstream components(path);
    std::string result;
    std::string component;
    for (int index = 0; std::getline(components, component, '/'); ++index) {
        if (const auto name = index == kItemIndex ? ownerOf(component) : component; !name.empty())
            result += "/" + name;
    }
    return result;
}

} // namespace

HVPathPrefixTable::HVPathPrefixTable(const HVRecord& status, const std::string& profile, const HVTopFolderNames& wanted,
                                     const HVPathPrefixTable& earlier)
    : teamFolderAccount(earlier.teamFolderAccount)
{
    shownNames.myFiles = nameOr(wanted.myFiles, shownNames.myFiles);
    myFiles = {"/" + shownNames.myFiles, "/" + withSlashes(profile)};

    shownNames.sharedWithMe = nameOr(wanted.sharedWithMe, shownNames.sharedWithMe);
    shared = {"/" + shownNames.sharedWithMe, "/SHARED"};

    shownNames.networkShares = chooseName(fieldOf(status, "networkfoldername"), wanted.networkShares, "Network Shares");
    network = {"/" + shownNames.networkShares, "/EXTERNAL"};

    const auto teamNameOnServer = fieldOf(status, kFieldTeamFolderName);
    const auto teamName = chooseName(teamNameOnServer, wanted.teamFolders, "Team Folders");
    if (!teamNameOnServer.empty())
        shownNames.teamFolders = teamName;
    if (fieldOf(status, "teamfolderenabled") == "1") {
        if (hasField(status, kFieldTeamFolderName))
            teamFolderAccount = fieldOf(status, "teamfolderaccount");
        team = {"/" + teamName, "/SHARED/" + withSlashes(teamFolderAccount)};
    }
}

std::string HVPathPrefixTable::toServer(std::string_view volumePath) const
{
    auto path = withSlashes(volumePath);
    if (path == "/")
        return {};
    for (const auto* folder : {&myFiles, &team, &shared, &network}) {
        if (replacePrefix(path, folder->local, folder->server))
            return folder == &shared ? sharedItemToServerPath(path) : path;
    }
    return path;
}

std::string HVPathPrefixTable::toLocal(std::string_view serverPath) const
{
    if (serverPath.empty())
        return "/";
    auto path = withSlashes(serverPath);
    if (equalsNoCase(path, team.server))
        return team.local;
    // The team folders lie among the shared ones, so they are tried first.
    for (const auto* folder : {&myFiles, &team, &shared, &network}) {
        if (replacePrefix(path, folder->server, folder->local))
            break;
    }
    return path;
}

void HVPathPrefixTable::log(std::string_view tag) const
{
    const auto bothForms = [](const std::string& prefix) { return replaceAll(prefix, "/", "\\") + " || " + prefix; };
    const auto logFolder = [&](std::string_view label, const Prefixes& folder) {
        logDebug(tag, label, bothForms(folder.local), " -- > ", bothForms(folder.server));
    };
    logFolder("SHARED WITH ME: ", shared);
    logFolder("TEAM FOLDERS: ", team);
    logFolder("NETWORK FOLDERS: ", network);
    logFolder("MANAGED SHARES: ", myFiles);
}

} // namespace Havena
