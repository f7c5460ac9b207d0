#include "tests/mounted/Trial.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace Havena::test {
namespace {

/// A step may have to wait for the very call that the server holds. After this long, the server lets go.
constexpr std::chrono::milliseconds kBlockedAfter{250};
/// How long the kernel may go on taking a name for what it stood for before the server brought back something else.
constexpr std::chrono::seconds kKernelMemory{3};
constexpr std::chrono::milliseconds kRetryPeriod{100};

const std::vector<Call> kChanges = {Call::Upload, Call::CreateFolder, Call::Delete, Call::Rename, Call::Move};
const Names kContentVerbs = {"write", "append", "patch", "truncate"};
const std::map<std::string, std::vector<Call>> kCallsByWord = {
    {"upload", {Call::Upload}}, {"info", {Call::FileInfo}},      {"rename", {Call::Rename, Call::Move}},
    {"delete", {Call::Delete}}, {"mkdir", {Call::CreateFolder}}, {"lock", {Call::Lock}},
    {"move", {Call::Move}},
};

void requireNone(const std::string& problems, const std::string& heading)
{
    if (!problems.empty())
        throw std::runtime_error(heading + problems);
}

/// The summary of failed uploads is none: it also counts a file that the user deleted or replaced on its way.
bool isComplaint(const std::string& activity)
{
    const auto has = [&](const char* text) { return activity.find(text) != std::string::npos; };
    return (has("ERROR|") && !has("|Act32|")) || has("|Act48|");
}

bool isAtOrUnder(const std::string& path, const std::string& folder)
{
    return path == folder || path.starts_with(folder + "/");
}

/// The ways in which a server that is in trouble fails a call: it hangs up without a word, breaks down, or refuses.
std::map<std::string, Fault> faultKinds()
{
    return {{"drop", Fault().drop()}, {"break", Fault().fail()}, {"refuse", Fault().refuse("No")}};
}

/// Those, and one more for a single call: the server makes the change, then hangs up without a word.
std::map<std::string, Fault> singleFaultKinds()
{
    auto kinds = faultKinds();
    kinds.emplace("lose", Fault().loseReply());
    return kinds;
}

std::vector<std::string> splitAt(const std::string& text, char separator)
{
    std::vector<std::string> pieces(1);
    for (const char letter : text) {
        if (letter == separator)
            pieces.emplace_back();
        else
            pieces.back() += letter;
    }
    return pieces;
}

Names contentsOf(const TextMap& tree)
{
    Names contents;
    for (const auto& entry : tree)
        contents.insert(entry.second);
    return contents;
}

class Trial {
public:
    /// An overlapping trial never waits for the journal before its end: "commit" only asks it to send.
    Trial(DaemonRig& daemon, const std::string& name, bool overlapping = false);

    void take(const Step& step);
    void conclude();
    /// Between steps: the last closed content of every file written and not deleted is on the server or in the
    /// recovered folder, also while the journal runs.
    void checkNothingIsLostYet();
    /// Whether a step that went wrong still leaves the question whether anything was lost.
    [[nodiscard]] bool checksOnlyForLoss() const { return namesMayDiffer; }
    /// Leaves the daemon idle for the next trial.
    void clearAway();
    [[nodiscard]] std::string name() const { return volume.root.filename(); }

private:
    void onBoth(const Step& step);
    void closeHandles(const Names& handles);
    void removeTree(const std::string& path);
    void watch(const std::function<void()>& action);
    void commit();
    void force();
    void stall(const Step& step);
    void fail(const Step& step);
    void failAtRandom(const Step& step);
    void failOnce(const Step& step);
    void answerInTurn(const Step& step);
    void noteWritten(const Step& step, const std::optional<std::string>& closedFile);
    void noteContent(const std::string& path);
    void eraseWritten(const std::string& path);
    void noteComplaints();
    [[nodiscard]] TextMap treeToSend() const;
    void checkVolume();
    void checkEverythingArrived();
    void checkNothingIsLost();
    void checkNothingIsLostAnywhere();
    void checkNoConflictWithItself() const;

