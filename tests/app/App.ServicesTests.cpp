#include <gtest/gtest.h>

#include <cstdio>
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

// In a death test's child: four services, one holding only memory, one whose step at the process's end fails.
// The process's end runs the steps alone, the latest first and past the failure, after the services had ended;
// the first service's step, which runs last, tells what ran before it.
[[noreturn]] void EndProcessOfFourServices()
{
    static QStringList ran;
    TServiceStack services;
    services.Push([] { ran << QStringLiteral("logger released"); },
                  [] { std::fprintf(stderr, "ran: %s;\n", qPrintable(ran.join(QLatin1Char(',')))); });
    services.Push([] { ran << QStringLiteral("pools released"); }, [] { throw Exception(QStringLiteral("stuck")); });
    services.Push([] { ran << QStringLiteral("farm released"); });
    services.Push([] { ran << QStringLiteral("options released"); },
                  [] { ran << (ServicesEnded() ? QStringLiteral("options saved") : QStringLiteral("too early")); });
    services.EndProcess(3);
}

TEST(ServiceStackDeathTest, EndsTheProcessWithItsCodeAfterTheStepsAtTheEndAlone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(EndProcessOfFourServices(), ::testing::ExitedWithCode(3),
                "Releasing a service failed: stuck.*ran: options saved;");
}
} // namespace
