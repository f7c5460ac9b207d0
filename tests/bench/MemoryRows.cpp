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

} // namespace

std::vector<MemoryRow> memoryRows(const Scale& scale)
{
    return {
        {"memory-transfer", "peak memory, moving a " + sizeText(scale.hugeFile) + " file each way", 48 * kMiB,
         [=] { return peakOfTransfers(scale.hugeFile); }},
        {"memory-entry", "memory for each of " + countText(scale.listedEntries) + " listed entries", 2 * kKiB,
         [=] { return growthPerEntry(scale.listedEntries); }},
    };
}

} // namespace Havena::bench
