#include "EventLog.Dialogs.h"

#include "Common.AsciiText.h"
#include "Common.EditHint.h"
#include "Common.Format.h"
#include "Common.Notice.h"
#include "Common.Prompts.h"
#include "Common.Report.ExportOptions.h"
#include "Common.RunOnMain.h"
#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "Logging.Logger.h"
#include "Tree.HeaderMenu.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace EventLogDialogsUnit
{
const QString LogSource = QStringLiteral("EventLog");

QString Tr(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

const char* const PeriodNames[TDlgEventLog::PeriodCount] = {
    LANG_TEXT("Custom"),      LANG_TEXT("Last hour"),    LANG_TEXT("Today"),       LANG_TEXT("Yesterday"),
    LANG_TEXT("Last 7 days"), LANG_TEXT("This week"),    LANG_TEXT("Last week"),   LANG_TEXT("This month"),
    LANG_TEXT("Last month"),  LANG_TEXT("Last 30 days"), LANG_TEXT("Last 90 days")};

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
    TEventLogReaderClass ReaderClass = nullptr;
    TEventDataListFactory ListFactory;
    QString ServerName;
    QString UserName;
    uint32_t TimeRangeBegin = 0;
    uint32_t TimeRangeEnd = 0;
    std::shared_ptr<ICancellationToken> Token;
};

struct TLoadResult
{
    bool WasCancelled = false;
    QString ErrorMsg;
    std::shared_ptr<TEventDataList> Results;
};

TLoadResult RunLoad(const TLoadJob& job)
{
    TLoadResult result;
    result.Results = job.ListFactory();
    try
    {
        const std::unique_ptr<TEventLogReader> reader =
            job.ReaderClass(job.ServerName, job.UserName, job.TimeRangeBegin, job.TimeRangeEnd);
        reader->LoadEvents(*result.Results, job.Token);
    }
    catch (const EOperationCancelledException&)
    {
    }
    catch (const Exception& e)
    {
        result.ErrorMsg = e.Message();
    }
    catch (const std::exception& e)
    {
        result.ErrorMsg = QString::fromLocal8Bit(e.what());
    }
    if (!result.ErrorMsg.isEmpty())
        LogError(LogSource, Tr(LANG_TEXT("Couldn't load events from %s: %s")), {job.ServerName, result.ErrorMsg});
    result.WasCancelled = job.Token->IsCancelled();
    return result;
}
} // namespace EventLogDialogsUnit

using namespace EventLogDialogsUnit;

QWidget* EventDialogOwner()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QMainWindow"))
            return w;
    return nullptr;
}

TDlgEventLog::TDlgEventLog(QWidget* AOwner, const QString& AServer, const QString& AUser,
                           TEventLogReaderClass AReaderClass, TEventDataListFactory AListFactory)
    : QDialog(AOwner), FServerName(AServer), FUserName(AUser), FReaderClass(AReaderClass),
      FListFactory(std::move(AListFactory))
{
    setObjectName(QStringLiteral("DlgEventLog"));
    BuildForm();
    setMinimumSize(750, 400);
    resize(900, 500);
    SetupTree();
    FillPeriods();
    SelectPeriod(pLast7Days);
    if (!AUser.isEmpty())
        edtUserFilter->setText(AUser);
    FHeaderMenu = new TVTHeaderMenuManager(vstLog, true, true);
    SetLoading(false);
    LogDebug(LogSource, QStringLiteral("Event log dialog created for server: %s"), {AServer});
}

TDlgEventLog::~TDlgEventLog()
{
    ClearResults();
    FOperationManager.CancelCurrent();
    // A completion already queued sees the cancelled token and only frees its list.
    DrainMainCalls(this);
    delete FHeaderMenu;
    LogDebug(LogSource, QStringLiteral("Event log dialog destroyed"));
}

