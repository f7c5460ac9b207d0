#include "tests/mounted/RandomSteps.h"

#include "tests/mounted/Steps.h"

#include <random>

namespace Havena::test {
namespace {

using Words = std::vector<std::string>;

// Few names and few sizes, so that paths are used again and a stale copy often has the right size.
const Words kFileNames = {"a", "b", "c", "d"};
const Words kFolderNames = {"d", "d2", "e", "a"};
const Words kSizes = {"0", "9", "9", "20", "33", "4096", "5000", "140000"};
const Words kHandles = {"#1", "#2", "#3"};

/// Makes up steps that mostly succeed, by playing them in a folder of its own. Each draw is a statement of its own or
/// an element of a braced list: elsewhere the compiler chooses the order.
class Author {
public:
    explicit Author(std::uint64_t seed) : random(seed), place(folder.path()) {}

    StepGroups sound();
    StepGroups failing();
    StepGroups flaky(int percent, std::uint64_t seed);

private:
    std::size_t below(std::size_t limit) { return random() % limit; }
    std::string oneOf(const Words& words) { return words[below(words.size())]; }
    std::string size() { return oneOf(kSizes); }
    std::string existing(const std::function<bool(const fs::directory_entry&)>& suits, const std::string& otherwise);
    std::string file();
    std::string realFile();
    std::string subfolder();
    std::string anyFolder() { return below(2) == 0 ? "." : subfolder(); }
    std::string newPath(const Words& names);
    std::string fileOrHandle();

    void add(const Words& words);
    void addStartingTree();
    void addChanges(std::size_t count);
    void addFileChange();
    void addNameChange();
    void addHandleStep();
    void addScratchStep();
    void addSafeSave();
    void addPackageSave();
    void addLook();
    void addJournalStep();
    /// Changes, with a look at the folders and a step of the journal now and then.
    void addRoundsOfChanges();

