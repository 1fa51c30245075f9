// The common form of the event dialogs: a period, an optional user filter, a background read of one
// server's events with the reader the concrete dialog names, the list of what was read with sorting,
// copy and CSV export, and the hand-over of the HTML report to the concrete dialog.
#pragma once

#include "Common.CancellationToken.h"
#include "Common.DateTime.h"
#include "Common.Report.Export.h"
#include "EventLog.Reader.h"

#include <QDialog>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QWidget;
class TListTree;
class TTreeNode;
class TVTHeaderMenuManager;

// An empty list of the record kind a reader produces, so that freeing it frees its records.
using TEventDataListFactory = std::function<std::unique_ptr<TEventDataList>()>;

// The owner of the event dialogs: the program's main window, or none.
QWidget* EventDialogOwner();

// The top panel the event dialogs share: a bold caption with the activity indicator and a count beside it,
// and the period row (preset, From, To, user filter, Fetch). The caption is a language key.
struct TEventPeriodPanel
{
    QWidget* Panel = nullptr;
    QLabel* Caption = nullptr;
    QProgressBar* ActivityIndicator = nullptr;
    QLabel* Count = nullptr;
    QComboBox* Period = nullptr;
    QDateTimeEdit* From = nullptr;
    QDateTimeEdit* To = nullptr;
    QLineEdit* UserFilter = nullptr;
    QPushButton* Fetch = nullptr;
};
TEventPeriodPanel BuildEventPeriodPanel(QWidget* parent, const char* caption, const QString& captionName,
                                        const QString& countName);
// Warns in the dialog and answers false when the period's start lies after its end.
bool EventPeriodIsValid(QWidget* dialog, const QDateTimeEdit* from, const QDateTimeEdit* to);
// The period as the event reader counts it: seconds from each end back to now (0 for a time not before now).
void EventTimeRange(const QDateTimeEdit* from, const QDateTimeEdit* to, uint32_t& begin, uint32_t& end);

class TDlgEventLog : public QDialog
{
    Q_OBJECT

public:
    // The indexes of the period presets.
    enum TPeriod
    {
        pCustom,
        pLastHour,
        pToday,
        pYesterday,
        pLast7Days,
        pThisWeek,
        pLastWeek,
        pThisMonth,
        pLastMonth,
        pLast30Days,
        pLast90Days,
        PeriodCount
    };

    ~TDlgEventLog() override;

    void StartLoadEvents();
    bool IsLoading() const;
    const TEventDataList* ResultList() const { return FResultList.get(); }
    const QString& ErrorMessage() const { return FErrorMessage; }
    TListTree* List() const { return vstLog; }
    // The From and To of a preset at a given now; false for "Custom".
    static bool PeriodRange(int index, TDateTime now, TDateTime& from, TDateTime& to);

protected:
    TDlgEventLog(QWidget* AOwner, const QString& AServer, const QString& AUser, TEventLogReaderClass AReaderClass,
                 TEventDataListFactory AListFactory);

    virtual QString EventTypeName(uint16_t AEventID) const = 0;
    virtual QString GetCellText(const TTreeNode* ANode, int AColumn) const = 0;
    // Texts compared ignoring case; the "Time Created" column by the events' times.
    virtual int CompareNodes(const TTreeNode* A, const TTreeNode* B, int AColumn) const;
    // The column of the events' times; the list starts newest first by it until the user sorts otherwise.
    static constexpr int TimeColumn = 1;
    virtual void AfterEventsLoaded() {}
    virtual void ExportReport() {}

    // The report options dialog for a report kind, then write (on the main thread) with the chosen
    // options; opens the file when asked. A failure of write is shown in an error box.
    void RunReportExport(const TReportSectionDefs& sections, const QString& templateDir, const QString& settingsPrefix,
                         const QString& fileKind, const std::function<void(const TReportExportResult&)>& write);
    // The record a row was created for; null when there is none.
    const TEventDataBase* RecordOf(const TTreeNode* ANode) const;
    void SelectPeriod(int index);
    int PeriodIndex() const;

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    QString FServerName;
    QString FUserName;
    TDateTime FDateFrom = 0;
    TDateTime FDateTo = 0;
    TListTree* vstLog;

private:
    void BuildForm();
    void SetupTree();
    void FillPeriods();
    void ApplyPeriod(int index);
    void GetTimeRange(uint32_t& begin, uint32_t& end) const;
    void SetLoading(bool loading);
    void ClearResults();
    void SetResults(std::shared_ptr<TEventDataList> results);
    void LoadFinished(const QString& errorMsg, const std::shared_ptr<TEventDataList>& results);
    void UpdateActions();
    void PaintEmptyText(QPainter& painter);
    void CancelBtnClick();
    void btnFetchClick();
    void ShowCount();

    bool FFirstShow = true;
    bool FUpdatingPeriod = false;
    bool FLoading = false;
    QFuture<void> FTask;
    TSerialOperationManager FOperationManager;
    TEventLogReaderClass FReaderClass;
    TEventDataListFactory FListFactory;
    QString FErrorMessage;
    std::shared_ptr<TEventDataList> FResultList;
    TVTHeaderMenuManager* FHeaderMenu = nullptr;

    QLabel* lblEventLog;
    QLabel* lblEventCount;
    QProgressBar* ActivityIndicator;
    QComboBox* cmbPeriod;
    QDateTimeEdit* dtpFrom;
    QDateTimeEdit* dtpTo;
    QLineEdit* edtUserFilter;
    QPushButton* btnFetch;
    QPushButton* btnExport;
    QPushButton* btnExportHTML;
    QPushButton* CancelBtn;
    QMenu* pmEventLog;
    QAction* actRefresh;
    QAction* actCopySelected;
    QAction* actCopyAll;
    QAction* actExport;
    QAction* actExportHTML;
};