TEventPeriodPanel BuildEventPeriodPanel(QWidget* parent, const char* caption, const QString& captionName,
                                        const QString& countName)
{
    TEventPeriodPanel p;
    p.Panel = new QWidget(parent);
    p.Panel->setObjectName(QStringLiteral("pnlTop"));
    auto* top = new QVBoxLayout(p.Panel);
    top->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout;
    p.Caption = new QLabel(Tr(caption), p.Panel);
    p.Caption->setObjectName(captionName);
    QFont bold = p.Caption->font();
    bold.setBold(true);
    p.Caption->setFont(bold);
    p.ActivityIndicator = new QProgressBar(p.Panel);
    p.ActivityIndicator->setObjectName(QStringLiteral("ActivityIndicator"));
    p.ActivityIndicator->setRange(0, 0);
    p.ActivityIndicator->setTextVisible(false);
    p.ActivityIndicator->setFixedSize(48, 10);
    p.Count = new QLabel(p.Panel);
    p.Count->setObjectName(countName);
    p.Count->setForegroundRole(QPalette::PlaceholderText);
    titleRow->addWidget(p.Caption);
    titleRow->addSpacing(8);
    titleRow->addWidget(p.ActivityIndicator);
    titleRow->addWidget(p.Count);
    titleRow->addStretch(1);
    top->addLayout(titleRow);

    auto* filterRow = new QHBoxLayout;
    const auto label = [&p](const char* name, const char* text)
    {
        auto* l = new QLabel(Tr(text), p.Panel);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    p.Period = new QComboBox(p.Panel);
    p.Period->setObjectName(QStringLiteral("cmbPeriod"));
    const auto picker = [&p](const char* name)
    {
        auto* d = new QDateTimeEdit(p.Panel);
        d->setObjectName(QString::fromLatin1(name));
        // The calendar names its months and days in the program's language; the date keeps the user's format.
        d->setLocale(LanguageLocale());
        d->setCalendarPopup(true);
        d->setDisplayFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
        return d;
    };
    p.From = picker("dtpFrom");
    p.To = picker("dtpTo");
    p.UserFilter = new QLineEdit(p.Panel);
    p.UserFilter->setObjectName(QStringLiteral("edtUserFilter"));
    p.Fetch = new QPushButton(Tr(LANG_TEXT("Fetch")), p.Panel);
    p.Fetch->setObjectName(QStringLiteral("btnFetch"));
    p.Fetch->setAutoDefault(false);
    filterRow->addWidget(label("lblPeriod", LANG_TEXT("Period")));
    filterRow->addWidget(p.Period);
    filterRow->addWidget(label("lblFrom", LANG_TEXT("From")));
    filterRow->addWidget(p.From);
    filterRow->addWidget(label("lblTo", LANG_TEXT("To")));
    filterRow->addWidget(p.To);
    filterRow->addWidget(label("lblUser", LANG_TEXT("User")));
    filterRow->addWidget(p.UserFilter, 1);
    filterRow->addWidget(p.Fetch);
    top->addLayout(filterRow);
    return p;
}

void TDlgEventLog::BuildForm()
{
    const TEventPeriodPanel top = BuildEventPeriodPanel(this, LANG_TEXT("Event log"), QStringLiteral("lblEventLog"),
                                                        QStringLiteral("lblEventCount"));
    QWidget* pnlTop = top.Panel;
    lblEventLog = top.Caption;
    ActivityIndicator = top.ActivityIndicator;
    lblEventCount = top.Count;
    cmbPeriod = top.Period;
    dtpFrom = top.From;
    dtpTo = top.To;
    edtUserFilter = top.UserFilter;
    btnFetch = top.Fetch;

    vstLog = new TListTree(this);
    vstLog->setObjectName(QStringLiteral("vstLog"));

    const auto action = [this](const char* name, const char* caption)
    {
        auto* a = new QAction(Tr(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        addAction(a);
        return a;
    };
    actRefresh = action("actRefresh", LANG_TEXT("Refresh"));
    actRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    actCopySelected = action("actCopySelected", LANG_TEXT("Copy selected"));
    actCopyAll = action("actCopyAll", LANG_TEXT("Copy all"));
    actExport = action("actExport", LANG_TEXT("Export CSV"));
    actExportHTML = action("actExportHTML", LANG_TEXT("Report..."));
    pmEventLog = new QMenu(this);
    pmEventLog->setObjectName(QStringLiteral("pmEventLog"));
    pmEventLog->addActions({actCopySelected, actCopyAll, actExport, actExportHTML});
    pmEventLog->addSeparator();
    pmEventLog->addAction(actRefresh);

    auto* pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    const auto actionButton = [pnlBottom](const char* name, QAction* a)
    {
        auto* b = new QPushButton(a->text(), pnlBottom);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        return b;
    };
    btnExport = actionButton("btnExport", actExport);
    btnExportHTML = actionButton("btnExportHTML", actExportHTML);
    CancelBtn = new QPushButton(Tr(LANG_TEXT("Close")), pnlBottom);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    bottom->addWidget(btnExport);
    bottom->addWidget(btnExportHTML);
    bottom->addWidget(new TNoticeLine(pnlBottom), 1);
    bottom->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlTop);
    layout->addWidget(vstLog, 1);
    layout->addWidget(pnlBottom);

    connect(cmbPeriod, &QComboBox::currentIndexChanged, this,
            [this](int index)
            {
                if (FUpdatingPeriod || index <= pCustom)
                    return;
                ApplyPeriod(index);
                StartLoadEvents();
            });
    const auto dateChanged = [this]
    {
        if (FUpdatingPeriod)
            return;
        FUpdatingPeriod = true;
        cmbPeriod->setCurrentIndex(pCustom);
        FUpdatingPeriod = false;
    };
    connect(dtpFrom, &QDateTimeEdit::dateTimeChanged, this, dateChanged);
    connect(dtpTo, &QDateTimeEdit::dateTimeChanged, this, dateChanged);
    connect(edtUserFilter, &QLineEdit::returnPressed, this, &TDlgEventLog::StartLoadEvents);
    connect(btnFetch, &QPushButton::clicked, this, &TDlgEventLog::btnFetchClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TDlgEventLog::CancelBtnClick);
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
                if (!file.isEmpty())
                    LogInfo(LogSource, Tr(LANG_TEXT("Events exported to file: %s. Records: %d")),
                            {file, int64_t(vstLog->Model()->RootNodeCount())});
            });
    connect(actExportHTML, &QAction::triggered, this, [this] { ExportReport(); });
}

