// The real program ended by a quit signal: it closes as a normal close does.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <cstdio>

#include "App.Signals.h"
#include "Common.Services.h"
#include "ProgramRunSupport.h"
#include "TestThreads.h"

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

// The time from a quit signal to the program's end, in a line bench/measure-quit collects.
void PrintQuitTime(const char* name, qint64 ms)
{
    std::fprintf(stderr, "quit-time: %s %lld ms\n", name, static_cast<long long>(ms));
}

// Starts the program, waits for its count-th start in the log, sends it the signal and waits for its end.
::testing::AssertionResult RunAndSignal(const TProgramHome& home, const QStringList& arguments, int count, int signal,
                                        qint64* quitMs = nullptr)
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
    QElapsedTimer clock;
    clock.start();
    if (!program->waitForFinished(60000))
        return ::testing::AssertionFailure() << "the program did not end";
    if (quitMs != nullptr)
        *quitMs = clock.elapsed();
    if (program->exitStatus() != QProcess::NormalExit || program->exitCode() != 0)
        return ::testing::AssertionFailure() << "the program ended with exit code " << program->exitCode();
    return ::testing::AssertionSuccess();
}

// The real program, offscreen in a data folder of its own with file logging on, is sent the signal once it
// runs: it closes as the user would close it, so "options.ini" holds every manager's section afterwards.
// (Before, the signal killed it and left the file as the start had made it.) The process ends without freeing
// what only memory holds, but not before the database is closed (its last close folds the write-ahead log back
// into it and removes it) and the data folder's lock is let go.
TEST_P(ProgramQuitSignal, EndsAsANormalCloseAndSavesTheOptions)
{
    TProgramHome home;
    qint64 quitMs = 0;
    ASSERT_TRUE(RunAndSignal(home, {}, 1, GetParam().Signal, &quitMs));
    if (GetParam().Signal == SIGTERM)
        PrintQuitTime("Idle", quitMs); // the baseline of the quit times of a busy program
    const QByteArray options = ReadAll(home.OptionsPath);
    for (const char* section : {"[Defaults]", "[Window]", "[Logging]"})
        EXPECT_TRUE(options.contains(section)) << section << " missing in:\n" << options.constData();
    EXPECT_TRUE(options.contains("MainWindowWidth="));
    EXPECT_TRUE(home.LogHolds("closing"));
    EXPECT_TRUE(QFileInfo::exists(home.DataFolder + QStringLiteral("/database.sqlite")));
    EXPECT_FALSE(QFileInfo::exists(home.DataFolder + QStringLiteral("/database.sqlite-wal")));
    EXPECT_FALSE(QFileInfo::exists(home.DataFolder + QStringLiteral("/korvane.lock")));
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

// The handler notes a quit signal at once, before the event loop reads it, so that a long pass of the window's
// thread can stop for it; the note goes with the handlers.
TEST(QuitSignals, ASignalIsNotedAtOnceAndForgottenWithTheHandlers)
{
    int received = 0;
    {
        TQuitSignals quitSignals([&](int signal) { received = signal; });
        ASSERT_FALSE(QuitRequested());
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_TRUE(QuitRequested());
        EXPECT_EQ(received, 0) << "the quit ran inside the signal handler";
        EXPECT_TRUE(QTest::qWaitFor([&] { return received != 0; }, 10000));
        EXPECT_EQ(received, SIGTERM);
    }
    EXPECT_FALSE(QuitRequested());
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramQuitSignal,
                         ::testing::Values(TQuitSignalCase{"Terminate", SIGTERM}, TQuitSignalCase{"Interrupt", SIGINT},
                                           TQuitSignalCase{"HangUp", SIGHUP}),
                         [](const ::testing::TestParamInfo<TQuitSignalCase>& info) { return info.param.Name; });
} // namespace

namespace
{
// A list file the program opens at start, made by the test.
struct TListAtStartCase
{
    const char* Name;
    const char* FileName;
    // Fills the file; false when this file system cannot hold it.
    bool (*Make)(QFile& file);
    // The log line that shows the program is at it, before the signal goes.
    const char* Busy;
};

class ProgramQuitWhileReadingAList : public ::testing::TestWithParam<TListAtStartCase>
{
};

// The program, offscreen in a home of its own, opens a large list at start and is sent SIGTERM while it reads
// or refuses it: it ends, as it does without the list, and the list file is as it was. (Before, a list of a
// million computers held the program for minutes and SIGTERM went unanswered for 20 s.) How soon it ends is a
// figure of bench/measure-quit, which reads the time this test prints: a busy machine stretches it far past
// what the program takes.
TEST_P(ProgramQuitWhileReadingAList, EndsAndLeavesTheFile)
{
    TProgramHome home;
    const QString path = home.DataFolder + QStringLiteral("/") + QString::fromLatin1(GetParam().FileName);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        if (!GetParam().Make(file))
            GTEST_SKIP() << "this file system cannot hold the list";
    }
    const qint64 size = QFileInfo(path).size();
    const QDateTime written = QFileInfo(path).lastModified();
    home.WriteOptions("[Defaults]\r\nDontShowAskWizardIfEmpty=1\r\nDefaultHostsFile=" + path.toUtf8() + "\r\n");

    auto program = home.Start();
    // Whatever happens below, the program does not outlive the test.
    auto end = qScopeGuard(
        [&]
        {
            if (program->state() != QProcess::NotRunning)
            {
                program->kill();
                program->waitForFinished(10000);
            }
        });
    ASSERT_TRUE(program->waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.LogHolds(GetParam().Busy); }, 60000)) << "the list was not opened";

    ::kill(pid_t(program->processId()), SIGTERM);
    QElapsedTimer clock;
    clock.start();
    const bool ended = program->waitForFinished(60000);
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(ended) << "the program did not end within 60 s of SIGTERM";
    PrintQuitTime(GetParam().Name, elapsed);
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_EQ(QFileInfo(path).size(), size);
    EXPECT_EQ(QFileInfo(path).lastModified(), written) << "the list file was written";
}

// 100 MB of JSON: refused by its size before it is read (a sparse file: the size is all that counts).
bool MakeHugeJson(QFile& file)
{
    return file.resize(qint64(100) * 1024 * 1024);
}

// 1.5 million names in 15 MB of text: refused once it counted more computers than a list may have.
bool MakeLongText(QFile& file)
{
    QByteArray bytes;
    bytes.reserve(15 * 1000 * 1000);
    for (int i = 0; i < 1500000; ++i)
        bytes += "h" + QByteArray::number(1000000 + i) + "\r\n";
    return file.write(bytes) == bytes.size();
}

// 25,000 computers in XML, the most a list may have: read whole.
bool MakeLargestXml(QFile& file)
{
    QByteArray bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ComputerList SchemaVersion=\"1.0\">\n";
    for (int i = 0; i < 25000; ++i)
        bytes += "  <Computer Name=\"srv-" + QByteArray::number(i) +
                 "\" Description=\"Session host\" ImageName=\"\" Checked=\"false\"/>\n";
    bytes += "</ComputerList>\n";
    return file.write(bytes) == bytes.size();
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ProgramQuitWhileReadingAList,
    ::testing::Values(TListAtStartCase{"HugeJson", "huge.json", MakeHugeJson, "a computer list may have"},
                      TListAtStartCase{"LongText", "long.txt", MakeLongText, "a computer list may have"},
                      TListAtStartCase{"LargestXml", "largest.xml", MakeLargestXml, "Loading computer list from file"}),
    [](const ::testing::TestParamInfo<TListAtStartCase>& info) { return info.param.Name; });
} // namespace
