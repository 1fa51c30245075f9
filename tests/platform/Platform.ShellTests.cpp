#include <gtest/gtest.h>

#include "Platform.Errors.h"
#include "Platform.Provider.h"
#include "Platform.Shell.h"
#include "TestThreads.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Puts a recording "xdg-open" first on PATH for the life of the object.
class TPlatformShellFakeXdgOpen
{
public:
    TPlatformShellFakeXdgOpen()
    {
        FOldPath = qgetenv("PATH");
        const QString script = FDir.filePath(QStringLiteral("xdg-open"));
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Each argument on its own line; the result file appears whole once written.
        file.write(
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", FDir.path().toUtf8() + ':' + FOldPath);
    }
    ~TPlatformShellFakeXdgOpen() { qputenv("PATH", FOldPath); }

    // The arguments of the next run, or "<none>" when it did not run within a few seconds.
    QByteArray TakeArguments()
    {
        const QString out = FDir.filePath(QStringLiteral("xdg-open.out"));
        QDeadlineTimer deadline(10000);
        while (!QFile::exists(out) && !deadline.hasExpired())
            QThread::msleep(5);
        QFile file(out);
        if (!file.open(QIODevice::ReadOnly))
            return "<none>";
        QByteArray bytes = file.readAll();
        file.remove();
        return bytes;
    }

private:
    QTemporaryDir FDir;
    QByteArray FOldPath;
};

TEST(PlatformShell, XdgOpenGetsTheTargetAsOneArgument)
{
    TPlatformShellFakeXdgOpen fake;
    auto shell = platform::CreateXdgShell();
    uint32_t error = 99;
    ASSERT_TRUE(shell->OpenDocument("/tmp/my report; echo $(id) `x` 'q'.html", error));
    EXPECT_EQ(error, platform::ERROR_SUCCESS);
    EXPECT_EQ(fake.TakeArguments(), QByteArray("/tmp/my report; echo $(id) `x` 'q'.html\n"));

    ASSERT_TRUE(shell->OpenDocument("--help.html", error));
    EXPECT_EQ(fake.TakeArguments(), QByteArray("./--help.html\n"));

    EXPECT_FALSE(shell->OpenDocument("", error));
    EXPECT_EQ(error, platform::ERROR_INVALID_PARAMETER);
}

class TPlatformShellNull : public platform::IShell
{
public:
    bool OpenDocument(const std::string&, uint32_t& error) override
    {
        error = 0;
        return true;
    }
};

TEST(PlatformShell, ProviderIsReplaceable)
{
    const auto original = platform::Shell();
    ASSERT_NE(original, nullptr);
    auto fake = std::make_shared<TPlatformShellNull>();
    {
        platform::ScopedProvider<platform::IShell> installed(&platform::SetShell, fake);
        EXPECT_EQ(platform::Shell(), fake);
    }
    EXPECT_EQ(platform::Shell(), original);
}

// A shell under a name of its own that runs until the test lets it go: its children are told apart from any
// other child of this process, and none of them outlives the test.
class TPlatformShellHeldProgram
{
public:
    static constexpr const char* Name = "korvane-held";

    TPlatformShellHeldProgram()
    {
        EXPECT_TRUE(QFile::link(QStringLiteral("/bin/sh"), FDir.filePath(QString::fromLatin1(Name))));
        EXPECT_EQ(mkfifo(QFile::encodeName(FDir.filePath(QStringLiteral("gate"))).constData(), 0600), 0);
    }

    // Reads a line from the gate, then ends.
    platform::ProgramLaunch Launch() const
    {
        return {FDir.filePath(QString::fromLatin1(Name)).toStdString(),
                {"-c", "echo $$ > \"$2\"; read line < \"$1\"", "sh",
                 FDir.filePath(QStringLiteral("gate")).toStdString(),
                 FDir.filePath(QStringLiteral("pid")).toStdString()},
                ""};
    }

    // Gives the line to a started program once it waits for it (it opened the gate for reading: until then an
    // opening for writing without blocking is refused), then the line lets it end. False when the program did not
    // come to wait within the test's limit.
    bool Release()
    {
        const QByteArray gate = QFile::encodeName(FDir.filePath(QStringLiteral("gate")));
        int fd = -1;
        const bool waiting = TestSupport::PollUntil(
            [&]
            {
                fd = open(gate.constData(), O_WRONLY | O_NONBLOCK);
                return fd >= 0 || errno != ENXIO;
            });
        if (!waiting || fd < 0)
            return false;
        const bool written = write(fd, "\n", 1) == 1;
        close(fd);
        return written;
    }

    // Waits until the released program has ended, without collecting it (it stays a zombie for the shell
    // layer to collect); false when it was collected already or never ran.
    bool WaitUntilEnded() const
    {
        QFile file(FDir.filePath(QStringLiteral("pid")));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const pid_t pid = pid_t(file.readAll().trimmed().toLongLong());
        if (pid <= 0)
            return false;
        bool collected = false;
        const bool ended = TestSupport::PollUntil(
            [&]
            {
                siginfo_t info{};
                if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT | WNOHANG) != 0)
                {
                    collected = true;
                    return true;
                }
                return info.si_pid == pid;
            });
        return ended && !collected;
    }

