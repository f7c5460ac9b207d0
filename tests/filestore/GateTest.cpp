#include "filestore/ListingMerge.h"
#include "filestore/ServerGate.h"
#include "filestore/ServerPlaces.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Havena {
namespace {

/// A tree of the volume, and where the server has its items: on the volume they may lie elsewhere.
class Tree {
public:
    Tree() { root->isDir = true; }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    /// Children hold their folders through their server places.
    ~Tree() { root->discard(); }

    /// An item that the volume shows at `folder`/`name`, and that the server has at `serverFolder`/`serverName`.
    EntryPtr add(const EntryPtr& folder, const std::string& name, bool isDir, const EntryPtr& serverFolder,
                 const std::string& serverName)
    {
        auto node = std::make_shared<HVFSEntry>();
        node->name = name;
        node->isDir = isDir;
        node->onServer = true;
        folder->addChild(node);
        serverIndex().place(*node, {serverFolder, serverName});
        return node;
    }
    EntryPtr add(const EntryPtr& folder, const std::string& name, bool isDir = false)
    {
        return add(folder, name, isDir, folder, name);
    }

    const EntryPtr root = std::make_shared<HVFSEntry>();
    const ModelLock lock;
};

class ServerGate : public testing::Test {
protected:
    void SetUp() override { serverIndex().clear(); }
    void TearDown() override { serverIndex().clear(); }
};

// Each case ends in a request that would destroy what the server has at root/a: is there an item that the volume still
// shows whose server copy would go?
TEST_F(ServerGate, SparesWhatTheVolumeShows)
{
    const struct {
        const char* state;
        void (*prepare)(Tree&, EntryPtr& subject, EntryPtr& spared);
        bool isBlocked;
    } cases[] = {
        {"nothing there", [](Tree&, EntryPtr&, EntryPtr&) {}, false},
        {"the subject itself", [](Tree& tree, EntryPtr& subject, EntryPtr&) { subject = tree.add(tree.root, "a"); },
         false},
        {"an item deleted on the volume", [](Tree& tree, EntryPtr&, EntryPtr&) { tree.add(tree.root, "a")->discard(); },
         false},
        {"an item that the server no longer has",
         [](Tree& tree, EntryPtr&, EntryPtr&) { tree.add(tree.root, "a")->onServer = false; }, false},
        {"the item that the subject replaces",
         [](Tree& tree, EntryPtr&, EntryPtr& spared) { spared = tree.add(tree.root, "a"); }, false},
        {"an item that the volume shows there", [](Tree& tree, EntryPtr&, EntryPtr&) { tree.add(tree.root, "a"); },
         true},
        {"an item that the volume shows elsewhere",
         [](Tree& tree, EntryPtr&, EntryPtr&) { tree.add(tree.root, "e", false, tree.root, "a"); }, true},
        {"an item that the volume shows elsewhere, inside a folder there",
         [](Tree& tree, EntryPtr&, EntryPtr&) {
             const auto folder = tree.add(tree.root, "a", true);
             folder->discard();
             tree.add(tree.root, "x", false, folder, "x");
         },
         true},
        {"a folder that the subject replaces, holding an item shown elsewhere",
         [](Tree& tree, EntryPtr&, EntryPtr& spared) {
             spared = tree.add(tree.root, "a", true);
             spared->discard();
             tree.add(tree.root, "x", false, spared, "x");
         },
         true},
        {"a folder deleted with all it holds",
         [](Tree& tree, EntryPtr&, EntryPtr&) {
             const auto folder = tree.add(tree.root, "a", true);
             tree.add(folder, "x");
             folder->discard();
         },
         false},
    };
    for (const auto& [state, prepare, isBlocked] : cases) {
        serverIndex().clear();
        Tree tree;
        EntryPtr subject;
        EntryPtr spared;
        prepare(tree, subject, spared);
        const auto verdict = mayDestroyAt({tree.root, "a"}, subject.get(), spared.get(), tree.lock);
        EXPECT_EQ(!verdict, isBlocked) << state;

        // A delete goes by the place of the item itself, which the subject is.
        if (!subject) {
            subject = tree.add(tree.root, "deleted", true, tree.root, "a");
            subject->discard();
            if (spared)
                continue; // a delete has nothing that it replaces
            EXPECT_EQ(!mayDelete(*subject, tree.lock), isBlocked) << state;
        }
    }
}

TEST_F(ServerGate, FollowsEveryChangeOfAServerPlace)
{
    Tree tree;
    const auto folder = tree.add(tree.root, "d", true);
    const auto file = tree.add(folder, "a");
    EXPECT_EQ(serverIndex().at({folder, "a"}), std::vector<EntryPtr>{file});

    serverIndex().place(*file, {tree.root, "b"});
    EXPECT_TRUE(serverIndex().at({folder, "a"}).empty());
    EXPECT_TRUE(serverIndex().inside(*folder).empty());
    EXPECT_EQ(serverIndex().inside(*tree.root), (std::vector<EntryPtr>{file, folder}));

    // The server may spell a name decomposed, as a Mac gives it.
    serverIndex().place(*file, {tree.root, "e\u0301"});
    EXPECT_EQ(serverIndex().at({tree.root, "\u00e9"}), std::vector<EntryPtr>{file});
    file->onServer = false;
    EXPECT_TRUE(serverIndex().at({tree.root, "\u00e9"}).empty());
}

TEST_F(ServerGate, KeepsTwoFoldersFromStandingForOne)
{
    Tree tree;
    const auto folder = std::make_shared<HVFSEntry>();
    folder->isDir = true;
    EXPECT_TRUE(mayMakeFolderAt({tree.root, "e"}, *folder, tree.lock));

    tree.add(tree.root, "a", false, tree.root, "e");
    EXPECT_TRUE(mayMakeFolderAt({tree.root, "e"}, *folder, tree.lock)) << "the server refuses a folder over a file";

    const auto other = tree.add(tree.root, "n", true, tree.root, "e");
    EXPECT_EQ(mayMakeFolderAt({tree.root, "e"}, *folder, tree.lock).blocker, other);
}

/// A folder that could not be deleted shows again as the very node that what was left in it points to. The folders
/// in it come back only once it has, so they must come after it, whatever their addresses say.
TEST_F(ServerGate, LeftBehindFoldersComeBeforeWhatTheyHold)
{
    Tree tree;
    const auto one = std::make_shared<HVFSEntry>();
    const auto other = std::make_shared<HVFSEntry>();
    // The lower address for the deleted folder, whose items would otherwise come before it.
    const auto [deleted, top] = std::less<>()(one.get(), other.get()) ? std::pair(one, other) : std::pair(other, one);
    top->name = "t";
    top->isDir = deleted->isDir = top->onServer = deleted->onServer = true;
    tree.root->addChild(top);
    serverIndex().place(*top, {tree.root, "t"});
    serverIndex().place(*deleted, {top, "d"});
    const auto inner = tree.add(top, "e", true, deleted, "e");
    inner->discard();
    const auto renamed = tree.add(top, "c", false, inner, "a"); // its rename out of the folder failed

    LeftBehind left;
    for (const auto& node : {renamed, inner, deleted})
        left.add(node);
    const auto order = left.all();
    const auto positionOf = [&](const EntryPtr& node) { return std::ranges::find(order, node) - order.begin(); };
    ASSERT_EQ(order.size(), 3U);
    EXPECT_LT(positionOf(deleted), positionOf(inner));
    EXPECT_LT(positionOf(inner), positionOf(renamed));
}

/// A listing must not show as a second item what the volume shows elsewhere already.
TEST_F(ServerGate, ListingShowsNoItemTwice)
{
    Tree tree;
    const auto moved = tree.add(tree.root, "e", false, tree.root, "d");
    moved->stranded = true; // its rename has failed
    const auto record = [](const char* name) {
        return std::make_shared<HVFields>(
            HVFields{{"path", std::string("/user1/") + name}, {"name", name}, {"type", "file"}, {"fullsize", "3"}});
    };
    mergeInParentList(*tree.root, readListing({record("d"), record("e")}, false), [](const HVFSEntry&) {});

    EXPECT_EQ(tree.root->findChild("d"), nullptr);
    EXPECT_EQ(tree.root->findChild("e"), moved);
}

} // namespace
} // namespace Havena
