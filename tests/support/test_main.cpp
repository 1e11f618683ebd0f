/*
 * Makes the test home before the test library starts and keeps it until the run ends.
 */
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    const corvel::testing::TestHome home;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
