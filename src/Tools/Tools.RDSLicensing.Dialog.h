// The licensing of one server: the licence server it uses, its grace period, the totals of its
// client-access licences and the list of installed key packs, read in one background task, with
// refresh, cancel, copy and CSV export.
#pragma once

#include "Common.CancellationToken.h"
#include "Tools.RDSLicensing.h"
#include "Tree.ColumnStates.h"

#include <QDialog>
#include <QFuture>

#include <memory>

class QAction;
class QFutureWatcherBase;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class TListTree;
class TTreeNode;
class TVTHeaderMenuManager;

// Compares two key packs by a list column (-1: equal).
int CompareKeyPacks(const TLicenseKeyPack& a, const TLicenseKeyPack& b, int column);

class TDlgRDSLicensing : public QDialog
{
    Q_OBJECT

public:
    TDlgRDSLicensing(QWidget* owner, const QString& serverName, const QString& userName, const QString& password);
    ~TDlgRDSLicensing() override;

    bool IsBusy() const { return FStepActive; }
    TListTree* List() const { return vstLicenses; }
    // The key packs in list order under a heading line of the captions, as the export writes them.
    QByteArray ExportCsv() const;
    void reject() override; // Escape and Close: cancels a running retrieval first

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    void ConfigureTree();
    void StartRetrieveLicenses();
    void CancelRetrieval();
    void ShowLicenseInfo(const TLicenseServerInfo& info);
    void FillKeyPackList(const TLicenseServerInfo& info);
    void FillHeaderValues(const TLicenseServerInfo& info);
    void SetBusy(bool busy);
    void UpdateActions();
    void HeaderClick(int column);
    void ExportToFile();
    QString CellText(const TTreeNode* node, int column) const;

    QString FServerName;
    QString FUserName;
    QString FPassword;
    bool FFirstShow = true;
    bool FStepActive = false;
    QFuture<void> FTask;
    QFutureWatcherBase* FTaskWatcher = nullptr;
    TSerialOperationManager FOperationManager;
    TColumnSettings FColumnSettings;
    std::unique_ptr<TVTHeaderMenuManager> FHeaderMenu;
    int FSortColumn = -1;
    Qt::SortOrder FSortDirection = Qt::AscendingOrder;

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
