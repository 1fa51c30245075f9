// The escaper's program records: runners whose operand is a program, shells and interpreters under other
// names, programs that run shell text through their own options, ssh's options as ssh reads them, the program
// and folder fields, and the Windows programs as Windows finds them. The lines that run on Linux go through
// the real programs with values that would leave a marker file if they got out.
#include "CommandList.Exceptions.h"
#include "CommandList.Executor.h"
#include "TestSupport.h"
#include "ToolLineRuns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace ProgramRecordsTestsUnit
{
// The parameters for a session user of the given name, or nothing when the value is refused.
std::optional<QString> RecordParameters(const char* program, const QString& templ, const QString& value)
{
    TCommandContext context;
    context.SessionUser = value;
    try
    {
        return TParameterSubstitutor::Substitute(templ, context, {}, DetectToolProgram(QString::fromUtf8(program)));
    }
    catch (const EParameterSubstitutionException&)
    {
        return std::nullopt;
    }
}

bool ProgramPresent(const QString& program)
{
    return QFileInfo(program).isExecutable() || !QStandardPaths::findExecutable(program).isEmpty();
}

// One folder per run: the marker X (MARK in a value), a script that leaves it (EVIL), and an ssh stand-in that runs the
// remote command with a local shell, as the remote host's would.
struct TRecordRunFolder
{
    QString Path;
    QString Expand(const QString& text) const
    {
        return QString(text)
            .replace(QStringLiteral("EVIL"), Path + QStringLiteral("/evil.sh"))
            .replace(QStringLiteral("FOLDER"), Path)
            .replace(QStringLiteral("MARK"), Path + QStringLiteral("/X"));
    }
    bool Prepare()
    {
        return QDir().mkpath(Path) &&
               ToolLineRuns::WriteExecutable(Path + QStringLiteral("/evil.sh"), "#!/bin/sh\ntouch \"${0%/*}/X\"\n") &&
               ToolLineRuns::WriteExecutable(
                   Path + QStringLiteral("/fakessh"),
                   "#!/bin/sh\nfor a; do last=$a; done\ncd \"${0%/*}\" && exec sh -c \"$last\"\n");
    }
};

struct TRecordLine
{
    const char* Program;
    const char* Template; // FOLDER: the run's folder, EVIL: its marker script
    bool Refused;
    const char* Harmful = nullptr; // the value that leaves the marker through this line when it is let through
};

// A value accepted by mistake still runs, so that a failure shows what it does.
void RunRecordLineExpectingNoMarker(const TRecordLine& line, const TRecordRunFolder& folder, const QString& parameters)
{
    QFile::remove(folder.Path + QStringLiteral("/X"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(folder.Path);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder.Path);
    process.setProcessEnvironment(environment);
    process.start(QString::fromUtf8(line.Program), SplitWindowsArguments(parameters));
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
    {
        process.kill();
        process.waitForFinished(10000);
        ADD_FAILURE() << "did not finish";
    }
    EXPECT_FALSE(QFileInfo::exists(folder.Path + QStringLiteral("/X")))
        << "ran " << parameters.toStdString() << ": " << process.readAll().toStdString();
}
} // namespace ProgramRecordsTestsUnit

using namespace ProgramRecordsTestsUnit;

// Each line where a value would reach code, a command or a program's name is refused for every value; each
// harmful value shown to leave the marker when let through. The lines where the value is data for the same
// programs take it and run nothing of it.
TEST(ProgramRecords, RealProgramsRunNothingOfAValue)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QList<TRecordLine> lines{
        // Runners whose operand is a program, as the tool's own and behind a launcher.
        {"/usr/sbin/capsh", "-- -c \"echo %session_user%\"", true, "a;touch MARK"},
        {"/usr/bin/setpriv", "--no-new-privs %session_user%", true, "EVIL"},
        {"/usr/bin/env", "setpriv --no-new-privs %session_user%", true, "EVIL"},
        {"/usr/bin/prlimit", "--nofile=256 %session_user%", true, "EVIL"},
        {"/usr/bin/nice", "-n 1 prlimit --nofile=256 %session_user%", true, "EVIL"},
        {"/usr/bin/scp", "-S %session_user% h:a FOLDER/b", true, "EVIL"},
        // Interpreters under versioned names.
        {"/usr/bin/perl5.36-x86_64-linux-gnu", "-e \"print qq(%session_user%)\"", true, "@{[`touch MARK`]}"},
        {"/usr/bin/env", "perl5.36.0 -e \"print qq(%session_user%)\"", true, "@{[`touch MARK`]}"},
        {"/usr/bin/python3.11", "-c \"print('%session_user%')\"", true, "');__import__('os').system('touch MARK');('"},
        // Programs that run shell text through their own options and words.
        {"/usr/bin/gdb", "-batch -nx -ex %session_user%", true, "shell touch MARK"},
        {"/usr/bin/gdb", "-nx -batch --eval-command=%session_user%", true, "shell touch MARK"},
        {"/usr/bin/vim", "-es -u NONE -i NONE -c %session_user% -c qa!", true, "!touch MARK"},
        {"/usr/bin/vim", "-es -u NONE -i NONE +%session_user% +qa!", true, "!touch MARK"},
        {"/usr/bin/ex", "-s -u NONE -i NONE -c %session_user% -c qa!", true, "!touch MARK"},
        {"/usr/bin/sqlite3", ":memory: %session_user%", true, ".shell touch MARK"},
        {"/usr/bin/sqlite3", "-cmd %session_user% :memory: .quit", true, ".system touch MARK"},
        {"/usr/bin/make", "-f /dev/null --eval=%session_user%", true, "$(shell touch MARK)"},
        {"/usr/bin/make", "-f /dev/null -E %session_user%", true, "$(shell touch MARK)"},
        {"/usr/bin/tar", "-cf /dev/null --checkpoint=1 --checkpoint-action=exec=%session_user% FOLDER", true,
         "touch MARK"},
        {"/usr/bin/tar", "-cf FOLDER/a.tgz -I %session_user% FOLDER/evil.sh", true, "EVIL"},
        {"/usr/bin/git", "-c alias.x=%session_user% x", true, "!touch MARK"},
        {"/usr/bin/git", "-c core.sshCommand=%session_user% ls-remote ssh://h/x", true, "EVIL"},
        // ssh's options as ssh reads them: a quoted keyword, any letter case, "=" or blanks.
        {"/usr/bin/ssh", "-F /dev/null -o BatchMode=yes -o \"\\\"ProxyCommand\\\"=%session_user%\" h", true,
         "touch MARK"},
        {"/usr/bin/ssh", "-F /dev/null -o BatchMode=yes -o \"PROXYcommand %session_user%\" h", true, "touch MARK"},
        {"/usr/bin/scp", "-F /dev/null -o BatchMode=yes -o \"'ProxyCommand' %session_user%\" h:a FOLDER/b", true,
         "touch MARK"},
        {"/usr/bin/sftp", "-F /dev/null -o BatchMode=yes -o ProxyCommand=%session_user% h", true, "touch MARK"},
        // scp's old protocol hands the remote path to the remote shell.
        {"/usr/bin/scp", "-O -S FOLDER/fakessh h:%session_user% FOLDER/b", true, "a;touch MARK"},
        // The same programs with the value as data.
        {"/usr/bin/sqlite3", "%session_user% \"select 1\"", false},
        {"/usr/bin/gdb", "-batch -nx --args FOLDER/evil.sh %session_user%", false},
        {"/usr/bin/vim", "-es -u NONE -i NONE -c qa! -- %session_user%", false},
        {"/usr/bin/tar", "cf FOLDER/a.tar %session_user%", false},
        {"/usr/bin/tar", "-C FOLDER -cf FOLDER/a.tar --checkpoint=1 --checkpoint-action=exec=true %session_user%",
         false},
        {"/usr/bin/git", "-C FOLDER log %session_user%", false},
        {"/usr/bin/scp", "FOLDER/evil.sh FOLDER/%session_user%", false},
        {"/usr/bin/scp", "-S FOLDER/fakessh FOLDER/evil.sh h:%session_user%", false},
    };
    const QStringList values{QStringLiteral("a;touch MARK"),     QStringLiteral("$(touch MARK)"),
                             QStringLiteral("!touch MARK"),      QStringLiteral(".shell touch MARK"),
                             QStringLiteral("shell touch MARK"), QStringLiteral("EVIL")};
    int folderNumber = 0;
    for (const TRecordLine& line : lines)
    {
        if (!ProgramPresent(QString::fromUtf8(line.Program)))
            continue;
        SCOPED_TRACE(std::string(line.Program) + " " + line.Template);
        QStringList tried = values;
        if (line.Harmful)
            tried << QString::fromUtf8(line.Harmful);
        for (const QString& rawValue : tried)
        {
            TRecordRunFolder folder{temporary.filePath(QString::number(folderNumber++))};
            ASSERT_TRUE(folder.Prepare());
            const QString value = folder.Expand(rawValue);
            const QString templ = folder.Expand(QString::fromUtf8(line.Template));
            const std::optional<QString> parameters = RecordParameters(line.Program, templ, value);
            SCOPED_TRACE("value " + value.toStdString());
            EXPECT_EQ(parameters.has_value(), !line.Refused);
            if (parameters)
                RunRecordLineExpectingNoMarker(line, folder, *parameters);
        }
    }
}

