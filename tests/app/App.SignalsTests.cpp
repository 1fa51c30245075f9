// The real program ended by a quit signal: it closes as a normal close does.
#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>

#include "ProgramRunSupport.h"

using namespace ProgramRunSupport;

namespace
{
struct TQuitSignalCase
{
    const char* Name;
    int Signal;
};

class ProgramQuitSignal : public ::testing::TestWithParam<TQuitSignalCase>
{
};

// Starts the program, waits for its count-th start in the log, sends it the signal and waits for its end.
::testing::AssertionResult RunAndSignal(const TProgramHome& home, const QStringList& arguments, int count, int signal,
                                        QProcess* ended = nullptr)
{
    auto program = home.Start(arguments);
    if (!program->waitForStarted(10000))
        return ::testing::AssertionFailure() << "the program could not be started";
    if (!home.WaitForStart(count))
    {
        program->kill();
        program->waitForFinished();
        return ::testing::AssertionFailure() << "the program did not start";
    }
    ::kill(pid_t(program->processId()), signal);
    if (!program->waitForFinished(60000))
        return ::testing::AssertionFailure() << "the program did not end";
    if (program->exitStatus() != QProcess::NormalExit || program->exitCode() != 0)
        return ::testing::AssertionFailure() << "the program ended with exit code " << program->exitCode();
    return ::testing::AssertionSuccess();
}

// The real program, offscreen in a data folder of its own with file logging on, is sent the signal once it
// runs: it closes as the user would close it, so "options.ini" holds every manager's section afterwards.
// (Before, the signal killed it and left the file as the start had made it.)
TEST_P(ProgramQuitSignal, EndsAsANormalCloseAndSavesTheOptions)
{
    TProgramHome home;
    ASSERT_TRUE(RunAndSignal(home, {}, 1, GetParam().Signal));
    const QByteArray options = ReadAll(home.OptionsPath);
    for (const char* section : {"[Defaults]", "[Window]", "[Logging]"})
        EXPECT_TRUE(options.contains(section)) << section << " missing in:\n" << options.constData();
    EXPECT_TRUE(options.contains("MainWindowWidth="));
    EXPECT_TRUE(home.LogHolds("closing"));
}

// The real program adds two computers from its command line and is sent SIGTERM; the next start (without
// the switch) shows them: the list went to the file the program opens at start (before, it stayed 0 bytes).
TEST(ProgramQuitSignalList, ComputersAddedBeforeSIGTERMAreThereAtTheNextStart)
{
    TProgramHome home;
    home.WriteOptions("[Defaults]\r\nDontShowAskWizardIfEmpty=1\r\n");
    const QString listPath = home.DataFolder + QStringLiteral("/default.json");

    ASSERT_TRUE(RunAndSignal(home, {QStringLiteral("-s"), QStringLiteral("lab-a,lab-b")}, 1, SIGTERM));
    const QByteArray list = ReadAll(listPath);
    EXPECT_TRUE(list.contains("\"lab-a\"") && list.contains("\"lab-b\"")) << list.constData();

    ASSERT_TRUE(RunAndSignal(home, {}, 2, SIGTERM));
    EXPECT_TRUE(home.LogHolds("Loading computer list from file"));
    const QByteArray again = ReadAll(listPath);
    EXPECT_TRUE(again.contains("\"lab-a\"") && again.contains("\"lab-b\"")) << again.constData();
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramQuitSignal,
                         ::testing::Values(TQuitSignalCase{"Terminate", SIGTERM}, TQuitSignalCase{"Interrupt", SIGINT},
                                           TQuitSignalCase{"HangUp", SIGHUP}),
                         [](const ::testing::TestParamInfo<TQuitSignalCase>& info) { return info.param.Name; });
} // namespace
