#pragma once

#include "filestore/HVFSEntry.h"
#include "shared/connector/Calls.h"

#include <map>
#include <vector>

// The look at the server that every request which destroys or overwrites something there takes just before it is sent:
// an upload, a move that overwrites, a delete, and whatever clears the way for them. The server is shared, and another
// client may have put something else where the volume last saw an item. What stands there must be what the volume knew
// there, by kind and size (size alone tells contents apart, as the upload's conflict test always has), or what one of
// the volume's own requests may have put there when its answer was lost. Anything else is another client's, and stays.
// The gate of ServerGate.h asks the same question of the volume's own items; this one asks it of the server.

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

/// What the volume takes the server to have at the place: the items that its nodes stand for there, and what it
/// remembers there besides.
std::vector<Sighting> expectedAt(const Place& place, const ModelLock& lock);

/// Remembers that the place may hold the item though no node stands for it there: what a request sent there whose
/// answer was lost or that failed, or what a delete that failed left there. By the place's server path at this moment.
void rememberAt(const Place& place, Sighting item, const ModelLock& lock);
/// The same for the node's item on the server and all that the server has below it, before the nodes go.
void rememberTree(const HVFSEntry& node, const ModelLock& lock);
/// What the volume remembers at or below `from` lies at or below `to`, since its own request has moved it there.
void moveRemembered(const std::string& from, const std::string& to, const ModelLock& lock);
/// After a request has put one of the volume's items at the place, or found another client's there, the nodes tell all.
void forgetRemembered(const Place& place, const ModelLock& lock);
/// After the server's item at the path has gone, with all below it.
void forgetRememberedTree(const std::string& serverPath, const ModelLock& lock);
/// A listing of the folder has shown what the server holds in it, by name in the volume's spelling: an entry there ends
/// where nothing stands, or where the nodes now stand for what does.
void settleRemembered(const EntryPtr& folder, const std::map<std::string, ServerItem>& listed, const ModelLock& lock);
void clearRemembered(const ModelLock& lock);
/// How many places hold something remembered.
std::size_t rememberedPlaces(const ModelLock& lock);

/// Asks the server what stands at the place, and judges it. `alsoOurs` are further items that the request's own work
/// may have left there. `seen`, where given, receives what the server said.
Look lookBeforeDestroying(const Place& place, const std::vector<Sighting>& alsoOurs = {}, ServerItem* seen = nullptr);

/// The look before a new file is sent to the place, where the volume expects nothing there. A recent listing of its
/// folder answers for all the new files sent there one after another: where it showed nothing at the place, nothing is
/// taken there, and the upload goes without overwriting, so that the server refuses it if another client has put
/// something there since. Anything else is asked of the server as lookBeforeDestroying() asks it. `hasFolder` tells
/// whether a listing has shown that the server has the folder.
Look lookBeforeCreating(const Place& place, bool& hasFolder);
/// One of the volume's requests has put something at the server path: a listing taken before tells nothing of it.
void noteArrival(const std::string& serverPath);
/// Forgets every listing taken for lookBeforeCreating().
void forgetSurveys();

/// Asks the server what its folder at `serverPath`, which `folders` stand for, holds at any depth, and judges each item
/// as lookBeforeDestroying() does: Foreign when anything there is another client's, which a delete of the folder, or a
/// move onto it, would take along.
Look lookInside(const std::vector<EntryPtr>& folders, const std::string& serverPath);

} // namespace Havena
