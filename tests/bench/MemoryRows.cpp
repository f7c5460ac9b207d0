#include "tests/bench/Rows.h"
#include "tests/bench/Wording.h"
#include "tests/bench/Work.h"
#include "tests/support/Files.h"

#include <fstream>

namespace Havena::bench {
namespace {

constexpr auto kResidentNow = "VmRSS:";
constexpr auto kResidentPeak = "VmHWM:";

std::size_t memoryOf(const test::DaemonRig& rig, const std::string& figure)
{
    const auto status = test::readFile("/proc/" + std::to_string(rig.pid()) + "/status");
    return std::stoull(status.substr(status.find(figure) + figure.size())) * kKiB;
}

// The file is made and checked a block at a time, so that the benchmark itself runs on a small machine.

void writeBlocks(const fs::path& file, std::size_t size)
{
    std::ofstream output(file, std::ios::binary);
    for (std::size_t offset = 0; offset < size; offset += kMiB)
        output << test::randomContent(kMiB, offset);
    output.close();
    require(output.good(), "Cannot write " + file.string());
}

void verifyBlocks(const fs::path& file, std::size_t size)
{
    std::ifstream input(file, std::ios::binary);
    std::string block(kMiB, '\0');
    for (std::size_t offset = 0; offset < size; offset += kMiB) {
        const bool isRight = input.read(block.data(), kMiB) && block == test::randomContent(kMiB, offset);
        require(isRight, "Wrong bytes in " + file.string());
    }
    require(fs::file_size(file) == size, "A wrong size of " + file.string());
}

std::size_t peakOfTransfers(std::size_t size)
{
    test::DaemonRig rig;
    writeBlocks(serverFiles(rig) / "down.dat", size);
    mount(rig);
    verifyBlocks(rig.myFiles() / "down.dat", size);
    writeBlocks(rig.myFiles() / "up.dat", size);
    rig.commit();
    verifyBlocks(serverFiles(rig) / "up.dat", size);
    return memoryOf(rig, kResidentPeak);
}

/// By the peak, and with each entry looked up, as a file manager does: the FUSE library then has a record of it too.
std::size_t growthPerEntry(std::size_t count)
{
    test::DaemonRig rig;
    const FileSet files(count, 0);
    place(files, serverFiles(rig));
    mount(rig);
    const auto before = memoryOf(rig, kResidentNow);
    timeListing(files, rig.myFiles());
    timeStat(files, rig.myFiles());
    return (memoryOf(rig, kResidentPeak) - before) / count;
}

/// What a user does in a day, round after round in one daemon: a large folder looked through, large and small files
/// read twice (from the server, then from the cache), a large file and many small ones written, appends to a large
/// file, and all of it sent. Each round has a folder of its own, but the appended file is one.
class DayOfWork {
public:
    explicit DayOfWork(const Scale& chosen)
        : scale(chosen), listed(chosen.statFiles, 0), read(chosen.readFiles, kSmallFile),
          created(chosen.createdFiles, kSmallFile), lines(chosen.appends, "a line of what was done\n")
    {}

    void placeOnServer(const test::DaemonRig& rig) const
    {
        for (int round = 0; round < scale.rounds; ++round) {
            const auto folder = serverFiles(rig) / folderOf(round);
            place(listed, folder / "listed");
            place(read, folder / "read");
            writeBlocks(folder / kLarge, scale.largeFile);
        }
        writeBlocks(serverFiles(rig) / kAppended, scale.appendedFile);
    }

    void doRound(test::DaemonRig& rig, int round) const
    {
        const auto ours = rig.myFiles() / folderOf(round);
        timeListing(listed, ours / "listed");
        timeStat(listed, ours / "listed");
        for (int pass = 0; pass < 2; ++pass) {
            verifyBlocks(ours / kLarge, scale.largeFile);
            verify(read, ours / "read");
        }
        writeBlocks(ours / kWritten, scale.largeFile);
        place(created, ours / "created");
        timeAppending(rig.myFiles() / kAppended, lines);
        rig.commit();

        const auto stored = serverFiles(rig) / folderOf(round);
        verifyBlocks(stored / kWritten, scale.largeFile);
        verify(created, stored / "created");
        const auto appended = scale.appendedFile + (round + 1) * lines.size() * lines.front().size();
        require(fs::file_size(serverFiles(rig) / kAppended) == appended, "A wrong size of the appended file");
    }

private:
    static constexpr auto kLarge = "large.dat";
    static constexpr auto kWritten = "written.dat";
    static constexpr auto kAppended = "appended.dat";

    static std::string folderOf(int round) { return "round " + std::to_string(round); }

    Scale scale;
    FileSet listed;
    FileSet read;
    FileSet created;
    std::vector<std::string> lines;
};

std::size_t peakOfDay(const Scale& scale)
{
    test::DaemonRig rig;
    const DayOfWork work(scale);
    work.placeOnServer(rig);
    mount(rig);
    for (int round = 0; round < scale.rounds; ++round)
        work.doRound(rig, round);
    return memoryOf(rig, kResidentPeak);
}

} // namespace

std::vector<MemoryRow> memoryRows(const Scale& scale)
{
    return {
        {"memory-transfer", "peak memory, moving a " + sizeText(scale.hugeFile) + " file each way", 48 * kMiB,
         [=] { return peakOfTransfers(scale.hugeFile); }},
        {"memory-entry", "memory for each of " + countText(scale.listedEntries) + " listed entries", 2 * kKiB,
         [=] { return growthPerEntry(scale.listedEntries); }},
        {"memory-day", "peak memory, " + countText(scale.rounds) + " rounds of a day's work", 56 * kMiB,
         [=] { return peakOfDay(scale); }},
    };
}

} // namespace Havena::bench
