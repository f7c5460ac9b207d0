#pragma once

#include "filestore/HVFSEntry.h"
#include "shared/connector/Calls.h"

#include <string>

// The steps by which the journal's handlers change the server's tree. Each keeps the nodes' server places true, and
// none destroys an item that the volume still shows.

namespace Havena {

/// The outcome of a step.
struct ServerResult {
    bool succeeded = true;
    std::string errorText{}; ///< never empty after a failure
    bool isUnanswered = false;
    bool isConflict = false; ///< nothing was sent: the server has another client's item where the request would destroy
    bool wasAbsent = false;  ///< of a delete: nothing was sent, since the server has nothing there

    explicit operator bool() const { return succeeded; }
};

/// Stands for the server's words when it could not be asked about a path.
ServerResult unreachable(const std::string& serverPath);

RemoteLookup lookUpOnServer(const std::string& serverPath);

/// A folder that is there already counts as made. `date` may be empty.
ServerResult createFolderOnServer(const std::string& folder, const std::string& name, const std::string& date);

/// Overwrites whatever the server has at `target`, unless that stands for an item that the volume shows, other than
/// `spared`, or is not what the volume knew there.
ServerResult moveOnServer(const EntryPtr& node, const Place& target, const std::string& displayName,
                          const HVFSEntry* spared = nullptr);

/// A move that got no answer, and may have been made.
struct UnconfirmedMove {
    EntryPtr node;
    Place target;
    std::string displayName;
};

/// Asks the server where the item is. False while that stays unknown.
bool confirmMove(const UnconfirmedMove& move);

/// Whether the node's rename has failed, and the server still has it under its old name, to which its next change may
/// bring the new one.
bool mayFinishRename(const HVFSEntry& node, const ModelLock& lock);

/// Carries out on the server the rename of an item whose rename has failed: moves it from its server place to where the
/// volume shows it. Where another client's item stands there, the item stays where it is, and the next listing shows
/// both where the server has them.
ServerResult finishRename(const EntryPtr& node);

/// Of a folder, with all that the server has in it, unless the server's item there is not what the volume knew.
/// `announce` runs once the server has said that the item is there.
ServerResult deleteOnServer(const EntryPtr& node, const std::function<void()>& announce = {});

/// Records that the server no longer has the node's item. A cached copy is the only one from then on.
void forgetServerCopy(HVFSEntry& node, const ModelLock& lock);
/// The same of all that the server had below it, too.
void forgetServerTree(HVFSEntry& node, const ModelLock& lock);

/// How a request has put an item at its place, and so what became of anything that the server had there.
enum class Arrival { Overwrote, JoinedFolder };

/// After a request has put the node's item at its server place, no other node stands for the server's item there: one
/// that was overwritten stands for nothing, and what lay in a folder that was there already lies in the node.
void takeServerPlace(const EntryPtr& node, Arrival arrival, const ModelLock& lock);

/// After a folder could not be deleted or replaced: where something was left behind in it, the folders down to that
/// item count as left behind too, so that their names don't lead to it unguarded.
void guardWhatIsLeftIn(const HVFSEntry& folder, const ModelLock& lock);

struct ClearedWay {
    ServerResult result{};
    EntryPtr overwritten{}; ///< the item that is still there, and may be overwritten
};

/// Makes sure that putting `node` at a place harms no item that was left behind there. `replaced` is the item that the
/// user has deleted in its favour, if any.
ClearedWay clearTheWay(const EntryPtr& node, const Place& place, const EntryPtr& replaced);

} // namespace Havena
