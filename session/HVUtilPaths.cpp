#include "session/HVUtil.h"

#include "core/Constants.h"
#include "core/Formats.h"
#include "core/Log.h"
#include "settings/FsDB.h"

namespace Havena {
namespace {

/// The user's preference where the status has one, else the server's.
std::string storeDateTimeFormat(const HVRecord& status)
{
    auto format = makeDateTimeFormat(fieldOf(status, kCfgDateFormat, fieldOf(status, "defaultdateformat")),
                                     fieldOf(status, kCfgTimeFormat, fieldOf(status, "defaulttimeformat")));
    FsDB::instance().setValue(kSectionConfig, kCfgDateTimeFormat, format);
    return format;
}

} // namespace

void HVUtil::setupTranslations(const HVRecord& status, const std::string& profile, const HVTopFolderNames& names)
{
    logInfo(__func__);
    const auto earlier = serverFacts();
    auto next = std::make_shared<const ServerFacts>(ServerFacts{
        .status = status,
        .paths = {status, profile, names, earlier->paths},
        .dateTimeFormat = earlier->dateTimeFormat.empty() ? storeDateTimeFormat(status) : earlier->dateTimeFormat});
    next->paths.log(__func__);
    const std::lock_guard lock(factsMutex);
    facts = std::move(next);
}

std::shared_ptr<const HVUtil::ServerFacts> HVUtil::serverFacts() const
{
    const std::lock_guard lock(factsMutex);
    return facts;
}

std::string HVUtil::localToServerPath(std::string_view path) const
{
    return serverFacts()->paths.toServer(path);
}

std::string HVUtil::serverToLocalPath(std::string_view path) const
{
    return serverFacts()->paths.toLocal(path);
}

std::string HVUtil::getMyFilesName() const
{
    return serverFacts()->paths.names().myFiles;
}

std::string HVUtil::getSharedWithMeName() const
{
    return serverFacts()->paths.names().sharedWithMe;
}

std::string HVUtil::getTeamFoldersName() const
{
    return serverFacts()->paths.names().teamFolders;
}

std::string HVUtil::getNetworkSharesName() const
{
    return serverFacts()->paths.names().networkShares;
}

std::string HVUtil::getTeamFolderAccount() const
{
    return fieldOf(serverFacts()->status, "teamfolderaccount");
}

std::string HVUtil::getDateTimeFormat() const
{
    return serverFacts()->dateTimeFormat;
}

std::string HVUtil::getApiLevel() const
{
    return fieldOf(serverFacts()->status, "apilevel", "0");
}

} // namespace Havena
