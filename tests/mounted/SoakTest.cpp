// Many users at once against a server that fails at random.
//
//     HV_SOAK_SECONDS=600 mounted_tests --gtest_filter='Soak.*'     longer than the usual few seconds

#include "tests/mounted/Mounted.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/LocalDateTime.h>

#include <algorithm>
#include <future>
#include <random>
#include <thread>

namespace Havena::test {
namespace {

using namespace std::chrono_literals;

constexpr int kUsers = 16;
constexpr int kGivenFiles = 40;
constexpr double kShareOfFaults = 0.05;

std::chrono::seconds soakTime()
{
    const char* const chosen = std::getenv("HV_SOAK_SECONDS");
    return std::chrono::seconds(chosen != nullptr ? std::stoi(chosen) : 10);
}

/// Each content begins with its number, from which the rest follows: any wrong or missing byte shows.
std::string contentOf(std::uint64_t number)
{
    return std::to_string(number) + ':' + randomContent(number * 7919 % (number % 16 == 0 ? 600'000 : 9'000), number);
}

std::optional<std::uint64_t> numberOf(const std::string& content)
{
    const auto number = std::strtoull(content.c_str(), nullptr, 10);
    return content == contentOf(number) ? std::optional(number) : std::nullopt;
}

/// Works in a folder of its own, and knows which of its contents it has not given up. Any call may fail, and a failed
/// rename or delete may be taken back, so it looks at a file before it destroys it.
class User {
public:
    User(fs::path ownFolder, int number)
        : home(std::move(ownFolder)), lastContent(number * 10'000'000ULL), random(number)
    {}

    void step()
    {
        const auto file = anyFolder() / ("f" + std::to_string(random() % 6));
        const auto choice = random() % 20;
        if (choice < 6)
            save(file, choice % 2 == 0 ? file : fs::path(file) += ".tmp");
        else if (choice < 10)
            look(home.parent_path() / "given" / std::to_string(1 + random() % kGivenFiles));
        else if (choice < 12)
            look(file);
        else if (choice < 15)
            move(file, anyFolder() / ("f" + std::to_string(random() % 6)));
        else if (choice < 16)
            destroy(file, [&] { fs::remove(file); });
        else if (choice < 17)
            fs::create_directory(anyFolder());
        else if (choice < 18)
            fs::rename(home / ("d" + std::to_string(random() % 3)), home / ("d" + std::to_string(random() % 3)));
        else
            namesIn(anyFolder());
    }

    std::map<std::uint64_t, std::string> kept; ///< with where and when each was saved, to find it in the log
    std::size_t saves = 0;

private:
    fs::path anyFolder() { return random() % 2 == 0 ? home : home / ("d" + std::to_string(random() % 3)); }

    /// 0 when there is no such file.
    static std::uint64_t look(const fs::path& file)
    {
        std::string content;
        const int error = errorOf([&] {
            const auto opened = openFile(file, O_RDONLY);
            for (std::string piece; !(piece = readAt(opened, content.size(), kMiB)).empty();)
                content += piece;
        });
        if (error != 0 && error != ENOENT)
            throw std::system_error(error, std::generic_category());
        const auto number = numberOf(content);
        EXPECT_TRUE(error != 0 || number) << file << " reads as " << fingerprint(content);
        return number.value_or(0);
    }

    void destroy(const fs::path& file, const std::function<void()>& action)
    {
        const auto number = look(file);
        action();
        kept.erase(number);
    }

    void save(const fs::path& file, const fs::path& draft)
    {
        destroy(file, [&] {
            writeAt(openFile(draft, O_WRONLY | O_CREAT | O_TRUNC), 0, contentOf(++lastContent));
            if (draft != file)
                fs::rename(draft, file);
        });
        kept[lastContent] = file.string() + Poco::DateTimeFormatter::format(Poco::LocalDateTime(), " at %H:%M:%S:%i");
        ++saves;
    }

    void move(const fs::path& from, const fs::path& to)
    {
        if (from != to)
            destroy(to, [&] { fs::rename(from, to); });
    }

    const fs::path home;
    std::uint64_t lastContent;
    std::mt19937_64 random;
};

class Soak : public MountedTest {
protected:
    /// Writes and verifies through read and write, and through mmap. Each run has a file name of its own: deleting a
    /// file that is still mapped asks for a lock, and a refusal closes that name to writers for ten seconds.
    void runFio(const std::string& engine)
    {
        const auto name = engine + std::to_string(++fioRuns);
        const auto report = rig.sandbox.root() / "fio.txt";
        ChildProcess fio({"/usr/bin/env", "fio", "--name=" + name, "--ioengine=" + engine,
                          "--directory=" + onVolume("fio").string(), "--rw=randwrite", "--bsrange=4k-128k", "--size=8m",
                          "--verify=crc32c", "--verify_fatal=1", "--verify_state_save=0", "--unlink=1"},
                         report);
        EXPECT_EQ(fio.wait(2min), 0) << readFile(report);
    }

    /// Every whole content on the server or in the recovered folder.
    std::set<std::uint64_t> survivors() const
    {
        std::set<std::uint64_t> numbers;
        for (const auto& tree : {storedTree(), recovered()}) {
            for (const auto& [path, content] : tree)
                numbers.insert(numberOf(content).value_or(0));
        }
        return numbers;
    }

private:
    int fioRuns = 0;
};

TEST_F(Soak, NoWrongByteAndNoLostFile)
{
    std::vector<User> users;
    for (int number = 1; number <= kUsers; ++number) {
        server.makeFolder(onServer("u" + std::to_string(number)));
        users.emplace_back(onVolume("u" + std::to_string(number)), number);
    }
    for (int number = 1; number <= kGivenFiles; ++number)
        give("given/" + std::to_string(number), contentOf(number));
    server.makeFolder(onServer("fio"));
    server.setRecording(false);
    rig.mount();
    namesIn(onVolume("fio"));
    server.injectRandomFaults(kShareOfFaults, std::random_device()());

    const auto end = std::chrono::steady_clock::now() + soakTime();
    const auto repeatedly = [end](std::chrono::milliseconds pause, std::function<void()> action) {
        return std::async(std::launch::async, [=] {
            for (; std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(pause))
                errorOf(action);
        });
    };
    std::vector<std::future<void>> tasks;
    for (auto& user : users)
        tasks.push_back(repeatedly(20ms, [&user] { user.step(); }));
    tasks.push_back(repeatedly(300ms, [&] { rig.control.control("forcejournalcommit"); }));
    tasks.push_back(repeatedly(2s, [&] { rig.control.control("clearcache"); }));
    tasks.push_back(repeatedly(500ms, [&] {
        for (const std::string engine : {"psync", "mmap"})
            runFio(engine);
    }));
    for (auto& task : tasks)
        task.get();

    rig.commit();
    const auto safe = survivors();
    EXPECT_TRUE(std::ranges::any_of(users, [](const User& user) { return user.saves > 0; }));
    for (const auto& user : users) {
        for (const auto& [number, origin] : user.kept)
            EXPECT_TRUE(safe.contains(number)) << "Lost: what was saved as " << origin;
    }
}

} // namespace
} // namespace Havena::test
