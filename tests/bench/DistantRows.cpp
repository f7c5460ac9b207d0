#include "tests/bench/Baselines.h"
#include "tests/bench/Rows.h"
#include "tests/bench/Wording.h"
#include "tests/support/Files.h"

namespace Havena::bench {
namespace {

using namespace std::chrono_literals;

constexpr auto kBaseline = "rclone";
constexpr auto kFolder = "work";
constexpr auto kPrefix = "distant-";
constexpr auto kNote = "30 ms late: ";
/// Every request of either side arrives that much later at its server.
constexpr std::chrono::milliseconds kLateness = 30ms;
/// Work that needs no server is to be as quick as rclone's.
constexpr double kLimit = 1;

using Fill = std::function<void(const fs::path&)>;

/// The daemon and rclone's mount, both with the same files on a server that answers late.
class Distant {
public:
    /// `fill` is given the folder of either server that the sides show as kFolder.
    explicit Distant(const Fill& fill) : rclone(kLateness, [&](const fs::path& served) { fill(served / kFolder); })
    {
        fill(serverFiles(rig) / kFolder);
        mount(rig);
        rig.server.inject(test::Call::Any, test::Fault().delay(kLateness));
    }

    [[nodiscard]] fs::path ours() const { return rig.myFiles() / kFolder; }
    [[nodiscard]] fs::path theirs() const { return rclone.myFiles() / kFolder; }
    [[nodiscard]] fs::path oursOnServer() const { return serverFiles(rig) / kFolder; }

    test::DaemonRig rig;
    const DistantRclone rclone;
};

/// Each side first looks as a user would who has the work in front of them, then does it.
template <typename Look, typename Work>
Times compare(const Fill& fill, Look look, Work work)
{
    Distant sides(fill);
    look(sides.theirs());
    look(sides.ours());
    const auto baseline = work(sides.theirs());
    return {work(sides.ours()), baseline};
}

Times compareAppending(std::size_t appends)
{
    const FileSet files(1, kMiB);
    std::vector<std::string> lines;
    for (std::size_t number = 0; number < appends; ++number)
        lines.push_back("line " + std::to_string(number) + "\n");
    Distant sides([&](const fs::path& folder) { place(files, folder); });
    for (const auto& folder : {sides.theirs(), sides.ours()})
        verify(files, folder); // into the cache
    const auto& name = files.names.front();
    const auto baseline = timeAppending(sides.theirs() / name, lines);
    const auto ours = timeAppending(sides.ours() / name, lines);

    auto expected = files.bytes;
    for (const auto& line : lines)
        expected += line;
    for (const auto& folder : {sides.theirs(), sides.ours()})
        require(test::readFile(folder / name) == expected, "Wrong bytes in " + folder.string());
    sides.rig.commit();
    require(test::readFile(sides.oursOnServer() / name) == expected, "The appends have not reached the server");
    return {ours, baseline};
}

/// Folders of a file each.
Times compareWalking(std::size_t folders)
{
    const FileSet file(1, kSmallFile);
    const auto fill = [&](const fs::path& folder) {
        for (std::size_t number = 0; number < folders; ++number)
            place(file, folder / ("folder " + std::to_string(number)));
    };
    const auto walk = [=](const fs::path& folder) { return timeWalking(folder, 2 * folders); };
    return compare(fill, walk, walk);
}

Times compareReading(std::size_t count)
{
    const FileSet files(count, kSmallFile);
    return compare([&](const fs::path& folder) { place(files, folder); },
                   [&](const fs::path& folder) { verify(files, folder); },
                   [&](const fs::path& folder) { return timeReading(files, folder); });
}

Times compareCreating(std::size_t count)
{
    const FileSet files(count, kSmallFile);
    Distant sides([](const fs::path& folder) { fs::create_directories(folder); });
    for (const auto& folder : {sides.theirs(), sides.ours()})
        timeWalking(folder, 0);
    const auto baseline = timeWriting(files, sides.theirs());
    const auto ours = timeWriting(files, sides.ours());
    for (const auto& folder : {sides.theirs(), sides.ours()})
        verify(files, folder);
    sides.rig.commit();
    verify(files, sides.oursOnServer());
    return {ours, baseline};
}

Times compareRenaming(std::size_t count)
{
    const FileSet files(count, kSmallFile);
    return compare([&](const fs::path& folder) { place(files, folder); },
                   [&](const fs::path& folder) { timeListing(files, folder); },
                   [&](const fs::path& folder) {
                       return timeRenaming(files, folder, [](const std::string& name) { return "renamed " + name; });
                   });
}

TimedRow row(const std::string& name, const std::string& work, std::function<Times()> round, std::size_t trips = 0)
{
    return {kPrefix + name, kNote + work, kLimit, kBaseline, std::move(round), {trips, kLateness}};
}

} // namespace

/// The appends and the renames wait for the server: an open for writing asks who has the file locked, and a rename
/// locks both names first. So their limit is those round trips.
std::vector<TimedRow> distantRows(const Scale& scale)
{
    const auto appends = scale.distantAppends;
    const auto items = scale.distantItems;
    return {
        row(
            "append", countText(appends) + " appends to a cached file", [=] { return compareAppending(appends); },
            appends),
        row("walk", "second walk of " + countText(items) + " folders", [=] { return compareWalking(items); }),
        row("read-small", "cached read of " + smallFilesText(items), [=] { return compareReading(items); }),
        row("create", "create " + smallFilesText(items), [=] { return compareCreating(items); }),
        row(
            "rename", countText(items) + " renames", [=] { return compareRenaming(items); }, 2 * items),
    };
}

} // namespace Havena::bench
