// Random steps against a plain folder as the model.
//
//     HV_SEEDS=1000-5000 mounted_tests --gtest_filter='Model.*'     more seeds than the usual ones
//     HV_STEPS='given a; mv a b' mounted_tests --gtest_filter='Model.*'     these steps, in place of random ones
//     HV_SEEDS=1-3000 mounted_tests --gtest_filter='*/OverlappingModel.*'     sequences that overlap, in batches
//
// A failing seed is printed with as few of its steps as still fail. They belong in SequenceTest.cpp.

#include "tests/mounted/RandomSteps.h"
#include "tests/mounted/Trial.h"

#include <cstdlib>

namespace Havena::test {
namespace {

// What CI runs: the model tests take about a minute together.
constexpr const char* kUsualSeeds = "1-150";
constexpr const char* kUsualSeedsOfAFlakyServer = "1-60";
constexpr int kMostFailures = 5;
constexpr std::chrono::seconds kTimeToShrink{30};
constexpr const char* kUsualSeedsOfOverlappingSequences = "1-40";
/// Sequences that run back to back before the journal is waited for.
constexpr std::uint64_t kSequencesAtOnce = 10;

std::pair<std::uint64_t, std::uint64_t> seedRange(const char* usualSeeds)
{
    const char* const chosen = std::getenv("HV_SEEDS");
    const std::string range = chosen != nullptr ? chosen : usualSeeds;
    const auto dash = range.find('-');
    return {std::stoull(range), std::stoull(dash == std::string::npos ? range : range.substr(dash + 1))};
}

class Model : public MountedTest {
protected:
    void run(ServerHealth health, const char* usualSeeds = kUsualSeeds)
    {
        rig.mount();
        if (const char* const steps = std::getenv("HV_STEPS")) {
            EXPECT_EQ(runTrial(rig, steps), "");
            return;
        }
        const auto [first, last] = seedRange(usualSeeds);
        int failures = 0;
        for (auto seed = first; seed <= last && failures < kMostFailures && rig.isRunning(); ++seed)
            failures += holds(seed, health) ? 0 : 1;
    }

private:
    bool holds(std::uint64_t seed, ServerHealth health)
    {
        auto groups = randomSteps(seed, health);
        auto problem = runTrial(rig, joinSteps(groups));
        if (problem.empty())
            return true;
        shrink(groups, problem);
        ADD_FAILURE() << "Seed " << seed << ": " << joinSteps(groups) << "\n" << problem;
        return false;
    }

    /// Leaves out every group without which the steps still fail.
    void shrink(StepGroups& groups, std::string& problem)
    {
        const auto deadline = std::chrono::steady_clock::now() + kTimeToShrink;
        const auto mayGoOn = [&] { return rig.isRunning() && std::chrono::steady_clock::now() < deadline; };
        for (std::size_t before = 0; before != groups.size();) {
            before = groups.size();
            for (auto index = std::ssize(groups) - 1; index >= 0 && mayGoOn(); --index) {
                auto fewer = groups;
                fewer.erase(fewer.begin() + index);
                if (auto remaining = runTrial(rig, joinSteps(fewer)); !remaining.empty()) {
                    groups = std::move(fewer);
                    problem = std::move(remaining);
                }
            }
        }
    }
};

TEST_F(Model, VolumeAndServerFollowAPlainFolder)
{
    run(ServerHealth::Sound);
}

TEST_F(Model, WhatAFailingServerMissesIsRecovered)
{
    run(ServerHealth::Failing);
}

TEST_F(Model, NothingIsLostWhenAQuarterOfTheChangesFail)
{
    run(ServerHealth::FailsAQuarter, kUsualSeedsOfAFlakyServer);
}

TEST_F(Model, NothingIsLostWhenHalfOfTheChangesFail)
{
    run(ServerHealth::FailsHalf, kUsualSeedsOfAFlakyServer);
}

/// Each sequence begins while the journal still carries out the one before, and what was written is looked for after
/// every step.
class OverlappingModel : public MountedTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override { rig.mount(); }
};

TEST_P(OverlappingModel, LosesNothing)
{
    const auto [first, last] = seedRange(kUsualSeedsOfOverlappingSequences);
    int failures = 0;
    for (auto batch = first; batch <= last && failures < kMostFailures && rig.isRunning(); batch += kSequencesAtOnce) {
        std::vector<std::string> steps;
        for (auto seed = batch; seed <= last && seed < batch + kSequencesAtOnce; ++seed)
            steps.push_back(joinSteps(flakySteps(seed, GetParam())));
        const auto problems = runOverlappingTrials(rig, steps);
        for (std::size_t index = 0; index < problems.size(); ++index) {
            if (problems[index].empty())
                continue;
            ++failures;
            ADD_FAILURE() << "Seed " << batch + index << " at " << GetParam() << " %: " << steps[index] << "\n"
                          << problems[index];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FailingShare, OverlappingModel, testing::Values(25, 35, 50));

} // namespace
} // namespace Havena::test
