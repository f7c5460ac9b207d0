#pragma once

#include "filestore/HVFSEntry.h"

#include <functional>

namespace Havena {

/// One folder's entries as the server has listed them.
struct Listing {
    HVFSEntry::Children entries;
    bool hasUnusableNames = false;
};

/// Makes nodes of a listing's records one by one, as the reply is read. A name that no path could reach is logged and
/// left out.
class ListingReader {
public:
    explicit ListingReader(bool forRoot) : isRoot(forRoot) {}

    void add(const HVRecord& record);
    [[nodiscard]] Listing take() { return std::move(listing); }

private:
    Listing listing;
    bool isRoot;
};

/// The same for records read already.
Listing readListing(const HVRecordList& records, bool isRoot);

/// Whether the node or anything below it is open, or has changes that the server lacks.
bool holdsLocalState(HVFSEntry& node);

/// Told of a file whose unsent content the volume stops showing. The recovered folder has the only copy from then on.
using AbandonCallback = std::function<void(const HVFSEntry& file)>;

/// Gives up the cached copy of a file that has changed on the server.
void dropStaleCopy(HVFSEntry& file, std::int64_t serverSize, const AbandonCallback& onAbandoned);

/// Whether a server copy of another size may take the place of what the cache has: nobody has the file open, and the
/// content is safe on the server or, after a failed upload, in the recovered folder.
bool mayDropCopy(const HVFSEntry& file);

/// Brings a folder's children in line with a fresh listing, but for what the user has done and the server lacks.
void mergeInParentList(HVFSEntry& folder, Listing listing, const AbandonCallback& onAbandoned);

} // namespace Havena