void TDlgEventLog::SetupTree()
{
    vstLog->setRootIsDecorated(false);
    vstLog->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstLog->setUniformRowHeights(true);
    vstLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vstLog, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmEventLog->popup(vstLog->viewport()->mapToGlobal(pos)); });
    TTreeModel* model = vstLog->Model();
    model->OnGetText = [this](const TTreeNode* node, int column)
    {
        try
        {
            return GetCellText(node, column);
        }
        catch (const std::exception& e)
        {
            LogDebug(LogSource, QStringLiteral("TreeGetText exception: %s"), {QString::fromLocal8Bit(e.what())});
            return QString();
        }
    };
    model->OnCompare = [this](const TTreeNode* a, const TTreeNode* b, int column)
    { return CompareNodes(a, b, column); };
    TTreeHeader* header = vstLog->Header();
    connect(header->View(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order)
            {
                if (column >= 0 && column < vstLog->Header()->Count())
                    vstLog->Model()->Sort(nullptr, column, order, false);
            });
    vstLog->OnAfterPaint = [this](QPainter& painter) { PaintEmptyText(painter); };
    connect(vstLog->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TDlgEventLog::UpdateActions);
}

void TDlgEventLog::FillPeriods()
{
    FUpdatingPeriod = true;
    cmbPeriod->clear();
    for (const char* name : PeriodNames)
        cmbPeriod->addItem(Tr(name));
    FUpdatingPeriod = false;
}

