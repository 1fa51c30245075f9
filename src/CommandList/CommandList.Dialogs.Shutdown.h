// The dialog that shuts down or restarts a computer: the user picks the action and whether applications are
// forced to close; the command is sent on a worker and the dialog shows whether the computer accepted it.
#pragma once

#include "CommandList.Shutdown.h"
#include "Common.CancellationToken.h"

#include <QDialog>
#include <QFuture>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

enum class TShutdownDialogState
{
    sdsReady,
    sdsSending,
    sdsAccepted,
    sdsFailed,
    sdsUnconfirmed
};

class TdlgComputerShutdown : public QDialog
{
    Q_OBJECT

public:
    TdlgComputerShutdown(QWidget* owner, const QString& computerName, const QString& userName, const QString& password,
                         TShutdownExecutor executor = {});
    // Cancels the current attempt (a late result is dropped); the attempt itself runs on.
    ~TdlgComputerShutdown() override;

    TShutdownDialogState State() const { return FState; }
    const QString& ErrorMessage() const { return FErrorMsg; }
    QComboBox* ActionBox() const { return cmbShutdown; }
    QCheckBox* ForceBox() const { return cbForced; }
    QPushButton* OkButton() const { return btnOK; }
    QPushButton* CancelButton() const { return btnCancel; }
    QLabel* StatusLabel() const { return lblStatus; }
    // The computer the dialog names: the given one, or this machine's name for none or ".".
    QString TargetDisplayName() const;
    // The running attempt (finished when none).
    QFuture<void> Task() const { return FTask; }

    void ShowResult(int32_t code, const QString& errorText);

protected:
    // Closing (Cancel, Escape, the title bar) while sending asks first; the attempt is not cancelled.
    void reject() override;

private:
    void UpdateControls();
    void SelectionChanged();
    void CredentialsClicked();
    void OkClicked();
    bool CanEdit() const;
    QString ActionName() const;
    bool ConfirmCloseWhileSending();

    TShutdownDialogState FState = TShutdownDialogState::sdsReady;
    QString FErrorMsg;
    QString FComputerName;
    QString FUserName;
    QString FUserPassword;
    TSerialOperationManager FOperationManager;
    QFuture<void> FTask;
    TShutdownExecutor FExecutor;

    QLabel* lblAdminToolShutdownInfo = nullptr;
    QComboBox* cmbShutdown = nullptr;
    QCheckBox* cbForced = nullptr;
    QLabel* lblWarning = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* pbProgress = nullptr;
    QPushButton* btnCredentials = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

// Creates, shows and frees the dialog; defaultAction 0 (shut down) or 1 (restart), others raise
// "Unsupported power action" before anything shows. True when the computer accepted the command.
bool ShowComputerShutdownDialog(const QString& computerName, const QString& userName, const QString& password,
                                int defaultAction, TShutdownExecutor executor = {});
