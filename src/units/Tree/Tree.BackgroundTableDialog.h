// The base of the dialogs that read in the background and show what they read in a list: the read on the
// action pool with its cancellation, the busy display (activity indicator, "Cancel"/"Close", inputs locked),
// the text of an empty list, the list's options, pop-up menu and header menu, copying, CSV and the HTML
// report. A dialog builds its own layout, hands the base the parts it drives, and says what it reads,
// shows and exports.
#pragma once

#include "Common.CancellationToken.h"
#include "Common.Report.Export.h"
#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"

#include <QDialog>
#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPainter;
class QProgressBar;
class QPushButton;
class TListTree;
class TTreeNode;
class TVTHeaderMenuManager;

// The steps every such dialog shares, a list or not: the read on the pool, the busy display, cancel and close.
class TBackgroundDialog : public QDialog
{
    Q_OBJECT

public:
    ~TBackgroundDialog() override;

    // True while a read runs on the pool, a cancelled one that is still ending included.
    bool IsLoading() const;
    // True while the dialog shows a read under way: from SetBusy(true) until the read's end or a cancel.
    bool IsBusy() const { return FBusy; }

protected:
    // logCategory: where the dialog's own lines are logged.
    TBackgroundDialog(QWidget* owner, const QString& logCategory);

    // The parts the busy display drives: the indicator shows and the inputs are locked while busy; the count
    // label (may be null) is emptied when a read starts.
    void SetBusyParts(QProgressBar* indicator, QPushButton* cancelButton, QLabel* countLabel,
                      const QList<QWidget*>& inputs);
    // A "Close" button that cancels the read while busy (as Escape does) and closes the dialog otherwise.
    QPushButton* NewCloseButton(QWidget* parent);
    // An action named and captioned (translated), added to the dialog when its shortcut should work anywhere.
    QAction* MakeTableAction(const char* name, const char* caption, bool addToDialog);
    // A push button that triggers the action and follows its enabled state.
    static QPushButton* NewActionButton(QWidget* parent, const char* name, QAction* action);

    // Shows busy or idle, then UpdateActions and BusyShown.
    void SetBusy(bool busy);
    // The token of a new read; the read before it is cancelled, so its result never arrives.
    std::shared_ptr<ICancellationToken> NewReadToken() { return FReads.StartNew(); }
    // Runs work() on the action pool; done(result, error) runs on the main thread only while the dialog lives
    // and the token is not cancelled (see RunOnPool), so a late result of a cancelled or closed read is dropped.
    template <typename Work, typename Done>
    void RunRead(const std::shared_ptr<ICancellationToken>& token, Work work, Done done)
    {
        KeepTask(RunOnPool(ActionPool(), this, token, std::move(work), std::move(done)));
    }
    // Cancels the current read and shows idle at once; the read ends in the background, its result dropped.
    virtual void CancelRead();
    // While busy: CancelRead; otherwise reject().
    void CancelOrClose();
    const QString& DialogLogCategory() const { return FLogCategory; }

    // What the dialog adds.
    virtual void StartFirstRead() = 0; // on the first show
    virtual void PrepareShow() {}      // on every show, before the first read starts
    virtual void UpdateActions() {}
    virtual void BusyShown() {} // after the busy display changed
    // A read's task has ended (a cancelled one too); by default the actions are updated.
    virtual void ReadEnded() { UpdateActions(); }

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void KeepTask(const QFuture<void>& task);

    QString FLogCategory;
    bool FBusy = false;
    bool FFirstShow = true;
    TSerialOperationManager FReads;
    QList<QFuture<void>> FTasks;
    QProgressBar* FIndicator = nullptr;
    QPushButton* FCancelButton = nullptr;
    QLabel* FCountLabel = nullptr;
    QList<QWidget*> FInputs;
};

// The dialogs that list what they read: the list's options, cell texts and empty text, its menus and sorts,
// copying, CSV files and the HTML report.
class TBackgroundTableDialog : public TBackgroundDialog
{
    Q_OBJECT

public:
    ~TBackgroundTableDialog() override;

protected:
    // logCategory: also where the list's failing cell texts are logged.
    TBackgroundTableDialog(QWidget* owner, const QString& logCategory);

    // The list: flat, several rows selectable, uniform rows; its cells from CellText (a failing one logged and
    // left empty), the empty list's text from EmptyText, and the header menu.
    void SetTable(TListTree* list);
    // The list's pop-up menu on a right click; selectUnderCursor: the row under the click is selected first
    // unless it is selected already.
    void SetPopup(QMenu* popup, bool selectUnderCursor);
    // The header's sort mark sorts the rows by that column (the model's OnCompare); see FillRows.
    void SortOnHeaderClick();
    // A header click sorts its column ascending, then descending, then not at all (no sort mark): the rows then
    // go back to the ascending order of unsortedColumn, or stay as they are when it is negative.
    void SortInThreeSteps(int unsortedColumn);
    // Sorts the rows as the header's sort mark shows (none: as they are).
    void SortRowsAsShown();
    // Replaces the rows with one row per datum and sorts them as the header shows.
    void FillRows(const std::vector<void*>& data);
    TListTree* Table() const { return FList; }

    // Proposes "<prefix>_<yyyymmddhhnnss>.csv", asks for the file and writes the bytes whole; a failed write is
    // logged and shown, a written file named in the notice line. The file written, or empty.
    QString SaveCsvFile(const QString& prefix, const std::function<QByteArray()>& csv);
    // The report options dialog with the proposed file name, then write(options); a notice names the saved
    // file, which opens when asked. What write throws is shown in an error box.
    void RunReportExport(const TReportSectionDefs& sections, const QString& templateDir, const QString& settingsPrefix,
                         const QString& fileName, const std::function<void(const TReportExportResult&)>& write);

    virtual QString CellText(const TTreeNode* node, int column) const = 0;
    virtual QString EmptyText() const = 0; // drawn while the list has no rows; empty draws nothing
    void BusyShown() override;             // repaints the list

private:
    void PaintEmptyText(QPainter& painter) const;

    bool FThreeSteps = false;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    int FUnsortedColumn = -1;
    TListTree* FList = nullptr;
    std::unique_ptr<TVTHeaderMenuManager> FHeaderMenu;
};
