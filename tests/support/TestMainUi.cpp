// Entry of the widget test binaries: an offscreen application object of the program's own class (widgets
// need one, and exceptions escaping event handlers are caught as in the program), then GoogleTest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Logging.ApplicationExceptionHandler.h"
#include "TestSupport.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KORVANE_NETWORK"))
        qputenv("KORVANE_NETWORK", "loopback");
    TKorvaneApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TestSupport::TEnvironment);
    return RUN_ALL_TESTS();
}
