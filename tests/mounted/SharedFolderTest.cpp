// The server is shared: another client changes a folder while our user works in it, with what the volume listed before.
// Nothing of theirs may be destroyed, nothing of ours lost, and a rename that failed must not bar its old name.

#include "tests/mounted/Steps.h"

namespace Havena::test {
namespace {

/// What the volume has listed in folder s before anything happens: a of 100 bytes, keep of 10.
const TextMap kGiven = {{"a", std::string(100, 'a')}, {"keep", std::string(10, 'k')}};

/// The other client's content of a file, as long as asked.
std::string theirContent(const std::string& name, std::size_t size)
{
    return (name + ":theirs:" + std::string(size, 't')).substr(0, size);
}

class SharedFolder : public MountedTest {
protected:
    void SetUp() override
    {
        for (const auto& [name, content] : kGiven)
            give("s/" + name, content);
        rig.mount();
        for (const auto& name : namesIn(onVolume("s")))
            ASSERT_GT(fs::file_size(onVolume("s/" + name)), 0U) << name;
    }

    /// Steps of Steps.h in s, and besides: "commit", and "fault KIND rename F", which fails our next rename or move of
    /// F once: the server hangs up (drop), breaks down (break) or refuses.
    void act(const std::string& steps)
    {
        Workplace volume(onVolume("s"));
        for (const auto& step : parseSteps(steps)) {
            if (step.verb == "commit") {
                rig.commit();
            } else if (step.verb == "fault") {
                const std::map<std::string, Fault> kinds = {
                    {"drop", Fault().drop()}, {"break", Fault().fail()}, {"refuse", Fault().refuse("No")}};
                for (const auto call : {Call::Rename, Call::Move})
                    server.inject(call,
                                  Fault(kinds.at(step.words.at(0))).on(onServer("s/" + step.words.at(2))).times(1));
            } else {
                ASSERT_EQ(volume.apply(step), "success") << step.text();
                if (step.verb == "write" || step.verb == "append")
                    ours.insert(readFile(onVolume("s/" + step.words.at(0))));
            }
        }
    }

    /// The other client's steps, straight on the server's folder: "put F N", "mkdir D", "rm F" and "mv F G". Returns
    /// what they leave at the paths that they touch.
    TextMap theyAct(const std::string& steps)
    {
        Names touched;
        for (const auto& step : parseSteps(steps)) {
            const auto path = onServer("s/" + step.words.at(0));
            if (step.verb == "put") {
                server.putFile(path, theirContent(step.words[0], step.number(1)));
            } else if (step.verb == "mkdir") {
                server.makeFolder(path);
            } else if (step.verb == "rm") {
                server.remove(path);
            } else if (step.verb == "mv") {
                server.putFile(onServer("s/" + step.words.at(1)), server.content(path).value());
                server.remove(path);
            }
            touched.insert(step.verb == "mv" ? step.words.at(1) : step.words[0]);
        }
        TextMap theirs;
        for (const auto& [path, content] : storedTree("s"))
            for (const auto& name : touched)
                if (path == name || path.starts_with(name + "/"))
                    theirs[path] = content;
        return theirs;
    }

    [[nodiscard]] TextMap storedTree(const std::string& folder) const { return server.tree(onServer(folder)); }

    /// Whether every content is on the server or in the recovered folder.
    [[nodiscard]] std::string missing(const Names& contents) const
    {
        Names kept;
        for (const auto& tree : {storedTree(""), recovered()})
            for (const auto& [path, content] : tree)
                kept.insert(content);
        std::string lost;
        for (const auto& content : contents)
            if (!kept.contains(content))
                lost += " " + fingerprint(content);
        return lost;
    }

    /// Whether the volume, once it has listed s afresh, shows what the server has at the paths.
    [[nodiscard]] bool showsTheServers(const TextMap& theirs) const
    {
        // The kernel may take a name for what it was for a moment after a listing has brought back something else.
        return waitUntil([&] {
            try {
                freshNamesIn(onVolume("s"));
                for (const auto& [path, content] : theirs) {
                    const auto shown = onVolume("s/" + path);
                    if (path.ends_with('/') ? !fs::is_directory(shown) : readFile(shown) != content)
                        return false;
                }
                return true;
            } catch (const std::exception&) {
                return false;
            }
        });
    }