// Where the real program is not here (or would need a display, a bus or a service manager), the reading
// alone: the value's place in each program's words, as the tool's own program and behind a launcher.
TEST(ProgramRecords, PlacesThatReachCodeAreRefused)
{
    struct TCase
    {
        const char* Program;
        const char* Template;
        bool Refused;
    };
    const TCase cases[] = {
        // Runners.
        {"/usr/bin/fakeroot", "%session_user%", true},
        {"/usr/bin/fakeroot", "-- FOLDER/tool %session_user%", true},
        {"/usr/bin/dbus-run-session", "-- %session_user%", true},
        {"/usr/bin/systemd-run", "--user --wait %session_user%", true},
        {"/usr/bin/xvfb-run", "-a %session_user%", true},
        {"/usr/bin/valgrind", "-q %session_user%", true},
        {"/usr/bin/sudo", "valgrind -q %session_user%", true},
        {"/usr/bin/timeout", "5 xvfb-run -a FOLDER/tool %session_user%", true},
        {"/bin/sh", "-c \"systemd-run --wait FOLDER/tool %session_user%\"", true},
        {"/usr/bin/scp", "-S%session_user% h:a b", true},
        {"/usr/bin/sftp", "-S %session_user% h", true},
        {"/usr/bin/sftp", "-b %session_user% h", true},
        // Shells and interpreters under other names.
        {"/usr/bin/rbash", "%session_user%", true},
        {"/usr/bin/rbash", "-c \"FOLDER/tool %session_user%\"", false},
        {"/usr/bin/pypy3", "-c \"print('%session_user%')\"", true},
        {"/usr/bin/ruby3.1", "-e \"puts '%session_user%'\"", true},
        {"/usr/bin/lua5.4", "-e \"print('%session_user%')\"", true},
        {"/usr/bin/env", "python3.12 FOLDER/tool.py %session_user%", true},
        {"/usr/bin/env", "PYTHON3.11 FOLDER/tool.py %session_user%", true},
        {"/usr/local/bin/python3.11-config", "--includes %session_user%", false},
        {"/usr/bin/sha256sum", "%session_user%", false},
        // Programs reading code through their own words.
        {"/usr/bin/gdb", "-batch %session_user%", true}, // the program gdb loads and may run
        {"/usr/bin/gdb", "-batch -x %session_user%", true},
        {"/usr/bin/gdb", "-batch -iex=%session_user%", true},
        {"/usr/bin/gdb", "-batch -p 1 -ex %session_user%", true},
        {"/usr/bin/gdb", "-batch -ex bt -p 1 -c %session_user%", false},
        {"/usr/bin/nvim", "--cmd %session_user%", true},
        {"/usr/bin/vi", "-s %session_user%", true},
        {"/usr/bin/vim.tiny", "FOLDER/a +%session_user%", true},
        {"/usr/bin/view", "-R -- FOLDER/%session_user%", false},
        {"/usr/bin/socat", "- SYSTEM:%session_user%", true},
        {"/usr/bin/socat", "- EXEC:%session_user%", true},
        {"/usr/bin/socat", "- TCP:%session_user%:22", true}, // the value may add an address or its options
        {"/usr/bin/socat", "-lf FOLDER/%session_user%.log - TCP:h:22", false},
        {"/usr/bin/make", "-C FOLDER %session_user%", true}, // a target or an assignment make expands
        {"/usr/bin/make", "-f %session_user%", true},
        {"/usr/bin/make", "-j 2 -o %session_user% all", false},
        {"/usr/bin/tar", "-xf a.tar --to-command=%session_user%", true},
        {"/usr/bin/tar", "-xf a.tar --to-com %session_user%", true},
        {"/usr/bin/tar", "--use-compress-program %session_user% -cf a.tgz b", true},
        {"/usr/bin/tar", "-cf %session_user% b", true}, // "host:file" would reach a remote host
        {"/usr/bin/tar", "-cf ./%session_user% b", false},
        {"/usr/bin/git", "-c %session_user% status", true},
        {"/usr/bin/git", "-c core.editor=vi commit %session_user%", true},
        {"/usr/bin/git", "-c color.ui=never log %session_user%", false},
        {"/usr/bin/git", "%session_user%", true},
        {"/usr/bin/git", "submodule foreach %session_user%", true},
        {"/usr/bin/git", "log --format %session_user%", true},
        {"/usr/bin/git", "log -- %session_user%", false},
        {"/usr/bin/env", "git -C FOLDER show %session_user%", false},
        {"/usr/bin/sqlite3", "-init %session_user% db", true},
        {"/usr/bin/sqlite3", "-readonly FOLDER/%session_user%.db \"select 1\"", false},
        {"/usr/bin/sudo", "-u nobody sqlite3 db %session_user%", true},
        // ssh and scp options.
        {"/usr/bin/ssh", "-o \"ProxyCommand   %session_user%\" h", true},
        {"/usr/bin/ssh", "-o \" localcommand=%session_user%\" h", true},
        {"/usr/bin/ssh", "-o \"Pro'xy'Jump=%session_user%\" h", true},
        {"/usr/bin/ssh", "-o %session_user% h", true},
        {"/usr/bin/ssh", "-o \"User %session_user%\" h", false},
        {"/usr/bin/scp", "-o \"Port=22\" FOLDER/a h:%session_user%", false},
        {"/usr/bin/scp", "-O FOLDER/a h:%session_user%", true},
        {"/usr/bin/scp", "-R h1:a h2:%session_user%", true},
        {"/usr/bin/scp", "h1:a h2:%session_user%", true}, // the copy runs on h1, whose shell reads the path
        {"/usr/bin/scp", "-3 h1:a h2:%session_user%", false},
        {"/usr/bin/scp", "FOLDER/a %session_user%", true}, // "host:" would choose the host
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(std::string(test.Program) + " " + test.Template);
        const QString templ =
            QString::fromUtf8(test.Template).replace(QStringLiteral("FOLDER"), QStringLiteral("/srv"));
        EXPECT_EQ(!RecordParameters(test.Program, templ, QStringLiteral("report")).has_value(), test.Refused);
    }
}

