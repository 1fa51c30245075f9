// The common form of the event dialogs: a period, an optional user filter, a background read of one
// server's events with the reader the concrete dialog names, the list of what was read with sorting,
// copy and CSV export, and the hand-over of the HTML report to the concrete dialog. TEventPeriodDialog is
// the form the event dialogs share with the session history: the period panel above the list, the exports
// and Close below it.
#pragma once

#include "Common.DateTime.h"
#include "EventLog.Reader.h"
#include "Tree.BackgroundTableDialog.h"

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

// An empty list of the record kind a reader produces, so that freeing it frees its records.
using TEventDataListFactory = std::function<std::unique_ptr<TEventDataList>()>;

// The owner of the event dialogs: the program's main window, or none.
QWidget* EventDialogOwner();

class TEventPeriodDialog : public TBackgroundTableDialog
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

    // The From and To of a preset at a given now; false for "Custom".
    static bool PeriodRange(int index, TDateTime now, TDateTime& from, TDateTime& to);

protected:
    // The top panel: a bold caption (a language key) with the activity indicator and a count beside it, and the
    // period row (preset, From, To, user filter, Fetch); the list below it, named listName; the bottom row:
    // the buttons of the CSV and report actions, the notice line and Close. The period starts at "Last 7 days";
    // a given user goes into the filter box.
    TEventPeriodDialog(QWidget* owner, const QString& server, const QString& user, const QString& logCategory,
                       const char* caption, const QString& captionName, const QString& countName,
                       const QString& listName);

    // Called once the dialog has made its actions: the bottom buttons follow them.
    void AddExportButtons(QAction* exportCsv, QAction* report);
    void SelectPeriod(int index);
    int PeriodIndex() const;
    // Warns and answers false when the period's start lies after its end; otherwise takes the period of the
    // read: FDateFrom and FDateTo, and the seconds from each end back to now (0 for a time not before now).
    bool TakePeriod(uint32_t& begin, uint32_t& end);
    // The count beside the caption, laid out at once so it shows whole before the next event-loop turn.
    void ShowCountText(const QString& text);
    // Reads the period (a preset chosen, Fetch, the first show); refused while a read runs.
    virtual void StartLoad() = 0;
    void StartFirstRead() override { StartLoad(); }
    void PrepareShow() override;

    QString FServerName;
    QString FUserName;
    TDateTime FDateFrom = 0;
    TDateTime FDateTo = 0;
    QLabel* lblCaption;
    QLabel* lblCount;
    QLineEdit* edtUserFilter;

private:
    void ApplyPeriod(int index);
    void FetchClick();

    bool FUpdatingPeriod = false;
    QProgressBar* ActivityIndicator;
    QComboBox* cmbPeriod;
    QDateTimeEdit* dtpFrom;
    QDateTimeEdit* dtpTo;
    QPushButton* btnFetch;
    QWidget* pnlBottom;
    QPushButton* CancelBtn;
};

class TDlgEventLog : public TEventPeriodDialog
{
    Q_OBJECT

public:
    ~TDlgEventLog() override;

    void StartLoadEvents();
    const TEventDataList* ResultList() const { return FResultList.get(); }
    const QString& ErrorMessage() const { return FErrorMessage; }
    TListTree* List() const { return vstLog; }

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
    void RunEventReport(const TReportSectionDefs& sections, const QString& templateDir, const QString& settingsPrefix,
                        const QString& fileKind, const std::function<void(const TReportExportResult&)>& write);
    // The record a row was created for; null when there is none.
    const TEventDataBase* RecordOf(const TTreeNode* ANode) const;

    void StartLoad() override { StartLoadEvents(); }
    QString CellText(const TTreeNode* node, int column) const override { return GetCellText(node, column); }
    QString EmptyText() const override;
    void UpdateActions() override;

    TListTree* vstLog;

private:
    void ClearResults();
    void LoadFinished(const QString& errorMsg, const std::shared_ptr<TEventDataList>& results);
    void ShowCount();

    TEventLogReaderClass FReaderClass;
    TEventDataListFactory FListFactory;
    QString FErrorMessage;
    std::shared_ptr<TEventDataList> FResultList;

    QMenu* pmEventLog;
    QAction* actRefresh;
    QAction* actCopySelected;
    QAction* actCopyAll;
    QAction* actExport;
    QAction* actExportHTML;
};
