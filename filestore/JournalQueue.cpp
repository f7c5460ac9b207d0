/*
 * Keeps the records in the order of their changes and, beside them, the counters and lookup maps
 * that describe them. A record enters at the back with its node's `queuedRecords` raised, and
 * leaves at the front through `popFront()`, which also takes it out of the maps. `takeNext()`
 * builds its batches on that, and `retire()` finally lowers the node's count again. The caller
 * holds `modelMutex` throughout.
 */
#include "filestore/JournalQueue.h"

#include <algorithm>

// The queue's order and bookkeeping. What is folded, and when, is in JournalFolding.cpp.

namespace Havena {

void JournalRecord::retire()
{
    // Clearing `node` in the same step lets a record be retired twice, as a cancelled one is by
    // `clear()`, without lowering the count twice.
    if (node)
        --std::exchange(node, nullptr)->queuedRecords;
    place.reset();
    source.reset();
    replaces.reset();
    takenAlong.clear();
    lock.release(Clock::duration::zero());
    toLock.release(Clock::duration::zero());
}

RecordPtr JournalQueue::push(OpType op, const EntryPtr& node, const Place& place, const std::string& path)
{
    auto record = std::make_shared<JournalRecord>();
    record->op = op;
    record->path = path;
    record->node = node;
    record->place.emplace(place);
    record->number = ++lastNumber;
    record->madeAt = Clock::now();
    ++node->queuedRecords;
    count(*record, 1);
    records.push_back(record);
    return record;
}

void JournalQueue::count(const JournalRecord& record, int change)
{
    if (record.op == OpType::Delete && record.skip)
        counted.cancelledDeletes += record.implied ? 0 : change;
    else if (record.op == OpType::Delete)
        counted.deletes += change;
    else if (record.op != OpType::CreateFolder && !record.skip)
        counted.uploads += change;
}

void JournalQueue::cancel(const RecordPtr& record)
{
    // Taken off under the old state and added under the new: a plain delete moves from `deletes`
    // to `cancelledDeletes`, while a cancelled upload is no longer counted.
    count(*record, -1);
    record->skip = true;
    count(*record, 1);
    record->retire();
    // A rename onto a file is one change, and must not show as two in the length of the queue.
    if (record->implied && records.size() > 1 && *std::prev(records.end(), 2) == record)
        records.erase(std::prev(records.end(), 2));
}

RecordPtr JournalQueue::popFront()
{
    auto record = std::move(records.front());
    records.pop_front();
    count(*record, -1);

    // From here on it is too late to fold anything into the record.
    if (const auto known = pending.find(record->node.get()); known != pending.end()) {
        auto& [creation, write] = known->second;
        if (creation == record)
            creation.reset();
        if (write == record)
            write.reset();
        if (!creation && !write)
            pending.erase(known);
    }
    if (record->place) {
        const auto listed = pendingDeletes.find(keyOf(record->place->place));
        // A later delete of the same name may have taken over the entry, which must then stay.
        if (listed != pendingDeletes.end() && listed->second == record)
            pendingDeletes.erase(listed);
    }
    if (records.empty())
        lastVacated.clear();
    return record;
}

std::vector<RecordPtr> JournalQueue::takeNext(std::size_t limit)
{
    // With a limit of 2, queued uploads of A, B, A, C give A and B: the second A is absorbed
    // although the batch is full, and C waits.
    std::vector<RecordPtr> batch;
    while (!records.empty()) {
        const auto& next = *records.front();
        const auto isSameFile = [&](const RecordPtr& taken) { return taken->node == next.node; };
        if (next.skip) {
            popFront();
        } else if (!next.isUpload()) {
            // Uploads already gathered go first; this record stays at the front for the next call.
            if (batch.empty())
                batch.push_back(popFront());
            break;
        } else if (const auto twin = std::find_if(batch.begin(), batch.end(), isSameFile); twin != batch.end()) {
            // One upload sends the newest content, and so does the work of both.
            const auto duplicate = popFront();
            // The twin keeps its own lock unless the later record brings one.
            if (duplicate->lock)
                (*twin)->lock = std::move(duplicate->lock);
            duplicate->retire();
        } else if (batch.size() < limit) {
            batch.push_back(popFront());
        } else {
            break;
        }
    }
    return batch;
}

void JournalQueue::clear()
{
    while (!records.empty())
        popFront()->retire();
    parkedFrom.clear();
}

} // namespace Havena