// Windows finds a program whatever its letter case, without ".exe", and with trailing dots, blanks and
// "::$DATA"; cmd's start, call and for /f, PowerShell's call operator and Start-Process, and the Windows
// programs that run code (mshta, rundll32, cscript, wscript, wsl and bash.exe) take no value.
TEST(ProgramRecords, WindowsProgramsAsWindowsFindsThem)
{
    const auto kind = [](const char* file) { return DetectToolProgram(QString::fromUtf8(file)).Kind; };
    EXPECT_EQ(kind("C:\\Windows\\System32\\CMD.EXE."), TShellKind::skCmd);
    EXPECT_EQ(kind("C:\\Windows\\System32\\cmd.exe::$DATA"), TShellKind::skCmd);
    EXPECT_EQ(kind("C:\\Windows\\System32\\cmd .. ::$data"), TShellKind::skCmd);
    EXPECT_EQ(kind("C:\\Program Files\\PowerShell\\7\\PwSh.exe  "), TShellKind::skPowerShell);
    EXPECT_EQ(kind("powershell.exe::$DATA"), TShellKind::skPowerShell);
    EXPECT_EQ(kind("C:\\Windows\\System32\\bash.exe"), TShellKind::skLauncher);
    EXPECT_EQ(kind("C:\\Tools\\report.exe"), TShellKind::skOther);

    struct TCase
    {
        const char* Program;
        const char* Template;
        bool Refused;
    };
    const TCase cases[] = {
        {"C:\\Windows\\System32\\mshta.exe", "%session_user%", true},
        {"C:\\Windows\\System32\\MSHTA", "vbscript:Close(%session_user%)", true},
        {"C:\\Windows\\System32\\rundll32.exe.", "url.dll,FileProtocolHandler %session_user%", true},
        {"C:\\Windows\\System32\\cscript.exe::$DATA", "//nologo C:\\s\\logoff.vbs %session_user%", true},
        {"C:\\Windows\\System32\\WScript", "C:\\s\\logoff.js %session_user%", true},
        {"C:\\Windows\\System32\\wsl.exe", "ls %session_user%", true},
        {"C:\\Windows\\System32\\bash.exe", "-c \"ls %session_user%\"", true},
        {"cmd.exe", "/c start notepad %session_user%", true},
        {"cmd.exe", "/c START \"\" %session_user%", true},
        {"cmd.exe", "/c call C:\\s\\log.cmd %session_user%", true},
        {"cmd.exe", "/c for /f %i in ('echo %session_user%') do echo %i", true},
        {"cmd.exe", "/c MSHTA.EXE. %session_user%", true},
        {"cmd.exe", "/c rundll32 url.dll,FileProtocolHandler %session_user%", true},
        {"cmd.exe", "/c C:\\s\\log.exe %session_user%", false},
        {"powershell.exe", "-Command \"& C:\\s\\log.exe %session_user%\"", true},
        {"pwsh", "-c \"Start-Process notepad %session_user%\"", true},
        {"pwsh", "-c \"saps notepad -ArgumentList %session_user%\"", true},
        {"pwsh", "-c \". C:\\s\\log.ps1 %session_user%\"", true},
        {"pwsh", "-c \"Write-Output %session_user%\"", false},
        {"powershell.exe", "-Command \"Invoke-Command -ComputerName %session_user% -ScriptBlock { hostname }\"", false},
        {"C:\\Tools\\report.exe", "--user %session_user%", false},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(std::string(test.Program) + " " + test.Template);
        EXPECT_EQ(
            !RecordParameters(test.Program, QString::fromUtf8(test.Template), QStringLiteral("report")).has_value(),
            test.Refused);
    }
}

