// The dialog of a server's Remote Desktop Services settings: four pages chosen from a rail (remote
// control, security, client settings, session time-outs), the remote-control level editable and
// written back, the rest read-only, each page telling when policy controls its settings.
#pragma once

#include "Tools.RDSProperties.h"
#include "Tree.BackgroundTableDialog.h"

#include <array>

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

// "No limit", "%d minutes", "%d hours" or "%d hours %d minutes".
QString FormatSessionLimit(uint32_t minutes);
// A limit as the provider reports it (milliseconds) in whole minutes.
uint32_t SessionLimitMinutes(uint32_t providerValue);

class TDlgRDSProperties : public TBackgroundDialog
{
    Q_OBJECT

public:
    TDlgRDSProperties(QWidget* owner, const QString& serverName, const QString& userName, const QString& password);
    ~TDlgRDSProperties() override;

    void reject() override; // Escape and Cancel/Close
    void SelectPage(int index);

protected:
    void StartFirstRead() override { LoadProperties(); }
    void UpdateActions() override;
    void BusyShown() override;
    void ReadEnded() override;
    void CancelRead() override;

private:
    void BuildForm();
    QWidget* BuildPage(const QString& title, QLabel*& policyLabel, const char* policyName, QWidget* content);
    void LoadProperties();
    void ApplyProperties();
    void OnLoaded(const TRDSProperties& props, const QString& errorText);
    void OnApplied(const QString& errorText);
    void ShowProperties();
    void ShowSecuritySettings();
    void ShowClientSettings();
    void ShowSessionSettings();
    void ShowPolicyLabels();
    void SelectLevelOfControl(TRemoteControlLevel level);
    TRemoteControlLevel GetSelectedLevelOfControl() const;
    void CollectChanges();
    bool HasChanges() const;

    QString FServerName;
    QString FUserName;
    QString FPassword;
    bool FApplying = false;
    bool FLoaded = false; // OK writes only over settings that were read
    bool FReloadAfterTask = false;
    TRDSProperties FProperties;
    TRDSProperties FOriginalProperties;

    QListWidget* sidebarNav = nullptr;
    QStackedWidget* PageControl = nullptr;
    QWidget* pnlMain = nullptr;
    QLabel* lblServerName = nullptr;
    QLabel* lblRemoteControlPolicy = nullptr;
    QLabel* lblSecurityPolicy = nullptr;
    QLabel* lblClientPolicy = nullptr;
    QLabel* lblSessionsPolicy = nullptr;
    QLabel* lblLevelUnknown = nullptr;
    std::array<QRadioButton*, 5> rbLevelOfControl{};
    QLabel* lblSecurityLayerValue = nullptr;
    QLabel* lblEncryptionLevelValue = nullptr;
    QLabel* lblCertificateValue = nullptr;
    QCheckBox* tsDriveRedirection = nullptr;
    QCheckBox* tsClipboardRedirection = nullptr;
    QCheckBox* tsPrinterRedirection = nullptr;
    QCheckBox* tsAudioRedirection = nullptr;
    QCheckBox* tsCOMPortRedirection = nullptr;
    QLabel* lblColorDepthValue = nullptr;
    QLabel* lblActiveSessionLimitValue = nullptr;
    QLabel* lblDisconnectedSessionLimitValue = nullptr;
    QLabel* lblIdleSessionLimitValue = nullptr;
    QProgressBar* ActivityIndicator = nullptr;
    QLabel* lblStatus = nullptr; // what the running step does: the values below are not the server's yet
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

void ShowRDSPropertiesDialog(const QString& serverName, const QString& userName, const QString& password);
