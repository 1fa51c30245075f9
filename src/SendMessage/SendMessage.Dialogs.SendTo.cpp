/*
 * Sends one message to a session, or to all sessions of a server, without blocking the window.
 * ShowSendMessageToDialog fills the dialog from the stored defaults, sets the target and runs it.
 * Send locks the inputs, copies the fields into a task on the send pool, and the outcome comes
 * back to SendFinished. Success closes the dialog as accepted, and only then do the stored
 * defaults take the message; a failure leaves the choice between editing again and closing.
 */
#include "SendMessage.Dialogs.SendTo.h"

#include "Common.Format.h"
#include "Common.Prompts.h"
#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"
#include "LangChanger.h"
#include "Logging.Audit.h"
#include "SendMessage.Manager.h"
#include "SendMessage.VariableParser.h"
#include "SendMessage.WinAPI.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>

TDlgSendMessageTo::TDlgSendMessageTo(QWidget* owner) : TDlgEditMessage(owner)
{
    setObjectName(QStringLiteral("DlgSendMessageTo"));
}

TDlgSendMessageTo::~TDlgSendMessageTo()
{
    // Cancel comes before the drain, so that completions still queued for this dialog run with
    // their token already cancelled. The completion holds a plain pointer to the dialog and must
    // not run after it is gone.
    FOperationManager.CancelCurrent();
    DrainMainCalls(qApp);
    // SendExecute pushes the wait cursor and SendFinished normally pops it. When the dialog goes
    // away during a send, it has to be popped here, or the whole application would keep it.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

bool TDlgSendMessageTo::IsSendTaskRunning() const
{
    // False before the first send as well, when FTask is still the default empty future.
    return FTask.isValid() && !FTask.isFinished();
}

bool TDlgSendMessageTo::SendUpdate() const
{
    return TDlgEditMessage::SendUpdate() && !IsSendTaskRunning();
}

void TDlgSendMessageTo::SendExecute()
{
    // A second trigger would replace FTask while the first send runs and push another wait cursor.
    if (IsSendTaskRunning())
        return;
    SetSendingState(true);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ExecuteSendTask();
}

// Locks the inputs for a send and unlocks them after it. Unlocking is not a plain "enable all":
// the presets button also needs an opened store, and the time-out fields need the check box
// ticked.
void TDlgSendMessageTo::SetSendingState(bool busy)
{
    for (QWidget* widget :
         std::initializer_list<QWidget*>{edTitle, mMessage, sbPresets, cmbMessageType, cbTimeout, btnSend})
        widget->setEnabled(!busy);
    actMessageSend->setEnabled(!busy && SendUpdate());
    // The loop above has just enabled the button, so a missing presets store must switch it off
    // again.
    if (!busy)
        sbPresets->setEnabled(PresetsManager() != nullptr);
    const bool timeoutOn = !busy && cbTimeout->isChecked();
    edTimeout->setEnabled(timeoutOn);
    cmbTimeoutType->setEnabled(timeoutOn);
}

void TDlgSendMessageTo::ExecuteSendTask()
{
    // All input is read here, before the task starts, because widgets belong to the GUI thread and
    // the task may outlive the dialog. The task lambda copies these locals and uses no member;
    // naming one inside it would capture the dialog. The variables are replaced in the copies
    // only, so a second attempt expands them afresh.
    const QString title = TMessageVariableParser::ParseVariables(Title());
    const QString text = TMessageVariableParser::ParseVariables(MessageText());
    const uint32_t style = GetMessageType();
    const uint32_t timeout = uint32_t(MessageTimeOut());
    const QString server = FComputerName;
    const uint32_t session = FSessionID;
    const std::shared_ptr<ICancellationToken> token = FOperationManager.StartNew();
    const bool all = session == AllSessions;
    const QString auditKey = all ? QStringLiteral("send-message-all") : QStringLiteral("send-message-session");
    const TAuditTarget target =
        all ? TAuditTarget::OfServer(server) : TAuditTarget::OfSession(server, session, QString());
    // Sending blocks on the network: the bounded send pool. The dialog gets the outcome only while it is open.
    FTask = RunOnPool(
        SendPool(), this, token,
        [=]
        {
            // The audit record is written here, whether or not the dialog is still there to hear of it.
            QString error;
            try
            {
                uint32_t response = 0;
                const bool sent =
                    all ? SendMessageToAllSessions(server, title, text, style, timeout, response, false)
                        : SendMessageToSession(server, title, text, style, timeout, response, session, false);
                // An empty error text stands for success, both for the audit record and for
                // SendFinished.
                if (!sent)
                    error =
                        all ? TLangChanger::T(QStringLiteral("Couldn't send message to all sessions"))
                            : Format(TLangChanger::T(QStringLiteral("Couldn't send message to session %d")), {session});
            }
            catch (const std::exception& e)
            {
                // Caught inside the task, because an exception leaving it would skip the audit
                // record below.
                error = ExceptionMessage(e);
            }
            WriteAuditRecord(auditKey, target, error.isEmpty(), 0);
            return error;
        },
        [this](std::optional<QString> error, const QString& thrown) { SendFinished(error ? *error : thrown); });
}

void TDlgSendMessageTo::SendFinished(const QString& errorText)
{
    // The cursor and the inputs are restored before the prompt, so that it does not appear under a
    // wait cursor and Retry returns to a usable editor.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    SetSendingState(false);
    UpdateActions();
    if (errorText.isEmpty())
    {
        done(QDialog::Accepted);
        return;
    }
    // Retry sends nothing by itself: the dialog stays open with its text, and the operator presses
    // Send again. Any other answer closes it as rejected, which leaves the stored defaults alone.
    if (ShowMessagePrompt(TMessageKind::mkError, QString(), errorText, pbRetry | pbCancel, mrRetry) != mrRetry)
        done(QDialog::Rejected);
}

bool ShowSendMessageToDialog(const QString& computerName, int32_t sessionID)
{
    TDlgSendMessageTo dialog(QApplication::activeWindow());
    LocalizeForm(&dialog);
    const QString target = computerName.isEmpty() ? TLangChanger::T(QStringLiteral("Local computer")) : computerName;
    if (sessionID == -1)
    {
        dialog.setWindowTitle(Format(TLangChanger::T(QStringLiteral("Send message to all users - %s")), {target}));
        dialog.SetLabel(Format(TLangChanger::T(QStringLiteral("Send message to all sessions on \"%s\"")), {target}));
    }
    else
    {
        dialog.setWindowTitle(
            Format(TLangChanger::T(QStringLiteral("Send message to session %d - %s")), {sessionID, target}));
        dialog.SetLabel(
            Format(TLangChanger::T(QStringLiteral("Send message to selected process session (ID: %d) on \"%s\"")),
                   {sessionID, target}));
    }
    const TSendMessageOptions defaults = SendMessageManagerInstance().GetOptions();
    dialog.SetTitle(defaults.Title);
    dialog.SetMessageLines(DelimitedTextToLines(defaults.Text));
    dialog.SetMessageTimeOut(defaults.Timeout);
    dialog.SetMessageTypeIndex(int(defaults.MessageType));
    dialog.SetComputerName(computerName);
    // -1 becomes 0xFFFFFFFF, which is AllSessions.
    dialog.SetSessionID(uint32_t(sessionID));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Title and text are stored as typed, with variables unreplaced, so that the next message gets
    // current values.
    TSendMessageOptions stored = defaults;
    stored.Title = dialog.Title();
    stored.Text = LinesToDelimitedText(dialog.MessageLines());
    stored.Timeout = dialog.MessageTimeOut();
    stored.MessageType = MsgTypeFromInteger(dialog.MessageTypeIndex());
    SendMessageManagerInstance().ApplyOptions(stored);
    return true;
}
