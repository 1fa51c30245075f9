// The session history dialog: the sessions of one host rebuilt from its user-activity events over a
// period, for all users or one, read, rebuilt and summed up in the background; filtered by user name
// locally, sorted, copied, exported as CSV and written as the HTML report.
#pragma once

#include "Common.CancellationToken.h"
#include "Common.DateTime.h"
#include "SessionHistory.Analytics.h"
#include "SessionHistory.Types.h"
#include "Tree.ColumnStates.h"

#include <QDialog>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QProgressBar;
class QPushButton;
class TListTree;
class TTreeNode;
class TVTHeaderMenuManager;

// A user name against the filter box text: a substring ignoring case, or with "*" or "?" a file-name mask
// over the whole name ("[a-c]" sets too); a mask that is not valid falls back to the substring test.
bool MatchesUserFilter(const QString& AUser, const QString& AFilter);

class TDlgSessionHistory : public QDialog
{
    Q_OBJECT

public:
    TDlgSessionHistory(QWidget* AOwner, const QString& AServer, const QString& AUser);
    ~TDlgSessionHistory() override;

    void ApplyCaption();
    void StartLoadSessions();
    bool IsLoading() const;

    const TSessionRecordList* Sessions() const { return FSessions.get(); }
    const std::vector<int32_t>& VisibleIndices() const { return FVisibleIndices; }
    const TSessionSummary& Summary() const { return FSummary; }
    const TSessionAnalytics& Analytics() const { return FAnalytics; }
    const QString& ErrorMessage() const { return FErrorMessage; }
    TListTree* Tree() const { return vstSessions; }
    QString GetCellText(const TSessionRecord& ASession, int AColumn) const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TLoadResult;

    void BuildForm();
    void SetupTree();
    void FillPeriodCombo();
    void ApplyPeriod(int index);
    void ClearResults();
    void LoadCompleted(TLoadResult& result);
    void SetBusy(bool busy);
    void ApplyUserFilter();
    void ShowSessionCount();
    void PaintEmptyText(QPainter& painter);
    int CompareNodes(const TTreeNode* A, const TTreeNode* B, int AColumn) const;
    void UpdateActions();

    void cmbPeriodChange(int index);
    void dtpDateChange();
    void edtUserFilterReturn();
    void btnFetchClick();
    void btnExportClick();
    void btnExportHTMLClick();
    void CancelBtnClick();

    QString FServerName;
    QString FUserName;
    bool FUpdatingPeriod = false;
    bool FBusy = false;
    QFuture<void> FTask;
    TSerialOperationManager FOperationManager;
    std::unique_ptr<TSessionRecordList> FSessions;
    std::vector<int32_t> FVisibleIndices;
    TSessionSummary FSummary;
    TSessionAnalytics FAnalytics;
    TVTHeaderMenuManager* FHeaderMenu = nullptr;
    TColumnSettings FColumnSettings;
    bool FFirstShow = true;
    QString FErrorMessage;
    TDateTime FDateFrom = 0;
    TDateTime FDateTo = 0;

    QLabel* lblCaption;
    QLabel* lblSessionCount;
    QProgressBar* ActivityIndicator;
    QComboBox* cmbPeriod;
    QDateTimeEdit* dtpFrom;
    QDateTimeEdit* dtpTo;
    QLineEdit* edtUserFilter;
    QPushButton* btnFetch;
    TListTree* vstSessions;
    QPushButton* btnExport;
    QPushButton* btnExportHTML;
    QPushButton* CancelBtn;
    QMenu* pmSessions;
    QAction* miCopySelected;
    QAction* miCopyAll;
    QAction* miExport;
    QAction* miExportHTML;
};

// Shows the dialog modally for a server, and for one user when the name is not empty; owned by the main
// window (or owner when given).
void ShowSessionHistoryDialog(const QString& AServer, const QString& AUser, QWidget* owner = nullptr);
