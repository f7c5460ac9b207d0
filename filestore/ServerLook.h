#pragma once

#include "filestore/HVFSEntry.h"
#include "shared/connector/Calls.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// What the server has at a path, judged against what the volume knew there. The server is shared, and another client
// may have put something else where the volume last saw an item. What stands there must be what the volume knew there,
// by kind and size (size alone tells contents apart, as the upload's conflict test always has), or what one of the
// volume's own requests may have put there when its answer was lost. Anything else is another client's. Only the
// clearance (ServerClearance.h) asks these, just before a request destroys something.

namespace Havena {

/// An item that the volume takes the server to have at a place.
struct Sighting {
    bool isDir = false;
    std::int64_t size = -1; ///< of a file; -1 where the volume does not know it
};

/// What the server said stands at a path.
struct ServerItem {
    RemoteLookup lookup = RemoteLookup::Unknown;
    bool isDir = false;
    std::int64_t size = 0;
};

enum class Look {
    Nothing, ///< the server has nothing there
    Known,   ///< what stands there is what the volume knew there, or what it may have put there itself
    Foreign, ///< something that the volume never saw there: another client's
    Unknown, ///< the server did not say
};

/// Judges the server's answer against the items that the volume expects at that place.
Look judge(const ServerItem& found, const std::vector<Sighting>& expected);

/// The node's item on the server, as the volume last knew it: of a file, the size that the server had when the cache
/// last agreed with it, or else the size listed.
Sighting sightingOf(const HVFSEntry& node);

/// Asks the server what stands at the path, and judges it. `seen`, where given, receives what the server said.
Look lookAt(const std::string& serverPath, const std::vector<Sighting>& expected, ServerItem* seen = nullptr);

/// Whether a listing of the folder may answer for the new files sent into it: one of a folder that the server has, and
/// that is not too large to list for their sake.
bool mayListFor(const HVFSEntry& folder);
/// How long a listing of a folder answers for the new files sent into it. What another client puts there meanwhile goes
/// unseen: a server may replace it although the upload asks not to overwrite.
inline constexpr std::chrono::milliseconds kSurveyLife{2000};
/// Whether a listing of the folder at the server path shows nothing under the name. It answers only for a file made
/// before it was taken, and only for kSurveyLife: false where the one at hand is older than the file, so that the place
/// itself is asked about; nothing when the server could not list the folder. The new files made in a folder before they
/// are sent, as a copy's are, share one listing, and those sent into a folder that is being listed wait for it.
std::optional<bool> isFreeByListing(const std::string& serverFolder, const std::string& serverName,
                                    Clock::time_point madeAt);
/// One of the volume's requests has put something at the server path: a listing taken before tells nothing of it.
void noteArrival(const std::string& serverPath);
/// Forgets every listing taken for isFreeByListing().
void forgetSurveys();

/// One item of a server folder's listing.
struct FolderItem {
    std::string name; ///< in the volume's spelling
    std::string path; ///< the server's path
    ServerItem found;
};
/// Lists the server's folder at the path. Nothing when the server could not list it.
std::optional<std::vector<FolderItem>> listAt(const std::string& serverPath);

/// What the server says of an item in words for the log.
std::string describe(const ServerItem& found);

} // namespace Havena
