/*
 * Builds the rows that time appends, renames and new folders on the volume while the server is
 * hung. Each row's function sets up its own daemon, reads the files into the cache, starts the
 * hang and only then times the changes. Every change is also checked for its expected outcome,
 * which for a rename is a refusal.
 */
#include "tests/bench/Hang.h"
#include "tests/bench/Rows.h"
#include "tests/bench/Wording.h"
#include "tests/bench/Work.h"
#include "tests/support/Files.h"

namespace Havena::bench {
namespace {

constexpr auto kFolder = "work";
/// No request of the volume waits longer than this for a server that answers nothing.
constexpr double kBound = 10;

enum class Change { Append, Rename, NewFolder };

/// The changes are made one after the other to cached, listed files while the server answers nothing.
double timeHung(Change change, std::size_t count)
{
    test::DaemonRig rig;
    // Made before the mount, as its folders must be on the server by then, and after the rig, so
    // that it is destroyed first and releases the server while the rig still exists.
    Hang hang(rig, Hang::Server);
    const FileSet files(count, kSmallFile);
    place(files, serverFiles(rig) / kFolder);
    mount(rig);
    const auto folder = rig.myFiles() / kFolder;
    verify(files, folder);
    const auto paths = files.pathsIn(folder);
    hang.begin();

    if (change == Change::Append) {
        const std::vector<std::string> lines(count, "one more line\n");
        const auto seconds = timeAppending(paths.front(), lines);
        // All lines go to the first file: 50 appends of 14 bytes must make it 700 bytes longer.
        require(fs::file_size(paths.front()) == files.fileSize + count * lines.front().size(), "An append was lost");
        return seconds;
    }
    if (change == Change::Rename) {
        return secondsOf([&] {
            for (const auto& path : paths) {
                std::error_code error;
                fs::rename(path, path.string() + ".moved", error);
                // Success fails this check just as another error does.
                require(error == std::errc::permission_denied, "A rename without the server's locks was let through");
            }
        });
    }
    return secondsOf([&] {
        for (std::size_t number = 0; number < count; ++number)
            require(fs::create_directory(folder / ("new " + std::to_string(number))), "A new folder was not made");
    });
}

/// What the work is called, for one change and for many.
struct Wording {
    std::string one;
    std::string many;
};

WaitRow hungRow(const std::string& name, const Wording& work, Change change, std::size_t count)
{
    // A count of 50 gives a name such as "hung-server-append-50", a count of 1
    // "hung-server-append-one".
    return {name + (count == 1 ? "-one" : "-" + std::to_string(count)),
            "server hung: " + (count == 1 ? "one " + work.one : countText(count) + ' ' + work.many), kBound,
            [=] { return timeHung(change, count); }};
}

} // namespace

std::vector<WaitRow> hungRows(const Scale& /*scale*/)
{
    std::vector<WaitRow> rows;
    for (const std::size_t count : {1, 50}) {
        rows.push_back(hungRow("hung-server-append", {"append to a cached file", "appends to a cached file"},
                               Change::Append, count));
        rows.push_back(hungRow("hung-server-rename", {"rename, refused", "renames, refused"}, Change::Rename, count));
        rows.push_back(hungRow("hung-server-mkdir", {"new folder", "new folders"}, Change::NewFolder, count));
    }
    return rows;
}

} // namespace Havena::bench
