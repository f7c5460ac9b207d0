#include "tests/bench/Baselines.h"
#include "tests/bench/Rows.h"
#include "tests/bench/Wording.h"

// The stand-in speaks plain HTTP here: the cost of TLS, which is the same on both sides, would hide the daemon's own.

namespace Havena::bench {
namespace {

constexpr auto kBaseline = "curl";

Times compareDownload(const FileSet& files)
{
    test::DaemonRig rig;
    place(files, serverFiles(rig));
    mount(rig);
    timeListing(files, rig.myFiles());

    Curl curl(rig.server);
    const auto baseline = curl.timeDownload(files, "/" + rig.server.user());
    return {timeReading(files, rig.myFiles()), baseline};
}

/// From the request for the commit until the server has the whole file.
double timeCommit(test::DaemonRig& rig, const FileSet& files)
{
    const auto stored = serverFiles(rig) / files.names.front();
    // The journal asks for the folder before all else, so this keeps it from a head start.
    rig.server.inject(test::Call::FileInfo, test::Fault().hang());
    timeWriting(files, rig.myFiles());
    rig.settle();
    const auto seconds = secondsOf([&] {
        rig.server.release();
        rig.beginCommit();
        require(test::waitUntil([&] { return fs::exists(stored); }), "The upload has not arrived");
    });
    rig.commit();
    verify(files, serverFiles(rig));
    return seconds;
}

Times compareUpload(const FileSet& files)
{
    test::DaemonRig rig;
    const auto curlFolder = "/" + rig.server.user() + "/curl";
    rig.server.makeFolder(curlFolder);
    mount(rig);

    Curl curl(rig.server);
    const auto baseline = curl.timeUpload(files, curlFolder);
    return {timeCommit(rig, files), baseline};
}

} // namespace

std::vector<TimedRow> transferRows(const Scale& scale)
{
    return {
        {"download-large", "first read of " + sizeText(scale.largeFile), 2, kBaseline,
         [=] {
             return compareDownload({1, scale.largeFile});
         }},
        {"upload-large", "upload of " + sizeText(scale.largeFile) + " after a forced commit", 2, kBaseline,
         [=] {
             return compareUpload({1, scale.largeFile});
         }},
        {"download-small", "first read of " + smallFilesText(scale.readFiles), 5, kBaseline,
         [=] {
             return compareDownload({scale.readFiles, kSmallFile});
         }},
    };
}

} // namespace Havena::bench
