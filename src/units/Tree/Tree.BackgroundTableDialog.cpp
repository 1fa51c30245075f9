/*
 * Runs a dialog's background reads and keeps its controls and list in step with them. A derived
 * dialog hands over its widgets through SetBusyParts and SetTable, and the first show calls
 * StartFirstRead. FBusy records what the dialog shows while FTasks records what still runs, so
 * after a cancel the two can differ until the pool task ends. Busy changes and selection changes
 * lead to UpdateActions, as does a task's end unless ReadEnded is overridden. SetTable must come
 * before the calls that set up the pop-up, the sorting or the rows, because these use FList
 * unchecked.
 */
#include "Tree.BackgroundTableDialog.h"

#include "Common.AtomicFile.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.Notice.h"
#include "Common.Prompts.h"
#include "Common.Report.ExportOptions.h"
#include "Common.TimeUtils.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "Tree.HeaderMenu.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"

#include <QAction>
#include <QDir>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace TreeBackgroundTableDialogUnit
{
// Looks the text up at the time of the call, so a caption made with it stays as it is until it is
// set again.
QString TableDialogText(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}
} // namespace TreeBackgroundTableDialogUnit

using namespace TreeBackgroundTableDialogUnit;

TBackgroundDialog::TBackgroundDialog(QWidget* owner, const QString& logCategory)
    : QDialog(owner), FLogCategory(logCategory)
{
}

// The derived dialog's members are already gone here and nothing waits for the task, so the work
// given to RunRead must not use the dialog.
TBackgroundDialog::~TBackgroundDialog()
{
    // A result still on its way finds its token cancelled and only frees what it carries.
    FReads.CancelCurrent();
}

TBackgroundTableDialog::TBackgroundTableDialog(QWidget* owner, const QString& logCategory)
    : TBackgroundDialog(owner, logCategory)
{
}

// Defined here because the unique_ptr member needs the complete TVTHeaderMenuManager to delete it;
// the header only declares that class.
TBackgroundTableDialog::~TBackgroundTableDialog() = default;

bool TBackgroundDialog::IsLoading() const
{
    // Ended tasks may still be in the list, as they are dropped only when the next one is added,
    // so each is asked for its state.
    return std::any_of(FTasks.begin(), FTasks.end(), [](const QFuture<void>& task) { return IsTaskActive(task); });
}

void TBackgroundDialog::KeepTask(const QFuture<void>& task)
{
    FTasks.removeIf([](const QFuture<void>& kept) { return !IsTaskActive(kept); });
    FTasks.append(task);
    // What depends on IsLoading (a Refresh refused while a cancelled read still ends) follows its end.
    auto* watcher = new QFutureWatcher<void>(this);
    // Connected before setFuture, so that the end of a task that has already finished is not
    // missed.
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher]
            {
                // The watcher is the sender of the signal being handled, so it is deleted later
                // and not on the spot.
                watcher->deleteLater();
                ReadEnded();
            });
    watcher->setFuture(task);
}

// Only stores the pointers; the parts change at the next SetBusy. The three single parts may be
// null, but the entries of inputs may not.
void TBackgroundDialog::SetBusyParts(QProgressBar* indicator, QPushButton* cancelButton, QLabel* countLabel,
                                     const QList<QWidget*>& inputs)
{
    FIndicator = indicator;
    FCancelButton = cancelButton;
    FCountLabel = countLabel;
    FInputs = inputs;
}

void TBackgroundTableDialog::SetTable(TListTree* list)
{
    FList = list;
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setUniformRowHeights(true);
    list->Model()->OnGetText = [this](const TTreeNode* node, int column)
    {
        // The model asks for texts while the list is painted, and an exception must not travel
        // through Qt's event handling, so a failing cell ends here as an empty text.
        try
        {
            return CellText(node, column);
        }
        catch (const std::exception& e)
        {
            LogDebug(DialogLogCategory(), QStringLiteral("TreeGetText exception: %s"), {ExceptionMessage(e)});
            return QString();
        }
    };
    list->OnAfterPaint = [this](QPainter& painter) { PaintEmptyText(painter); };
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    FHeaderMenu = std::make_unique<TVTHeaderMenuManager>(list, true, true);
}

