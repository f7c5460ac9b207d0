// The server is shared: another client changes a folder while our user works in it, with what the volume listed before.
// Nothing of theirs may be destroyed, nothing of ours lost, and a rename that failed must not bar its old name.

#include "tests/mounted/Steps.h"
#include "tests/support/Host.h"

#include <fstream>
#include <future>
#include <thread>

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

    /// Steps of Steps.h in s, and besides: "commit", and "fault KIND CALL F", which fails our next rename or move
    /// (CALL rename) or upload of F once: the server hangs up (drop), breaks down (break), refuses, or makes the change
    /// and hangs up (lose). For CALL info, every question about F from then on gets an answer that says nothing: an
    /// entry without a size (blank), or a 404 without an entry (missing).
    void act(const std::string& steps)
    {
        Workplace volume(onVolume("s"));
        for (const auto& step : parseSteps(steps)) {
            if (step.verb == "commit") {
                rig.commit();
            } else if (step.verb == "fault") {
                injectFault(step);
            } else {
                const auto outcome = volume.apply(step);
                if (step.verb != "refresh" && step.verb != "ls") {
                    ASSERT_EQ(outcome, "success") << step.text();
                }
                if (step.verb == "write" || step.verb == "append")
                    ours.insert(readFile(onVolume("s/" + step.words.at(0))));
            }
        }
    }

    void injectFault(const Step& step)
    {
        const auto& [kind, call, name] = std::tie(step.words.at(0), step.words.at(1), step.words.at(2));
        Fault fault;
        if (kind == "drop")
            fault.drop();
        else if (kind == "break")
            fault.fail();
        else if (kind == "refuse")
            fault.refuse("No");
        else if (kind == "lose")
            fault.loseReply();
        else if (kind == "blank")
            fault.reply(200, "<fileinfo><entry><name>" + name + "</name><type>file</type></entry></fileinfo>");
        else
            fault.fail(404, "<html><p>Not found</p></html>");
        fault.on(onServer("s/" + name));
        if (call == "info") {
            server.inject(Call::FileInfo, fault);
            return;
        }
        fault.times(1);
        if (call == "upload") {
            server.inject(Call::Upload, fault);
            return;
        }
        server.inject(Call::Rename, fault);
        server.inject(Call::Move, fault);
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
    // A new version takes the place of the file that it replaces, and stands for what the volume knew there: the file
    // renamed over, or the one set aside under a temporary name and deleted.
    {"SavedOverAFileTheyRewrote", "", "put a 45", "write a.tmp 30; mv a.tmp a", "keep", "|Act35|"},
    {"SavedInPlaceOfAFileTheyRewrote", "", "put a 45", "mv a a.old.tmp; write a 30; rm a.old.tmp", "keep", "|Act35|"},
    {"RenamedOntoAFileTheyRewrote", "", "put a 45", "mv keep a", "keep", "|Act59|"},
    // The file set aside earlier is fetched before the new one takes its place: what comes must be what it was.
    {"SavedInPlaceOfAFileSetAsideThatTheyRewrote", "mv a a.old.tmp; commit", "put a 45", "write a 30", "keep", "|Act35|"},
    {"DeletedWhereTheyMadeAFolder", "", "rm a; mkdir a; put a/f 7", "rm a", "keep", "|Act34|"},
    {"SavedOverTheirsAfterAFailedRename", "fault break rename a; mv a n; commit", "put n 45",
     "write n.tmp 30; mv n.tmp n", "keep", "|Act35|"},
    {"DeletedAfterAFailedRenameWhereTheyMadeAFolder", "fault break rename a; mv a n; commit",
     "rm a; mkdir a; put a/f 7", "rm n", "keep", "|Act34|"},
    {"DeletedAfterAFailedRenameWhereTheyWroteAnew", "fault break rename a; mv a n; commit", "mv a a-old; put a 45",
     "rm n", "keep", "|Act34|"},
    // Their file where our folder was: ours made in it is in conflict, and waits in the recovered folder.
    {"CreatedInAFolderTheyTurnedIntoAFile", "mkdir f; commit", "rm f; put f 45", "write f/n 30", "a keep", "|Act35|"},
    // What they put into a folder that our user empties on the volume, at any depth, and removes or moves onto.
    {"DeletedAFolderWhereTheyAddedAFile", "mkdir d; commit", "put d/z 45", "rmdir d", "a keep", "|Act34|"},
    {"DeletedATreeWhereTheyAddedAFileBelow", "mkdir d; mkdir d/e; commit", "put d/e/z 45", "rmdir d/e; rmdir d", "a keep",
     "|Act34|"},
    {"MovedOntoAFolderWhoseDeleteWasRefused", "mkdir d; commit", "put d/z 45", "rmdir d; commit; mv keep d", "a keep",
     "|Act59|"},
    {"MovedOntoAFolderWhereTheyAddedAFile", "mkdir d; mkdir e; commit", "put d/z 45", "mv e d", "a keep", "|Act59|"},
    {"OldNameTakenAfterAFailedRenameWhereTheyHaveTheNewOne", "fault break rename a; mv a n; commit", "put n 45",
     "write a 20", "a keep", "|Act35|"},
    // A refused rename left nothing at its target: theirs there, as long as ours, is still theirs.
    {"OldNameTakenAfterARefusedRenameWhereTheyHaveTheNewOneAsLong", "fault refuse rename a; mv a n; commit",
     "put n 100", "write a 20", "a keep", "|Act35|"},
    // Where the server tells names apart by case, theirs that differs from ours only so is another item.
    {"RenamedOntoTheirsThatDiffersOnlyInCase", "", "put A 100", "mv a A", "a keep", "|Act59|"},
    {"RenamedAFolderOntoTheirsThatDiffersOnlyInCase", "mkdir f; write f/x 9; commit", "mkdir F; put F/z 45", "mv f F",
     "a keep", "|Act59|"},
    // What our own failed upload may have left there ends once a listing shows that it did not.
    {"CreatedWhereTheyMadeOneLikeOursThatFailed", "fault break upload z; write z 30; commit; refresh .; mv z y; commit",
     "put z 30",
     "write z 30", "a keep", "|Act35|"},
    // ... and once the server shows nothing there.
    {"CreatedWhereTheyMadeOneLikeOursThatFailedAndWasDeleted", "fault break upload z; write z 30; commit; rm z; commit",
     "put z 30", "write z 20", "a keep", "|Act35|"},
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

// A save whose look got no answer, then their delete and ours: nothing that the volume knew of the file at its place
// makes their later file there count as ours.
TEST_F(SharedFolder, NothingOfADeletedFileStaysAtItsPlace)
{
    ASSERT_NO_FATAL_FAILURE(act("fault missing info a; write a.tmp 30; mv a.tmp a; commit"));
    EXPECT_TRUE(waitForActivity("|Act83|"));
    server.clearFaults();
    theyAct("rm a");
    ASSERT_NO_FATAL_FAILURE(act("rm a; commit"));
    const auto theirs = theyAct("put a 100");
    ASSERT_NO_FATAL_FAILURE(act("write a 30; commit"));
    EXPECT_EQ(storedTree("s")["a"], theirs.at("a")) << "theirs at a";
    EXPECT_EQ(missing(ours), "") << "ours";
}

// A program that asks for the end and writes there just after a listing has shown their longer version: the kernel
// still answers with the end that it knew, and the write must go to the real one, over nothing of theirs.
TEST_F(SharedFolder, AWriteAtTheEndThatTheKernelKnewGoesToTheRealOne)
{
    std::ignore = freshSize(onVolume("s/a")); // the kernel trusts the 100 bytes for a while
    const auto theirs = theyAct("put a 150");
    freshNamesIn(onVolume("s"));
    ASSERT_NO_FATAL_FAILURE(act("append a 5"));
    rig.commit();
    const auto stored = storedTree("s")["a"];
    EXPECT_EQ(stored.size(), 155U);
    EXPECT_EQ(stored.substr(0, 150), theirs.at("a"));
}

// A program that goes on from where its first write left it (dd from a slow pipe), after the kernel has asked for the
// size again: its later bytes follow its first at the real end, and none lands on theirs.
TEST_F(SharedFolder, WritesThatFollowOneSentToTheRealEndGoOnThere)
{
    std::ignore = freshSize(onVolume("s/a"));
    const auto theirs = theyAct("put a 150");
    freshNamesIn(onVolume("s"));
    {
        const auto file = openFile(onVolume("s/a"), O_WRONLY);
        writeAt(file, 100, "first");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // longer than the kernel trusts a size
        writeAt(file, 105, "later");
    }
    // Another program's write there is one in the middle, and stays where it was aimed.
    writeAt(openFile(onVolume("s/a"), O_WRONLY), 110, "mid");
    rig.commit();
    EXPECT_EQ(storedTree("s")["a"], theirs.at("a").substr(0, 110) + "mid" + theirs.at("a").substr(113) + "firstlater");
}

void PrintTo(const Overlap& overlap, std::ostream* output)
{
    *output << overlap.name;
}

INSTANTIATE_TEST_SUITE_P(SharedFolder, AnotherClient, testing::ValuesIn(kOverlaps));

/// A request that overwrites what stands at its target, where the server's answer about the target says nothing.
struct Silence {
    const char* name;
    const char* before;
    const char* theirs;
    const char* ours; ///< with "%" for the answer: blank or missing
    const char* notice;
    Call request;        ///< that is never sent on such an answer
    const char* subject; ///< of that request
};

// clang-format off
const Silence kSilences[] = {
    {"Upload", "", "put z 45", "fault % info z; write z 30", "|Act38|", Call::Upload, "z"},
    {"MoveIntoAFolder", "mkdir d; commit", "put d/z 45", "fault % info d/z; mv keep d/z", "|Act59|", Call::Move, "keep"},
};
// clang-format on

/// Each request with each answer.
std::vector<std::pair<Silence, std::string>> silences()
{
    std::vector<std::pair<Silence, std::string>> cases;
    for (const auto& silence : kSilences)
        for (const auto* answer : {"blank", "missing"})
            cases.emplace_back(silence, answer);
    return cases;
}

class AnAnswerThatSaysNothing : public SharedFolder,
                                public testing::WithParamInterface<std::pair<Silence, std::string>> {};

TEST_P(AnAnswerThatSaysNothing, DestroysNothing)
{
    const auto& [silence, answer] = GetParam();
    ASSERT_NO_FATAL_FAILURE(act(silence.before));
    const auto theirs = theyAct(silence.theirs);
    auto steps = std::string(silence.ours);
    steps.replace(steps.find('%'), 1, answer);
    ASSERT_NO_FATAL_FAILURE(act(steps));
    rig.commit();

    for (const auto& [path, content] : theirs)
        EXPECT_EQ(storedTree("s")[path], content) << "theirs at " << path;
    auto wanted = ours;
    wanted.insert(kGiven.at("keep"));
    EXPECT_EQ(missing(wanted), "") << "ours";
    EXPECT_TRUE(waitForActivity(silence.notice));
    // Not even where the server would refuse it: the answer is no leave to go ahead.
    EXPECT_EQ(server.count(silence.request, onServer("s/" + std::string(silence.subject))), 0U) << "sent";
}

void PrintTo(const std::pair<Silence, std::string>& silence, std::ostream* output)
{
    *output << silence.first.name << "_" << silence.second;
}

INSTANTIATE_TEST_SUITE_P(SharedFolder, AnAnswerThatSaysNothing, testing::ValuesIn(silences()));

/// What another client puts where the server had nothing when the volume looked, before the request arrives.
struct LateComer {
    const char* name;
    Call call;
    const char* subject; ///< that the call is about: for a move, its source
    const char* steps;
    const char* target;
};

const LateComer kLateComers[] = {
    {"Upload", Call::Upload, "z", "write z 30", "z"},
    {"MoveIntoAFolder", Call::Move, "keep", "mkdir d; commit; mv keep d/keep", "d/keep"},
};

class AfterTheLook : public SharedFolder, public testing::WithParamInterface<LateComer> {};

TEST_P(AfterTheLook, WhatTheyPutThereStays)
{
    const auto& [name, call, subject, steps, target] = GetParam();
    const auto held = server.inject(call, Fault().hang().on(onServer("s/" + std::string(subject))).times(1));
    ASSERT_NO_FATAL_FAILURE(act(steps));
    rig.beginCommit();
    ASSERT_TRUE(server.waitUntilHeld());
    server.putFile(onServer("s/" + std::string(target)), theirContent(target, 45));
    server.clearFault(held);
    rig.commit();

    EXPECT_EQ(server.content(onServer("s/" + std::string(target))), theirContent(target, 45));
    auto wanted = ours;
    wanted.insert(kGiven.at("keep"));
    EXPECT_EQ(missing(wanted), "") << "ours";

    // The volume follows the server: theirs where they put it, and a moved file of ours where the server kept it.
    freshNamesIn(onVolume("s/" + fs::path(target).parent_path().string()));
    freshNamesIn(onVolume("s"));
    EXPECT_EQ(readFile(onVolume("s/" + std::string(target))), theirContent(target, 45)) << "shown at their name";
    if (call == Call::Move) {
        EXPECT_EQ(readFile(onVolume("s/" + std::string(subject))), kGiven.at("keep"))
            << "shown where the server has it";
    }
}

void PrintTo(const LateComer& lateComer, std::ostream* output)
{
    *output << lateComer.name;
}

INSTANTIATE_TEST_SUITE_P(SharedFolder, AfterTheLook, testing::ValuesIn(kLateComers));

// In these the server takes no notice of "overwrite": only the volume's look keeps theirs.

/// How long after our first new file in s, which lists s, another client puts theirs there.
class AfterAListing : public SharedFolder, public testing::WithParamInterface<std::chrono::milliseconds> {};

// Our user then makes a file of that name, which the volume never showed. The listing, older than our file, can't
// tell what stands there.
TEST_P(AfterAListing, ANewFileMadeLaterLeavesTheirs)
{
    server.ignoreOverwriteRefusal();
    server.clearRequests();
    ASSERT_NO_FATAL_FAILURE(act("write first 10; commit"));
    ASSERT_EQ(server.count(Call::List, onServer("s")), 1U) << "the first new file lists its folder";
    std::this_thread::sleep_for(GetParam());
    const auto theirs = theyAct("put z 45");
    ASSERT_NO_FATAL_FAILURE(act("write z 30; commit"));

    EXPECT_EQ(storedTree("s")["z"], theirs.at("z")) << "theirs at z";
    EXPECT_EQ(missing(ours), "") << "ours";
    EXPECT_TRUE(waitForActivity("|Act35|"));
}

INSTANTIATE_TEST_SUITE_P(SharedFolder, AfterAListing,
                         testing::Values(std::chrono::milliseconds(0), std::chrono::milliseconds(3000)),
                         [](const auto& pause) { return "After" + std::to_string(pause.param.count()) + "ms"; });

// Theirs comes while the first part of our new file is on its way: the last part would put ours over it.
TEST_F(SharedFolder, ANewFileSentInPartsLeavesTheirsThatCameMeanwhile)
{
    server.ignoreOverwriteRefusal();
    const auto path = onServer("s/z");
    const auto held = server.inject(Call::Upload, Fault().hang().on(path).times(1));
    ASSERT_NO_FATAL_FAILURE(act("write z 22020096")); // 21 MiB: two parts
    rig.beginCommit();
    ASSERT_TRUE(server.waitUntilHeld());
    server.putFile(path, theirContent("z", 45));
    server.clearFault(held);
    rig.commit();

    EXPECT_TRUE(server.content(path) == theirContent("z", 45)) << "theirs at z";
    EXPECT_EQ(server.count(Call::Upload, path), 1U) << "the last part was sent";
    EXPECT_EQ(missing(ours), "") << "ours";
    EXPECT_TRUE(waitForActivity("|Act35|"));
    EXPECT_NE(rig.log().find("CONFLICT: Remote copy of [" + path + "] has changed"), std::string::npos);
}

// The look at the target of a move waits for the server; what the moved folder holds does not.
TEST_F(SharedFolder, AMovedFolderAnswersWhileTheLookAtItsTargetWaits)
{
    ASSERT_NO_FATAL_FAILURE(act("mkdir d; write d/f 9; commit"));
    const auto held = server.inject(Call::FileInfo, Fault().hang().on(onServer("s/e")));
    ASSERT_NO_FATAL_FAILURE(act("mv d e"));
    rig.beginCommit();
    ASSERT_TRUE(server.waitUntilHeld());

    auto answered = std::async(std::launch::async, [&] {
        freshNamesIn(onVolume("s/e"));
        std::ofstream(onVolume("s/e/f"), std::ios::app) << "more";
        fs::rename(onVolume("s/e/f"), onVolume("s/e/g"));
    });
    const bool isPrompt = answered.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    server.clearFault(held);
    answered.get();
    EXPECT_TRUE(isPrompt) << "the folder froze while the server was asked about its target";
    rig.commit();
    EXPECT_EQ(server.tree(onServer("s/e")).count("g"), 1U);
}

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
