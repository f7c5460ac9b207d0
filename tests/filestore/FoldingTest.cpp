/*
 * Plays short scripts of file operations on a small tree and its journal queue, then compares what
 * is left in the queue with the expected text. Each step changes the tree and then queues a
 * record, and the queue folds records together as they arrive. Draining takes the records in
 * batches and describes them in the order they would run. No request is sent.
 */
#include "filestore/HVRemoteFS.h"
#include "filestore/JournalQueue.h"

#include <gtest/gtest.h>

#include <sstream>

namespace Havena {
namespace {

/// A tree and a queue, changed the way the file operations change them. The server has f, g, d/, d/x and d/y.
class Volume {
public:
    Volume()
    {
        root->isDir = true;
        // A folder must come before what it holds, because placeAt() looks the folder up in the
        // tree. Nothing is queued for these items.
        for (const std::string path : {"f", "g", "d", "d/x", "d/y"}) {
            const auto node = HVRemoteFS::addToModel(placeAt(path), path == "d", lock);
            node->tracking = Tracking::Followed;
        }
    }

    ~Volume()
    {
        queue.clear();
        root->discard();
    }

    /// Steps such as "mv a b", separated by ";".
    void play(const std::string& script)
    {
        // Blanks after a semicolon are skipped by the extraction below. Any verb other than the
        // four tested is taken as a rename.
        std::istringstream steps(script);
        for (std::string step; std::getline(steps, step, ';');) {
            std::string verb, path, target;
            std::istringstream(step) >> verb >> path >> target;
            if (verb == "create" || verb == "mkdir")
                queue.addCreation(HVRemoteFS::addToModel(placeAt(path), verb == "mkdir", lock));
            else if (verb == "write")
                write(nodeAt(path));
            else if (verb == "rm")
                remove(path, false);
            else
                rename(path, target);
        }
    }

    /// What the journal would run: batches separated by ";", the records of one batch by ",".
    std::string drain()
    {
        std::string text;
        while (queue.size() > 0) {
            // The first record of a batch gets this separator, and the exchange below leaves ", "
            // for the rest. Six uploads thus read "upload 1, upload 2, upload 3, upload 4, upload
            // 5; upload 6".
            const char* separator = text.empty() ? "" : "; ";
            for (const auto& record : queue.takeNext(5)) {
                text += std::exchange(separator, ", ") + describe(*record);
                record->retire();
            }
        }
        return text;
    }

private:
    // The order of the tests matters: a record that hides its item reads as a delete, so it must
    // be caught before the last line takes it for a rename. A rename shows the full old path
    // without its leading slash but only the new name: "/d/x" moved to e gives "rename d/x>e".
    static std::string describe(const JournalRecord& record)
    {
        const auto& name = record.place->place.name;
        const auto suffix = record.replaces ? " over" : "";
        if (record.isUpload())
            return "upload " + name + suffix;
        if (record.op == OpType::CreateFolder)
            return "mkdir " + name;
        if (record.op == OpType::Delete || record.hides)
            return "delete " + name;
        return (record.parks ? "park " : "rename ") + record.path.substr(1) + '>' + name + suffix;
    }

    // Calls nodeAt() for the folder part, which calls back here until no slash is left: "d/x"
    // gives the node of d and the name x. The folders on the way must exist.
    [[nodiscard]] Place placeAt(const std::string& path) const
    {
        const auto cut = path.rfind('/');
        return cut == std::string::npos ? Place{root, path} : Place{nodeAt(path.substr(0, cut)), path.substr(cut + 1)};
    }

    // Null if just the last name is missing, which rename() uses to see whether its target is
    // taken.
    [[nodiscard]] EntryPtr nodeAt(const std::string& path) const
    {
        const auto place = placeAt(path);
        return place.folder->findChild(place.name);
    }

    void write(const EntryPtr& file)
    {
        file->cache.complete = true;
        file->cache.version = newContentVersion();
        file->cache.awaitsQueueing = true;
        queue.addWrite(file, {});
    }

