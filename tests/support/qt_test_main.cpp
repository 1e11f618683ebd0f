#include "tests/support/test_home.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Before the application object exists: Qt and the browser engine read these folders as
    // they start.
    const corvel::testing::TestHome home;
    // Test discovery runs the executable outside CTest's environment, so the platform is
    // chosen here as well.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
