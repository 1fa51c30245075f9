#include "Platform.Shell.h"

#include "Platform.Errors.h"
#include "Platform.Provider.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform
{
namespace PlatformShell
{
// The standard input goes into the pipe before the program starts, so writing never blocks and
// never meets a reader that has gone; the text has to fit the pipe's buffer.
constexpr size_t MaxStandardInput = 16 * 1024;

uint32_t ErrorOfErrno(int code)
{
    switch (code)
    {
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

// A pipe whose read end becomes the child's standard input, filled and closed for writing.
bool FilledPipe(const std::string& text, int& readEnd, uint32_t& error)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
    {
        error = ErrorOfErrno(errno);
        return false;
    }
    size_t written = 0;
    while (written < text.size())
    {
        const ssize_t n = write(fds[1], text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            error = ErrorOfErrno(errno);
            close(fds[0]);
            close(fds[1]);
            return false;
        }
        written += size_t(n);
    }
    close(fds[1]);
    readEnd = fds[0];
    return true;
}

// Started programs that were still running when their launch returned. No thread waits for them: each launch
// collects the ones that have ended since, so an ended program stays a zombie only until the next launch (or
// until the program ends, when the system adopts and collects them).
class TChildren
{
public:
    void Add(pid_t pid)
    {
        std::lock_guard guard(FLock);
        FRunning.push_back(pid);
    }

    void CollectEnded()
    {
        std::lock_guard guard(FLock);
        std::erase_if(FRunning,
                      [](pid_t pid)
                      {
                          int status = 0;
                          const pid_t done = waitpid(pid, &status, WNOHANG);
                          return done == pid || (done < 0 && errno == ECHILD);
                      });
    }

private:
    std::mutex FLock;
    std::vector<pid_t> FRunning;
};

constexpr size_t MaxOutput = 64 * 1024;

// An unlinked file for the program's standard output and error: a program that ends at once can say why,
// and one that goes on running never blocks on it (as it would on a pipe nobody reads) nor dies of a
// closed one. -1 when none can be made; the program then writes where this process does.
int OpenOutputFile()
{
    int fd = open(P_tmpdir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        fd = memfd_create("korvane-program-output", MFD_CLOEXEC);
    return fd;
}

// The first bytes the program wrote, up to the cap.
std::string ReadOutputFile(int fd)
{
    std::string output(MaxOutput, '\0');
    size_t done = 0;
    while (done < MaxOutput)
    {
        const ssize_t n = pread(fd, output.data() + done, MaxOutput - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    output.resize(done);
    return output;
}

ProgramLaunchResult Spawn(const ProgramLaunch& launch, uint32_t exitWaitMs, TChildren& children)
{
    children.CollectEnded();
    ProgramLaunchResult result;
    if (launch.Program.empty() || launch.StandardInput.size() > MaxStandardInput)
    {
        result.Error = ERROR_INVALID_PARAMETER;
        return result;
    }
    int input = -1;
    if (!FilledPipe(launch.StandardInput, input, result.Error))
        return result;
    const int output = OpenOutputFile();

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(launch.Program.c_str()));
    for (const std::string& argument : launch.Arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    if (output >= 0)
    {
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    }
    if (!launch.WorkingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, launch.WorkingDirectory.c_str());
    pid_t pid = 0;
    const int code = posix_spawnp(&pid, launch.Program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input);
    if (code != 0)
    {
        if (output >= 0)
            close(output);
        result.Error = ErrorOfErrno(code);
        return result;
    }
    result.Started = true;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(exitWaitMs);
    for (;;)
    {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
        {
            result.Exited = true;
            result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (output >= 0)
            {
                result.Output = ReadOutputFile(output);
                close(output);
            }
            return result;
        }
        if (done < 0 || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running: a later launch collects it once it has ended; the file goes with its last writer.
    if (output >= 0)
        close(output);
    children.Add(pid);
    return result;
}

class TXdgShell : public IShell
{
public:
    ProgramLaunchResult StartProgram(const ProgramLaunch& launch, uint32_t exitWaitMs) override
    {
        return Spawn(launch, exitWaitMs, FChildren);
    }

    bool OpenDocument(const std::string& target, uint32_t& error) override
    {
        if (target.empty())
        {
            error = ERROR_INVALID_PARAMETER;
            return false;
        }
        QString argument = QString::fromStdString(target);
        // A relative name that starts with "-" would be read as an option of xdg-open.
        if (argument.startsWith(QLatin1Char('-')))
            argument.prepend(QStringLiteral("./"));
        if (!QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{argument}))
        {
            error = ERROR_FILE_NOT_FOUND;
            return false;
        }
        error = ERROR_SUCCESS;
        return true;
    }

private:
    TChildren FChildren;
};

ProviderSlot<IShell>& Slot()
{
    // Never destroyed: a thread still running while the process exits may ask for it.
    static auto* const slot = new ProviderSlot<IShell>([] { return CreateXdgShell(); });
    return *slot;
}
} // namespace PlatformShell

ProgramLaunchResult IShell::StartProgram(const ProgramLaunch&, uint32_t)
{
    ProgramLaunchResult result;
    result.Error = ERROR_NOT_SUPPORTED;
    return result;
}

ShellExecuteResult IShell::ShellExecute(const ShellExecuteRequest& request)
{
    ProgramLaunch launch;
    launch.Program = request.File;
    launch.Arguments = request.Arguments;
    launch.WorkingDirectory = request.Directory;
    const ProgramLaunchResult started = StartProgram(launch, 0);
    return ShellExecuteResult{started.Started, started.Started ? 0u : started.Error};
}

std::shared_ptr<IShell> CreateXdgShell()
{
    return std::make_shared<PlatformShell::TXdgShell>();
}

std::shared_ptr<IShell> Shell()
{
    return PlatformShell::Slot().Get();
}

std::shared_ptr<IShell> SetShell(std::shared_ptr<IShell> provider)
{
    return PlatformShell::Slot().Set(std::move(provider));
}
} // namespace platform
