#include "session/HVUtil.h"

#include "core/Log.h"
#include "core/Paths.h"

namespace Havena {
namespace {

constexpr auto kRecoveringDisabled = "Copying to recovered is disabled! Please check config.xml";

} // namespace

bool HVUtil::copyToRecoveredLocation(const std::string& volumePath, const std::string& cacheFile,
                                     ContentVersion version)
{
    return !isTemporaryName(volumePath) && copies.copy({getRecoveredFolder(), volumePath}, cacheFile, version);
}

bool HVUtil::linkToRecoveredLocation(const std::string& volumePath, const std::string& cacheFile,
                                     ContentVersion version)
{
    return !isTemporaryName(volumePath) && copies.link({getRecoveredFolder(), volumePath}, cacheFile, version);
}

bool HVUtil::linkBesideCache(const std::string& volumePath, const std::string& cacheFile)
{
    const RecoveredPath target(getUnsentFolder(), volumePath);
    copies.forget(target.path);
    const bool isKept = copies.link(target, cacheFile, ContentVersion{});
    logError(__func__, "The recovered folder does not take ", volumePath, isKept ? ", kept as " : ", nor does ",
             target.path);
    return isKept;
}

bool HVUtil::updateRecoveredCopy(const std::string& volumePath, int source, std::int64_t size, ContentVersion version,
                                 std::span<const ContentChanges> changes)
{
    return !isTemporaryName(volumePath) &&
           copies.update({getRecoveredFolder(), volumePath}, source, size, version, changes);
}

bool HVUtil::makeRecoveredSpare(const std::string& olderVolumePath, ContentVersion version,
                                const std::string& volumePath)
{
    const auto folder = getRecoveredFolder();
    return !isTemporaryName(volumePath) && copies.makeSpare({folder, olderVolumePath}, version, {folder, volumePath});
}

bool HVUtil::prepareRecoveredSpare(const std::string& olderVolumePath, ContentVersion version,
                                   const std::string& volumePath, std::uint64_t sourceInode, std::int64_t size,
                                   std::span<const ContentChanges> changes)
{
    const auto folder = getRecoveredFolder();
    return !isTemporaryName(volumePath) &&
           copies.prepareSpare({folder, olderVolumePath}, version, {folder, volumePath}, sourceInode, size, changes);
}

std::optional<std::string> HVUtil::setRecoveredCopyAside(const std::string& volumePath, ContentVersion version)
{
    const RecoveredPath target(getRecoveredFolder(), volumePath);
    auto aside = copies.setAside(target, version);
    if (aside)
        aside->erase(0, target.rootSize);
    return aside;
}

bool HVUtil::moveRecoveredCopy(const std::string& fromVolumePath, const std::string& toVolumePath,
                               ContentVersion version)
{
    const auto folder = getRecoveredFolder();
    return !isTemporaryName(toVolumePath) && copies.move({folder, fromVolumePath}, {folder, toVolumePath}, version);
}

void HVUtil::preserveRecoveredCopy(const std::string& volumePath)
{
    copies.forget(RecoveredPath(getRecoveredFolder(), volumePath).path);
}

void HVUtil::preserveRecoveredCopy(const std::string& volumePath, ContentVersion version)
{
    copies.forget(RecoveredPath(getRecoveredFolder(), volumePath), version);
}

void HVUtil::addToListRemoveFromRecovered(const std::string& volumePath, ContentVersion version)
{
    if (isRecoveringDisabled())
        logDebug(__func__, kRecoveringDisabled);
    else
        copies.listForRemoval(volumePath, version);
}

bool HVUtil::removeFromRecoveredLocation()
{
    if (isRecoveringDisabled()) {
        logDebug(__func__, kRecoveringDisabled);
        return false;
    }
    copies.removeListed(getRecoveredFolder());
    return true;
}

} // namespace Havena
