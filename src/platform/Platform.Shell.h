// The desktop shell as the program uses it: hand a document or a URL to the program the user
// associated with it. Only the part that callers need so far.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{
// A program to start: no shell in between, every argument is one element of the vector.
struct ProgramLaunch
{
    std::string Program;                // a name looked up on PATH, or a path
    std::vector<std::string> Arguments; // UTF-8, passed as they stand
    std::string StandardInput;          // written to the program's standard input, which is then closed
    std::string WorkingDirectory{};     // empty: the caller's
};

// A start through the shell as a user tool asks for it: a verb ("open", "runas", ... or empty), the
// file, its arguments already split (no shell in between), the working directory and a window show
// state (0 hidden, 1 normal, 2 minimized, 3 maximized).
struct ShellExecuteRequest
{
    std::string Verb;
    std::string File;
    std::vector<std::string> Arguments;
    std::string Directory;
    int32_t ShowMode = 1;
};

struct ShellExecuteResult
{
    bool Started = false;
    uint32_t Error = 0; // Windows-style code when nothing started
};

// How a start went.
struct ProgramLaunchResult
{
    bool Started = false; // the program runs (or ran)
    bool Exited = false;  // it ended within the wait
    int32_t ExitCode = 0; // valid when Exited
    uint32_t Error = 0;   // Windows-style code when it did not start
    std::string Output;   // what it wrote to standard output and error within the wait (UTF-8, at most 64 KiB)
};

class IShell
{
public:
    virtual ~IShell() = default;
    // Opens a file path or URL (UTF-8) with the user's associated program and does not wait for it.
    // False with a Windows-style error code when nothing could be started.
    virtual bool OpenDocument(const std::string& target, uint32_t& error) = 0;
    // Starts a program with an argument vector and hands it the standard input text. Then waits at
    // most exitWaitMs for it to end (0: no wait) and tells whether it did, with what it wrote meanwhile.
    // The program keeps running after the call, writing into an unlinked file of its own that goes when
    // it ends; a later start collects it.
    // The base answers ERROR_NOT_SUPPORTED (a shell that only opens documents).
    virtual ProgramLaunchResult StartProgram(const ProgramLaunch& launch, uint32_t exitWaitMs);
    // Starts a file through the shell and does not wait. The base starts it as a program with the
    // arguments in the directory (the verb and show state have no counterpart on this desktop).
    virtual ShellExecuteResult ShellExecute(const ShellExecuteRequest& request);
};

// Starts "xdg-open" with the target as its only argument (no shell in between); starts programs
// with posix_spawnp.
std::shared_ptr<IShell> CreateXdgShell();

// The process-wide provider (by default the xdg-open one).
std::shared_ptr<IShell> Shell();
// Replaces it (nullptr: the default again); returns the previous one.
std::shared_ptr<IShell> SetShell(std::shared_ptr<IShell> provider);
} // namespace platform
