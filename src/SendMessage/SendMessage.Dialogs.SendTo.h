// The message editor for one server, addressed to one session or to all its sessions: it sends by itself on
// a background task, audits each attempt, and stays open with Retry when sending fails.
#pragma once

#include "Common.CancellationToken.h"
#include "SendMessage.Dialogs.EditMessage.h"

#include <QFuture>

class TDlgSendMessageTo : public TDlgEditMessage
{
public:
    // Every session of the server.
    static constexpr uint32_t AllSessions = 0xFFFFFFFF;

    explicit TDlgSendMessageTo(QWidget* owner = nullptr);
    // Cancels the screen update of a running send (the message itself still goes) and drains queued completions.
    ~TDlgSendMessageTo() override;

    const QString& ComputerName() const { return FComputerName; }
    void SetComputerName(const QString& value) { FComputerName = value; }
    uint32_t SessionID() const { return FSessionID; }
    void SetSessionID(uint32_t value) { FSessionID = value; }
    bool IsSendTaskRunning() const;

protected:
    void SendExecute() override;
    bool SendUpdate() const override;

private:
    void SetSendingState(bool busy);
    void ExecuteSendTask();
    void SendFinished(const QString& errorText);

    QString FComputerName;
    uint32_t FSessionID = AllSessions;
    QFuture<void> FTask;
    TSerialOperationManager FOperationManager;
};

// Opens the dialog for a server (empty: the local computer) and a session (-1: all sessions), filled from the
// stored defaults; true after a successful send, when the defaults take the message.
bool ShowSendMessageToDialog(const QString& computerName, int32_t sessionID);
