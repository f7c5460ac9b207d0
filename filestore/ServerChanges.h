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

    explicit operator bool() const { return succeeded; }
};

/// Stands for the server's words when it could not be asked about a path.
ServerResult unreachable(const std::string& serverPath);

RemoteLookup lookUpOnServer(const std::string& serverPath);

/// A folder that is there already counts as made. `date` may be empty.
ServerResult createFolderOnServer(const std::string& serverPath, const std::string& date);

/// Overwrites whatever the server has at `target`.
ServerResult moveOnServer(const EntryPtr& node, const Place& target, const std::string& displayName);

/// Of a folder, with all that the server has in it.
ServerResult deleteOnServer(const EntryPtr& node);

/// Records that the server no longer has the node's item. A cached copy is the only one from then on.
void forgetServerCopy(HVFSEntry& node, const ModelLock& lock);

struct ClearedWay {
    ServerResult result{};
    EntryPtr overwritten{}; ///< the item that is still there, and may be overwritten
};

/// Makes sure that putting `node` at a place harms no item that was left behind there. `replaced` is the item that the
/// user has deleted in its favour, if any.
ClearedWay clearTheWay(const EntryPtr& node, const Place& place, const EntryPtr& replaced);

} // namespace Havena
