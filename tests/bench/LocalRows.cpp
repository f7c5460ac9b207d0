#include "tests/bench/Baselines.h"
#include "tests/bench/Hang.h"
#include "tests/bench/Rows.h"
#include "tests/bench/Wording.h"
#include "tests/support/Files.h"

#include <unistd.h>

#include <sstream>
#include <thread>
#include <vector>

namespace Havena::bench {
namespace {

constexpr auto kBaseline = "bindfs";
constexpr auto kFolder = "work";
/// The kernel keeps names and attributes for a second.
constexpr std::chrono::milliseconds kAttributeLapse{1100};
/// How often the processor row reads each file, and how many read at once before.
constexpr int kPasses = 25;
constexpr int kBurstReaders = 32;

double timeLapsedStat(const FileSet& files, const fs::path& folder)
{
    std::this_thread::sleep_for(kAttributeLapse);
    return timeStat(files, folder);
}

/// Times the second of two passes over files that are there already.
Times compareLooking(const FileSet& files, decltype(timeReading) look, Hang::Of hung)
{
    test::DaemonRig rig;
    Hang hang(rig, hung);
    const Bindfs bindfs;
    place(files, serverFiles(rig) / kFolder);
    place(files, bindfs.diskFiles() / kFolder);
    mount(rig);

    const auto ours = rig.myFiles() / kFolder;
    const auto theirs = bindfs.myFiles() / kFolder;
    for (const auto& folder : {ours, theirs}) {
        timeListing(files, folder);
        look(files, folder);
    }
    hang.begin();
    return {look(files, ours), look(files, theirs)};
}

Times compareWriting(const FileSet& files)
{
    test::DaemonRig rig;
    const Bindfs bindfs;
    mount(rig);
    const auto timeIn = [&](const fs::path& folder) {
        fs::create_directory(folder);
        const auto seconds = timeWriting(files, folder);
        verify(files, folder);
        return seconds;
    };

    // The baseline goes first, since the daemon has more to do after the last close.
    const auto baseline = timeIn(bindfs.myFiles() / kFolder);
    const auto ours = timeIn(rig.myFiles() / kFolder);
    rig.commit();
    verify(files, serverFiles(rig) / kFolder);
    return {ours, baseline};
}

/// The processor time that a process has taken, its threads that have ended included.
double processorSeconds(pid_t process)
{
    const auto status = test::readFile("/proc/" + std::to_string(process) + "/stat");
    std::istringstream fields(status.substr(status.rfind(')') + 1)); // the name, in parentheses, may hold anything
    std::string skipped;
    for (int field = 3; field < 14; ++field)
        fields >> skipped;
    long long user = 0;
    long long system = 0;
    fields >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

/// Reads cached files one at a time, so that every request finds the threads that serve the volume idle: what counts
/// is what waking them costs, in processor time. A burst of reads comes first, as from a file manager, so that each
/// side has as many idle threads as it keeps.
Times compareProcessorTime(const FileSet& files)
{
    test::DaemonRig rig;
    const Bindfs bindfs;
    place(files, serverFiles(rig) / kFolder);
    place(files, bindfs.diskFiles() / kFolder);
    mount(rig);
    const auto timeOf = [&](const fs::path& folder, pid_t process) {
        timeListing(files, folder);
        {
            std::vector<std::jthread> burst;
            for (int reader = 0; reader < kBurstReaders; ++reader)
                burst.emplace_back([&] { timeReading(files, folder); });
        }
        const auto before = processorSeconds(process);
        for (int pass = 0; pass < kPasses; ++pass)
            timeReading(files, folder);
        return processorSeconds(process) - before;
    };
    return {timeOf(rig.myFiles() / kFolder, rig.pid()), timeOf(bindfs.myFiles() / kFolder, bindfs.pid())};
}

std::vector<TimedRow> lookingRows(const Scale& scale, Hang::Of hung, const std::string& prefix, const std::string& note)
{
    return {
        {prefix + "stat", note + "stat of " + countText(scale.statFiles) + " listed files", 1.3, kBaseline,
         [=] {
             return compareLooking({scale.statFiles, 1}, timeLapsedStat, hung);
         }},
        {prefix + "read-large", note + "cached read of " + sizeText(scale.largeFile), 1.5, kBaseline,
         [=] {
             return compareLooking({1, scale.largeFile}, timeReading, hung);
         }},
        {prefix + "read-small", note + "cached read of " + smallFilesText(scale.readFiles), 2.5, kBaseline,
         [=] {
             return compareLooking({scale.readFiles, kSmallFile}, timeReading, hung);
         }},
    };
}

} // namespace

std::vector<TimedRow> localRows(const Scale& scale)
{
    auto rows = lookingRows(scale, Hang::Nobody, "", "");
    rows.push_back({"write-large", "write of " + sizeText(scale.largeFile) + ", to close", 1.2, kBaseline, [=] {
                        return compareWriting({1, scale.largeFile});
                    }});
    rows.push_back({"write-small", "create " + smallFilesText(scale.createdFiles) + ", to close", 4, kBaseline, [=] {
                        return compareWriting({scale.createdFiles, kSmallFile});
                    }});
    rows.push_back({"cpu-read-small", "CPU of " + countText(kPasses * scale.readFiles) + " cached reads, one at a time",
                    2, kBaseline, [=] {
                        return compareProcessorTime({scale.readFiles, kSmallFile});
                    }});
    for (const auto& more : {lookingRows(scale, Hang::Server, "hung-server-", "server hung: "),
                             lookingRows(scale, Hang::Ui, "hung-ui-", "UI hung: ")})
        rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

} // namespace Havena::bench