    std::mt19937_64 random;
    TempFolder folder;
    Workplace place;
    StepGroups groups;
};

std::string Author::existing(const std::function<bool(const fs::directory_entry&)>& suits, const std::string& otherwise)
{
    Names found;
    for (const auto& entry : fs::recursive_directory_iterator(place.root))
        if (suits(entry))
            found.insert(entry.path().lexically_relative(place.root));
    return found.empty() ? otherwise : oneOf({found.begin(), found.end()});
}

std::string Author::file()
{
    return existing([](const auto& entry) { return entry.is_regular_file(); }, "missing");
}

std::string Author::realFile()
{
    return existing([](const auto& entry) { return entry.is_regular_file() && !isScratch(entry.path()); }, "missing");
}

std::string Author::subfolder()
{
    return existing([](const auto& entry) { return entry.is_directory(); }, "nowhere");
}

std::string Author::newPath(const Words& names)
{
    const fs::path parent = anyFolder();
    return (parent / oneOf(names)).lexically_normal();
}

std::string Author::fileOrHandle()
{
    const auto handles = place.handles();
    return handles.empty() || below(2) == 0 ? file() : oneOf({handles.begin(), handles.end()});
}

void Author::add(const Words& words)
{
    static const Names kTrialVerbs = {"check", "commit", "stall", "fail", "heal", "hurry", "flaky", "fault"};
    std::string group;
    for (const auto& word : words)
        group += (group.empty() || word == ";" ? "" : " ") + word;
    for (const auto& step : parseSteps(group)) {
        std::error_code ignored;
        if (step.verb == "rmtree")
            fs::remove_all(place.root / step.words[0], ignored);
        else if (!kTrialVerbs.contains(step.verb))
            place.apply(step);
    }
    groups.push_back(group);
}

void Author::addStartingTree()
{
    for (const std::string name : {"a", "b", "d/a", "d/b", "d/e/a", "d2/c", "e/d/b"})
        if (below(3) != 0)
            add({"given", name + "=" + size()});
    add({"given", "d/"});
    if (below(4) == 0)
        add({"check"});
    if (below(4) == 0)
        add({"hurry"});
}

void Author::addFileChange()
{
    switch (below(6)) {
    case 0:
    case 1:
        return add({"write", newPath(kFileNames), size()});
    case 2:
        return add({"write", file(), size()});
    case 3:
        return add({"append", fileOrHandle(), size()});
    case 4:
        return add({"patch", fileOrHandle(), size(), size()});
    default:
        return add({"truncate", fileOrHandle(), size()});
    }
}

void Author::addNameChange()
{
    switch (below(10)) {
    case 0:
    case 1:
        return add({"mv", file(), newPath(kFileNames)});
    case 2:
        return add({"mv", file(), realFile()});
    case 3:
    case 4:
        return add({"mv", subfolder(), newPath(kFolderNames)});
    case 5:
    case 6:
        return add({"rm", file()});
    case 7:
    case 8:
        return add({"mkdir", newPath(kFolderNames)});
    default:
        return add({oneOf({"rmdir", "rmtree"}), subfolder()});
    }
}

void Author::addHandleStep()
{
    const auto handle = oneOf(kHandles);
    if (place.handles().contains(handle))
        add({"close", handle});
    else if (below(3) == 0)
        add({"create", handle, newPath(kFileNames)});
    else
        add({"open", handle, file()});
}

/// A file with a temporary name stays a while, and the other steps pick it up.
void Author::addScratchStep()
{
    const auto scratch = newPath({"n.tmp", "~n"});
    if (below(3) == 0)
        add({"write", scratch + ".tmp", size(), ";", "mv", scratch + ".tmp", scratch});
    else
        add({"write", scratch, size()});
}

/// A real name gives way to a temporary one only here, where it is replaced at once: the server keeps it meanwhile.
void Author::addSafeSave()
{
    const auto document = realFile();
    const auto draft = document + ".new.tmp";
    const auto backup = document + ".old.tmp";
    if (below(2) == 0)
        return add({"write", draft, size(), ";", "mv", draft, document});
    add({"write", draft, size(), ";", "mv", document, backup, ";", "mv", draft, document, ";", "rm", backup});
}

void Author::addPackageSave()
{
    const auto package = below(2) == 0 ? subfolder() : newPath(kFolderNames);
    const auto draft = package + ".sb-1";
    const auto backup = package + ".sb-2";
    add({"mkdir", draft, ";",      "mkdir", draft + "/e", ";", "write", draft + oneOf({"/a", "/c", "/e/a"}),
         size(),  ";",   "mv",     package, backup,       ";", "mv",    draft,
         package, ";",   "rmtree", backup});
}

void Author::addChanges(std::size_t count)
{
    for (std::size_t made = 0; made < count; ++made) {
        const auto draw = below(100);
        if (draw < 30)
            addFileChange();
        else if (draw < 68)
            addNameChange();
        else if (draw < 80)
            addHandleStep();
        else if (draw < 85)
            addScratchStep();
        else if (draw < 90)
            addSafeSave();
        else if (draw < 92)
            addPackageSave();
        else
            add({"read", fileOrHandle()});
    }
}

void Author::addLook()
{
    if (const auto draw = below(8); draw == 0)
        add({"check"});
    else if (draw < 3)
        add({"stat", file()});
    else
        add({oneOf({"ls", "refresh", "refresh"}), anyFolder()});
}

void Author::addJournalStep()
{
    add({oneOf({"commit", "commit", "stall", "stall", "stall", "stall info"})});
}

void Author::addRoundsOfChanges()
{
    for (auto rounds = 2 + below(10); rounds > 0; --rounds) {
        addChanges(1 + below(5));
        if (below(2) == 0)
            addLook();
        if (below(2) == 0)
            addJournalStep();
    }
}

StepGroups Author::sound()
{
    addStartingTree();
    addRoundsOfChanges();
    return groups;
}

/// After a failure a fresh listing rightly shows the server's state, so no folder is read here. After a failed upload
/// the user can work on; after any other, the server's names are no longer the volume's, so it comes last.
StepGroups Author::failing()
{
    addStartingTree();
    for (auto rounds = 1 + below(4); rounds > 0; --rounds) {
        addChanges(1 + below(6));
        if (below(3) == 0)
            add({"commit"});
        else
            add({"fail upload", oneOf({"0", "0", "1", "2"}), ";", "commit", ";", "heal"});
    }
    addChanges(1 + below(8));
    add({"fail", oneOf({"upload", "info", "rename", "delete", "mkdir"}), oneOf({"0", "0", "1", "3"})});
    return groups;
}

/// Failures from the start, and listings between them, which bring back what the server has kept.
StepGroups Author::flaky(int percent, std::uint64_t seed)
{
    addStartingTree();
    add({"flaky", std::to_string(percent), std::to_string(seed)});
    addRoundsOfChanges();
    return groups;
}

} // namespace

StepGroups flakySteps(std::uint64_t seed, int percent)
{
    Author author(seed);
    auto groups = author.flaky(percent, seed);
    groups.insert(groups.begin(), "hurry");
    return groups;
}

StepGroups randomSteps(std::uint64_t seed, ServerHealth health)
{
    constexpr int kQuarter = 25;
    constexpr int kHalf = 50;
    Author author(seed);
    switch (health) {
    case ServerHealth::Sound:
        return author.sound();
    case ServerHealth::Failing:
        return author.failing();
    case ServerHealth::FailsAQuarter:
        return author.flaky(kQuarter, seed);
    case ServerHealth::FailsHalf:
        return author.flaky(kHalf, seed);
    }
    return {};
}

std::string joinSteps(const StepGroups& groups)
{
    std::string steps;
    for (const auto& group : groups)
        steps += (steps.empty() ? "" : "; ") + group;
    return steps;
}

} // namespace Havena::test
