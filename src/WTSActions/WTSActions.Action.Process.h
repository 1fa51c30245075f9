// Ending one process of a server.
#pragma once

#include "WTSActions.Action.Base.h"

// Process ids come from the last refresh and the system reuses them: right before ending the process
// the action checks on the server that the id still belongs to a process of the same name in the same
// session, and fails without ending anything when it does not.
class TTerminateProcessAction : public TWTSAction
{
public:
    TTerminateProcessAction(const QString& serverName, uint32_t processId, const QString& processName,
                            uint32_t sessionId);
    QString Key() const override { return QStringLiteral("end-task"); }
    TAuditTarget Target() const override;

protected:
    bool DoExecute() override;

private:
    bool StillTheSameProcess();

    uint32_t FProcessID;
    QString FProcessName;
    uint32_t FSessionID;
};
