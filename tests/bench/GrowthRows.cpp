#include "tests/bench/Rows.h"
#include "tests/bench/Wording.h"
#include "tests/bench/Work.h"

namespace Havena::bench {
namespace {

constexpr std::size_t kGrowth = 10;
constexpr double kLimit = 13;
constexpr auto kFolder = "work";

double timeFirstListing(std::size_t count)
{
    test::DaemonRig rig;
    const FileSet files(count, 0);
    place(files, serverFiles(rig) / kFolder);
    mount(rig);
    require(fs::exists(rig.myFiles() / kFolder), "The folder is not on the volume");
    return timeListing(files, rig.myFiles() / kFolder);
}

/// Mounts a volume whose work folder holds the files, and is listed. Returns that folder.
fs::path mountWith(test::DaemonRig& rig, const FileSet& files)
{
    place(files, serverFiles(rig) / kFolder);
    mount(rig);
    timeListing(files, rig.myFiles() / kFolder);
    return rig.myFiles() / kFolder;
}

/// From the first change on the volume until a forced commit has brought the first of them to the server.
double timeQueueing(test::DaemonRig& rig, test::Call firstCall, const std::function<void()>& change)
{
    rig.server.inject(firstCall, test::Fault().hang());
    return secondsOf([&] {
        change();
        rig.beginCommit();
        require(rig.server.waitUntilHeld(), "The journal has sent nothing");
    });
}

/// Each file's creation and its write are folded into one upload.
double timeCreates(std::size_t count)
{
    test::DaemonRig rig;
    const FileSet files(count, 1);
    const auto folder = mountWith(rig, {0, 0});
    const auto seconds = timeQueueing(rig, test::Call::Upload, [&] { timeWriting(files, folder); });
    verify(files, folder);
    return seconds;
}

/// Most of this is the server's time: each rename asks it for a lock on both names.
double timeRenames(std::size_t count)
{
    test::DaemonRig rig;
    FileSet files(count, 0);
    const auto folder = mountWith(rig, files);
    const auto seconds = timeQueueing(rig, test::Call::Rename, [&] {
        for (auto& name : files.names) {
            const auto from = folder / name;
            fs::rename(from, folder / name.insert(0, "renamed "));
        }
    });
    timeListing(files, folder);
    return seconds;
}

/// The folder goes last, and the deletes of its files are folded into that one.
double timeDeletes(std::size_t count)
{
    test::DaemonRig rig;
    const FileSet files(count, 0);
    const auto folder = mountWith(rig, files);
    const auto seconds = timeQueueing(rig, test::Call::Delete, [&] {
        for (const auto& name : files.names)
            fs::remove(folder / name);
        fs::remove(folder);
    });
    rig.server.release();
    rig.commit();
    require(fs::is_empty(serverFiles(rig)), "The folder is still on the server");
    return seconds;
}

TimedRow growthRow(const std::string& name, const std::string& work, std::size_t count, double time(std::size_t))
{
    return {name, work, kLimit, "that of " + countText(count / kGrowth), [=] {
                const auto baseline = time(count / kGrowth);
                return Times{time(count), baseline};
            }};
}

} // namespace

std::vector<TimedRow> growthRows(const Scale& scale)
{
    const auto entries = scale.listedEntries;
    const auto changes = scale.queuedChanges;
    const auto queueing = "queueing and folding " + countText(changes);
    return {
        growthRow("listing", "first listing of " + countText(entries) + " entries", entries, timeFirstListing),
        growthRow("queue-creates", queueing + " creates", changes, timeCreates),
        growthRow("queue-renames", queueing + " renames", changes, timeRenames),
        growthRow("queue-deletes", queueing + " deletes", changes, timeDeletes),
    };
}

} // namespace Havena::bench
