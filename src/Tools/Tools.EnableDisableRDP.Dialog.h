// The dialog that turns Remote Desktop on or off for one server: it reads the current state in the
// background, applies the choice in the background with an audit record, guards each step with a
// 30-second time-out, and turns failures into short advice.
#pragma once

#include "Tools.EnableDisableRDP.h"
#include "Tree.BackgroundTableDialog.h"

#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

enum class TEnableDisableRDPResult
{
    rdpSuccess = 0,
    rdpFailed = 1,
    rdpCancelled = 2,
    rdpTimeout = 3
};

enum class TRDPErrorCategory
{
    recGeneric = 0,
    recConnection = 1,
    recAccessDenied = 2,
    recWMIService = 3,
    recTimeout = 4
};

TRDPErrorCategory ClassifyError(const QString& text);
QString FriendlyErrorText(TRDPErrorCategory category, const QString& text);

class TdlgEnableDisableRDP : public TBackgroundDialog
{
    Q_OBJECT

public:
    TdlgEnableDisableRDP(QWidget* owner, const QString& serverName);
    ~TdlgEnableDisableRDP() override;

    TEnableDisableRDPResult OperationResult() const { return FOperationResult; }
    QString GetServerDisplayName() const;
    void done(int result) override;
    void reject() override; // Escape and the Cancel/Close button

protected:
    void StartFirstRead() override {} // the state is read from the start, before the dialog shows
    void UpdateActions() override;
    void BusyShown() override;
    void ReadEnded() override;
    void CancelRead() override;

private:
    void BuildForm();
    void LoadCurrentState();
    void ApplySettings();
    void OnStateLoaded(bool success, bool enabled, const QString& errorText);
    void OnApplyCompleted(bool success, const QString& errorText, bool enabled, const TLogOffResult& logOff);
    void OnTimeoutTimer();
    void ShowStep(bool busy, const QString& statusText);
    void UpdateLogOffControls();
    void LoadDialogOptions();
    void SaveDialogOptions();

    QString FServerName;
    QString FStatusText;
    QTimer* FTimeoutTimer = nullptr;
    bool FInitialStateLoaded = false;
    bool FApplying = false;
    // An abandoned step may still change the server: its state is read again once its task ended.
    bool FRereadAfterTask = false;
    TEnableDisableRDPResult FOperationResult = TEnableDisableRDPResult::rdpCancelled;

    QWidget* pnlContent = nullptr;
    QRadioButton* rbEnableRDP = nullptr;
    QRadioButton* rbDisableRDP = nullptr;
    QCheckBox* tsFirewallException = nullptr;
    QLabel* lblLogoffUsers = nullptr;
    QCheckBox* tsLogoffUsers = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* ActivityIndicator = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

TEnableDisableRDPResult ShowEnableDisableRDPDialog(const QString& serverName);