void TBackgroundTableDialog::SetPopup(QMenu* popup, bool selectUnderCursor)
{
    FList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FList, &QWidget::customContextMenuRequested, this,
            [this, popup, selectUnderCursor](const QPoint& pos)
            {
                if (selectUnderCursor)
                {
                    // A click inside a selection of several rows keeps them all, so the menu acts
                    // on the whole selection; a click on another row makes that one current. A
                    // click below the rows changes nothing.
                    const QModelIndex index = FList->indexAt(pos);
                    if (index.isValid() && !FList->selectionModel()->isSelected(index))
                        FList->setCurrentIndex(index);
                }
                // The selection may not have changed, in which case no selectionChanged came, so
                // the actions are brought up to date before the menu shows them.
                UpdateActions();
                popup->popup(FList->viewport()->mapToGlobal(pos));
            });
}

void TBackgroundTableDialog::SortOnHeaderClick()
{
    connect(FList->Header()->View(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order)
            {
                // The column can be out of range, such as -1 when the mark is taken away; the rows
                // then keep their order.
                if (column >= 0 && column < FList->Header()->Count())
                    FList->Model()->Sort(nullptr, column, order, false);
            });
}

void TBackgroundTableDialog::SortInThreeSteps(int unsortedColumn)
{
    FThreeSteps = true;
    FUnsortedColumn = unsortedColumn;
    FList->Header()->SetSortColumn(-1);
    // The sort is kept here: the header changes its own mark on a click before it reports it.
    FList->Header()->OnHeaderClick = [this](int column)
    {
        // Starting with no sort, three clicks on column 2 give 2 ascending, 2 descending, then -1.
        // A click on column 3 while 2 is sorted starts again at 3 ascending.
        if (column == FSortColumn && FSortOrder == Qt::AscendingOrder)
            FSortOrder = Qt::DescendingOrder;
        else if (column == FSortColumn)
        {
            FSortColumn = -1;
            // Back to ascending, because the sort by FUnsortedColumn below uses this order too.
            FSortOrder = Qt::AscendingOrder;
        }
        else
        {
            FSortColumn = column;
            FSortOrder = Qt::AscendingOrder;
        }
        FList->Header()->SetSortDirection(FSortOrder);
        FList->Header()->SetSortColumn(FSortColumn);
        if (FSortColumn >= 0 || FUnsortedColumn >= 0)
            FList->Model()->Sort(nullptr, FSortColumn >= 0 ? FSortColumn : FUnsortedColumn, FSortOrder);
    };
}

void TBackgroundTableDialog::SortRowsAsShown()
{
    const TTreeHeader* header = FList->Header();
    // In three-step mode the kept fields decide and not the header, for the same reason as in
    // SortInThreeSteps.
    const int column = FThreeSteps ? FSortColumn : header->SortColumn();
    if (column >= 0)
        FList->Model()->Sort(nullptr, column, FThreeSteps ? FSortOrder : header->SortDirection(), false);
}

void TBackgroundTableDialog::FillRows(const std::vector<void*>& data)
{
    FList->Model()->Clear();
    FList->Model()->AddChildren(nullptr, data);
    // Must follow AddChildren, which is given the rows in the order of data; with no sort column
    // that order stays.
    SortRowsAsShown();
}

void TBackgroundTableDialog::PaintEmptyText(QPainter& painter) const
{
    if (FList->Model()->RootNodeCount() > 0)
        return;
    // Asked for again on each paint of an empty list, so an override can answer differently while
    // busy; BusyShown causes the repaint.
    const QString text = EmptyText();
    if (!text.isEmpty())
        DrawEmptyTreeText(FList, painter, text);
}

QPushButton* TBackgroundDialog::NewCloseButton(QWidget* parent)
{
    auto* button = new QPushButton(TableDialogText(LANG_TEXT("Close")), parent);
    button->setObjectName(QStringLiteral("CancelBtn"));
    // Without this, Enter in an input field of the dialog could press the button.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, &TBackgroundDialog::CancelOrClose);
    return button;
}

QAction* TBackgroundDialog::MakeTableAction(const char* name, const char* caption, bool addToDialog)
{
    auto* action = new QAction(TableDialogText(caption), this);
    action->setObjectName(QString::fromLatin1(name));
    if (addToDialog)
        addAction(action);
    return action;
}