// A value from the remote side never names the program, whatever its text; in the folder it names no other
// folder as Windows or POSIX would read it. The administrator's own values stay as they are.
TEST(ProgramRecords, ProgramAndFolderFieldsTakeNoRemoteChoice)
{
    struct TCase
    {
        const char* Template;
        TSubstituteOption Field;
        QString TCommandContext::*Value;
        const char* Text;
        bool Refused;
    };
    const TCase cases[] = {
        {"%session_user%", TSubstituteOption::soNamesProgram, &TCommandContext::SessionUser, "sh", true},
        {"/usr/bin/%process_name%", TSubstituteOption::soNamesProgram, &TCommandContext::ProcessName, "bash", true},
        {"C:\\Tools\\%client_name%.exe", TSubstituteOption::soNamesProgram, &TCommandContext::ClientName, "report",
         true},
        {"/opt/%session_domain%/tool", TSubstituteOption::soNamesProgram, &TCommandContext::SessionDomain, "corp",
         true},
        {"/opt/%client_ip%/tool", TSubstituteOption::soNamesProgram, &TCommandContext::ClientIP, "10.0.0.5", true},
        {"%path%", TSubstituteOption::soNamesProgram, &TCommandContext::Path, "/usr/local/bin/tool", false},
        {"/opt/%computer_name%/tool", TSubstituteOption::soNamesProgram, &TCommandContext::ComputerName, "RDS1", false},
        {"C:\\Users\\%session_user%", TSubstituteOption::soNamesFile, &TCommandContext::SessionUser, "C:", true},
        {"C:\\Users\\%session_user%", TSubstituteOption::soNamesFile, &TCommandContext::SessionUser, "C:..", true},
        {"C:\\Users\\%session_user%", TSubstituteOption::soNamesFile, &TCommandContext::SessionUser, "d:x", true},
        {"C:\\Users\\%session_user%", TSubstituteOption::soNamesFile, &TCommandContext::SessionUser, "...", true},
        {"C:\\Users\\%session_user%", TSubstituteOption::soNamesFile, &TCommandContext::SessionUser, ".. ", true},
        {"C:\\Users\\%session_user%", TSubstituteOption::soNamesFile, &TCommandContext::SessionUser, "anna.", true},
        {"C:\\Users\\%session_user%", TSubstituteOption::soNamesFile, &TCommandContext::SessionUser, "anna\t", true},
        {"C:\\Users\\%session_user%", TSubstituteOption::soNamesFile, &TCommandContext::SessionUser, "anna.b", false},
        {"/srv/%client_ip%", TSubstituteOption::soNamesFile, &TCommandContext::ClientIP, "fe80::1", false},
        {"/srv/%client_name%", TSubstituteOption::soNamesFile, &TCommandContext::ClientName, ".WS-7", false},
        {"%computer_name%", TSubstituteOption::soNamesFile, &TCommandContext::ComputerName, "C:", false},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(std::string(test.Template) + " : " + test.Text);
        TCommandContext context = TCommandContext::CreateForSession(QStringLiteral("RDS1"), 3);
        context.*test.Value = QString::fromUtf8(test.Text);
        bool refused = false;
        try
        {
            const QString result = TParameterSubstitutor::Substitute(QString::fromUtf8(test.Template), context,
                                                                     test.Field, TShellKind::skNone);
            EXPECT_TRUE(result.contains(QString::fromUtf8(test.Text)));
        }
        catch (const EParameterSubstitutionException& e)
        {
            refused = true;
            EXPECT_TRUE(QString::fromUtf8(test.Template).contains(e.Placeholder()));
        }
        EXPECT_EQ(refused, test.Refused);
    }
}
