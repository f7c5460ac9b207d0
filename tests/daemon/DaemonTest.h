#pragma once

#include "tests/support/DaemonRig.h"
#include "tests/support/Descriptor.h"
#include "tests/support/Files.h"

#include <gmock/gmock.h>

#include <fcntl.h>

#include <future>

namespace Havena::test {

namespace fs = std::filesystem;

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

/// A test of the real daemon through its control server. It fails when the daemon does not exit cleanly at its end.
class DaemonTest : public testing::Test {
protected:
    void TearDown() override
    {
        server.clearFaults();
        rig.stop();
        if (HasFailure())
            std::cerr << rig.diagnostics();
    }

    /// The command's result.
    std::string run(const std::string& command, const TextMap& params = {})
    {
        const auto reply = control.control(command, params);
        return reply.status == 200 ? reply.result() : "no result: " + reply.body;
    }

    std::future<std::string> runAside(const std::string& command)
    {
        return std::async(std::launch::async, [this, command] { return run(command); });
    }

    /// The result of a command that a hung peer must not hold up. The daemon is killed if it does.
    std::string runInTime(const std::string& command)
    {
        auto result = runAside(command);
        if (result.wait_for(kPatience) != std::future_status::ready)
            rig.kill();
        return result.get();
    }

    [[nodiscard]] std::string setting(const std::string& key) const { return control.config("get").field(key); }

    /// Writes a file of the user's own folder and keeps it open. The journal is idle and knows nothing of the content.
    [[nodiscard]] Descriptor writeAndHold(const std::string& name, const std::string& content)
    {
        Descriptor file(::open((rig.myFiles() / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
        rig.commit();
        EXPECT_EQ(::write(file.get(), content.data(), content.size()), std::ssize(content)) << name;
        return file;
    }

    /// Writes a file whose upload begins and then hangs.
    void writeAndStall(const std::string& name, const std::string& content)
    {
        server.inject(Call::Upload, Fault().hang());
        writeFile(rig.myFiles() / name, content);
        rig.beginCommit();
        ASSERT_TRUE(server.waitUntilHeld());
    }

    /// The contents of the recovered folder's files.
    [[nodiscard]] std::set<std::string> recovered() const
    {
        std::set<std::string> contents;
        for (const auto& [name, content] : readTree(rig.recoveredFolder())) {
            if (!name.ends_with('/'))
                contents.insert(content);
        }
        return contents;
    }

    void expectWorkingVolume()
    {
        EXPECT_EQ(control.status(), "2");
        const auto name = "proof" + std::to_string(++proofs);
        writeFile(rig.myFiles() / name, name);
        rig.commit();
        EXPECT_EQ(server.content("/user1/" + name), name);
    }

    DaemonRig rig;
    FakeServer& server = rig.server;
    FakeUi& ui = rig.ui;
    ControlClient& control = rig.control;

private:
    int proofs = 0;
};

} // namespace Havena::test
