#include <gtest/gtest.h>

#include <cstdlib>

#include "App.Services.h"
#include "Common.Exception.h"
#include "Common.Services.h"

#include <QStringList>

namespace
{
// In a death test's child: three services, the middle one failing to release; exits 0 when the others were
// released the latest first, after the services had ended.
[[noreturn]] void ReleaseThreeServicesAndExit()
{
    QStringList order;
    bool endedFirst = false;
    {
        TServiceStack services;
        services.Push([&] { order << QStringLiteral("logger"); });
        services.Push([&] { throw Exception(QStringLiteral("stuck")); });
        services.Push(
            [&]
            {
                endedFirst = ServicesEnded();
                order << QStringLiteral("options");
            });
    }
    const QStringList expected{QStringLiteral("options"), QStringLiteral("logger")};
    std::_Exit(endedFirst && order == expected ? 0 : 1);
}

// Run in a child process: releasing the stack ends the program's services for good.
TEST(ServiceStackDeathTest, ReleasesInReverseAfterEndingTheServicesAndGoesOnPastAFailure)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReleaseThreeServicesAndExit(), ::testing::ExitedWithCode(0), "Releasing a service failed: stuck");
}
} // namespace