QPushButton* TBackgroundDialog::NewActionButton(QWidget* parent, const char* name, QAction* action)
{
    auto* button = new QPushButton(action->text(), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    // Only the enabled state follows the action; the caption is copied once, when the button is
    // made. The button is the context object, so the connection ends with it.
    connect(action, &QAction::changed, button, [action, button] { button->setEnabled(action->isEnabled()); });
    return button;
}

void TBackgroundDialog::SetBusy(bool busy)
{
    // Set before anything else, since UpdateActions and BusyShown may ask IsBusy.
    FBusy = busy;
    if (FIndicator)
        FIndicator->setVisible(busy);
    // Going idle enables every input, even one that was disabled before; UpdateActions runs
    // afterwards and can disable it again.
    for (QWidget* input : FInputs)
        input->setEnabled(!busy);
    if (FCancelButton)
        FCancelButton->setText(busy ? TableDialogText(LANG_TEXT("Cancel")) : TableDialogText(LANG_TEXT("Close")));
    // Emptied only on the way to busy, so the count of the previous read does not stand beside a
    // new one; after a cancel it stays empty.
    if (busy && FCountLabel)
        FCountLabel->clear();
    UpdateActions();
    BusyShown();
}

void TBackgroundTableDialog::BusyShown()
{
    if (FList)
        FList->viewport()->update();
}

void TBackgroundDialog::CancelRead()
{
    FReads.CancelCurrent();
    // Needed here because a cancelled read's done callback does not run, so it cannot end the busy
    // display.
    SetBusy(false);
}

void TBackgroundDialog::CancelOrClose()
{
    if (FBusy)
        CancelRead();
    else
        reject();
}

void TBackgroundDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt also sends a show event when a minimized window is restored, so PrepareShow must bear
    // being called repeatedly.
    PrepareShow();
    if (FFirstShow)
    {
        // Cleared before the call, so a show event that arrives during StartFirstRead does not
        // start a second read.
        FFirstShow = false;
        StartFirstRead();
    }
}

void TBackgroundDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape answers like the Close button: while busy it cancels the read.
    if (event->key() == Qt::Key_Escape)
    {
        CancelOrClose();
        // The base class must not see the key: QDialog rejects on Escape, which would close the
        // dialog in the middle of a read.
        return;
    }
    QDialog::keyPressEvent(event);
}

// Returns an empty name both when the prompt is declined and when the write fails; the user has
// already been told of a failure.
QString TBackgroundTableDialog::SaveCsvFile(const QString& prefix, const std::function<QByteArray()>& csv)
{
    QString fileName = Format(QStringLiteral("%s_%s.csv"), {prefix, FileNameTimestamp()});
    if (!PromptCsvFileName(fileName))
        return {};
    try
    {
        // csv() runs only after a file was chosen, so a declined prompt costs no work. Other
        // exceptions than EFileWriteError, such as one thrown by csv() itself, go on to the
        // caller.
        WriteFileAtomically(fileName, csv());
    }
    catch (const EFileWriteError& e)
    {
        LogError(DialogLogCategory(), QStringLiteral("Couldn't write %s: %s"), {fileName, e.Message()});
        ShowMessagePrompt(TMessageKind::mkError, windowTitle(), e.Message());
        return {};
    }
    ShowNotice(this, TLangText("Exported to %s", {QDir::toNativeSeparators(fileName)}));
    return fileName;
}

void TBackgroundTableDialog::RunReportExport(const TReportSectionDefs& sections, const QString& templateDir,
                                             const QString& settingsPrefix, const QString& fileName,
                                             const std::function<void(const TReportExportResult&)>& write)
{
    const TReportExportResult options =
        ExecuteReportExportOptions(this, templateDir, ReportSectionCaptions(sections), settingsPrefix, fileName);
    if (!options.Accepted)
        return;
    try
    {
        // write has to leave the report at options.OutputPath, which the notice names and
        // OpenReportFile opens, and it must report failure by throwing a std::exception.
        write(options);
        ShowNotice(this, TLangText("Report saved to %s", {QDir::toNativeSeparators(options.OutputPath)}));
        if (options.OpenAfterExport)
            OpenReportFile(options.OutputPath);
    }
    catch (const std::exception& e)
    {
        ShowMessagePrompt(TMessageKind::mkError, windowTitle(),
                          Format(TableDialogText(LANG_TEXT("Couldn't export report: %s")), {ExceptionMessage(e)}));
    }
}

#include "moc_Tree.BackgroundTableDialog.cpp"
