// A file that the server has refused to move is still where it was. Nothing that the user does next may destroy it.

#include "tests/mounted/Steps.h"

namespace Havena::test {
namespace {

struct Aftermath {
    const char* name;
    const char* steps; ///< see Steps.h, and "commit"
};

// clang-format off
const Aftermath kAftermaths[] = {
    {"ItsFolderIsDeletedAfterAListing", "commit; refresh .; rmdir d/e"},
    {"ItsFolderIsMadeAgain", "rmdir d/e; mkdir d/e; write d/e/a 9"},
    {"ItsFolderIsMadeAgainAndDeleted", "rmdir d/e; mkdir d/e; commit; rmdir d/e"},
    {"ItsFolderIsMadeAgainAfterAListing", "rmdir d/e; commit; refresh .; mkdir d/e; rmdir d/e"},
    {"TheFoldersAboveAreMadeAgain", "rmdir d/e; rmdir d; mkdir d; mkdir d/e; write d/e/a 9"},
    {"AnotherFolderTakesItsFoldersName", "rmdir d/e; commit; mv other d/e"},
    {"ItsFolderIsReplacedAndMadeAgain", "mv other d/e; commit; mv d/e x; mkdir d/e; write d/e/a 9"},
};
// clang-format on

class LeftBehindTest : public MountedTest, public testing::WithParamInterface<Aftermath> {};

TEST_P(LeftBehindTest, StaysOnTheServer)
{
    give("d/e/a", "the only copy");
    give("other/b", "other");
    rig.mount();
    server.inject(Call::Move, Fault().refuse("No").on(onServer("d/e/a")));

    Workplace volume(rig.myFiles());
    for (const auto& step : parseSteps(std::string("mv d/e/a a; ") + GetParam().steps + "; commit")) {
        if (step.verb == "commit")
            rig.commit();
        else
            volume.apply(step);
    }

    EXPECT_EQ(stored("d/e/a"), "the only copy");
}

void PrintTo(const Aftermath& aftermath, std::ostream* output)
{
    *output << aftermath.name;
}

INSTANTIATE_TEST_SUITE_P(RefusedMove, LeftBehindTest, testing::ValuesIn(kAftermaths));

} // namespace
} // namespace Havena::test