bool TDlgEventLog::PeriodRange(int index, TDateTime now, TDateTime& from, TDateTime& to)
{
    const TDateTime today = std::floor(now);
    constexpr double Hour = 1.0 / 24;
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
        from = StartOfWeek(now - 168 * Hour);
        to = StartOfWeek(now);
        break;
    case pThisMonth:
        from = StartOfMonth(now);
        break;
    case pLastMonth:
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

void TDlgEventLog::ApplyPeriod(int index)
{
    TDateTime from = 0;
    TDateTime to = 0;
    if (!PeriodRange(index, Now(), from, to))
        return;
    FUpdatingPeriod = true;
    dtpFrom->setDateTime(DateTimeToQDateTime(from));
    dtpTo->setDateTime(DateTimeToQDateTime(to));
    FUpdatingPeriod = false;
}

void TDlgEventLog::SelectPeriod(int index)
{
    FUpdatingPeriod = true;
    cmbPeriod->setCurrentIndex(index);
    FUpdatingPeriod = false;
    ApplyPeriod(index);
}

int TDlgEventLog::PeriodIndex() const
{
    return cmbPeriod->currentIndex();
}

bool EventPeriodIsValid(QWidget* dialog, const QDateTimeEdit* from, const QDateTimeEdit* to)
{
    if (from->dateTime() <= to->dateTime())
        return true;
    ShowMessagePrompt(TMessageKind::mkWarning, dialog->windowTitle(),
                      Tr(LANG_TEXT("The start date must be before the end date")));
    return false;
}

void EventTimeRange(const QDateTimeEdit* from, const QDateTimeEdit* to, uint32_t& begin, uint32_t& end)
{
    const QDateTime now = LocalNow();
    const auto secondsBefore = [&now](const QDateTime& value)
    { return value < now ? uint32_t(std::min<int64_t>(value.secsTo(now), UINT32_MAX)) : 0u; };
    begin = secondsBefore(from->dateTime());
    end = secondsBefore(to->dateTime());
}

void TDlgEventLog::GetTimeRange(uint32_t& begin, uint32_t& end) const
{
    EventTimeRange(dtpFrom, dtpTo, begin, end);
}

bool TDlgEventLog::IsLoading() const
{
    return IsTaskActive(FTask);
}

void TDlgEventLog::StartLoadEvents()
{
    if (IsLoading() || !EventPeriodIsValid(this, dtpFrom, dtpTo))
        return;
    ClearResults();
    FDateFrom = QDateTimeToDateTime(dtpFrom->dateTime());
    FDateTo = QDateTimeToDateTime(dtpTo->dateTime());
    TLoadJob job;
    GetTimeRange(job.TimeRangeBegin, job.TimeRangeEnd);
    job.Token = FOperationManager.StartNew();
    SetLoading(true);
    job.ReaderClass = FReaderClass;
    job.ListFactory = FListFactory;
    job.ServerName = FServerName;
    job.UserName = edtUserFilter->text().trimmed();
    LogInfo(LogSource, Tr(LANG_TEXT("Starting event log retrieval from: %s")), {FServerName});

    // The worker gets the job, never the dialog; the completion reaches the dialog through a guarded
    // pointer, tested on the main thread, so closing the dialog during a load is safe.
    FTask = StartWaitableOnPool(ActionPool(),
                                [guard = QPointer<TDlgEventLog>(this), job]
                                {
                                    TLoadResult result = RunLoad(job);
                                    RunOnMain(qApp,
                                              [guard, token = job.Token, result]
                                              {
                                                  if (token->IsCancelled() || !guard)
                                                      return;
                                                  guard->LoadFinished(result.ErrorMsg, result.Results);
                                              });
                                });
}

void TDlgEventLog::LoadFinished(const QString& errorMsg, const std::shared_ptr<TEventDataList>& results)
{
    FErrorMessage = errorMsg;
    SetResults(results);
    SetLoading(false);
    AfterEventsLoaded();
    vstLog->viewport()->update();
    ShowCount();
    if (!FErrorMessage.isEmpty())
        LogWarning(LogSource, Tr(LANG_TEXT("Event log retrieval failed for %s: %s")), {FServerName, FErrorMessage});
    LogInfo(LogSource, Tr(LANG_TEXT("Event log retrieval completed. Events: %d")), {int64_t(FResultList->Count())});
}

void TDlgEventLog::ShowCount()
{
    const int32_t count = FResultList ? FResultList->Count() : 0;
    lblEventCount->setText(count > 0 ? Format(Tr(LANG_TEXT("(%d events)")), {int64_t(count)}) : QString());
    // Lay the title row out now, so the count shows whole even before the next event-loop turn.
    if (QLayout* layout = lblEventCount->parentWidget()->layout())
        layout->activate();
}

void TDlgEventLog::SetLoading(bool loading)
{
    FLoading = loading;
    ActivityIndicator->setVisible(loading);
    for (QWidget* w : std::initializer_list<QWidget*>{vstLog, btnFetch, cmbPeriod, dtpFrom, dtpTo, edtUserFilter})
        w->setEnabled(!loading);
    if (loading)
    {
        CancelBtn->setText(Tr(LANG_TEXT("Cancel")));
        lblEventCount->clear();
    }
    else
        CancelBtn->setText(Tr(LANG_TEXT("Close")));
    UpdateActions();
    vstLog->viewport()->update();
}

void TDlgEventLog::ClearResults()
{
    vstLog->Model()->Clear();
    FResultList.reset();
    vstLog->viewport()->update();
    UpdateActions();
}

void TDlgEventLog::SetResults(std::shared_ptr<TEventDataList> results)
{
    TTreeModel* model = vstLog->Model();
    model->Clear();
    FResultList = std::move(results);
    std::vector<void*> data;
    data.reserve(size_t(FResultList->Count()));
    for (int32_t i = 0; i < FResultList->Count(); ++i)
        data.push_back(FResultList->GetItem(i));
    model->AddChildren(nullptr, data);
    const TTreeHeader* header = vstLog->Header();
    if (header->SortColumn() >= 0)
        model->Sort(nullptr, header->SortColumn(), header->SortDirection(), false);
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
    if (AColumn == TimeColumn && a && b)
    {
        const uint64_t x = a->TimeCreated.Value(), y = b->TimeCreated.Value();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    return CompareTextAscii(GetCellText(A, AColumn), GetCellText(B, AColumn));
}

void TDlgEventLog::UpdateActions()
{
    const bool idle = !FLoading;
    const bool rows = idle && vstLog->Model()->RootNodeCount() > 0;
    actRefresh->setEnabled(idle);
    actCopySelected->setEnabled(idle && vstLog->SelectedCount() > 0);
    actCopyAll->setEnabled(rows);
    actExport->setEnabled(rows);
    actExportHTML->setEnabled(rows);
    btnExport->setEnabled(rows);
    btnExportHTML->setEnabled(rows);
}

void TDlgEventLog::PaintEmptyText(QPainter& painter)
{
    if (vstLog->Model()->RootNodeCount() > 0)
        return;
    QString text;
    if (FResultList && !FErrorMessage.isEmpty())
        text = Tr(LANG_TEXT("Couldn't retrieve the information.")) + u'\n' +
               Format(Tr(LANG_TEXT("The error message was: %s")), {FErrorMessage});
    else if (FResultList)
        text = Tr(LANG_TEXT("< No Records >"));
    else if (FLoading)
        text = Tr(LANG_TEXT("Retrieving the information..."));
    if (!text.isEmpty())
        DrawEmptyTreeText(vstLog, painter, text);
}

void TDlgEventLog::btnFetchClick()
{
    if (FLoading)
        CancelBtnClick();
    else
        StartLoadEvents();
}

void TDlgEventLog::CancelBtnClick()
{
    if (FLoading)
    {
        FOperationManager.CancelCurrent();
        SetLoading(false);
        return;
    }
    reject();
}

void TDlgEventLog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    SetEditHint(edtUserFilter, Tr(LANG_TEXT("Filter by user (e.g. admin*)")), 0.62f);
    if (FFirstShow)
    {
        FFirstShow = false;
        StartLoadEvents();
    }
}

void TDlgEventLog::keyPressEvent(QKeyEvent* event)
{
    // Escape answers like the Close button: while loading it cancels the load.
    if (event->key() == Qt::Key_Escape)
    {
        CancelBtnClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TDlgEventLog::RunReportExport(const TReportSectionDefs& sections, const QString& templateDir,
                                   const QString& settingsPrefix, const QString& fileKind,
                                   const std::function<void(const TReportExportResult&)>& write)
{
    const QString fileName = Format(QStringLiteral("%s_%s_%s.html"),
                                    {fileKind, FServerName, LocalNow().toString(QStringLiteral("yyyyMMddhhmmss"))});
    const TReportExportResult options =
        ExecuteReportExportOptions(this, templateDir, ReportSectionCaptions(sections), settingsPrefix, fileName);
    if (!options.Accepted)
        return;
    try
    {
        write(options);
        ShowNotice(this, Format(Tr(LANG_TEXT("Report saved to %s")), {QDir::toNativeSeparators(options.OutputPath)}));
        if (options.OpenAfterExport)
            OpenReportFile(options.OutputPath);
    }
    catch (const Exception& e)
    {
        ShowMessagePrompt(TMessageKind::mkError, windowTitle(),
                          Format(Tr(LANG_TEXT("Couldn't export report: %s")), {e.Message()}));
    }
}
