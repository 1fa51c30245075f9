/*
 * Ends one process on a server, picked earlier by id, name and session. DoExecute first has
 * StillTheSameProcess look the id up again on the server, and calls TerminateProcess only when
 * that succeeds. Both steps use the handle the base class keeps open during Execute, and both
 * report failure through the platform's last error, which DoExecute turns into the logged reason.
 */
#include "WTSActions.Action.Process.h"

#include "Common.UnicodeText.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "Platform.Errors.h"

TTerminateProcessAction::TTerminateProcessAction(const QString& serverName, uint32_t processId,
                                                 const QString& processName, uint32_t sessionId)
    : TWTSAction(serverName), FProcessID(processId), FProcessName(processName), FSessionID(sessionId)
{
}

TAuditTarget TTerminateProcessAction::Target() const
{
    return TAuditTarget::OfProcess(FServerName, FProcessID, FProcessName);
}

// The entry with the stored id decides alone: for id 4120 stored as notepad.exe, an entry 4120
// named Notepad.exe in the same session passes, while one named calc.exe fails.
bool TTerminateProcessAction::StillTheSameProcess()
{
    std::vector<platform::WtsProcessInfoEx> processes;
    if (!Api().EnumerateProcessesEx(ServerHandle(), FSessionID, processes))
        return false;
    for (const platform::WtsProcessInfoEx& process : processes)
        if (process.ProcessId == FProcessID)
        {
            if (process.SessionId == FSessionID &&
                Utf16Text(process.ProcessName).compare(FProcessName, Qt::CaseInsensitive) == 0)
                return true;
            break;
        }
    // Set by hand because the enumeration itself succeeded; DoExecute recognises a missing or
    // changed process by exactly this code.
    platform::SetLastError(platform::ERROR_NOT_FOUND);
    return false;
}

bool TTerminateProcessAction::DoExecute()
{
    if (!StillTheSameProcess())
    {
        // A failed look-up keeps the system's reason; a missing or changed process gets its own words.
        const QString reason = platform::GetLastError() == platform::ERROR_NOT_FOUND
                                   ? TrAction("The process has ended, or its id now belongs to another process.")
                                   : LastErrorText();
        LogError(WTSActionCategory(), TrAction("Couldn't end task on %s. Action: %s, Process: %s, ProcessID: %d. %s"),
                 {FServerName, Title(), FProcessName, int64_t(FProcessID), reason});
        return false;
    }
    if (Api().TerminateProcess(ServerHandle(), FProcessID, 0))
    {
        LogInfo(WTSActionCategory(), TrAction("Task ended on %s. Action: %s, Process: %s, ProcessID: %d"),
                {FServerName, Title(), FProcessName, int64_t(FProcessID)});
        return true;
    }
    LogError(WTSActionCategory(), TrAction("Couldn't end task on %s. Action: %s, Process: %s, ProcessID: %d. %s"),
             {FServerName, Title(), FProcessName, int64_t(FProcessID), LastErrorText()});
    return false;
}
