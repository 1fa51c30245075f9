#include "CommandList.Dialogs.Shutdown.h"

#include "Common.Dialogs.Credentials.h"
#include "Common.Format.h"
#include "Common.Prompts.h"
#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"
#include "LangChanger.Core.h"
#include "LangChanger.h"
#include "Logging.Audit.h"
#include "Logging.Logger.h"
#include "NetworkUtils.LocalHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace ShutdownDialogDetail
{
QString T(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

void CheckAction(int action)
{
    if (action != 0 && action != 1)
        throw Exception(T("Unsupported power action"));
}
} // namespace ShutdownDialogDetail

using ShutdownDialogDetail::T;

TdlgComputerShutdown::TdlgComputerShutdown(QWidget* owner, const QString& computerName, const QString& userName,
                                           const QString& password, TShutdownExecutor executor)
    : QDialog(owner), FComputerName(computerName), FUserName(userName), FUserPassword(password),
      FExecutor(executor ? std::move(executor) : TShutdownExecutor(ShutdownViaWmi))
{
    setObjectName(QStringLiteral("dlgComputerShutdown"));
    setWindowTitle(T("Shut down or restart"));
    resize(540, 281);
    auto* layout = new QVBoxLayout(this);
    lblAdminToolShutdownInfo = new QLabel(this);
    lblAdminToolShutdownInfo->setObjectName(QStringLiteral("lblAdminToolShutdownInfo"));
    cmbShutdown = new QComboBox(this);
    cmbShutdown->setObjectName(QStringLiteral("cmbShutdown"));
    cmbShutdown->addItems({T("Shut down"), T("Restart")});
    cbForced = new QCheckBox(T("Force applications to close"), this);
    cbForced->setObjectName(QStringLiteral("cbForced"));
    lblWarning = new QLabel(this);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setRange(0, 0);
    pbProgress->setTextVisible(false);
    pbProgress->hide();
    btnCredentials = new QPushButton(T("Credentials..."), this);
    btnCredentials->setObjectName(QStringLiteral("btnCredentials"));
    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(T("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setDefault(true);

    layout->addWidget(lblAdminToolShutdownInfo);
    layout->addWidget(cmbShutdown);
    layout->addWidget(cbForced);
    layout->addWidget(lblWarning);
    layout->addWidget(lblStatus, 1);
    layout->addWidget(pbProgress);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(btnCredentials);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(cmbShutdown, &QComboBox::currentIndexChanged, this, [this] { SelectionChanged(); });
    connect(cbForced, &QCheckBox::toggled, this, [this] { SelectionChanged(); });
    connect(btnCredentials, &QPushButton::clicked, this, [this] { CredentialsClicked(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    UpdateControls();
}

TdlgComputerShutdown::~TdlgComputerShutdown()
{
    FOperationManager.CancelCurrent();
    DrainMainCalls(this);
}

QString TdlgComputerShutdown::TargetDisplayName() const
{
    if (FComputerName.isEmpty() || FComputerName == QLatin1String("."))
        return GetLocalComputerName();
    return FComputerName;
}

QString TdlgComputerShutdown::ActionName() const
{
    switch (cmbShutdown->currentIndex())
    {
    case 0:
        return T("Shut down");
    case 1:
        return T("Restart");
    default:
        return {};
    }
}

bool TdlgComputerShutdown::CanEdit() const
{
    return FState == TShutdownDialogState::sdsReady || FState == TShutdownDialogState::sdsFailed;
}

void TdlgComputerShutdown::UpdateControls()
{
    const bool restart = cmbShutdown->currentIndex() == 1;
    setWindowTitle(ActionName());
    lblAdminToolShutdownInfo->setText(Format(T("Computer: %s"), {TargetDisplayName()}));
    const bool editable = CanEdit();
    cmbShutdown->setEnabled(editable);
    cbForced->setEnabled(editable);
    btnCredentials->setEnabled(editable);
    lblWarning->setText(editable ? T("Applications will close and unsaved work may be lost") : QString());
    btnOK->setVisible(FState == TShutdownDialogState::sdsReady || FState == TShutdownDialogState::sdsSending ||
                      FState == TShutdownDialogState::sdsFailed);
    btnOK->setEnabled(editable && cmbShutdown->currentIndex() >= 0);
    pbProgress->setVisible(FState == TShutdownDialogState::sdsSending);
    switch (FState)
    {
    case TShutdownDialogState::sdsReady:
        lblStatus->clear();
        btnOK->setText(ActionName());
        btnCancel->setText(T("Cancel"));
        break;
    case TShutdownDialogState::sdsSending:
        lblStatus->setText(restart ? T("Sending restart command...") : T("Sending shutdown command..."));
        btnOK->setText(T("Sending..."));
        btnCancel->setText(T("Close"));
        break;
    case TShutdownDialogState::sdsAccepted:
        lblStatus->setText(Format(restart ? T("Restart command accepted by %s") : T("Shutdown command accepted by %s"),
                                  {TargetDisplayName()}));
        btnCancel->setText(T("Close"));
        break;
    case TShutdownDialogState::sdsFailed:
        lblStatus->setText(T("Couldn't send the command") + u'\n' + FErrorMsg);
        btnOK->setText(T("Try again"));
        btnCancel->setText(T("Cancel"));
        break;
    case TShutdownDialogState::sdsUnconfirmed:
        lblStatus->setText(T("Couldn't confirm the command result") + u'\n' +
                           T("Check the computer before sending another command") + u'\n' + FErrorMsg);
        btnCancel->setText(T("Close"));
        break;
    }
    btnCancel->setDefault(true);
}

void TdlgComputerShutdown::SelectionChanged()
{
    if (!CanEdit())
        return;
    FState = TShutdownDialogState::sdsReady;
    FErrorMsg.clear();
    UpdateControls();
}

void TdlgComputerShutdown::CredentialsClicked()
{
    if (CanEdit())
        PromptCredentials(FUserName, FUserPassword);
}

void TdlgComputerShutdown::OkClicked()
{
    if (!CanEdit() || cmbShutdown->currentIndex() < 0)
        return;
    const int action = cmbShutdown->currentIndex();
    const bool force = cbForced->isChecked();
    const QString computer = FComputerName;
    const QString user = FUserName;
    const QString password = FUserPassword;
    const TShutdownExecutor executor = FExecutor;
    const std::shared_ptr<ICancellationToken> token = FOperationManager.StartNew();
    FErrorMsg.clear();
    FState = TShutdownDialogState::sdsSending;
    UpdateControls();
    const QString auditKey = action == 1 ? QStringLiteral("restart-server") : QStringLiteral("shutdown-server");
    const TAuditTarget target = TAuditTarget::OfServer(TargetDisplayName());
    struct TOutcome
    {
        bool Sent = false;
        int32_t Code = -1;
        QString Error;
    };
    FTask = RunOnPool(
        ActionPool(), this, token,
        [=]
        {
            TOutcome outcome;
            // Closed before the pool took it: nothing was sent, nothing to audit.
            if (token->IsCancelled())
                return outcome;
            outcome.Sent = true;
            try
            {
                outcome.Code = executor(computer, user, password, action, force);
                if (outcome.Code != 0)
                    outcome.Error = FormatShutdownError(outcome.Code);
            }
            catch (const EShutdownUnconfirmed& e)
            {
                outcome.Code = -5;
                outcome.Error = e.Message();
            }
            catch (const std::exception& e)
            {
                outcome.Code = -1;
                outcome.Error = ExceptionMessage(e);
            }
            WriteAuditRecord(auditKey, target, outcome.Code == 0, 0);
            if (outcome.Code == -5)
                LogWarning(QStringLiteral("Tools"), T("Couldn't confirm the power command result for %s"), {computer});
            return outcome;
        },
        [this](std::optional<TOutcome> outcome, const QString& error)
        {
            if (!outcome)
                ShowResult(-1, error);
            else if (outcome->Sent)
                ShowResult(outcome->Code, outcome->Error);
        });
}

void TdlgComputerShutdown::ShowResult(int32_t code, const QString& errorText)
{
    FErrorMsg = errorText;
    if (code == -5)
        FState = TShutdownDialogState::sdsUnconfirmed;
    else if (code != 0)
        FState = TShutdownDialogState::sdsFailed;
    else
        FState = TShutdownDialogState::sdsAccepted;
    UpdateControls();
}

bool TdlgComputerShutdown::ConfirmCloseWhileSending()
{
    if (FState != TShutdownDialogState::sdsSending)
        return true;
    return ShowMessagePrompt(
               TMessageKind::mkWarning, QString(),
               T("The command is still being sent. Closing this window will not cancel it. Close the window?"),
               pbYes | pbNo, mrNo) == mrYes;
}

void TdlgComputerShutdown::reject()
{
    if (ConfirmCloseWhileSending())
        QDialog::reject();
}

bool ShowComputerShutdownDialog(const QString& computerName, const QString& userName, const QString& password,
                                int defaultAction, TShutdownExecutor executor)
{
    ShutdownDialogDetail::CheckAction(defaultAction);
    TdlgComputerShutdown dialog(QApplication::activeWindow(), computerName, userName, password, std::move(executor));
    LocalizeForm(&dialog);
    dialog.ActionBox()->setCurrentIndex(defaultAction);
    dialog.exec();
    return dialog.State() == TShutdownDialogState::sdsAccepted;
}
