/*
 * Times short appends to a file that already exists, on the daemon's mount and on rclone's. Each
 * round sets up both mounts with the same file, reads it through each, and times the appends one
 * side after the other. The bytes are then compared on both mounts and, after a commit, on the
 * server, so a fast but wrong result fails.
 */
#include "tests/bench/Baselines.h"
#include "tests/bench/Rows.h"
#include "tests/bench/Wording.h"
#include "tests/support/Files.h"

namespace Havena::bench {
namespace {

constexpr auto kBaseline = "rclone";
constexpr auto kFolder = "work";
constexpr double kLimit = 3;

// The number makes each line different, so a lost, doubled or misplaced append shows when the
// bytes are compared.
std::vector<std::string> linesOf(std::size_t count)
{
    std::vector<std::string> lines;
    for (std::size_t number = 0; number < count; ++number)
        lines.push_back("line " + std::to_string(number) + " of what was done\n");
    return lines;
}

void requireContent(const fs::path& file, const std::string& expected)
{
    require(test::readFile(file) == expected, "Wrong bytes in " + file.string());
}

/// Both sides have the whole file in their cache before the clock starts, as after a first read.
Times compareAppending(std::size_t fileSize, std::size_t appends)
{
    test::DaemonRig rig;
    const Rclone rclone;
    const FileSet files(1, fileSize);
    place(files, serverFiles(rig) / kFolder);
    place(files, rclone.diskFiles() / kFolder);
    mount(rig);

    const auto ours = rig.myFiles() / kFolder;
    const auto theirs = rclone.myFiles() / kFolder;
    for (const auto& folder : {ours, theirs})
        verify(files, folder);
    const auto lines = linesOf(appends);
    const auto& name = files.names.front();
    const auto baseline = timeAppending(theirs / name, lines);
    const auto seconds = timeAppending(ours / name, lines);

    auto expected = files.bytes;
    for (const auto& line : lines)
        expected += line;
    requireContent(theirs / name, expected);
    requireContent(ours / name, expected);
    // The mount can show appends that the server does not have yet, so the server's copy is
    // compared only after the commit.
    rig.commit();
    requireContent(serverFiles(rig) / kFolder / name, expected);
    return {seconds, baseline};
}

TimedRow appendRow(const std::string& name, std::size_t fileSize, std::size_t appends)
{
    // Captures by copy, because the round runs after this function has returned.
    return {name, countText(appends) + " appends to a " + sizeText(fileSize) + " file", kLimit, kBaseline,
            [=] { return compareAppending(fileSize, appends); }};
}

} // namespace

std::vector<TimedRow> appendRows(const Scale& scale)
{
    return {appendRow("append", scale.appendedFile, scale.appends),
            appendRow("append-more", scale.appendedFile, 10 * scale.appends)};
}

} // namespace Havena::bench
