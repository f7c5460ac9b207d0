// What the user-interface application learns of the daemon's work.

#include "tests/mounted/Mounted.h"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <future>

namespace Havena::test {
namespace {

using testing::ElementsAre;

/// Keeps the daemon's database locked for writing while it lives, so that the daemon's next activity waits.
class HeldDatabase {
public:
    explicit HeldDatabase(const fs::path& file)
    {
        const bool isHeld = sqlite3_open(file.c_str(), &database) == SQLITE_OK &&
                            sqlite3_busy_timeout(database, static_cast<int>(kPatience.count())) == SQLITE_OK &&
                            sqlite3_exec(database, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!isHeld) {
            const std::string reason = sqlite3_errmsg(database);
            sqlite3_close(database);
            throw std::runtime_error("Cannot lock " + file.string() + ": " + reason);
        }
    }
    HeldDatabase(const HeldDatabase&) = delete;
    HeldDatabase& operator=(const HeldDatabase&) = delete;
    ~HeldDatabase()
    {
        sqlite3_exec(database, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(database);
    }

private:
    sqlite3* database = nullptr;
};

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}

class Reporting : public MountedTest {
protected:
    /// The activities since the mount, each from its code on: "Act39|1|a.txt".
    [[nodiscard]] std::vector<std::string> activitiesUpTo(const std::string& last) const
    {
        EXPECT_TRUE(waitForActivity(last));
        std::vector<std::string> found;
        for (const auto& [row, text] : rig.activities()) {
            const auto start = text.find("|Act") + 1;
            found.push_back(text.substr(start, text.find('"', start) - start));
            if (found.back().starts_with("Act82|"))
                found.clear();
        }
        return found;
    }

