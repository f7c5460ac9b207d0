#include "session/HVUtil.h"

#include "core/Activities.h"
#include "core/Constants.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/Text.h"
#include "settings/FsDB.h"

#include <boost/algorithm/string/split.hpp>

#include <algorithm>

namespace Havena {
namespace {

constexpr auto kDefaultAutoLockTypes = "txt,rtf,doc,docx,xls,xlsx,ppt,pptx,indd";
constexpr std::int32_t kDefaultLimitInMb = 50;
constexpr std::int64_t kMegabyte = 1 << 20;
constexpr std::string_view kProhibitedCharacters = "\\<>:\"/|?*";
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
// An upload names its file in a header line, which can't hold these: the server would get another name.
constexpr std::string_view kUnsendableCharacters = "\n\r";

/// The character that bars the name, or nothing. Of the prohibited ones, the first of the list is reported, not the
/// first of the name.
std::string_view refusedCharacter(std::string_view name)
{
    if (const auto index = kProhibitedCharacters.find_first_of(name); index != std::string_view::npos)
        return kProhibitedCharacters.substr(index, 1);
    if (const auto index = name.find_first_of(kUnsendableCharacters); index != std::string_view::npos)
        return name.substr(index, 1);
    return {};
}

/// The name as a notice or a log line can show it on one line.
std::string shown(std::string_view name)
{
    return replaceAll(replaceAll(name, "\n", "\\n"), "\r", "\\r");
}

} // namespace

bool HVUtil::isDownloadable(const std::string& volumePath)
{
    auto* const store = fileStore.load();
    const auto size = store != nullptr ? store->sizeOf(removeTrailingSeparator(volumePath)) : std::nullopt;
    if (!size) {
        logError(__func__, volumePath, " not found. Cannot download!");
        return false;
    }
    if (isAutoLockType(volumePath)) {
        logDebug(__func__, "The files with extension ", kDefaultAutoLockTypes, " are discarded from download limit!");
        return true;
    }
    const auto limit = maxDLSize();
    if (limit == 0 || *size < limit)
        return true;
    const auto serverPath = localToServerPath(volumePath);
    logInfo(__func__, serverPath, " is above single file download limit [", *size, " Bytes >  Limit ", limit,
            " Bytes]");
    HVNotifier::instance().addActivity(
        formatActivity("Act66", {serverPath, std::to_string(*size), std::to_string(limit)}));
    return false;
}

/// Straight from the database, whose reads are cheap; "config.xml" has no say.
std::int64_t HVUtil::maxDLSize()
{
    auto& database = FsDB::instance();
    const auto standard = std::to_string(kDefaultLimitInMb);
    const auto stored = database.getValue(kSectionConfig, kCfgMaxDownloadSizeInMb, standard);
    if (const auto megabytes = parseInteger<std::int32_t>(stored))
        return std::max(*megabytes, 0) * kMegabyte;
    logError(__func__, "Bad max download size[", stored, "] Using a default of ", standard, "MB");
    database.setValue(kSectionConfig, kCfgMaxDownloadSizeInMb, standard);
    return kDefaultLimitInMb * kMegabyte;
}

bool HVUtil::isAutoLockType(std::string_view path)
{
    const auto name = splitPath(path).name;
    const auto dot = name.rfind('.');
    return dot != std::string::npos && !isTemporaryName(path) &&
           getAutoLockTypes().contains(toLowerAscii(name.substr(dot + 1)));
}

const std::set<std::string>& HVUtil::getAutoLockTypes()
{
    static const auto types = [this] {
        const auto list = fieldOf(settings(false), kCfgAutoLockTypes, kDefaultAutoLockTypes);
        std::set<std::string> items;
        boost::split(items, list, [](char next) { return next == ',' || next == ' ' || next == '\n'; });
        return items;
    }();
    return types;
}

bool HVUtil::isRenamePathCorrect(std::string_view path)
{
    const auto name = path.substr(path.rfind('/') + 1);
    if (const auto character = refusedCharacter(name); !character.empty()) {
        logError(__func__, "Invalid file or directory name: ", shown(name),
                 " contains prohibited character: ", shown(character));
        HVNotifier::instance().postNotification(formatActivity("Act104", {shown(name), shown(character)}));
        return false;
    }
    if (name.find_first_of(kWhiteSpace) == 0) {
        logInfo(__func__, "Invalid file or directory name: \"", name, "\" contains blank space in front of the name.");
        HVNotifier::instance().postNotification(formatActivity("Act105", {std::string(name)}));
        return false;
    }
    return !name.empty();
}

} // namespace Havena