    // The node is looked up first, as it can't be found by path once it has left the model. Its
    // place can still be worked out afterwards, because that needs only the folder above.
    void remove(const std::string& path, bool implied)
    {
        const auto node = nodeAt(path);
        HVRemoteFS::removeFromModel(*node, lock);
        queue.addDelete(node, placeAt(path), '/' + path, implied);
    }

    // An existing target is removed first, marked as implied by the rename, so that its name is
    // free when the node moves there.
    void rename(const std::string& from, const std::string& to)
    {
        if (nodeAt(to))
            remove(to, true);
        const auto node = nodeAt(from);
        const auto source = placeAt(from);
        HVRemoteFS::renameModel(node, placeAt(to), lock);
        queue.addRename(node, source, '/' + from, {}, {});
    }

    // Held for the whole life of the volume and declared first, so it outlasts the tree and the
    // queue.
    ModelLock lock;
    EntryPtr root = std::make_shared<HVFSEntry>();
    JournalQueue queue;
};

TEST(Folding, LeavesTheLeastThatIsRight)
{
    // Some results keep steps apart because the server's names are still taken. In "create a; mv f
    // h; mv a f" the old f must move to h before the new one is uploaded, or it would be
    // overwritten. In "mkdir n; mv f h; mv n f" the folder can't be made as f straight away, since
    // f is still there at that point. Only uploads share a batch in these cases.
    const std::pair<const char*, const char*> cases[] = {
        {"create a; write a; write a", "upload a"},
        {"create a; write a; rm a", ""},
        {"create a; mv a b; mv b c", "upload c"},
        {"write f; mv f h", "upload f; rename f>h"},
        {"write f; rm f", "delete f"},
        {"rm f; create f", "upload f over"},
        {"rm f; create f; rm f", "delete f"},
        {"rm f; mkdir f", "delete f; mkdir f"},
        {"rm g; mv f g", "rename f>g over"},
        {"create a; mv a f; mv f b", "delete f; upload b"},
        {"create a; mv f h; mv a f", "rename f>h; upload f"},
        {"rm d/x; rm d/y; rm d", "delete d"},
        {"rm d/x; mkdir d/x; mv d/x e; rm d/y; rm d", "delete x; mkdir x; rename d/x>e; delete d"},
        {"mkdir n; create n/a; mv n e", "mkdir e; upload a"},
        {"mkdir n; mv f h; mv n f", "mkdir n; rename f>h; rename n>f"},
        {"create a; mkdir n; create b", "upload a; mkdir n; upload b"},
        {"create 1; create 2; create 3; create 4; create 5; write 5; create 6",
         "upload 1, upload 2, upload 3, upload 4, upload 5; upload 6"},

        // Temporary names and safe saves
        {"create a.tmp; write a.tmp; mv a.tmp b.tmp; rm b.tmp", ""},
        {"create a.tmp; mv a.tmp f; create a.tmp; mv a.tmp f", "rename a.tmp>f over"},
        {"mv f .fuse_hidden1; create f; rm .fuse_hidden1", "upload f over"},
        {"write f; mv f .fuse_hidden1; mv .fuse_hidden1 f", "rename .fuse_hidden1>f; upload f"},
        {"mv f ~1; create f; rm ~1; mv f ~2; create f; rm ~2", "park f>~1; upload f over"},
        {"mv f f.tmp; write f.tmp; mv f.tmp h", "park f>f.tmp; rename f.tmp>h; upload h"},
        {"mkdir p.sb-1; mkdir p.sb-1/s; create p.sb-1/s/a; mv p.sb-1 p", "mkdir p; mkdir s; upload a"},
        {"mkdir n.tmp; create n.tmp/a", "mkdir n.tmp; upload a"},
    };
    for (const auto& [script, expected] : cases) {
        // Each script needs a fresh volume, since draining empties the queue but leaves the tree
        // as the script changed it.
        Volume volume;
        volume.play(script);
        EXPECT_EQ(volume.drain(), expected) << script;
    }
}

} // namespace
} // namespace Havena
