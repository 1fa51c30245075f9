#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "Logging.Types.h"

namespace
{
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True once a log file below the folder holds the text.
bool LogHolds(const QString& folder, const QByteArray& text)
{
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        if (ReadAll(files.next()).contains(text))
            return true;
    return false;
}

struct TQuitSignalCase
{
    const char* Name;
    int Signal;
};

class ProgramQuitSignal : public ::testing::TestWithParam<TQuitSignalCase>
{
};

// The real program, offscreen in a data folder of its own with file logging on, is sent the signal once it
// runs: it closes as the user would close it, so "options.ini" holds every manager's section afterwards.
// (Before, the signal killed it and left the file as the start had made it.)
TEST_P(ProgramQuitSignal, EndsAsANormalCloseAndSavesTheOptions)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString dataFolder = temp.filePath(QStringLiteral("data/Velmora/Korvane"));
    const QString logFolder = temp.filePath(QStringLiteral("logs"));
    ASSERT_TRUE(QDir().mkpath(dataFolder));
    const QString optionsPath = dataFolder + QStringLiteral("/options.ini");
    {
        QFile options(optionsPath);
        ASSERT_TRUE(options.open(QIODevice::WriteOnly));
        options.write(QStringLiteral("[Logging]\r\nFileEnabled=1\r\nFileMinLevel=%1\r\nFilePath=%2\r\n")
                          .arg(int(TLogLevel::llInfo))
                          .arg(logFolder)
                          .toUtf8());
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), temp.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), temp.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KORVANE_NETWORK"), QStringLiteral("loopback"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(KORVANE_PROGRAM_PATH), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const bool running = QTest::qWaitFor([&] { return LogHolds(logFolder, " started"); }, 60000);
    if (!running)
        program.kill();
    ASSERT_TRUE(running) << "the program did not start";

    ::kill(pid_t(program.processId()), GetParam().Signal);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray options = ReadAll(optionsPath);
    for (const char* section : {"[Defaults]", "[Window]", "[Logging]"})
        EXPECT_TRUE(options.contains(section)) << section << " missing in:\n" << options.constData();
    EXPECT_TRUE(options.contains("MainWindowWidth="));
    EXPECT_TRUE(LogHolds(logFolder, "closing"));
}

// The real program adds two computers from its command line and is sent SIGTERM; the next start (without
// the switch) shows them: the list went to the file the program opens at start (before, it stayed 0 bytes).
TEST(ProgramQuitSignalList, ComputersAddedBeforeSIGTERMAreThereAtTheNextStart)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString dataFolder = temp.filePath(QStringLiteral("data/Velmora/Korvane"));
    const QString logFolder = temp.filePath(QStringLiteral("logs"));
    ASSERT_TRUE(QDir().mkpath(dataFolder));
    {
        QFile options(dataFolder + QStringLiteral("/options.ini"));
        ASSERT_TRUE(options.open(QIODevice::WriteOnly));
        options.write(QStringLiteral("[Defaults]\r\nDontShowAskWizardIfEmpty=1\r\n"
                                     "[Logging]\r\nFileEnabled=1\r\nFileMinLevel=%1\r\nFilePath=%2\r\n")
                          .arg(int(TLogLevel::llInfo))
                          .arg(logFolder)
                          .toUtf8());
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), temp.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), temp.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KORVANE_NETWORK"), QStringLiteral("loopback"));

    // Starts the program, waits for the n-th start in the log, ends it with SIGTERM.
    const auto runAndTerminate = [&](const QStringList& arguments, int start)
    {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(KORVANE_PROGRAM_PATH), arguments);
        if (!program.waitForStarted(10000))
            return false;
        const bool running = QTest::qWaitFor(
            [&]
            {
                // The program's own start line, written once the window is there.
                static const QRegularExpression started(QStringLiteral("Korvane [0-9.]+ started"));
                QDirIterator files(logFolder, QDir::Files, QDirIterator::Subdirectories);
                int starts = 0;
                while (files.hasNext())
                    for (auto match = started.globalMatch(QString::fromUtf8(ReadAll(files.next()))); match.hasNext();
                         match.next())
                        ++starts;
                return starts >= start;
            },
            60000);
        if (!running)
        {
            program.kill();
            program.waitForFinished();
            return false;
        }
        ::kill(pid_t(program.processId()), SIGTERM);
        return program.waitForFinished(60000) && program.exitCode() == 0;
    };

    ASSERT_TRUE(runAndTerminate({QStringLiteral("-s"), QStringLiteral("lab-a,lab-b")}, 1));
    const QByteArray list = ReadAll(dataFolder + QStringLiteral("/default.json"));
    EXPECT_TRUE(list.contains("\"lab-a\"") && list.contains("\"lab-b\"")) << list.constData();

    ASSERT_TRUE(runAndTerminate({}, 2));
    EXPECT_TRUE(LogHolds(logFolder, "Loading computer list from file"));
    const QByteArray again = ReadAll(dataFolder + QStringLiteral("/default.json"));
    EXPECT_TRUE(again.contains("\"lab-a\"") && again.contains("\"lab-b\"")) << again.constData();
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramQuitSignal,
                         ::testing::Values(TQuitSignalCase{"Terminate", SIGTERM}, TQuitSignalCase{"Interrupt", SIGINT},
                                           TQuitSignalCase{"HangUp", SIGHUP}),
                         [](const ::testing::TestParamInfo<TQuitSignalCase>& info) { return info.param.Name; });
} // namespace
