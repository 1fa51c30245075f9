/*
 * Appends each request to the list for its kind, with one lock guarding the lists and the chosen
 * outcome. Order is therefore kept within a list but not between lists. The readers return copies,
 * which later calls do not change.
 */
#include "Sim.Shell.h"

#include "Platform.Errors.h"

namespace platform::sim
{
bool SimShell::OpenDocument(const std::string& target, uint32_t& error)
{
    std::lock_guard guard(FLock);
    FDocuments.push_back(target);
    error = ERROR_SUCCESS;
    return true;
}

ProgramLaunchResult SimShell::StartProgram(const ProgramLaunch& launch, uint32_t)
{
    std::lock_guard guard(FLock);
    FLaunches.push_back(launch);
    return FOutcome;
}

ShellExecuteResult SimShell::ShellExecute(const ShellExecuteRequest& request)
{
    std::lock_guard guard(FLock);
    FShellExecutes.push_back(request);
    // A started outcome is answered with error 0 even if its Error field is set; StartProgram
    // passes that field on unchanged.
    return ShellExecuteResult{FOutcome.Started, FOutcome.Started ? 0u : FOutcome.Error};
}

std::vector<ShellExecuteRequest> SimShell::ShellExecutes() const
{
    std::lock_guard guard(FLock);
    return FShellExecutes;
}

void SimShell::SetOutcome(const ProgramLaunchResult& outcome)
{
    std::lock_guard guard(FLock);
    FOutcome = outcome;
}

std::vector<ProgramLaunch> SimShell::Launches() const
{
    std::lock_guard guard(FLock);
    return FLaunches;
}

std::vector<std::string> SimShell::Documents() const
{
    std::lock_guard guard(FLock);
    return FDocuments;
}
} // namespace platform::sim
