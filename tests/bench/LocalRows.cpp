#include "tests/bench/Baselines.h"
#include "tests/bench/Hang.h"
#include "tests/bench/Rows.h"
#include "tests/bench/Wording.h"

#include <thread>

namespace Havena::bench {
namespace {

constexpr auto kBaseline = "bindfs";
constexpr auto kFolder = "work";
/// The kernel keeps names and attributes for a second.
constexpr std::chrono::milliseconds kAttributeLapse{1100};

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
    for (const auto& more : {lookingRows(scale, Hang::Server, "hung-server-", "server hung: "),
                             lookingRows(scale, Hang::Ui, "hung-ui-", "UI hung: ")})
        rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

} // namespace Havena::bench
