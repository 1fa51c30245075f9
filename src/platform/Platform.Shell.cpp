#include "Platform.Shell.h"

#include "Platform.Errors.h"
#include "Platform.Provider.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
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

constexpr size_t MaxOutput = 64 * 1024;

// Appends what the non-blocking read end holds now (up to the cap; the rest is read and dropped).
// False once the writers have all closed it.
bool DrainOutput(int readEnd, std::string& output)
{
    char chunk[4096];
    for (;;)
    {
        const ssize_t n = read(readEnd, chunk, sizeof(chunk));
        if (n > 0)
        {
            output.append(chunk, std::min(size_t(n), MaxOutput - std::min(MaxOutput, output.size())));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

ProgramLaunchResult Spawn(const ProgramLaunch& launch, uint32_t exitWaitMs)
{
    ProgramLaunchResult result;
    if (launch.Program.empty() || launch.StandardInput.size() > MaxStandardInput)
    {
        result.Error = ERROR_INVALID_PARAMETER;
        return result;
    }
    int input = -1;
    if (!FilledPipe(launch.StandardInput, input, result.Error))
        return result;
    // Standard output and error share one pipe, so a program that ends at once can say why.
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
    {
        result.Error = ErrorOfErrno(errno);
        close(input);
        return result;
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(launch.Program.c_str()));
    for (const std::string& argument : launch.Arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    pid_t pid = 0;
    const int code = posix_spawnp(&pid, launch.Program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input);
    close(output[1]);
    const int readEnd = output[0];
    if (code != 0)
    {
        close(readEnd);
        result.Error = ErrorOfErrno(code);
        return result;
    }
    result.Started = true;
    fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) | O_NONBLOCK);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(exitWaitMs);
    for (;;)
    {
        DrainOutput(readEnd, result.Output);
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
        {
            DrainOutput(readEnd, result.Output);
            close(readEnd);
            result.Exited = true;
            result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return result;
        }
        if (done < 0 || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running: its output goes on to our standard error (a closed pipe would end it with SIGPIPE),
    // and it is reaped whenever it ends, so it leaves no zombie behind.
    std::thread([pid, readEnd] {
        fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) & ~O_NONBLOCK);
        char chunk[4096];
        for (;;)
        {
            const ssize_t n = read(readEnd, chunk, sizeof(chunk));
            if (n > 0)
                (void)!write(STDERR_FILENO, chunk, size_t(n));
            else if (!(n < 0 && errno == EINTR))
                break;
        }
        close(readEnd);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
    return result;
}

class TXdgShell : public IShell
{
public:
    ProgramLaunchResult StartProgram(const ProgramLaunch& launch, uint32_t exitWaitMs) override
    {
        return Spawn(launch, exitWaitMs);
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
