#pragma once

#include "filestore/HVFSEntry.h"
#include "filestore/ServerChanges.h"
#include "filestore/ServerLook.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The one question that every request which destroys or overwrites something on the server asks just before it is
// sent: an upload, a move, a delete, and each of the moves and deletes that clear the way for them. It asks, always in
// this order:
//   1. the server, what stands where the request destroys, judged against what the volume knew there (ServerLook.h);
//   2. where that is a folder that the request would take along, what the folder holds, at any depth, judged the same;
//   3. once whatever the request must first get out of the way is out of it, the volume (the gate of ServerGate.h):
//      nothing that it still shows may stand for what would be destroyed.
// It meets another client's item in one way: nothing is sent, and no node stands for that item, so that the next
// listing shows it. And it keeps what the volume remembers of its own requests: the places where one that failed, or
// whose answer was lost, may have left something that no node stands for.

namespace Havena {

enum class Destroys {
    Upload, ///< the subject's content, sent to its server place
    Move,   ///< the subject, moved onto the place
    Delete, ///< the subject's item, with all below it
};

/// What a request is about to destroy.
struct Destruction {
    Destroys kind = Destroys::Upload;
    EntryPtr subject;                  ///< the item that the request sends, moves or deletes
    Place place;                       ///< where the server's item is destroyed: the subject's own, or a move's target
    const HVFSEntry* spared = nullptr; ///< the item that the user has deleted in the subject's favour, if any
    /// Of a new file's upload: when the user made it, so that a listing taken since may answer for its place.
    std::optional<Clock::time_point> madeAt{};
};

/// The answer.
struct Clearance {
    ServerResult refusal{};   ///< failed where the request must not be sent
    bool isBlocked = false;   ///< refused by the gate
    bool isPlaceFree = false; ///< the server has nothing there: the request goes without overwriting
    bool hasFolder = false;   ///< a listing has shown that the server has the place's folder
    bool hasItem = false;     ///< the look found an item there, the volume's or another client's

    explicit operator bool() const { return refusal.succeeded; }
};

/// Asks the question. `clearInside` gets out of the way what the request must not take along, once the server has
/// shown that the request may go (a delete's folder holds items left behind). Another client's item anywhere there
/// ends as a conflict; no answer, as when the server could not be asked.
Clearance askBeforeDestroying(const Destruction& request, const std::function<ServerResult()>& clearInside = {});

/// Asks the server once more, just before the last part of an upload in parts goes, what stands at its place: another
/// client's item that has come since the first part ends the upload as in conflict. `sent` is what the earlier parts
/// have brought, which a server may show there already.
ServerResult askBeforeLastPart(const Destruction& request, std::int64_t sent);

/// The gate alone, asked again once the subject is held still: the volume may have changed while the server was asked.
Clearance askGate(const Destruction& request, const ModelLock& lock);

/// Tells how a request that the clearance let through has failed, and answers how it ended: one sent without
/// overwriting that meets another client's item there now ends as a conflict. Elsewhere, what an upload sent, or a
/// move whose answer was lost, `sent`, may have arrived all the same, and is remembered there.
ServerResult settleFailure(const Destruction& request, const Clearance& clearance, const ServerResult& outcome,
                           Sighting sent);

/// The server has another client's item at the place: no node stands for anything there any more, but `kept`, nor
/// anything remembered, so that the next listing shows it.
void noteForeign(const Place& place, const HVFSEntry* kept, const ModelLock& lock);

/// Stands for the server's words when another client's item is where a request would destroy.
ServerResult conflictAt(const std::string& serverPath);

// What the volume remembers at a place, by the place's server path at this moment, since the nodes of folders may go,
// and others take their place. One entry a place, of a few items.

/// What the volume takes the server to have at the place: the items that its nodes stand for there, and what it
/// remembers there besides.
std::vector<Sighting> expectedAt(const Place& place, const ModelLock& lock);
/// Remembers that the place may hold the item though no node stands for it there.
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
/// Whether the volume remembers something at the place.
bool isRememberedAt(const Place& place, const ModelLock& lock);
/// How many places hold something remembered.
std::size_t rememberedPlaces(const ModelLock& lock);

} // namespace Havena
