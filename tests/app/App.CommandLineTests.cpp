#include <gtest/gtest.h>

#include "App.CommandLine.h"

#include <QProcess>
#include <QTemporaryDir>

namespace
{
struct TCommandLineCase
{
    QStringList Arguments;
    TCommandLineRequest Request;
    const char* Offending;
};

TEST(CommandLine, TellsRunHelpVersionAndUnknownSwitches)
{
    using enum TCommandLineRequest;
    const TCommandLineCase cases[] = {
        {{}, clrRun, ""},
        {{"-s", "a,b"}, clrRun, ""},
        {{"/S", "-portable"}, clrRun, ""}, // -s followed by a switch has no value
        {{"-portable", "-systemwideconfig"}, clrRun, ""},
        {{"-h"}, clrHelp, ""},
        {{"/?"}, clrHelp, ""},
        {{"--help", "-s", "a"}, clrHelp, ""},
        {{"--bogus", "-H"}, clrHelp, ""}, // help wins over an unknown switch
        {{"--version"}, clrVersion, ""},
        {{"-x"}, clrUnknown, "-x"},
        {{"-s", "a", "--colour", "--size"}, clrUnknown, "--colour"},
        {{"-sabc"}, clrUnknown, "-sabc"},
        {{"stray-value"}, clrRun, ""},
        // Qt's own options and their values are no switches of the program.
        {{"-platform", "offscreen", "-style=fusion", "-reverse", "-s", "a"}, clrRun, ""},
        {{"--platform", "offscreen", "--bogus"}, clrUnknown, "--bogus"},
        {{"-stylesheet", "-x.qss"}, clrRun, ""},
    };
    for (const TCommandLineCase& c : cases)
    {
        const TCommandLineCheck check = CheckCommandLine(QStringList{QStringLiteral("korvane")} + c.Arguments);
        EXPECT_EQ(check.Request, c.Request) << c.Arguments.join(u' ').toStdString();
        EXPECT_EQ(check.Offending, QString::fromLatin1(c.Offending)) << c.Arguments.join(u' ').toStdString();
    }
}

struct TProgramRun
{
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// The real program in a data folder of its own; it must answer without opening a window.
TProgramRun RunProgram(const QStringList& arguments, const QString& platform = QStringLiteral("offscreen"))
{
    QTemporaryDir temp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), temp.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), temp.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.filePath(QStringLiteral("config")));
    if (platform.isEmpty())
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    else
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("KORVANE_NETWORK"), QStringLiteral("loopback"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KORVANE_PROGRAM_PATH), arguments);
    TProgramRun run;
    if (!program.waitForFinished(30000))
    {
        program.kill();
        program.waitForFinished();
        return run;
    }
    run.ExitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.Out = program.readAllStandardOutput();
    run.Err = program.readAllStandardError();
    return run;
}

TEST(CommandLine, TheProgramAnswersOnTheTerminalAndEnds)
{
    const TProgramRun help = RunProgram({QStringLiteral("-h")});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Out.contains("Usage:")) << help.Out.constData();
    EXPECT_TRUE(help.Out.contains("korvane -s \"server1,server2,server3\""));

    const TProgramRun longHelp = RunProgram({QStringLiteral("--help")});
    EXPECT_EQ(longHelp.ExitCode, 0);
    EXPECT_EQ(longHelp.Out, help.Out);

    // Usage and version need no display.
    const TProgramRun noDisplay = RunProgram({QStringLiteral("--help")}, QStringLiteral("xcb"));
    EXPECT_EQ(noDisplay.ExitCode, 0);
    EXPECT_EQ(noDisplay.Out, help.Out);

    const TProgramRun version = RunProgram({QStringLiteral("--version")});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_TRUE(version.Out.startsWith("Korvane ")) << version.Out.constData();

    // Qt's own options are no unknown switches of the program.
    const TProgramRun unknown =
        RunProgram({QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--frobnicate")});
    EXPECT_EQ(unknown.ExitCode, 2);
    EXPECT_TRUE(unknown.Out.isEmpty()) << unknown.Out.constData();
    EXPECT_TRUE(unknown.Err.contains("--frobnicate")) << unknown.Err.constData();
    EXPECT_TRUE(unknown.Err.contains("Usage:"));
}

// Without a display (and no platform chosen) an unknown switch is still answered, and the usage names
// every switch the program takes.
TEST(CommandLine, UnknownSwitchWithoutDisplayIsAnsweredNotAborted)
{
    const TProgramRun bogus = RunProgram({QStringLiteral("--bogus")}, QString());
    EXPECT_EQ(bogus.ExitCode, 2);
    EXPECT_TRUE(bogus.Out.isEmpty()) << bogus.Out.constData();
    EXPECT_TRUE(bogus.Err.contains("Unknown option: --bogus")) << bogus.Err.constData();

    const TProgramRun help = RunProgram({QStringLiteral("--help")}, QString());
    EXPECT_EQ(help.ExitCode, 0);
    for (const char* option : {"-s ", "-portable", "-systemwideconfig", "--help", "--version"})
        EXPECT_TRUE(help.Out.contains(option)) << option << "\n" << help.Out.constData();
    EXPECT_TRUE(bogus.Err.endsWith(help.Out)) << bogus.Err.constData();
}
// A start where no display can be opened (none named, or the X platform asked for by name) says so, says how to
// give the program one, and ends with exit code 1: no abort, none of Qt's own messages.
TEST(CommandLine, AStartWithoutADisplaySaysSoAndEnds)
{
    for (const QString& platform : {QStringLiteral("xcb"), QString()})
    {
        SCOPED_TRACE(platform.toStdString());
        const TProgramRun run = RunProgram({QStringLiteral("-s"), QStringLiteral("RDS-A")}, platform);
        EXPECT_EQ(run.ExitCode, 1) << run.Err.constData();
        EXPECT_TRUE(run.Err.contains("Korvane couldn't open a display")) << run.Err.constData();
        EXPECT_TRUE(run.Err.contains("xvfb-run")) << run.Err.constData();
        EXPECT_FALSE(run.Err.contains("qt.qpa")) << run.Err.constData();
        EXPECT_FALSE(run.Err.contains("platform plugin")) << run.Err.constData();
        EXPECT_TRUE(run.Out.isEmpty()) << run.Out.constData();
    }
}
} // namespace
