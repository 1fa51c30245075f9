// The session history dialog: the sessions of one host rebuilt from its user-activity events over a
// period, for all users or one, read, rebuilt and summed up in the background; filtered by user name
// locally, sorted, copied, exported as CSV and written as the HTML report.
#pragma once

#include "EventLog.Dialogs.h"
#include "SessionHistory.Analytics.h"
#include "SessionHistory.Types.h"
#include "Tree.ColumnStates.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class TListTree;
class TTreeNode;

// A user name against the filter box text: a substring ignoring case, or with "*" or "?" a file-name mask
// over the whole name ("[a-c]" sets too); a mask that is not valid falls back to the substring test.
bool MatchesUserFilter(const QString& AUser, const QString& AFilter);

class TDlgSessionHistory : public TEventPeriodDialog
{
    Q_OBJECT

public:
    TDlgSessionHistory(QWidget* AOwner, const QString& AServer, const QString& AUser);
    ~TDlgSessionHistory() override;

    void ApplyCaption();
    void StartLoadSessions();

    const TSessionRecordList* Sessions() const { return FSessions.get(); }
    const std::vector<int32_t>& VisibleIndices() const { return FVisibleIndices; }
    const TSessionSummary& Summary() const { return FSummary; }
    const TSessionAnalytics& Analytics() const { return FAnalytics; }
    const QString& ErrorMessage() const { return FErrorMessage; }
    TListTree* Tree() const { return vstSessions; }
    QString GetCellText(const TSessionRecord& ASession, int AColumn) const;

protected:
    void StartLoad() override { StartLoadSessions(); }
    QString CellText(const TTreeNode* node, int column) const override;
    QString EmptyText() const override;
    void UpdateActions() override;

private:
    struct TLoadResult;

    void ClearResults();
    void LoadCompleted(TLoadResult& result);
    void ApplyUserFilter();
    void ShowSessionCount();
    int CompareNodes(const TTreeNode* A, const TTreeNode* B, int AColumn) const;

    void edtUserFilterReturn();
    void btnExportClick();
    void btnExportHTMLClick();

    std::unique_ptr<TSessionRecordList> FSessions;
    std::vector<int32_t> FVisibleIndices;
    TSessionSummary FSummary;
    TSessionAnalytics FAnalytics;
    TColumnSettings FColumnSettings;
    QString FErrorMessage;

    TListTree* vstSessions;
    QMenu* pmSessions;
    QAction* miCopySelected;
    QAction* miCopyAll;
    QAction* miExport;
    QAction* miExportHTML;
};

// Shows the dialog modally for a server, and for one user when the name is not empty; owned by the main
// window (or owner when given).
void ShowSessionHistoryDialog(const QString& AServer, const QString& AUser, QWidget* owner = nullptr);