private:
    QTemporaryDir FDir;
};

// The children of this process of one program name that have ended and wait to be collected.
int ZombieChildren(const char* name)
{
    int count = 0;
    const QString self = QString::number(getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        // pid (name) state ppid ...: the name may hold spaces, so read after its closing parenthesis.
        const qsizetype nameEnd = text.lastIndexOf(QLatin1Char(')'));
        const QStringList fields = text.mid(nameEnd + 2).split(QLatin1Char(' '));
        const qsizetype nameStart = text.indexOf(QLatin1Char('('));
        if (nameStart < 0 || text.mid(nameStart + 1, nameEnd - nameStart - 1) != QLatin1String(name))
            continue;
        if (fields.size() > 1 && fields[0] == QLatin1String("Z") && fields[1] == self)
            ++count;
    }
    return count;
}
} // namespace

TEST(PlatformShellPrograms, StartsWithAnArgumentVectorAndStandardInput)
{
    auto shell = platform::CreateXdgShell();
    // The argument stays one argument (no shell splits it); the input arrives on standard input.
    platform::ProgramLaunch launch{
        "/bin/sh",
        {"-c", "read line; [ \"$line\" = \"pa ss\" ] && [ \"$1\" = \"a b;c\" ] && exit 7; exit 1", "sh", "a b;c"},
        "pa ss\n"};
    platform::ProgramLaunchResult result = shell->StartProgram(launch, 5000);
    EXPECT_TRUE(result.Started);
    EXPECT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitCode, 7);

    // A program that ends within the wait leaves what it wrote on both streams, so its reason can be told.
    result = shell->StartProgram({"/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, ""}, 5000);
    EXPECT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitCode, 3);
    EXPECT_NE(result.Output.find("out\n"), std::string::npos) << result.Output;
    EXPECT_NE(result.Output.find("err\n"), std::string::npos) << result.Output;
    // A flood of output is kept to its first 64 KiB and does not block the program.
    result = shell->StartProgram({"/bin/sh", {"-c", "head -c 300000 /dev/zero | tr '\\0' x; exit 4"}, ""}, 10000);
    EXPECT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitCode, 4);
    EXPECT_EQ(result.Output.size(), 64u * 1024u);

    // A program still running when the wait ends; let go and collected by the next launch afterwards.
    TPlatformShellHeldProgram held;
    result = shell->StartProgram(held.Launch(), 50);
    ASSERT_TRUE(result.Started);
    EXPECT_FALSE(result.Exited);

    // A launch that fails leaves the running program alone. (Any launch collects what has ended, so the held
    // program is let go only after it.)
    result = shell->StartProgram({"korvane-no-such-program", {}, ""}, 0);
    EXPECT_FALSE(result.Started);
    EXPECT_EQ(result.Error, platform::ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(held.Release());
    EXPECT_TRUE(held.WaitUntilEnded());
    EXPECT_TRUE(shell->StartProgram({"/bin/true", {}, ""}, 5000).Exited);
    EXPECT_EQ(ZombieChildren(TPlatformShellHeldProgram::Name), 0);
}

TEST(PlatformShellPrograms, AProgramThatOutlivesItsWaitIsCollectedByTheNextLaunch)
{
    auto shell = platform::CreateXdgShell();
    TPlatformShellHeldProgram held;
    const platform::ProgramLaunchResult started = shell->StartProgram(held.Launch(), 0);
    ASSERT_TRUE(started.Started);
    EXPECT_FALSE(started.Exited);
    ASSERT_TRUE(held.Release());
    // Ended (a busy machine may take a while to run it), and nothing waits for it in the background.
    ASSERT_TRUE(held.WaitUntilEnded());
    EXPECT_EQ(ZombieChildren(TPlatformShellHeldProgram::Name), 1);
    EXPECT_TRUE(shell->StartProgram({"/bin/true", {}, ""}, 5000).Exited);
    EXPECT_EQ(ZombieChildren(TPlatformShellHeldProgram::Name), 0);
}

TEST(PlatformShellPrograms, AToolStartsInItsFolderWithItsArgumentsAsGiven)
{
    auto shell = platform::CreateXdgShell();
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const platform::ProgramLaunchResult run =
        shell->StartProgram({"/bin/sh", {"-c", "pwd; printf '%s|' \"$@\"", "sh", "a b", "$(x);"}, "", folder}, 5000);
    ASSERT_TRUE(run.Exited);
    EXPECT_EQ(run.Output, folder + "\na b|$(x);|");
    platform::ShellExecuteRequest request;
    request.File = "/nonexistent/tool";
    EXPECT_FALSE(shell->ShellExecute(request).Started);
    EXPECT_EQ(shell->ShellExecute(request).Error, platform::ERROR_FILE_NOT_FOUND);
}