    /// Mounts with the journal in the middle of a run: the delete of a file hangs on the server until released.
    void mountWithARunUnderWay()
    {
        give("old", "old");
        rig.mount();
        server.inject(Call::Delete, Fault().hang());
        fs::remove(onVolume("old"));
        ASSERT_TRUE(server.waitUntilHeld());
    }
};

TEST_F(Reporting, AnUpload)
{
    rig.mount();

    writeFile(onVolume("a.txt"), "new");
    rig.commit();

    EXPECT_THAT(activitiesUpTo("|Act31|"),
                ElementsAre("Act36|1|/My Files/a.txt", "Act36|1|/My Files/a.txt", "Act39|1|a.txt", "Act31|2|1|1"));
    ASSERT_TRUE(rig.ui.waitFor("/pendingstatus", "TOTALPENDING:0"));
    EXPECT_EQ(rig.ui.bodies("/pendingstatus").front(), "TOTALPENDING:1");
    EXPECT_THAT(rig.ui.bodies("/uploadstatus"),
                testing::Contains("UPLOAD:|PENDING:0|INPROGRESS:0|SUCCESS|NAME:/user1/a.txt"));
    EXPECT_TRUE(rig.ui.received("/nopendingops", "NOOPS"));
    EXPECT_TRUE(rig.ui.waitFor("/notification", "|Act101|0"));
}

TEST_F(Reporting, ASaveThroughATemporaryName)
{
    rig.mount();

    writeFile(onVolume("a.tmp"), "new");
    rig.settle();
    fs::rename(onVolume("a.tmp"), onVolume("a.txt"));
    rig.commit();

    EXPECT_THAT(activitiesUpTo("|Act31|"),
                ElementsAre("Act15|2|/My Files/a.tmp|/My Files/a.txt", "Act43|1|/My Files/a.txt",
                            "Act36|1|/My Files/a.tmp", "Act39|1|a.txt", "Act31|2|1|1"));
}

TEST_F(Reporting, DeletesThatSucceedFailAndFindNothing)
{
    for (const std::string name : {"done", "refused", "gone"})
        give(name, "old");
    rig.mount();
    server.inject(Call::Delete, Fault().refuse("No").on(onServer("refused")));

    for (const std::string name : {"done", "refused", "gone"})
        fs::remove(onVolume(name));
    server.remove(onServer("gone"));
    rig.commit();

    EXPECT_THAT(activitiesUpTo("|Act34|"),
                ElementsAre("Act28|1|/My Files/done", "Act28|1|/My Files/refused", "Act28|1|/My Files/gone",
                            "Act41|1|/My Files/done", "Act41|1|/My Files/refused", "Act33|2|1|2", "Act34|2|1|2"));
    ASSERT_TRUE(rig.ui.waitFor("/nopendingops"));
    EXPECT_THAT(rig.ui.bodies("/deletestatus"), ElementsAre("DELETE:|START|PENDING:2|INPROGRESS:1|NAME:/user1/done",
                                                            "DELETE:|SUCCESS|PENDING:2|INPROGRESS:0|NAME:/user1/done",
                                                            "DELETE:|START|PENDING:1|INPROGRESS:1|NAME:/user1/refused",
                                                            "DELETE:|FAILED|PENDING:1|INPROGRESS:0|NAME:/user1/refused",
                                                            "DELETE:|START|PENDING:0|INPROGRESS:1|NAME:/user1/gone",
                                                            "DELETE:|FAILED|PENDING:0|INPROGRESS:0|NAME:/user1/gone"));
}

// The delete is told once the server has shown the item, also where what the folder holds could then not be listed.
TEST_F(Reporting, AFolderDeleteThatFailsOnItsListingIsTold)
{
    give("d/x", "old");
    rig.mount();
    fs::remove(onVolume("d/x"));
    server.inject(Call::List, Fault().fail().on(onServer("d")));
    fs::remove(onVolume("d"));
    rig.commit();

    EXPECT_THAT(activitiesUpTo("|Act34|"), testing::Contains("Act41|1|/My Files/d"));
    EXPECT_EQ(stored("d/x"), "old");
}

// The delete of a file in a folder that is deleted after it goes with the folder's, and fails with it.
TEST_F(Reporting, ADeleteTakenAlongByAFolderThatStaysFailsWithIt)
{
    give("d/x", "old");
    rig.mount();
    fs::remove(onVolume("d/x"));
    server.inject(Call::Delete, Fault().refuse("No").on(onServer("d")));
    fs::remove(onVolume("d"));
    rig.commit();

    EXPECT_THAT(activitiesUpTo("|Act34|"),
                ElementsAre("Act28|1|/My Files/d/x", "Act28|1|/My Files/d", "Act41|1|/My Files/d", "Act34|2|2|2"));
    EXPECT_EQ(stored("d/x"), "old");
}

TEST_F(Reporting, TheServersReasonsForRefusingARenameAndAFolder)
{
    give("a", "old");
    rig.mount();
    server.inject(Call::Rename, Fault().refuse("Not that name"));
    server.inject(Call::CreateFolder, Fault().refuse("Not that folder"));

    fs::rename(onVolume("a"), onVolume("b"));
    fs::create_directory(onVolume("d"));
    rig.commit();

    EXPECT_THAT(activitiesUpTo("|Act32|"), ElementsAre("Act15|2|/My Files/a|/My Files/b", "Act59|1|Not that name",
                                                       "Act59|1|Not that folder", "Act32|2|1|1"));
    EXPECT_TRUE(rig.ui.waitFor("/notification", "|Act59|1|Not that name"));
    EXPECT_EQ(freshNamesIn(rig.myFiles()), Names{"b"}) << "the volume keeps the name that the user gave";
    EXPECT_EQ(stored("a"), "old") << "the server keeps the old one";
}

// "All pending activities have been committed successfully!" waits until nothing that failed is unsent: a refused
// upload or rename is not taken along by the forced commits that follow, nor by other uploads that succeed.
TEST_F(Reporting, SuccessIsToldOnlyOnceNothingThatFailedWaits)
{
    give("x", "old");
    rig.mount();
    const auto refusedUpload = server.inject(Call::Upload, Fault().refuse("No").on(onServer("a")));
    const auto refusedRename = server.inject(Call::Rename, Fault().refuse("Not that name"));
    writeFile(onVolume("a"), "mine");
    fs::rename(onVolume("x"), onVolume("y"));
    rig.commit();
    ASSERT_TRUE(waitForActivity("|Act32|"));

    const auto saveAndCommit = [&](const std::string& name, const std::string& content) {
        writeFile(onVolume(name), content);
        rig.commit();
        ASSERT_TRUE(rig.ui.waitFor("/uploadstatus", "|SUCCESS|NAME:" + onServer(name))) << name;
    };
    rig.commit(); // nothing queued
    saveAndCommit("b", "other");
    server.clearFault(refusedUpload);
    saveAndCommit("a", "mine again"); // the rename still waits
    server.clearFault(refusedRename);
    saveAndCommit("y", "renamed");

    ASSERT_TRUE(rig.ui.waitFor("/notification", "|Act101|"));
    const auto events = rig.ui.events();
    const auto isSuccess = [](const UiEvent& event) {
        return event.path == "/notification" && event.body.find("|Act101|") != std::string::npos;
    };
    const auto isLastUpload = [&](const UiEvent& event) {
        return event.path == "/uploadstatus" && event.body.ends_with("|SUCCESS|NAME:" + onServer("y"));
    };
    const auto positionOf = [&](const auto& isIt) {
        return std::distance(events.begin(), std::find_if(events.begin(), events.end(), isIt));
    };
    EXPECT_LT(positionOf(isLastUpload), positionOf(isSuccess)) << "the first notice of success comes after the last";
    EXPECT_EQ(storedTree(), (TextMap{{"a", "mine again"}, {"b", "other"}, {"y", "renamed"}}));
}

// A file that is open for writing again keeps its last closed content until its close: a forced commit meanwhile has
// not committed it, and says nothing of success until the content is sent.
TEST_F(Reporting, SuccessIsNotToldWhileAFileOpenForWritingHoldsBackItsUpload)
{
    rig.mount();
    writeFile(onVolume("a"), "closed");
    {
        const auto reopened = openFile(onVolume("a"), O_WRONLY | O_APPEND);
        writeAt(reopened, 6, " and more");
        rig.commit();
        EXPECT_FALSE(stored("a"));
        EXPECT_FALSE(rig.ui.waitFor("/notification", "|Act101|", std::chrono::seconds(2)));
    }
    rig.commit();
    EXPECT_TRUE(rig.ui.waitFor("/notification", "|Act101|"));
    EXPECT_EQ(stored("a"), "closed and more");
}

// Its copy on the server has not changed, so the user is not told that it has.
TEST_F(Reporting, AFileWhoseFolderCannotBeMadeIsReportedAsFailed)
{
    rig.mount();
    server.inject(Call::CreateFolder, Fault().refuse("Not that folder"));

    fs::create_directory(onVolume("d"));
    writeFile(onVolume("d/a"), "new");
    rig.commit();

    EXPECT_THAT(activitiesUpTo("|Act32|"),
                ElementsAre("Act59|1|Not that folder", "Act59|1|Not that folder", "Act38|1|a", "Act32|2|1|1"));
    EXPECT_TRUE(rig.ui.waitFor("/recoveredcountinc", "1"));
    EXPECT_FALSE(rig.ui.received("/uploadstatus")) << "nothing was sent";
    EXPECT_EQ(rig.log().find("gave no answer"), std::string::npos);
}

TEST_F(Reporting, AWriteThatJoinsAQueuedOneRestartsTheQuietPeriod)
{
    ASSERT_NO_FATAL_FAILURE(mountWithARunUnderWay());
    const auto quietWaits = [&] { return occurrences(rig.log(), "Journal Queisced. Waiting"); };

    writeFile(onVolume("a"), "one");
    rig.settle();
    auto file = openFile(onVolume("a"), O_WRONLY);
    writeAt(file, 0, "two");
    const auto before = quietWaits();
    server.release();
    ASSERT_TRUE(waitUntil([&] { return quietWaits() > before; })) << "the write is seen";
    file = Descriptor(); // closed while the journal waits

    ASSERT_TRUE(waitUntil([&] { return stored("a") == "two"; }));
    EXPECT_EQ(quietWaits(), before + 2) << "the close is seen too";
}

TEST_F(Reporting, TheEndOfARunCountsWhatWasQueuedMeanwhile)
{
    ASSERT_NO_FATAL_FAILURE(mountWithARunUnderWay());
    {
        const HeldDatabase held(rig.sandbox.dataFolder() / "hvd2.sq"); // the run's summary waits for it
        const auto idleLines = rig.ui.count("/nopendingops");
        server.release();
        ASSERT_TRUE(rig.ui.waitForCount("/nopendingops", idleLines + 1)) << "the run is ending";
        fs::create_directory(onVolume("d"));
        ASSERT_TRUE(rig.ui.waitForCount("/pendingstatus", 3));
    }
    rig.commit();

    ASSERT_TRUE(rig.ui.waitForCount("/pendingstatus", 5));
    EXPECT_THAT(rig.ui.bodies("/pendingstatus"),
                ElementsAre("TOTALPENDING:1", "TOTALPENDING:1", "TOTALPENDING:1", "TOTALPENDING:1", "TOTALPENDING:1"));
}

// A download that fails because another client has changed what holds the file names the file, for a read as for a
// write that needs the content.
TEST_F(Reporting, ADownloadThatFailsNamesTheFile)
{
    const std::pair<std::string, std::function<void()>> cases[] = {
        {"turned", [&] { server.remove(onServer("turned")), server.putFile(onServer("turned"), "theirs"); }},
        {"deleted", [&] { server.remove(onServer("deleted")); }},
        {"emptied", [&] { server.remove(onServer("")), server.makeFolder(onServer("")); }}, // the last: it takes all
    };
    for (const auto& [folder, change] : cases) {
        give(folder + "/read", "content");
        give(folder + "/appended", "content");
    }
    rig.mount();
    for (const auto& [folder, change] : cases)
        ASSERT_EQ(namesIn(onVolume(folder)), (Names{"appended", "read"})) << folder;

    for (const auto& [folder, change] : cases) {
        change();
        EXPECT_EQ(errorOf([&] { readFile(onVolume(folder + "/read")); }), EIO) << folder;
        EXPECT_EQ(errorOf([&] { writeAt(openFile(onVolume(folder + "/appended"), O_WRONLY | O_APPEND), 0, "+"); }),
                  EACCES)
            << folder;
        for (const auto* name : {"/read", "/appended"})
            EXPECT_TRUE(waitForActivity("|Act53|1|/My Files/" + folder + name)) << folder << name;
    }
}

TEST_F(Reporting, ADownloadGivenUpBeforeItHadRoomInTheQueueEndsCancelled)
{
    const auto cancelFromTheUi = [&](const fs::path&) {
        rig.control.get("/canceldownload", {{"path", onServer("cancelled")}});
    };
    // Lines that are queued while the services stop go out once they run again.
    const auto abortAndMountAgain = [&](const fs::path&) {
        ASSERT_EQ(rig.control.control("forcelogout").result(), "1");
        server.clearFaults();
        rig.mount();
    };
    const std::pair<std::string, std::function<void(const fs::path&)>> cases[] = {
        {"cancelled", cancelFromTheUi},
        {"emptied", [](const fs::path& file) { fs::resize_file(file, 0); }},
        {"aborted", abortAndMountAgain},
    };
    // Three of them are downloading and five are queued, so the open of any other waits for room.
    std::vector<std::string> ahead;
    for (int index = 0; index < 8; ++index)
        ahead.push_back("ahead " + std::to_string(index));
    for (const auto& name : ahead)
        give(name, "content");
    for (const auto& [name, giveUp] : cases)
        give(name, "content");
    rig.mount();
    server.inject(Call::Download, Fault().pauseAt(1));
    std::vector<Descriptor> opened;
    for (const auto& name : ahead)
        opened.push_back(openFile(onVolume(name), O_RDONLY));
    ASSERT_TRUE(server.waitUntilHeld(3));

    for (const auto& [name, giveUp] : cases) {
        auto opening = std::async(std::launch::async, [&] { return openFile(onVolume(name), O_RDONLY); });
        ASSERT_TRUE(rig.ui.waitFor("/downloadstatus", "|QUEUE|NAME:" + onServer(name) + "|")) << name;
        giveUp(onVolume(name));
        EXPECT_TRUE(rig.ui.waitFor("/downloadstatus", "|CANCELED|NAME:" + onServer(name) + "|SIZE:|PROGRESS:100"))
            << name;
        EXPECT_EQ(opening.wait_for(kPatience), std::future_status::ready) << name;
    }
    // Those that were running when the abort came may end either way, as the abort or as the call broken off.
    for (const auto& name : ahead) {
        const auto hasEnded = [&] {
            return rig.ui.received("/downloadstatus", "|CANCELED|NAME:" + onServer(name) + "|") ||
                   rig.ui.received("/downloadstatus", "|FAILED|NAME:" + onServer(name) + "|");
        };
        EXPECT_TRUE(waitUntil(hasEnded)) << name;
    }
}

} // namespace
} // namespace Havena::test
