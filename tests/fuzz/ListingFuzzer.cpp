// The input is two listings of one folder, an earlier and a later one, with a form feed between them.

#include "core/Constants.h"
#include "core/Paths.h"
#include "filestore/ListingMerge.h"
#include "settings/HVXmlHandler.h"
#include "tests/fuzz/Fuzzer.h"

#include <Poco/Exception.h>

namespace Havena::test {
namespace {

/// The rules of HVXmlHandler without its short cuts.
class PlainFlattener final : public XmlReader {
public:
    HVRecordList records;

private:
    static bool holdsRecord(const std::string& element) { return element == kXmlEntry || element == "meta"; }

    void enter(const std::string& element) override
    {
        // An entry or "meta" starts a fresh record in place of the current one. Any other element
        // may become a field, so its text starts empty.
        if (holdsRecord(element)) {
            current = std::make_shared<HVFields>();
            isInRecord = true;
        } else {
            lastStarted = element;
            text.clear();
        }
    }

    // A field is named after the element that started last, not the one that closes. If a contains
    // b, both closings set the field b, and a gets none. Only entries are kept; the fields of a
    // "meta" record are collected and dropped.
    void leave(const std::string& element) override
    {
        if (element == kXmlEntry)
            records.push_back(current);
        if (holdsRecord(element))
            isInRecord = false;
        else if (isInRecord)
            (*current)[lastStarted] = text;
    }

    HVRecord current;
    bool isInRecord = false;
    std::string lastStarted;
};

// Only Poco's exceptions end here. Any other kind leaves checkInput() and counts as a finding.
void parseAsFarAsPossible(XmlReader& reader, std::string_view document)
try {
    reader.parseText(document);
} catch (const Poco::Exception&) {
    // What was complete by then is still worth merging.
}

HVRecordList recordsOf(std::string_view document)
{
    HVXmlHandler handler(kXmlEntry);
    PlainFlattener model;
    // Both readers get the same document, so what they made of a broken one before it failed is
    // compared too.
    parseAsFarAsPossible(handler, document);
    parseAsFarAsPossible(model, document);
    auto records = handler.getRecords();
    // With both ends given, std::equal also notices a different number of records. They are
    // compared by content, since each reader makes its own.
    require(std::equal(records.begin(), records.end(), model.records.begin(), model.records.end(),
                       [](const auto& left, const auto& right) { return *left == *right; }),
            "records are those of the plain rules");
    return records;
}

void checkChild(const HVFSEntry& folder, const std::string& name, const HVFSEntry& child)
{
    require(child.name == name && child.parent == &folder, "a child hangs in its folder under its name");
    require(isOneName(name) && isOneName(child.serverPlace.name), "a name cannot lead out of its folder");
    // toNfc() may give nothing, which equals no name, so a name without a normal form fails here
    // too.
    require(toNfc(name) == name, "a name is in normal form");
    require(child.size >= 0, "a size is not negative");
}

void merge(HVFSEntry& folder, const HVRecordList& records)
{
    // Only editSomeFiles() marks content as unsent, and that content must stay in the tree, so any
    // call of this callback is a finding.
    mergeInParentList(folder, readListing(records, false),
                      [](const HVFSEntry&) { require(false, "content that has no other copy is not abandoned"); });
    for (const auto& [name, child] : folder.children())
        checkChild(folder, name, *child);
}

/// Changes every other file as a user would. Answers these files with their sizes.
std::map<EntryPtr, std::int64_t> editSomeFiles(HVFSEntry& folder)
{
    std::map<EntryPtr, std::int64_t> edited;
    int files = 0;
    for (const auto& [name, child] : folder.children()) {
        // Folders are not counted, as && stops before ++files. Of four files the second and the
        // fourth are edited, and the others show what happens to untouched ones.
        if (!child->isDir && ++files % 2 == 0) {
            child->cache.complete = true;
            child->cache.serverSize = child->size;
            child->cache.version = newContentVersion();
            edited[child] = child->size;
        }
    }
    return edited;
}

void checkShowsListing(const HVFSEntry& folder, const Listing& listing, const std::map<EntryPtr, std::int64_t>& edited)
{
    // The same node must still be there with its old size, even if the later listing omits the
    // file, resizes it or turns it into a folder.
    for (const auto& [file, size] : edited) {
        require(folder.findChild(file->name) == file && file->size == size && file->cache.hasUnsentContent(),
                "an edited file survives any listing");
    }
    for (const auto& [name, listed] : listing.entries) {
        const auto shown = folder.findChild(name);
        require(shown != nullptr, "what the server lists is shown");
        // An edited file keeps its own state, so it may differ from the listing. The size of a
        // folder is not compared.
        require(edited.contains(shown) || (shown->isDir == listed->isDir && shown->writable == listed->writable &&
                                           (shown->isDir || shown->size == listed->size)),
                "an untouched item is shown as the server lists it");
    }
    // Without this direction, a merge that never removes anything would pass.
    for (const auto& [name, shown] : folder.children())
        require(listing.entries.contains(name) || edited.contains(shown), "what the server has dropped goes");
}

} // namespace

void checkInput(std::string_view input)
{
    // Without a form feed the later document is empty and gives no records, so the second merge is
    // one where the server has dropped everything.
    const auto [earlierDocument, laterDocument] = cut<2>(input, '\f');
    const auto folder = std::make_shared<HVFSEntry>();
    merge(*folder, recordsOf(earlierDocument));
    const auto edited = editSomeFiles(*folder);

    const auto later = recordsOf(laterDocument);
    merge(*folder, later);
    checkShowsListing(*folder, readListing(later, false), edited);

    // A copy, which the next merge cannot change. The two are equal only if each name still has
    // the very same node.
    const auto children = folder->children();
    merge(*folder, later);
    require(folder->children() == children, "the same listing again replaces no node");
    folder->discard();
}

} // namespace Havena::test
