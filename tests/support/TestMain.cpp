// Entry of the test binaries of code without widgets: an offscreen GUI application object (images, fonts
// and painting need one), then GoogleTest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "TestSupport.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KORVANE_NETWORK"))
        qputenv("KORVANE_NETWORK", "loopback");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TestSupport::TEnvironment);
    return RUN_ALL_TESTS();
}
