/*
 * Decides what a request to change attributes does to the cached copy of an item, and which
 * extended attribute names are stored and shown. applyAttributeChange runs the work in three
 * stages: mode and owner on the copy, then the size through the target's truncate, then times and
 * flags on the copy. Each stage builds its own CopyChanger, and untilFailure ends both the steps
 * within a stage and the stages themselves at the first failure.
 */
#include "volume/AttributeRules.h"

#include "core/Log.h"

#include <algorithm>

namespace Havena {
namespace {

using platform::AttributeChange;
using platform::ExtendedTime;

// A string_view, so that comparing a C string with it compares the text and not the addresses.
constexpr std::string_view kSecurityAttribute = "com.apple.system.Security";
constexpr const char* kStoredSecurityAttribute = "org.apple.system.Security";
constexpr std::string_view kTag = "hv_setattr_x";

/// The single changes of one request on one cached copy. Each answers 0 when it is not wanted.
class CopyChanger {
public:
    CopyChanger(const AttributeChange& wanted, const char* volumePath, const std::string& cacheFile)
        : change(wanted), path(volumePath), file(cacheFile)
    {}

    [[nodiscard]] int mode() const
    {
        // Tests whether a mode is given, not its value: a mode of 0 is a wanted change.
        if (!change.mode)
            return 0;
        logDebug(kTag, path, " Mode change");
        return platform::setMode(file, *change.mode);
    }

    [[nodiscard]] int owner() const
    {
        // One of the two is enough; the missing one is handed on as missing.
        if (!change.owner && !change.group)
            return 0;
        logDebug(kTag, path, " Owner change");
        const int result = platform::setOwner(file, change.owner, change.group);
        if (result != 0)
            logError(kTag, "Error on chown");
        return result;
    }

    [[nodiscard]] int modificationTime() const
    {
        // An access time that comes alone ends here without effect.
        if (!change.modificationTime)
            return 0;
        logDebug(kTag, path, " Mod time change");
        return platform::setTimes(file, change.accessTime.value_or(platform::currentTime()), *change.modificationTime);
    }

    [[nodiscard]] int extendedTime(ExtendedTime which, const std::optional<timespec>& time, const char* note) const
    {
        if (!time)
            return 0;
        logDebug(kTag, path, note);
        return platform::setExtendedTime(file, which, *time);
    }

    [[nodiscard]] int flags() const
    {
        if (!change.flags)
            return 0;
        logDebug(kTag, path, " Change flags");
        return platform::setFlags(file, *change.flags);
    }

private:
    // References to the caller's objects, so a changer must not outlive the call that made it.
    const AttributeChange& change;
    const char* path;
    const std::string& file;
};

/// Runs the steps until one answers other than 0, and returns that answer.
template <typename... Steps>
int untilFailure(const Steps&... steps)
{
    int result = 0;
    // The fold over && stops at the first answer other than 0, which is still in result. With the
    // answers 0, -13, 0 the third step never runs and -13 is returned; when all succeed it is 0.
    static_cast<void>((((result = steps()) == 0) && ...));
    return result;
}

int changeAccess(const AttributeChange& change, const char* path, const std::string& cacheFile)
{
    logDebug(kTag, " Cache Path = ", cacheFile);
    const CopyChanger copy(change, path, cacheFile);
    // The calls are wrapped so that untilFailure decides whether they run; passed as plain
    // results, both changes would already have been made.
    return untilFailure([&] { return copy.mode(); }, [&] { return copy.owner(); });
}

int changeTimesAndFlags(const AttributeChange& change, const char* path, const std::string& cacheFile)
{
    const CopyChanger copy(change, path, cacheFile);
    return untilFailure(
        [&] { return copy.modificationTime(); },
        [&] { return copy.extendedTime(ExtendedTime::Creation, change.creationTime, " Creation time change"); },
        [&] { return copy.extendedTime(ExtendedTime::Change, change.changeTime, " Changed time change "); },
        [&] { return copy.extendedTime(ExtendedTime::Backup, change.backupTime, " Change backup  time"); },
        [&] { return copy.flags(); });
}

} // namespace

const char* storedAttributeName(const char* name)
{
    return name == kSecurityAttribute ? kStoredSecurityAttribute : name;
}

size_t removeHiddenAttributeNames(std::span<char> names)
{
    // Collected apart, because the names being read still lie in the buffer that is written at the
    // end.
    std::string shown;
    for (std::string_view rest(names.data(), names.size()); !rest.empty();) {
        const std::string_view name = rest.substr(0, rest.find('\0'));
        // Takes the NUL along. If the last name has none, substr stops at the end of the list, and
        // the name is kept as it is.
        const std::string_view entry = rest.substr(0, name.size() + 1);
        if (name != kStoredSecurityAttribute && !platform::isReservedAttribute(name))
            shown += entry;
        // An entry has at least one character, even for an empty name, so the loop comes to an
        // end.
        rest.remove_prefix(entry.size());
    }
    // What is shown is never longer than the list, so it fits. "a", the stored security name and
    // "b" take 2 + 26 + 2 = 30 bytes with their NULs; 4 remain. The bytes behind them are not
    // cleared, so the caller must go by the returned length.
    std::copy(shown.begin(), shown.end(), names.begin());
    return shown.size();
}

int applyAttributeChange(const AttributeChange& change, const AttributeTarget& target)
{
    // Binds one of the two stages to the request. Without a cached copy the stage is skipped and
    // counts as a success, so the next one still runs.
    const auto onCopy = [&](auto changes) {
        return target.onCachedCopy([&](const std::string& file) { return changes(change, target.path, file); });
    };
    // A new size is a change of content: it counts without a cached copy too, and may bring one into being.
    return untilFailure([&] { return onCopy(changeAccess); },
                        [&] { return change.size ? target.truncate(*change.size) : 0; },
                        [&] { return onCopy(changeTimesAndFlags); });
}

} // namespace Havena