    DaemonRig& rig;
    const std::string serverPath;
    TempFolder scratch;
    Workplace plain;
    Workplace volume;
    Workplace server;
    const bool overlaps;
    bool hurried = false;
    bool failuresInjected = false;
    bool onlyUploadsFailed = true;
    bool namesMayDiffer = false; ///< a failure other than an upload's can bring the server's names back
    TextMap written;             ///< by path on the volume: what the user last wrote there and closed
    Names writingHandles;
    std::vector<FaultId> stalls;
    int lastActivity = 0;
    std::string complaints;
};

Trial::Trial(DaemonRig& daemon, const std::string& name, bool overlapping)
    : rig(daemon), serverPath("/user1/" + name), plain(scratch.path()), volume(rig.myFiles() / name),
      server(rig.server.diskPath(serverPath)), overlaps(overlapping)
{
    rig.server.makeFolder(serverPath);
    freshNamesIn(rig.myFiles());
    rig.server.clearRequests();
    noteComplaints();
    complaints.clear();
}

void Trial::take(const Step& step)
{
    if (step.verb == "given") {
        plain.apply(step);
        server.apply(step);
    } else if (step.verb == "rmtree") {
        removeTree(step.words.at(0));
    } else if (step.verb == "check") {
        checkVolume();
    } else if (step.verb == "commit" && overlaps) {
        force();
    } else if (step.verb == "commit") {
        commit();
    } else if (step.verb == "stall") {
        stall(step);
    } else if (step.verb == "fail") {
        fail(step);
    } else if (step.verb == "flaky") {
        failAtRandom(step);
    } else if (step.verb == "fault") {
        failOnce(step);
    } else if (step.verb == "answer") {
        answerInTurn(step);
    } else if (step.verb == "force") {
        force();
    } else if (step.verb == "heal") {
        rig.server.clearFaults();
    } else if (step.verb == "hurry") {
        hurried = true;
    } else {
        onBoth(step);
    }
}

void Trial::onBoth(const Step& step)
{
    // The FUSE library keeps a deleted file in its folder until it is released, and so keeps the folder from going.
    if ((step.verb == "rmdir" || step.verb == "mv") && fs::is_directory(plain.root / step.words.back()))
        closeHandles(plain.handlesUnder(step.words.back()));

    const auto expected = plain.apply(step);
    // Opening a handle that is open already closes its earlier file, where the two places have gone apart.
    const bool takesHandle = step.verb == "close" || step.verb == "open" || step.verb == "create";
    const auto closedFile = takesHandle ? volume.pathOf(step.words.at(0)) : std::nullopt;
    std::string actual;
    watch([&] {
        actual = volume.apply(step);
        if (!hurried)
            rig.settle();
    });
    if (actual == "success")
        noteWritten(step, closedFile);
    if (actual != expected && !namesMayDiffer)
        throw std::runtime_error("A: \"" + step.text() + "\" gave " + actual + " instead of " + expected);
}

void Trial::noteWritten(const Step& step, const std::optional<std::string>& closedFile)
{
    const auto& words = step.words;
    const auto& subject = words.at(0);
    if (step.verb == "close" || step.verb == "open" || step.verb == "create") {
        if (writingHandles.erase(subject) != 0 && closedFile)
            noteContent(*closedFile);
    }
    if (kContentVerbs.contains(step.verb) || step.verb == "create") {
        if (subject.starts_with('#'))
            writingHandles.insert(subject);
        else
            noteContent(subject);
    } else if (step.verb == "rm" || step.verb == "rmdir") {
        eraseWritten(subject);
    } else if (step.verb == "mv" && subject != words.at(1)) {
        TextMap moved;
        for (const auto& [path, content] : written)
            if (isAtOrUnder(path, subject))
                moved[words[1] + path.substr(subject.size())] = content;
        eraseWritten(subject);
        eraseWritten(words[1]);
        written.merge(moved);
    }
}

/// Read from the cache, which holds it whole once it is written.
void Trial::noteContent(const std::string& path)
{
    const auto file = rig.cacheFolder() / "My Files" / volume.root.filename() / path;
    if (fs::is_regular_file(file))
        written[path] = readFile(file);
}

void Trial::eraseWritten(const std::string& path)
{
    std::erase_if(written, [&](const auto& entry) { return isAtOrUnder(entry.first, path); });
}

void Trial::closeHandles(const Names& handles)
{
    for (const auto& handle : handles)
        onBoth({"close", {handle}});
    watch([this] { rig.settle(); });
}

/// Goes by the plain folder's names, since reading the volume's folders could fetch a fresh listing.
void Trial::removeTree(const std::string& path)
{
    if (!fs::is_directory(plain.root / path))
        return onBoth({"rm", {path}});
    for (const auto& name : namesIn(plain.root / path))
        removeTree(fs::path(path) / name);
    onBoth({"rmdir", {path}});
}

/// Nothing but the daemon's end frees a thread that waits for its answer.
void Trial::watch(const std::function<void()>& action)
{
    const pid_t daemon = rig.pid();
    auto done = std::async(std::launch::async, action);
    if (done.wait_for(kBlockedAfter) == std::future_status::timeout)
        rig.server.release();
    if (done.wait_for(kPatience) == std::future_status::timeout) {
        ::kill(daemon, SIGKILL);
        throw std::runtime_error("The daemon hangs");
    }
    done.get();
}

void Trial::commit()
{
    rig.server.release();
    rig.commit();
    noteComplaints();
}

void Trial::force()
{
    rig.server.release();
    watch([this] { rig.beginCommit(); });
}

void Trial::stall(const Step& step)
{
    const auto& calls = step.words.empty() ? kChanges : kCallsByWord.at(step.words[0]);
    const auto arrivals = [&] {
        std::size_t sum = 0;
        for (const auto call : calls)
            sum += rig.server.count(call);
        return sum;
    };
    watch([this] { rig.settle(); });
    if (overlaps) // a trial before this one may hold the journal
        rig.server.release();
    const auto earlierArrivals = arrivals();
    const auto earlierStalls = std::exchange(stalls, {});
    for (const auto call : calls)
        stalls.push_back(rig.server.inject(call, Fault().hang()));
    for (const auto id : earlierStalls)
        rig.server.clearFault(id);

    const auto isStalledOrIdle = [&] {
        rig.control.control("forcejournalcommit");
        return arrivals() > earlierArrivals || !rig.isUploading();
    };
    if (!waitUntil(isStalledOrIdle))
        throw std::runtime_error("The journal neither sends nor becomes idle");
}

void Trial::fail(const Step& step)
{
    failuresInjected = true;
    onlyUploadsFailed = onlyUploadsFailed && step.words.at(0) == "upload";
    for (const auto call : kCallsByWord.at(step.words[0]))
        rig.server.inject(call, Fault().fail().after(step.words.size() > 1 ? step.number(1) : 0));
}

void Trial::failAtRandom(const Step& step)
{
    failuresInjected = namesMayDiffer = true;
    onlyUploadsFailed = false;
    std::vector<Fault> kinds;
    for (const auto& [word, fault] : faultKinds())
        kinds.push_back(fault);
    std::map<Call, std::vector<Fault>> choices;
    for (const auto call : kChanges)
        choices[call] = kinds;
    choices[Call::Lock] = choices[Call::Unlock] = kinds;
    // An answer without the item would say that there is none, so a question is never refused.
    choices[Call::FileInfo] = {Fault().drop(), Fault().fail()};
    constexpr double kPercent = 100;
    rig.server.injectRandomFaults(static_cast<double>(step.number(0)) / kPercent, std::stoull(step.words.at(1)),
                                  choices);
}

void Trial::failOnce(const Step& step)
{
    failuresInjected = namesMayDiffer = true;
    onlyUploadsFailed = false;
    const auto fault = singleFaultKinds().at(step.words.at(0));
    const auto spared = step.words.size() > 3 ? step.number(3) : 0;
    for (const auto call : kCallsByWord.at(step.words.at(1)))
        rig.server.inject(call, Fault(fault).on(serverPath + "/" + step.words.at(2)).after(spared).times(1));
}

void Trial::answerInTurn(const Step& step)
{
    failuresInjected = namesMayDiffer = true;
    onlyUploadsFailed = false;
    const auto& target = step.words.at(1);
    const auto aimed = [&](Fault fault) {
        if (target.ends_with('/') && step.words[0] == "info")
            return fault.askedAs(serverPath + (target == "./" ? "/" : "/" + target));
        if (target.ends_with('/'))
            return fault.in(target == "./" ? serverPath : serverPath + "/" + target.substr(0, target.size() - 1));
        return fault.on(serverPath + "/" + target);
    };
    std::size_t position = 0;
    std::size_t faultsBefore = 0;
    for (const auto& answer : splitAt(step.words.at(2), ',')) {
        ++position;
        if (answer == "ok")
            continue;
        // A call that an earlier fault of the list takes never reaches the later ones.
        const auto spared = position - 1 - faultsBefore++;
        for (const auto call : kCallsByWord.at(step.words.at(0)))
            rig.server.inject(call, aimed(singleFaultKinds().at(answer)).after(spared).times(1));
    }
}

void Trial::noteComplaints()
{
    for (const auto& [row, text] : rig.activities()) {
        if (row > lastActivity && isComplaint(text))
            complaints += "\n    " + text;
        lastActivity = std::max(lastActivity, row);
    }
}

void Trial::conclude()
{
    auto handles = plain.handles();
    handles.merge(volume.handles());
    closeHandles(handles);
    commit();
    if (namesMayDiffer)
        checkNothingIsLostAnywhere();
    else if (failuresInjected)
        checkNothingIsLost();
    else
        checkEverythingArrived();

    for (const auto& entry : readTree(rig.cacheFolder() / "My Files" / volume.root.filename()))
        if (entry.first.find(".uploadtmp.") != std::string::npos)
            throw std::runtime_error("A snapshot stayed in the cache: " + entry.first);
    checkNoConflictWithItself();
}

/// Nobody but the volume changes the trial's folder on the server, so whatever the volume finds there when it looks
/// before a request is its own, whatever the server did with its earlier requests.
void Trial::checkNoConflictWithItself() const
{
    std::istringstream lines(rig.log());
    for (std::string line; std::getline(lines, line);)
        if (line.find("which the volume never saw there") != std::string::npos &&
            line.find(serverPath + "/") != std::string::npos)
            throw std::runtime_error("The volume took its own item for another client's: " + line);
}

TextMap Trial::treeToSend() const
{
    auto tree = plain.tree();
    std::erase_if(tree, [](const auto& entry) { return isScratch(entry.first); });
    return tree;
}

void Trial::checkVolume()
{
    TextMap shown;
    watch([&] { shown = volume.tree(); });
    if (namesMayDiffer)
        return;
    requireNone(differences(plain.tree(), shown), "A: the volume shows");
}

void Trial::checkEverythingArrived()
{
    requireNone(complaints, "B: the server did not fail, yet the user was told");
    requireNone(differences(treeToSend(), readTree(server.root)), "B: the server has");
    checkVolume();

    onBoth({"refresh", {"."}});
    for (const auto& entry : plain.tree())
        if (entry.first.ends_with('/'))
            onBoth({"refresh", {entry.first}});
    checkVolume();
}

void Trial::checkNothingIsLost()
{
    const auto wanted = treeToSend();
    const auto stored = readTree(server.root);
    if (complaints.empty())
        requireNone(differences(wanted, stored), "C: the user was told nothing, yet the server has");

    // A copy may lie under an earlier name. So may a delivered file, when more than uploads failed.
    auto kept = contentsOf(readTree(rig.recoveredFolder() / "My Files" / volume.root.filename()));
    if (!onlyUploadsFailed)
        kept.merge(contentsOf(stored));
    for (const auto& [name, content] : wanted) {
        const bool arrived = stored.contains(name) && stored.at(name) == content;
        if (!arrived && !content.empty() && !kept.contains(content))
            throw std::runtime_error("C: " + name + " is neither on the server nor in the recovered folder");
    }
}

/// The contents of the files below the folder. False when anything went away while it was read: the daemon was renaming
/// or removing it, and another look is needed.
bool readContentsOf(const fs::path& folder, Names& contents)
{
    std::error_code error;
    if (!fs::exists(folder, error))
        return !error;
    for (fs::recursive_directory_iterator item(folder, error), end; item != end; item.increment(error)) {
        if (error)
            return false;
        std::error_code kind;
        if (!item->is_regular_file(kind)) {
            if (kind)
                return false;
            continue;
        }
        std::ifstream file(item->path(), std::ios::binary);
        if (!file)
            return false;
        contents.insert({std::istreambuf_iterator<char>(file), {}});
    }
    return !error;
}

void Trial::checkNothingIsLostYet()
{
    // What a close leaves to the release that follows it must have arrived.
    watch([this] { rig.settle(); });
    Names kept;
    const auto isReadWhole = [&] {
        kept.clear();
        return readContentsOf(rig.recoveredFolder() / "My Files" / volume.root.filename(), kept) &&
               readContentsOf(server.root, kept);
    };
    if (!waitUntil(isReadWhole))
        throw std::runtime_error("The recovered folder and the server's can't be read whole");
    // A file that a program holds open may be changed through that handle at any moment, as on a disk.
    Names open;
    for (const auto* place : {&plain, &volume})
        for (const auto& handle : place->handles())
            if (const auto path = place->pathOf(handle))
                open.insert(*path);
    for (const auto& [name, content] : written)
        if (!name.ends_with('/') && !isScratch(name) && !content.empty() && !open.contains(name) &&
            !kept.contains(content))
            throw std::runtime_error("C: what was last written to " + name + " (" + fingerprint(content) +
                                     ") is neither on the server nor in the recovered folder");
}

/// Where names may have come back from the server, contents are what count: the last closed content of each file that
/// the volume shows, and of each that the user wrote and did not delete, is on the server or in the recovered folder.
void Trial::checkNothingIsLostAnywhere()
{
    rig.server.clearFaults();
    // A misreport is a fault of its own, reported after the question whether anything was lost.
    TextMap shown;
    std::string misreport;
    for (const auto giveUp = std::chrono::steady_clock::now() + kKernelMemory;;) {
        try {
            watch([&] { shown = volume.tree(); });
            break;
        } catch (const std::filesystem::filesystem_error& error) {
            if (misreport.empty())
                misreport = error.what();
            if (std::chrono::steady_clock::now() > giveUp)
                throw;
            std::this_thread::sleep_for(kRetryPeriod);
        }
    }
    auto kept = contentsOf(readTree(rig.recoveredFolder() / "My Files" / volume.root.filename()));
    kept.merge(contentsOf(readTree(server.root)));
    const auto require = [&](const TextMap& files, const std::string& whose) {
        for (const auto& [name, content] : files)
            if (!name.ends_with('/') && !isScratch(name) && !content.empty() && !kept.contains(content))
                throw std::runtime_error("C: " + whose + name + " (" + fingerprint(content) +
                                         ") is neither on the server nor in the recovered folder");
    };
    require(shown, "");
    require(written, "what was last written to ");
    if (!misreport.empty())
        throw std::runtime_error("A: the volume could be read only after a while: " + misreport);
}

void Trial::clearAway()
{
    rig.server.clearFaults();
    for (const auto& handle : volume.handles())
        volume.apply({"close", {handle}});
    rig.commit();
    rig.server.remove(serverPath);
}

int lastTrial = 0;

/// The daemon's last lines about one trial, which is all that is needed of a log that many trials share.
std::string linesAbout(const std::string& log, const std::string& folder)
{
    constexpr std::size_t kMostLines = 400;
    std::vector<std::string> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find(folder) != std::string::npos)
            found.push_back(line);
    std::string text = "\n---- The daemon's lines about " + folder + "\n";
    for (auto line = found.size() > kMostLines ? found.end() - kMostLines : found.begin(); line != found.end(); ++line)
        text += *line + "\n";
    return text;
}

} // namespace

