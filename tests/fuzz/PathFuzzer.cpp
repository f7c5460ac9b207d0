// The input is four lines: a path, and the names that a server gives its team folders, its network shares and the user.

#include "core/Paths.h"
#include "session/HVPathPrefixTable.h"
#include "session/PathText.h"
#include "shared/connector/Parameters.h"
#include "tests/fuzz/Fuzzer.h"

#include <Poco/URI.h>

#include <filesystem>
#include <set>

namespace Havena::test {
namespace {

void checkSplitting(const std::string& path)
{
    const auto [parent, name] = splitPath(path);
    // A path without a separator is all name. For "/a" the parent has to be empty: "" + "/" + "a".
    require(name == path || withSlashes(parent) + "/" + name == withSlashes(path), "parent and name make the path");
    require(name == path || isAtOrUnder(withSlashes(path), withSlashes(parent)), "a path lies under its parent");
    // Inside a folder such as "a.sb-1" a file is temporary whatever its own name is.
    require(isTemporaryName(path) == (isTemporaryName(name) || parent.find(".sb-") != std::string::npos),
            "only a safe save's folder makes its content temporary");
}

void checkConfinement(const std::string& path)
{
    // lexically_normal() resolves ".." as text, without looking at the disk. A "../x" that was
    // left as it is would become "/x" and fail.
    const auto reached = std::filesystem::path("/cache/" + confinePath(path)).lexically_normal();
    require(isAtOrUnder(reached.string(), "/cache"), "a confined path stays in its folder");
    require(path.empty() || isOneName(confineName(path)), "a confined name is one name");
}

void checkNormalForm(const std::string& path)
{
    const auto normal = toNfc(path);
    if (!normal)
        return;
    require(toNfc(*normal) == normal, "the normal form is final");
    // Splitting before or after normalising must give the same name.
    require(toNfc(splitPath(path).name) == splitPath(*normal).name, "a path is normalised name by name");
}

void checkEncoding(const std::string& path)
{
    const auto encoded = encodeParam(path);
    std::string decoded;
    // The last argument reads "+" as a space, so a plus sign has to be encoded: "a+b" sent as it
    // is would come back as "a b".
    Poco::URI::decode(encoded, decoded, true);
    require(decoded == path && encoded.find_first_of("&=#? \r\n") == std::string::npos, "a path is one parameter");
}

void checkTranslation(const HVPathPrefixTable& table, const std::string& profile, const std::string& path)
{
    const auto& names = table.names();
    // A set drops duplicates, so fewer than four members means that top folders share a name.
    // Names that are empty count as one.
    const std::set<std::string> shown{names.myFiles, names.teamFolders, names.sharedWithMe, names.networkShares};
    for (const auto& name : shown)
        require(name.empty() || isOneName(name), "a top folder has one name");

    const auto below = "/" + withSlashes(path);
    // Checked before the early return below, because it must hold for odd profiles and shared
    // names too.
    require(table.toServer("/" + names.myFiles + below) == "/" + withSlashes(profile) + below,
            "the user's files lie under the profile");

    // Where two top folders have one name or one place, only one of them can be found.
    if (shown.size() < 4 || !isOneName(profile) || profile == "SHARED" || profile == "EXTERNAL")
        return;
    for (const auto& name : {names.myFiles, names.teamFolders, names.networkShares}) {
        const auto local = "/" + name + below;
        require(name.empty() || table.toLocal(table.toServer(local)) == local, "a path translates there and back");
    }
    // Shared items are checked one way only: the server path must stay under "/SHARED", but the
    // way back is not tried.
    require(isAtOrUnder(table.toServer("/" + names.sharedWithMe + below), "/SHARED"), "shared items stay shared");
}

} // namespace

void checkInput(std::string_view input)
{
    // A short input leaves the later names empty. The profile takes all that follows the third
    // line break, further line breaks included.
    const auto [path, teamName, networkName, profile] = cut<4>(input, '\n');
    checkSplitting(path);
    checkConfinement(path);
    checkNormalForm(path);
    checkEncoding(path);

    // Team folders are switched on so that the name from the input comes into play.
    const auto status = std::make_shared<HVFields>(HVFields{{"teamfolderenabled", "1"},
                                                            {"teamfolderaccount", "teams"},
                                                            {"teamfoldername", teamName},
                                                            {"networkfoldername", networkName}});
    checkTranslation({status, profile, {}, {}}, profile, path);
}

} // namespace Havena::test
