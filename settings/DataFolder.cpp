#include "settings/DataFolder.h"

#include "settings/Branding.h"
#include "settings/HVDefaultCfg.h"

#include <cerrno>
#include <sys/stat.h>

namespace Havena {
namespace {

std::string configuredDataLocation;

} // namespace

std::string getDataLocation()
{
    if (!configuredDataLocation.empty())
        return configuredDataLocation;
    return getHomeDirectory() + "/Library/Application Support/" + getCompanyName() + "/" + getProductName() + "/data/";
}

void setConfiguredDataLocation(std::string location)
{
    configuredDataLocation = std::move(location);
}

void createPrivateFolder(const std::filesystem::path& folder)
{
    if (std::error_code ignored; std::filesystem::is_directory(folder, ignored))
        return;
    std::filesystem::path reached;
    for (const auto& name : folder) {
        reached /= name;
        if (::mkdir(reached.c_str(), S_IRWXU) == 0)
            continue;
        const std::error_code failure(errno, std::generic_category());
        if (!std::filesystem::is_directory(reached))
            throw std::filesystem::filesystem_error("cannot create folder", reached, failure);
    }
}

} // namespace Havena
