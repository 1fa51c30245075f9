// A launcher that starts nothing: it records every program start (program, argument vector and
// standard input) and answers the outcome the test chose.
#pragma once

#include "Platform.Shell.h"

#include <mutex>
#include <vector>

namespace platform::sim
{
class SimShell : public IShell
{
public:
    bool OpenDocument(const std::string& target, uint32_t& error) override;
    ProgramLaunchResult StartProgram(const ProgramLaunch& launch, uint32_t exitWaitMs) override;
    // Recorded like a start; answers the chosen outcome's Started and Error.
    ShellExecuteResult ShellExecute(const ShellExecuteRequest& request) override;
    std::vector<ShellExecuteRequest> ShellExecutes() const;

    // The answer of the following starts (by default: started and still running).
    void SetOutcome(const ProgramLaunchResult& outcome);
    std::vector<ProgramLaunch> Launches() const;
    std::vector<std::string> Documents() const;

private:
    mutable std::mutex FLock;
    ProgramLaunchResult FOutcome{true, false, 0, 0, {}};
    std::vector<ProgramLaunch> FLaunches;
    std::vector<std::string> FDocuments;
    std::vector<ShellExecuteRequest> FShellExecutes;
};
} // namespace platform::sim
