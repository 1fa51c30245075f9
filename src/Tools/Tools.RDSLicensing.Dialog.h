// The licensing of one server: the licence server it uses, its grace period, the totals of its
// client-access licences and the list of installed key packs, read in one background task, with
// refresh, cancel, copy and CSV export.
#pragma once

#include "Tools.RDSLicensing.h"
#include "Tree.BackgroundTableDialog.h"
#include "Tree.ColumnStates.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class TListTree;
class TTreeNode;

// Compares two key packs by a list column (-1: equal).
int CompareKeyPacks(const TLicenseKeyPack& a, const TLicenseKeyPack& b, int column);

class TDlgRDSLicensing : public TBackgroundTableDialog
{
    Q_OBJECT

public:
    TDlgRDSLicensing(QWidget* owner, const QString& serverName, const QString& userName, const QString& password);
    ~TDlgRDSLicensing() override;

    TListTree* List() const { return vstLicenses; }
    // The key packs in list order under a heading line of the captions, as the export writes them.
    QByteArray ExportCsv() const;
    void reject() override; // while busy: cancels the retrieval instead of closing

protected:
    void StartFirstRead() override { StartRetrieveLicenses(); }
    void PrepareShow() override;
    QString CellText(const TTreeNode* node, int column) const override;
    QString EmptyText() const override;
    void UpdateActions() override;
    void CancelRead() override;

private:
    void BuildForm();
    void ConfigureTree();
    void StartRetrieveLicenses();
    void ShowLicenseInfo(const TLicenseServerInfo& info);
    void FillKeyPackList(const TLicenseServerInfo& info);
    void FillHeaderValues(const TLicenseServerInfo& info);
    void ExportToFile();

    QString FServerName;
    QString FUserName;
    QString FPassword;
    TColumnSettings FColumnSettings;

    QLabel* lblLicenseServerValue = nullptr;
    QLabel* lblGracePeriodValue = nullptr;
    QLabel* lblSummaryValue = nullptr;
    QProgressBar* ActivityIndicator = nullptr;
    TListTree* vstLicenses = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnClose = nullptr;
    QMenu* pmLicenses = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actExport = nullptr;
    QAction* actCopySelected = nullptr;
    QAction* actCopyAll = nullptr;
    QAction* actClose = nullptr;
};

void ShowRDSLicensingDialog(const QString& serverName, const QString& userName, const QString& password);