std::vector<std::string> runOverlappingTrials(DaemonRig& rig, const std::vector<std::string>& stepsOfEach)
{
    std::vector<std::unique_ptr<Trial>> trials;
    std::vector<std::string> problems(stepsOfEach.size());
    const auto checkAll = [&](const std::string& moment) {
        for (std::size_t index = 0; index < trials.size(); ++index) {
            if (!problems[index].empty())
                continue;
            try {
                trials[index]->checkNothingIsLostYet();
            } catch (const std::runtime_error& error) {
                problems[index] = moment + error.what();
            }
        }
    };
    for (std::size_t index = 0; index < stepsOfEach.size() && rig.isRunning(); ++index) {
        trials.push_back(std::make_unique<Trial>(rig, "trial" + std::to_string(++lastTrial), true));
        for (const auto& step : parseSteps(stepsOfEach[index])) {
            const auto moment = "At step " + std::to_string(step.position) + ", ";
            try {
                trials.back()->take(step);
            } catch (const std::runtime_error& error) {
                problems[index] = moment + error.what();
            }
            checkAll("After step " + std::to_string(step.position) + " of sequence " + std::to_string(index + 1) +
                     ", ");
            if (!problems[index].empty() || !rig.isRunning())
                break;
        }
    }
    for (std::size_t index = 0; index < trials.size() && rig.isRunning(); ++index) {
        try {
            trials[index]->conclude();
        } catch (const std::runtime_error& error) {
            if (problems[index].empty())
                problems[index] = "At the end, " + std::string(error.what());
        }
    }
    if (!rig.isRunning())
        for (auto& problem : problems)
            if (problem.empty())
                problem = "The daemon has ended";
    for (std::size_t index = 0; index < trials.size(); ++index)
        if (!problems[index].empty())
            problems[index] += linesAbout(rig.log(), "/" + trials[index]->name() + "/");
    for (const auto& trial : trials)
        if (rig.isRunning())
            trial->clearAway();
    return problems;
}

std::string runTrial(DaemonRig& rig, const std::string& steps)
{
    Trial trial(rig, "trial" + std::to_string(++lastTrial));
    std::string moment;
    std::string problem;
    try {
        for (const auto& step : parseSteps(steps)) {
            moment = "At step " + std::to_string(step.position) + ", ";
            trial.take(step);
        }
        moment = "At the end, ";
        trial.conclude();
    } catch (const std::runtime_error& error) {
        problem = moment + error.what();
        // A misreport must not hide a loss: what was written is looked for all the same.
        if (trial.checksOnlyForLoss() && moment != "At the end, " && rig.isRunning()) {
            try {
                trial.conclude();
            } catch (const std::runtime_error& loss) {
                problem += std::string("\nAnd at the end, ") + loss.what();
            }
        }
    }
    if (!problem.empty())
        problem += linesAbout(rig.log(), "/" + trial.name() + "/");
    if (rig.isRunning())
        trial.clearAway();
    return problem;
}

} // namespace Havena::test