    Names ours;
};

struct Overlap {
    const char* name;
    const char* before; ///< our user's steps before the other client acts
    const char* theirs;
    const char* ours;
    const char* kept;   ///< the names of s whose first content must stay on the server or in the recovered folder
    const char* notice; ///< what our user is told
};

// clang-format off
const Overlap kOverlaps[] = {
    {"CreatedWhereTheyMadeOne", "", "put z 45", "write z 30", "a keep", "|Act35|"},
    {"RenamedOntoTheirs", "", "put z 45", "mv keep z", "a keep", "|Act59|"},
    {"SavedOverTheirs", "", "put z 45", "write z.tmp 30; mv z.tmp z", "a keep", "|Act35|"},
    {"RenamedOntoAFileTheyRewrote", "", "put a 45", "mv keep a", "keep", "|Act59|"},
    {"DeletedWhereTheyMadeAFolder", "", "rm a; mkdir a; put a/f 7", "rm a", "keep", "|Act34|"},
    {"SavedOverTheirsAfterAFailedRename", "fault break rename a; mv a n; commit", "put n 45",
     "write n.tmp 30; mv n.tmp n", "keep", "|Act35|"},
    {"DeletedAfterAFailedRenameWhereTheyMadeAFolder", "fault break rename a; mv a n; commit",
     "rm a; mkdir a; put a/f 7", "rm n", "keep", "|Act34|"},
    {"DeletedAfterAFailedRenameWhereTheyWroteAnew", "fault break rename a; mv a n; commit", "mv a a-old; put a 45",
     "rm n", "keep", "|Act34|"},
    // What they put into a folder that our user empties on the volume, at any depth, and removes or moves onto.
    {"DeletedAFolderWhereTheyAddedAFile", "mkdir d; commit", "put d/z 45", "rmdir d", "a keep", "|Act34|"},
    {"DeletedATreeWhereTheyAddedAFileBelow", "mkdir d; mkdir d/e; commit", "put d/e/z 45", "rmdir d/e; rmdir d", "a keep",
     "|Act34|"},
    {"MovedOntoAFolderWhoseDeleteWasRefused", "mkdir d; commit", "put d/z 45", "rmdir d; commit; mv keep d", "a keep",
     "|Act59|"},
    {"MovedOntoAFolderWhereTheyAddedAFile", "mkdir d; mkdir e; commit", "put d/z 45", "mv e d", "a keep", "|Act59|"},
    {"OldNameTakenAfterAFailedRenameWhereTheyHaveTheNewOne", "fault break rename a; mv a n; commit", "put n 45",
     "write a 20", "a keep", "|Act35|"},
};
// clang-format on

class AnotherClient : public SharedFolder, public testing::WithParamInterface<Overlap> {};

TEST_P(AnotherClient, KeepsWhatItPutThere)
{
    const auto& overlap = GetParam();
    ASSERT_NO_FATAL_FAILURE(act(overlap.before));
    server.clearFaults();
    const auto theirs = theyAct(overlap.theirs);
    ASSERT_NO_FATAL_FAILURE(act(overlap.ours));
    rig.commit();

    for (const auto& [path, content] : theirs)
        EXPECT_EQ(storedTree("s")[path], content) << "theirs at " << path;
    auto wanted = ours;
    const auto kept = parseSteps(std::string("kept ") + overlap.kept);
    for (const auto& name : kept.front().words)
        wanted.insert(kGiven.at(name));
    EXPECT_EQ(missing(wanted), "") << "ours";
    EXPECT_TRUE(waitForActivity(overlap.notice));
    auto shown = theirs;
    shown["keep"] = kGiven.at("keep"); // where the server has it: a refused move brings it back
    EXPECT_TRUE(showsTheServers(shown));
}

void PrintTo(const Overlap& overlap, std::ostream* output)
{
    *output << overlap.name;
}

INSTANTIATE_TEST_SUITE_P(SharedFolder, AnotherClient, testing::ValuesIn(kOverlaps));

/// New work that needs the old name of a file whose rename has failed, with nobody else about, or the file's own next
/// change.
struct NewWork {
    const char* name;
    const char* steps;
};

const NewWork kNewWork[] = {
    {"NewFile", "write a 20"},
    {"NewFolder", "mkdir a; write a/f 9"},
    {"RenameOntoIt", "mv keep a"},
    {"NextChangeOfTheItem", "append n 9"},
};

/// How the server fails the rename, and what comes next.
struct FailedRename {
    const char* failure;
    NewWork work;
};

std::vector<FailedRename> failedRenames()
{
    std::vector<FailedRename> cases;
    for (const auto* failure : {"drop", "break", "refuse"})
        for (const auto& work : kNewWork)
            cases.push_back({failure, work});
    return cases;
}

class AFailedRename : public SharedFolder, public testing::WithParamInterface<FailedRename> {};

TEST_P(AFailedRename, ReachesTheServerBeforeNewWorkTakesItsOldName)
{
    const auto& [failure, work] = GetParam();
    ASSERT_NO_FATAL_FAILURE(act(std::string("fault ") + failure + " rename a; mv a n; commit"));
    ASSERT_EQ(storedTree("s").count("a"), 1U) << "the server keeps the old name";
    ASSERT_NO_FATAL_FAILURE(act(work.steps));
    rig.commit();

    EXPECT_EQ(differences(storedTree("s"), readTree(onVolume("s"))), "");
    for (const auto* complaint : {"|Act35|", "|Act38|", "|Act83|"})
        EXPECT_FALSE(rig.hasActivity(complaint)) << complaint;
}

void PrintTo(const FailedRename& failedRename, std::ostream* output)
{
    *output << failedRename.failure << "_" << failedRename.work.name;
}

INSTANTIATE_TEST_SUITE_P(SharedFolder, AFailedRename, testing::ValuesIn(failedRenames()));

} // namespace
} // namespace Havena::test
