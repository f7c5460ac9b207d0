#include "tests/daemon/DaemonTest.h"

#include <Poco/Net/ServerSocket.h>

namespace Havena::test {
namespace {

class StartUp : public DaemonTest {
protected:
    void expectRefusal(const std::string& criticalError)
    {
        ui.clear();
        rig.launch();
        EXPECT_EQ(rig.waitForExit(), 0);
        EXPECT_THAT(ui.bodies("/criticalerror"), ElementsAre(HasSubstr(criticalError)));
        EXPECT_EQ(ui.count("/driveserviceready"), 0U);
    }

    void publishVersion(const std::string& version)
    {
        const auto file =
            "<info><version>" + version + "</version><macupdateurl>http://new/?a&amp;b</macupdateurl></info>";
        rig.sandbox.writeBranding({{"macupdateurl", server.publish("/version.xml", file)}});
    }

    const fs::path otherOutput = rig.sandbox.root() / "other.txt";
};

TEST_F(StartUp, TheCommandLineStartsNothing)
{
    EXPECT_EQ(ChildProcess({rig.executable(), "--help"}, otherOutput).wait(), 0);
    EXPECT_THAT(readFile(otherOutput), HasSubstr("HavenaDrive2 engine."));
    EXPECT_EQ(ChildProcess({rig.executable(), "--nonsense"}, otherOutput).wait(), 78);
    EXPECT_FALSE(fs::exists(rig.sandbox.dataFolder()));
    EXPECT_THAT(ui.events(), IsEmpty());
}

TEST_F(StartUp, ASecondDaemonGivesWay)
{
    rig.mount();
    EXPECT_EQ(ChildProcess({rig.executable()}, otherOutput).wait(), 0);
    EXPECT_THAT(ui.bodies("/criticalerror"), ElementsAre("Duplicate Instance"));
    EXPECT_THAT(readFile(otherOutput), Not(HasSubstr("EXIT CLEANUP")));
    expectWorkingVolume();
}

TEST_F(StartUp, AnotherListenerOnThePortIsNoticed)
{
    // This constructor offers to share the port.
    const Poco::Net::ServerSocket squatter(Poco::Net::SocketAddress("127.0.0.1", ControlClient::kDefaultPort));
    expectRefusal("Port is in use. Exiting.");
}

TEST_F(StartUp, MissingFilesEndIt)
{
    fs::remove("key.pem");
    expectRefusal("ontrol server");
    fs::remove("clientca.pem");
    expectRefusal("SSL initialization Error");

    fs::remove("config.xml");
    rig.launch();
    EXPECT_EQ(rig.waitForExit(), 0);
    EXPECT_THAT(rig.output(), HasSubstr("KWHV-90016-Invalid or non existent config.xml. Terminating."));
}

TEST_F(StartUp, AnUnforeseenErrorHasAStatusOfItsOwn)
{
    writeFile(rig.sandbox.home() / "Library", "in the data folder's way");
    rig.launch();
    EXPECT_EQ(rig.waitForExit(), 70);
    EXPECT_THAT(ui.events(), IsEmpty());
}

TEST_F(StartUp, TheUpdateCheckReportsOnlyANewerClient)
{
    publishVersion("23.242.0.9065");
    rig.sandbox.set("autocheckforupdates", "1");
    rig.start();
    EXPECT_THAT(ui.bodies("/autoupdateresult"), ElementsAre("http://new/?a&b"));
    server.inject(Call::Other, Fault().redirect("/version.xml").times(1));
    EXPECT_EQ(control.get("/checkforupdates").field("updateurl"), "http://new/?a&b");

    publishVersion("23.242.0.9064");
    EXPECT_EQ(control.get("/checkforupdates").body,
              "<resp><updaterec><updateavailable>0</updateavailable><updateurl></updateurl></updaterec></resp>");
}

TEST_F(StartUp, AHungUpdateServerDoesNotHoldItUp)
{
    publishVersion("99.0.0.0");
    server.inject(Call::Other, Fault().hang());
    rig.sandbox.set("autocheckforupdates", "1");
    rig.start();
    EXPECT_THAT(ui.bodies("/autoupdateresult"), ElementsAre("NOT AVAILABLE"));
    rig.stop();
}

} // namespace
} // namespace Havena::test
