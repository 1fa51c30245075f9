/*
 * Builds the period panel and the event list dialog, and carries one read from the chosen dates to
 * the filled list. The period form turns a preset into two dates, and TakePeriod turns these into
 * seconds back from now. StartLoadEvents packs them with the reader and the filter text into a
 * job, RunLoad works through it without touching the dialog, and LoadFinished takes over the
 * records. The rows hold bare pointers into the result list, so the list must be in place before
 * the rows are filled and must outlive them. One flag, FUpdatingPeriod, keeps changes made by the
 * code itself from being taken for the user's.
 */
#include "EventLog.Dialogs.h"

#include "Common.AsciiText.h"
#include "Common.EditHint.h"
#include "Common.Format.h"
#include "Common.Notice.h"
#include "Common.Prompts.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "Logging.Logger.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace EventLogDialogsUnit
{
const QString LogSource = QStringLiteral("EventLog");

// The keys are read as Latin-1, so a text outside that range would not reach the translation
// intact.
QString Tr(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

// The combo box index is used directly as a TPeriod value, so the order here must follow that
// enum. A name left out at the end would still compile and leave a null pointer.
const char* const PeriodNames[TEventPeriodDialog::PeriodCount] = {
    LANG_TEXT("Custom"),      LANG_TEXT("Last hour"),    LANG_TEXT("Today"),       LANG_TEXT("Yesterday"),
    LANG_TEXT("Last 7 days"), LANG_TEXT("This week"),    LANG_TEXT("Last week"),   LANG_TEXT("This month"),
    LANG_TEXT("Last month"),  LANG_TEXT("Last 30 days"), LANG_TEXT("Last 90 days")};

// Midnight of the Monday on or before the value. Qt counts Monday as 1 and Sunday as 7, so a
// Wednesday goes back 3 - 1 = 2 days and a Sunday 6.
TDateTime StartOfWeek(TDateTime value)
{
    const TDateTime day = std::floor(value);
    return day - (DateTimeToQDateTime(day).date().dayOfWeek() - 1);
}

TDateTime StartOfMonth(TDateTime value)
{
    const QDate date = DateTimeToQDateTime(value).date();
    return EncodeDateTime(date.year(), date.month(), 1);
}

// What the worker needs: no pointer to the dialog, which may be gone before the read ends.
struct TLoadJob
{
    // Called like a function with the server, the user and the range; it returns a new reader that
    // RunLoad owns.
    TEventLogReaderClass ReaderClass = nullptr;
    TEventDataListFactory ListFactory;
    QString ServerName;
    QString UserName;
    // Both ends are seconds back from now, so the earlier end is the larger number: the last hour
    // is 3600 to 0.
    uint32_t TimeRangeBegin = 0;
    uint32_t TimeRangeEnd = 0;
    // Shared with the dialog's side of the read, so that a cancellation there can be seen by the
    // reader here.
    std::shared_ptr<ICancellationToken> Token;
};

struct TLoadResult
{
    // Stays empty after a cancelled read as well as after a complete one.
    QString ErrorMsg;
    std::shared_ptr<TEventDataList> Results;
};

// A failing reader keeps what it read before the failure; the message goes with it.
TLoadResult RunLoad(const TLoadJob& job)
{
    TLoadResult result;
    // Made before the try block, so that a reader that cannot even be created still leaves a list
    // to return. An exception from the factory itself leaves this function.
    result.Results = job.ListFactory();
    try
    {
        const std::unique_ptr<TEventLogReader> reader =
            job.ReaderClass(job.ServerName, job.UserName, job.TimeRangeBegin, job.TimeRangeEnd);
        // Fills the list in place, which is why records read before an exception survive it.
        // Cancellation is caught separately, before the general handler, and so is neither
        // reported nor logged as an error.
        reader->LoadEvents(*result.Results, job.Token);
    }
    catch (const EOperationCancelledException&)
    {
    }
    catch (const std::exception& e)
    {
        result.ErrorMsg = ExceptionMessage(e);
    }
    if (!result.ErrorMsg.isEmpty())
        LogError(LogSource, Tr(LANG_TEXT("Couldn't load events from %s: %s")), {job.ServerName, result.ErrorMsg});
    return result;
}
} // namespace EventLogDialogsUnit

using namespace EventLogDialogsUnit;

QWidget* EventDialogOwner()
{
    // The first match wins; the class is tested by name, which also accepts classes derived from
    // QMainWindow.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QMainWindow"))
            return w;
    return nullptr;
}

TEventPeriodDialog::TEventPeriodDialog(QWidget* owner, const QString& server, const QString& user,
                                       const QString& logCategory, const char* caption, const QString& captionName,
                                       const QString& countName, const QString& listName)
    : TBackgroundTableDialog(owner, logCategory), FServerName(server), FUserName(user)
{
    auto* pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto* top = new QVBoxLayout(pnlTop);
    top->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout;
    lblCaption = new QLabel(Tr(caption), pnlTop);
    lblCaption->setObjectName(captionName);
    QFont bold = lblCaption->font();
    bold.setBold(true);
    lblCaption->setFont(bold);
    ActivityIndicator = new QProgressBar(pnlTop);
    ActivityIndicator->setObjectName(QStringLiteral("ActivityIndicator"));
    // An empty range makes the bar show endless activity instead of a percentage, as the number of
    // events is not known beforehand.
    ActivityIndicator->setRange(0, 0);
    ActivityIndicator->setTextVisible(false);
    ActivityIndicator->setFixedSize(48, 10);
    lblCount = new QLabel(pnlTop);
    lblCount->setObjectName(countName);
    lblCount->setForegroundRole(QPalette::PlaceholderText);
    titleRow->addWidget(lblCaption);
    titleRow->addSpacing(8);
    titleRow->addWidget(ActivityIndicator);
    titleRow->addWidget(lblCount);
    titleRow->addStretch(1);
    top->addLayout(titleRow);

    auto* filterRow = new QHBoxLayout;
    const auto label = [pnlTop](const char* name, const char* text)
    {
        auto* l = new QLabel(Tr(text), pnlTop);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    cmbPeriod = new QComboBox(pnlTop);
    cmbPeriod->setObjectName(QStringLiteral("cmbPeriod"));
    const auto picker = [pnlTop](const char* name)
    {
        auto* d = new QDateTimeEdit(pnlTop);
        d->setObjectName(QString::fromLatin1(name));
        // The calendar names its months and days in the program's language; the date keeps the user's format.
        d->setLocale(LanguageLocale());
        d->setCalendarPopup(true);
        // The format shows a date without a time, yet the picker's value still carries a time of
        // day. "Last hour" depends on this, and TakePeriod works with the full value.
        d->setDisplayFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
        return d;
    };
    dtpFrom = picker("dtpFrom");
    dtpTo = picker("dtpTo");
    edtUserFilter = new QLineEdit(pnlTop);
    edtUserFilter->setObjectName(QStringLiteral("edtUserFilter"));
    btnFetch = new QPushButton(Tr(LANG_TEXT("Fetch")), pnlTop);
    btnFetch->setObjectName(QStringLiteral("btnFetch"));
    // In a dialog, an auto-default button can be pressed by Enter. Enter in the filter box already
    // starts a read in TDlgEventLog, and a Fetch click during a read cancels it.
    btnFetch->setAutoDefault(false);
    filterRow->addWidget(label("lblPeriod", LANG_TEXT("Period")));
    filterRow->addWidget(cmbPeriod);
    filterRow->addWidget(label("lblFrom", LANG_TEXT("From")));
    filterRow->addWidget(dtpFrom);
    filterRow->addWidget(label("lblTo", LANG_TEXT("To")));
    filterRow->addWidget(dtpTo);
    filterRow->addWidget(label("lblUser", LANG_TEXT("User")));
    filterRow->addWidget(edtUserFilter, 1);
    filterRow->addWidget(btnFetch);
    top->addLayout(filterRow);

    auto* list = new TListTree(this);
    list->setObjectName(listName);
    SetTable(list);
    SortOnHeaderClick();

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    CancelBtn = NewCloseButton(pnlBottom);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlTop);
    layout->addWidget(list, 1);
    layout->addWidget(pnlBottom);

    SetBusyParts(ActivityIndicator, CancelBtn, lblCount, {list, btnFetch, cmbPeriod, dtpFrom, dtpTo, edtUserFilter});

    // Adding the first item moves the current index from -1 to 0. The signals are connected
    // further down, after the first preset is set, so building the form starts no read; StartLoad
    // is still pure virtual at this point.
    FUpdatingPeriod = true;
    for (const char* name : PeriodNames)
        cmbPeriod->addItem(Tr(name));
    FUpdatingPeriod = false;
    SelectPeriod(pLast7Days);
    if (!user.isEmpty())
        edtUserFilter->setText(user);

    connect(cmbPeriod, &QComboBox::currentIndexChanged, this,
            [this](int index)
            {
                // "Custom" and the index -1 of an empty selection name no dates, so the pickers
                // stay as they are and the user reads with Fetch.
                if (FUpdatingPeriod || index <= pCustom)
                    return;
                // The pickers must be filled first, since the read takes its range from them and
                // not from the preset.
                ApplyPeriod(index);
                StartLoad();
            });
    const auto dateChanged = [this]
    {
        // ApplyPeriod also changes the pickers; without this test, choosing a preset would throw
        // the combo box back to "Custom" at once.
        if (FUpdatingPeriod)
            return;
        FUpdatingPeriod = true;
        cmbPeriod->setCurrentIndex(pCustom);
        FUpdatingPeriod = false;
    };
    connect(dtpFrom, &QDateTimeEdit::dateTimeChanged, this, dateChanged);
    connect(dtpTo, &QDateTimeEdit::dateTimeChanged, this, dateChanged);
    connect(btnFetch, &QPushButton::clicked, this, &TEventPeriodDialog::FetchClick);
}

void TEventPeriodDialog::AddExportButtons(QAction* exportCsv, QAction* report)
{
    // The panel gets its layout here and not in the constructor, because the actions belong to the
    // derived dialog. Call it once: a widget accepts a single layout.
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(NewActionButton(pnlBottom, "btnExport", exportCsv));
    bottom->addWidget(NewActionButton(pnlBottom, "btnExportHTML", report));
    bottom->addWidget(new TNoticeLine(pnlBottom), 1);
    bottom->addWidget(CancelBtn);
}

bool TEventPeriodDialog::PeriodRange(int index, TDateTime now, TDateTime& from, TDateTime& to)
{
    // A TDateTime counts days, with the time of day as the fraction, so floor gives midnight and
    // 1.0 / 24 is an hour. For a now of 100.75, "Yesterday" runs from 99 to 100.
    const TDateTime today = std::floor(now);
    constexpr double Hour = 1.0 / 24;
    // The default end for the presets that reach up to now; "Yesterday", "Last week" and "Last
    // month" replace it.
    to = now;
    switch (index)
    {
    case pLastHour:
        from = now - Hour;
        break;
    case pToday:
        from = today;
        break;
    case pYesterday:
        from = std::floor(now - 1);
        to = today;
        break;
    case pLast7Days:
        from = now - 168 * Hour;
        break;
    case pThisWeek:
        from = StartOfWeek(now);
        break;
    case pLastWeek:
        // 168 hours are seven days, so this lands on the same weekday of the week before, and
        // StartOfWeek takes it back to that week's Monday.
        from = StartOfWeek(now - 168 * Hour);
        to = StartOfWeek(now);
        break;
    case pThisMonth:
        from = StartOfMonth(now);
        break;
    case pLastMonth:
        // One day before the first of this month lies in the previous month, whatever its length.
        // From 31 March this goes to 1 March, then to the last day of February, then to 1
        // February.
        from = StartOfMonth(StartOfMonth(now) - 1);
        to = StartOfMonth(now);
        break;
    case pLast30Days:
        from = now - 720 * Hour;
        break;
    case pLast90Days:
        from = now - 2160 * Hour;
        break;
    default:
        return false;
    }
    return true;
}

void TEventPeriodDialog::ApplyPeriod(int index)
{
    TDateTime from = 0;
    TDateTime to = 0;
    // "Custom" ends here with the pickers untouched.
    if (!PeriodRange(index, Now(), from, to))
        return;
    // Setting the pickers emits dateTimeChanged; the flag stops that handler from switching the
    // preset to "Custom".
    FUpdatingPeriod = true;
    dtpFrom->setDateTime(DateTimeToQDateTime(from));
    dtpTo->setDateTime(DateTimeToQDateTime(to));
    FUpdatingPeriod = false;
}

void TEventPeriodDialog::SelectPeriod(int index)
{
    // With the flag set, the combo box handler returns early, so the dates are filled by the
    // explicit call below and no read starts.
    FUpdatingPeriod = true;
    cmbPeriod->setCurrentIndex(index);
    FUpdatingPeriod = false;
    ApplyPeriod(index);
}

int TEventPeriodDialog::PeriodIndex() const
{
    return cmbPeriod->currentIndex();
}

bool TEventPeriodDialog::TakePeriod(uint32_t& begin, uint32_t& end)
{
    // Equal ends pass. On refusal, the output values and the dates of the previous read stay
    // unchanged.
    if (dtpFrom->dateTime() > dtpTo->dateTime())
    {
        ShowMessagePrompt(TMessageKind::mkWarning, windowTitle(),
                          Tr(LANG_TEXT("The start date must be before the end date")));
        return false;
    }
    FDateFrom = QDateTimeToDateTime(dtpFrom->dateTime());
    FDateTo = QDateTimeToDateTime(dtpTo->dateTime());
    // Taken once, so that both ends are measured from the same moment.
    const QDateTime now = LocalNow();
    // At 10:00, a start of 09:00 gives 3600 and an end of 11:00 gives 0. The cap keeps a very
    // distant date from wrapping round to a small number of seconds.
    const auto secondsBefore = [&now](const QDateTime& value)
    { return value < now ? uint32_t(std::min<int64_t>(value.secsTo(now), UINT32_MAX)) : 0u; };
    begin = secondsBefore(dtpFrom->dateTime());
    end = secondsBefore(dtpTo->dateTime());
    return true;
}

void TEventPeriodDialog::ShowCountText(const QString& text)
{
    lblCount->setText(text);
    if (QLayout* layout = lblCount->parentWidget()->layout())
        layout->activate();
}

void TEventPeriodDialog::PrepareShow()
{
    SetEditHint(edtUserFilter, Tr(LANG_TEXT("Filter by user (e.g. admin*)")), 0.62f);
}

void TEventPeriodDialog::FetchClick()
{
    // While a read (or a cancelled one still ending) runs, Fetch cancels it; it never closes the dialog.
    if (IsLoading() || IsBusy())
        CancelRead();
    else
        StartLoad();
}

TDlgEventLog::TDlgEventLog(QWidget* AOwner, const QString& AServer, const QString& AUser,
                           TEventLogReaderClass AReaderClass, TEventDataListFactory AListFactory)
    : TEventPeriodDialog(AOwner, AServer, AUser, LogSource, LANG_TEXT("Event log"), QStringLiteral("lblEventLog"),
                         QStringLiteral("lblEventCount"), QStringLiteral("vstLog")),
      FReaderClass(AReaderClass), FListFactory(std::move(AListFactory))
{
    setObjectName(QStringLiteral("DlgEventLog"));
    vstLog = Table();
    setMinimumSize(750, 400);
    resize(900, 500);

    actRefresh = MakeTableAction("actRefresh", LANG_TEXT("Refresh"), true);
    actRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    actCopySelected = MakeTableAction("actCopySelected", LANG_TEXT("Copy selected"), true);
    actCopyAll = MakeTableAction("actCopyAll", LANG_TEXT("Copy all"), true);
    actExport = MakeTableAction("actExport", LANG_TEXT("Export CSV"), true);
    actExportHTML = MakeTableAction("actExportHTML", LANG_TEXT("Report..."), true);
    pmEventLog = new QMenu(this);
    pmEventLog->setObjectName(QStringLiteral("pmEventLog"));
    pmEventLog->addActions({actCopySelected, actCopyAll, actExport, actExportHTML});
    pmEventLog->addSeparator();
    pmEventLog->addAction(actRefresh);
    AddExportButtons(actExport, actExportHTML);
    SetPopup(pmEventLog, false);
    // Goes through the virtual CompareNodes, so a concrete dialog can sort its own columns
    // differently.
    vstLog->Model()->OnCompare = [this](const TTreeNode* a, const TTreeNode* b, int column)
    { return CompareNodes(a, b, column); };

    connect(edtUserFilter, &QLineEdit::returnPressed, this, &TDlgEventLog::StartLoadEvents);
    connect(actRefresh, &QAction::triggered, this,
            [this]
            {
                if (!IsLoading())
                    StartLoadEvents();
            });
    connect(actCopySelected, &QAction::triggered, this, [this] { CopySelectedRowsToClipboard(vstLog); });
    connect(actCopyAll, &QAction::triggered, this, [this] { CopyAllRowsToClipboard(vstLog); });
    connect(actExport, &QAction::triggered, this,
            [this]
            {
                const QString file = ExportTreeToCsv(vstLog, QStringLiteral("events"));
                // An empty name means there is no file to report, so nothing is logged.
                if (!file.isEmpty())
                    LogInfo(LogSource, Tr(LANG_TEXT("Events exported to file: %s. Records: %d")),
                            {file, int64_t(vstLog->Model()->RootNodeCount())});
            });
    connect(actExportHTML, &QAction::triggered, this, [this] { ExportReport(); });
    SetBusy(false);
    LogDebug(LogSource, QStringLiteral("Event log dialog created for server: %s"), {AServer});
}

TDlgEventLog::~TDlgEventLog()
{
    // The rows have to go while the records still exist. Otherwise FResultList would be destroyed
    // with this class's members, before the base class deletes the child list whose rows point
    // into it.
    ClearResults();
    LogDebug(LogSource, QStringLiteral("Event log dialog destroyed"));
}

void TDlgEventLog::StartLoadEvents()
{
    TLoadJob job;
    // Checked before anything is cleared, so a refused period leaves the previous results on
    // screen.
    if (IsLoading() || !TakePeriod(job.TimeRangeBegin, job.TimeRangeEnd))
        return;
    ClearResults();
    job.Token = NewReadToken();
    SetBusy(true);
    job.ReaderClass = FReaderClass;
    job.ListFactory = FListFactory;
    job.ServerName = FServerName;
    // Read from the box at each start, not from FUserName, so that the user's edits count. It may
    // be empty.
    job.UserName = edtUserFilter->text().trimmed();
    LogInfo(LogSource, Tr(LANG_TEXT("Starting event log retrieval from: %s")), {FServerName});
    // The worker's function captures the job by value and not the dialog; the second function,
    // which does use the dialog, receives the outcome.
    RunRead(
        job.Token, [job] { return RunLoad(job); },
        [this](std::optional<TLoadResult> result, const QString& error)
        {
            // Without a result, an empty list from the factory stands in for it. LoadFinished
            // dereferences the list, and EmptyText shows the error message when there is a list.
            if (result)
                LoadFinished(result->ErrorMsg, result->Results);
            else
                LoadFinished(error, FListFactory());
        });
}

void TDlgEventLog::LoadFinished(const QString& errorMsg, const std::shared_ptr<TEventDataList>& results)
{
    FErrorMessage = errorMsg;
    // Must come before FillRows: RecordOf answers null while there is no list, so sorting by time
    // would fall back to comparing texts.
    FResultList = results;
    // Bare pointers, one per record; ownership stays with FResultList.
    std::vector<void*> data;
    data.reserve(size_t(FResultList->Count()));
    for (int32_t i = 0; i < FResultList->Count(); ++i)
        data.push_back(FResultList->GetItem(i));
    FillRows(data);
    SetBusy(false);
    // The hook for concrete dialogs runs with the rows in place and the busy state ended.
    AfterEventsLoaded();
    vstLog->viewport()->update();
    ShowCount();
    if (!FErrorMessage.isEmpty())
        LogWarning(LogSource, Tr(LANG_TEXT("Event log retrieval failed for %s: %s")), {FServerName, FErrorMessage});
    // Logged after a failed read too, where the count tells how many records were kept.
    LogInfo(LogSource, Tr(LANG_TEXT("Event log retrieval completed. Events: %d")), {int64_t(FResultList->Count())});
}

void TDlgEventLog::ShowCount()
{
    // Without a list or without records, the text beside the caption is cleared rather than
    // showing a zero.
    const int32_t count = FResultList ? FResultList->Count() : 0;
    if (count == 1)
        ShowCountText(Tr(LANG_TEXT("(1 event)")));
    else
        ShowCountText(count > 0 ? Format(Tr(LANG_TEXT("(%d events)")), {int64_t(count)}) : QString());
}

void TDlgEventLog::ClearResults()
{
    // Rows first, then the list: in the reverse order, the rows would briefly point to freed
    // records.
    vstLog->Model()->Clear();
    FResultList.reset();
    vstLog->viewport()->update();
    UpdateActions();
}

const TEventDataBase* TDlgEventLog::RecordOf(const TTreeNode* ANode) const
{
    if (!ANode || !FResultList)
        return nullptr;
    return ANode->DataAs<TEventDataBase>();
}

int TDlgEventLog::CompareNodes(const TTreeNode* A, const TTreeNode* B, int AColumn) const
{
    // A time's text ("12/9/26 10:00 PM") does not sort as the time does.
    const TEventDataBase* a = RecordOf(A);
    const TEventDataBase* b = RecordOf(B);
    // When either row has no record, the comparison falls through to the cell texts.
    if (AColumn == TimeColumn && a && b)
    {
        // Compared rather than subtracted, because the values are unsigned 64-bit: 5 - 7 would
        // wrap to a huge positive number.
        const uint64_t x = a->TimeCreated.Value(), y = b->TimeCreated.Value();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    return CompareTextAscii(GetCellText(A, AColumn), GetCellText(B, AColumn));
}

void TDlgEventLog::UpdateActions()
{
    const bool idle = !IsBusy();
    // Copying all, exporting and reporting need at least one row, and all of them wait until no
    // read is busy.
    const bool rows = idle && vstLog->Model()->RootNodeCount() > 0;
    actRefresh->setEnabled(idle);
    actCopySelected->setEnabled(idle && vstLog->SelectedCount() > 0);
    actCopyAll->setEnabled(rows);
    actExport->setEnabled(rows);
    actExportHTML->setEnabled(rows);
}

QString TDlgEventLog::EmptyText() const
{
    // The order matters. ClearResults drops the list but leaves the old message, so testing the
    // list first keeps that message from showing during the next read. A failed read that kept
    // some records still has rows.
    if (FResultList && !FErrorMessage.isEmpty())
        return Tr(LANG_TEXT("Couldn't retrieve the information.")) + u'\n' +
               Format(Tr(LANG_TEXT("The error message was: %s")), {FErrorMessage});
    if (FResultList)
        return Tr(LANG_TEXT("< No Records >"));
    if (IsBusy())
        return Tr(LANG_TEXT("Retrieving the information..."));
    // Reached before the first read, when there is neither a list nor any activity.
    return {};
}

void TDlgEventLog::RunEventReport(const TReportSectionDefs& sections, const QString& templateDir,
                                  const QString& settingsPrefix, const QString& fileKind,
                                  const std::function<void(const TReportExportResult&)>& write)
{
    // The suggested name ends in the local time down to the second: kind "events" and server
    // "SRV1" on 5 March 2024 at 14:07:09 give "events_SRV1_20240305140709.html". Names of one kind
    // and server thus sort by time.
    RunReportExport(sections, templateDir, settingsPrefix,
                    Format(QStringLiteral("%s_%s_%s.html"),
                           {fileKind, FServerName, LocalNow().toString(QStringLiteral("yyyyMMddhhmmss"))}),
                    write);
}
