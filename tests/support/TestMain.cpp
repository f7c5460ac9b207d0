/*
 * Runs the tests, isolating the process first unless they are merely listed.
 */
#include "tests/support/Isolation.h"

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests))
        Havena::test::isolateProcess();
    return RUN_ALL_TESTS();
}
