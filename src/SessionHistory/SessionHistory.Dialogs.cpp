#include "SessionHistory.Dialogs.h"

#include "Common.AsciiText.h"
#include "Common.EditHint.h"
#include "Common.Format.h"
#include "Common.Forms.Stored.h"
#include "Common.Math.h"
#include "Common.Notice.h"
#include "Common.Prompts.h"
#include "Common.Report.ExportOptions.h"
#include "Common.RunOnMain.h"
#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"
#include "EventLog.Dialogs.h"
#include "EventLog.Types.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "SessionHistory.Builder.h"
#include "SessionHistory.Charts.h"
#include "SessionHistory.Export.h"
#include "SessionHistory.Loader.h"
#include "Tree.ColumnLayout.h"
#include "Tree.HeaderMenu.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace SessionHistoryDialogsUnit
{
const QString LogCategory = QStringLiteral("SessionHistory");
const QString SettingsPrefix = QStringLiteral("DlgSessionHistory");
constexpr int ColumnCount = 9;
constexpr int LogonTimeColumn = 3;
constexpr int DefaultPeriod = TDlgEventLog::pLast7Days;

QString Tr(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

const char* const PeriodNames[TDlgEventLog::PeriodCount] = {
    LANG_TEXT("Custom"),      LANG_TEXT("Last hour"),    LANG_TEXT("Today"),       LANG_TEXT("Yesterday"),
    LANG_TEXT("Last 7 days"), LANG_TEXT("This week"),    LANG_TEXT("Last week"),   LANG_TEXT("This month"),
    LANG_TEXT("Last month"),  LANG_TEXT("Last 30 days"), LANG_TEXT("Last 90 days")};

// Matches a whole text against a file-name mask: "*" any run, "?" one character, "[...]" one of a set
// ("[!...]" none of it, "a-c" a range). False in valid when a set is not closed.
bool MatchMask(const QString& text, qsizetype t, const QString& mask, qsizetype m, bool& valid)
{
    while (m < mask.size())
    {
        const QChar c = mask[m];
        if (c == u'*')
        {
            while (m < mask.size() && mask[m] == u'*')
                ++m;
            if (m == mask.size())
                return true;
            for (qsizetype k = t; k <= text.size(); ++k)
                if (MatchMask(text, k, mask, m, valid))
                    return true;
            return false;
        }
        if (t >= text.size())
        {
            // Still check the rest of the mask for an unclosed set.
            if (mask.indexOf(u'[', m) >= 0 && mask.indexOf(u']', mask.indexOf(u'[', m)) < 0)
                valid = false;
            return false;
        }
        if (c == u'?')
        {
            ++m;
            ++t;
            continue;
        }
        if (c == u'[')
        {
            const qsizetype close = mask.indexOf(u']', m + 1);
            if (close < 0)
            {
                valid = false;
                return false;
            }
            qsizetype i = m + 1;
            const bool negate = i < close && mask[i] == u'!';
            if (negate)
                ++i;
            bool hit = false;
            for (; i < close; ++i)
            {
                if (i + 2 < close && mask[i + 1] == u'-')
                {
                    hit = hit || (text[t] >= mask[i] && text[t] <= mask[i + 2]);
                    i += 2;
                }
                else
                    hit = hit || text[t] == mask[i];
            }
            if (hit == negate)
                return false;
            m = close + 1;
            ++t;
            continue;
        }
        if (c != text[t])
            return false;
        ++m;
        ++t;
    }
    return t == text.size();
}

// What the worker needs: copies only, never the dialog.
struct TLoadJob
{
    QString ServerName;
    QString UserName;
    uint32_t TimeRangeBegin = 0;
    uint32_t TimeRangeEnd = 0;
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0;
    std::shared_ptr<ICancellationToken> Token;
};
} // namespace SessionHistoryDialogsUnit

using namespace SessionHistoryDialogsUnit;

struct TDlgSessionHistory::TLoadResult
{
    std::unique_ptr<TSessionRecordList> Sessions;
    TSessionSummary Summary;
    TSessionAnalytics Analytics;
    QString ErrorMessage;
};

bool MatchesUserFilter(const QString& AUser, const QString& AFilter)
{
    if (AFilter.isEmpty())
        return true;
    if (!AFilter.contains(u'*') && !AFilter.contains(u'?'))
        return AUser.contains(AFilter, Qt::CaseInsensitive);
    bool valid = true;
    const bool matched = MatchMask(AUser.toLower(), 0, AFilter.toLower(), 0, valid);
    if (!valid)
        return AUser.contains(AFilter, Qt::CaseInsensitive);
    return matched;
}

TDlgSessionHistory::TDlgSessionHistory(QWidget* AOwner, const QString& AServer, const QString& AUser)
    : QDialog(AOwner), FServerName(AServer), FUserName(AUser)
{
    setObjectName(QStringLiteral("DlgSessionHistory"));
    setWindowTitle(Tr(LANG_TEXT("Session history")));
    BuildForm();
    SetupTree();
    setMinimumSize(900, 400);
    FillPeriodCombo();
    int period = ReadDialogInteger(SettingsPrefix, QStringLiteral("PeriodIndex"), DefaultPeriod);
    if (period < 0 || period >= TDlgEventLog::PeriodCount)
        period = DefaultPeriod;
    FUpdatingPeriod = true;
    cmbPeriod->setCurrentIndex(period);
    FUpdatingPeriod = false;
    ApplyPeriod(period);
    if (!AUser.isEmpty())
        edtUserFilter->setText(AUser);
    FHeaderMenu = new TVTHeaderMenuManager(vstSessions, true, true);
    FColumnSettings.Initialize(
        QStringLiteral("SessionHistory.Columns"),
        Tr(LANG_TEXT("User,State,Session ID,Logon time,Logoff time,Duration,Active time,Disconnects,Client address")),
        ColumnCount);
    FColumnSettings.LoadFromStorage();
    if (!FColumnSettings.FLoadedFromStorage)
    {
        // First run: the designed widths.
        const int widths[ColumnCount] = {140, 100, 80, 130, 130, 90, 90, 80, 120};
        for (int column = 0; column < ColumnCount; ++column)
        {
            TColumnState state = FColumnSettings.FColumns.Columns(column);
            state.FWidth = widths[column];
            FColumnSettings.FColumns.SetColumns(column, state);
        }
        FColumnSettings.SetSort(LogonTimeColumn, TColumnSortDirection::csdDescending); // newest first
    }
    FColumnSettings.ApplyFirstRunDefaults(TColumnListTable{QString(), nullptr, ColumnCount, {2, 5, 6, 7}, {}});
    ApplyToTree(FColumnSettings, vstSessions);
    RestoreControlSize(this, SettingsPrefix, 900, 550);
    SetBusy(false);
    LogDebug(LogCategory, QStringLiteral("Session history dialog created for server: %s"), {AServer});
}

TDlgSessionHistory::~TDlgSessionHistory()
{
    CaptureFromTree(FColumnSettings, vstSessions);
    FColumnSettings.SaveToStorage();
    SaveFormSize(this, SettingsPrefix);
    WriteDialogInteger(SettingsPrefix, QStringLiteral("PeriodIndex"), cmbPeriod->currentIndex());
    ClearResults();
    // A completion still queued finds its token cancelled (and the guard empty) and only frees its results.
    FOperationManager.CancelCurrent();
    delete FHeaderMenu;
    LogDebug(LogCategory, QStringLiteral("Session history dialog destroyed"));
}

void TDlgSessionHistory::BuildForm()
{
    const TEventPeriodPanel top = BuildEventPeriodPanel(
        this, LANG_TEXT("Session history"), QStringLiteral("lblCaption"), QStringLiteral("lblSessionCount"));
    QWidget* pnlTop = top.Panel;
    lblCaption = top.Caption;
    ActivityIndicator = top.ActivityIndicator;
    lblSessionCount = top.Count;
    cmbPeriod = top.Period;
    dtpFrom = top.From;
    dtpTo = top.To;
    edtUserFilter = top.UserFilter;
    btnFetch = top.Fetch;

    vstSessions = new TListTree(this);
    vstSessions->setObjectName(QStringLiteral("vstSessions"));

    const auto action = [this](const char* name, const char* caption)
    {
        auto* a = new QAction(Tr(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    miCopySelected = action("miCopySelected", LANG_TEXT("Copy selected"));
    miCopySelected->setShortcut(QKeySequence::Copy);
    miCopySelected->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    vstSessions->addAction(miCopySelected);
    miCopyAll = action("miCopyAll", LANG_TEXT("Copy all"));
    miExport = action("miExport", LANG_TEXT("Export CSV"));
    miExportHTML = action("miExportHTML", LANG_TEXT("Report..."));
    pmSessions = new QMenu(this);
    pmSessions->setObjectName(QStringLiteral("pmSessions"));
    pmSessions->addActions({miCopySelected, miCopyAll});
    pmSessions->addSeparator();
    pmSessions->addActions({miExport, miExportHTML});

    auto* pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    btnExport = new QPushButton(Tr(LANG_TEXT("Export CSV")), pnlBottom);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExportHTML = new QPushButton(Tr(LANG_TEXT("Report...")), pnlBottom);
    btnExportHTML->setObjectName(QStringLiteral("btnExportHTML"));
    CancelBtn = new QPushButton(Tr(LANG_TEXT("Close")), pnlBottom);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    for (QPushButton* b : {btnExport, btnExportHTML, CancelBtn})
        b->setAutoDefault(false);
    bottom->addWidget(btnExport);
    bottom->addWidget(btnExportHTML);
    bottom->addWidget(new TNoticeLine(pnlBottom), 1);
    bottom->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlTop);
    layout->addWidget(vstSessions, 1);
    layout->addWidget(pnlBottom);

    connect(cmbPeriod, &QComboBox::currentIndexChanged, this, &TDlgSessionHistory::cmbPeriodChange);
    connect(dtpFrom, &QDateTimeEdit::dateTimeChanged, this, &TDlgSessionHistory::dtpDateChange);
    connect(dtpTo, &QDateTimeEdit::dateTimeChanged, this, &TDlgSessionHistory::dtpDateChange);
    connect(edtUserFilter, &QLineEdit::returnPressed, this, &TDlgSessionHistory::edtUserFilterReturn);
    connect(btnFetch, &QPushButton::clicked, this, &TDlgSessionHistory::btnFetchClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TDlgSessionHistory::CancelBtnClick);
    connect(btnExport, &QPushButton::clicked, this, &TDlgSessionHistory::btnExportClick);
    connect(miExport, &QAction::triggered, this, &TDlgSessionHistory::btnExportClick);
    connect(btnExportHTML, &QPushButton::clicked, this, &TDlgSessionHistory::btnExportHTMLClick);
    connect(miExportHTML, &QAction::triggered, this, &TDlgSessionHistory::btnExportHTMLClick);
    connect(miCopySelected, &QAction::triggered, this, [this] { CopySelectedRowsToClipboard(vstSessions); });
    connect(miCopyAll, &QAction::triggered, this, [this] { CopyAllRowsToClipboard(vstSessions); });
}

void TDlgSessionHistory::SetupTree()
{
    vstSessions->setRootIsDecorated(false);
    vstSessions->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstSessions->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstSessions->setUniformRowHeights(true);
    vstSessions->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vstSessions, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos)
            {
                // A right click selects the row under it first, unless it is selected already.
                const QModelIndex index = vstSessions->indexAt(pos);
                if (index.isValid() && !vstSessions->selectionModel()->isSelected(index))
                    vstSessions->setCurrentIndex(index);
                UpdateActions();
                pmSessions->popup(vstSessions->viewport()->mapToGlobal(pos));
            });

    TTreeHeader* header = vstSessions->Header();
    header->SetCount(ColumnCount);
    header->SetAutoSizeIndex(0);

    TTreeModel* model = vstSessions->Model();
    model->OnGetText = [this](const TTreeNode* node, int column)
    {
        try
        {
            const auto* session = node->DataAs<TSessionRecord>();
            return FSessions && session ? GetCellText(*session, column) : QString();
        }
        catch (const std::exception& e)
        {
            LogDebug(LogCategory, QStringLiteral("TreeGetText exception: %s"), {QString::fromLocal8Bit(e.what())});
            return QString();
        }
    };
    model->OnCompare = [this](const TTreeNode* a, const TTreeNode* b, int column)
    { return CompareNodes(a, b, column); };
    connect(header->View(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order)
            {
                if (column >= 0 && column < ColumnCount)
                    vstSessions->Model()->Sort(nullptr, column, order, false);
            });
    vstSessions->OnAfterPaint = [this](QPainter& painter) { PaintEmptyText(painter); };
    connect(vstSessions->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TDlgSessionHistory::UpdateActions);
}

void TDlgSessionHistory::FillPeriodCombo()
{
    FUpdatingPeriod = true;
    cmbPeriod->clear();
    for (const char* name : PeriodNames)
        cmbPeriod->addItem(Tr(name));
    FUpdatingPeriod = false;
}

void TDlgSessionHistory::ApplyPeriod(int index)
{
    TDateTime from = 0;
    TDateTime to = 0;
    if (!TDlgEventLog::PeriodRange(index, Now(), from, to))
        return;
    FUpdatingPeriod = true;
    dtpFrom->setDateTime(DateTimeToQDateTime(from));
    dtpTo->setDateTime(DateTimeToQDateTime(to));
    FUpdatingPeriod = false;
}

void TDlgSessionHistory::ApplyCaption()
{
    const QString caption = FUserName.isEmpty()
                                ? Format(Tr(LANG_TEXT("Session history - %s")), {FServerName})
                                : Format(Tr(LANG_TEXT("Session history - %s@%s")), {FUserName, FServerName});
    setWindowTitle(caption);
    lblCaption->setText(caption);
}

QString TDlgSessionHistory::GetCellText(const TSessionRecord& ASession, int AColumn) const
{
    const auto time = [](TDateTime value) { return value == 0 ? QString() : LocaleDateTimeText(value); };
    switch (AColumn)
    {
    case 0:
        return ASession.User;
    case 1:
        return SessionStateDisplayName(ASession.State);
    case 2:
        return QString::number(ASession.SessionID);
    case 3:
        return time(ASession.LogonTime);
    case 4:
        return time(ASession.LogoffTime);
    case 5:
        return FormatSessionDuration(ASession.Duration);
    case 6:
        return FormatSessionDuration(ASession.ActiveDuration);
    case 7:
        return QString::number(ASession.DisconnectCount);
    case 8:
        return ASession.ClientAddress;
    default:
        return {};
    }
}

int TDlgSessionHistory::CompareNodes(const TTreeNode* A, const TTreeNode* B, int AColumn) const
{
    const auto* a = A->DataAs<TSessionRecord>();
    const auto* b = B->DataAs<TSessionRecord>();
    if (!a || !b)
        return 0;
    const auto compare = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    const auto ms = [](TDateTime value) { return RoundHalfEven(value * 86400000.0); };
    switch (AColumn)
    {
    case 0:
        return CompareTextAscii(a->User, b->User);
    case 1:
        return compare(int(a->State), int(b->State));
    case 2:
        return compare(a->SessionID, b->SessionID);
    case 3:
        return compare(ms(a->LogonTime), ms(b->LogonTime));
    case 4:
        return compare(ms(a->LogoffTime), ms(b->LogoffTime));
    case 5:
        return compare(ms(a->Duration), ms(b->Duration));
    case 6:
        return compare(ms(a->ActiveDuration), ms(b->ActiveDuration));
    case 7:
        return compare(a->DisconnectCount, b->DisconnectCount);
    case 8:
        return CompareTextAscii(a->ClientAddress, b->ClientAddress);
    default:
        return 0;
    }
}

bool TDlgSessionHistory::IsLoading() const
{
    return IsTaskActive(FTask);
}

void TDlgSessionHistory::StartLoadSessions()
{
    if (IsLoading() || !EventPeriodIsValid(this, dtpFrom, dtpTo))
        return;
    ClearResults();
    FDateFrom = QDateTimeToDateTime(dtpFrom->dateTime());
    FDateTo = QDateTimeToDateTime(dtpTo->dateTime());

    TLoadJob job;
    EventTimeRange(dtpFrom, dtpTo, job.TimeRangeBegin, job.TimeRangeEnd);
    job.ServerName = FServerName;
    job.UserName = FUserName;
    job.DateFrom = FDateFrom;
    job.DateTo = FDateTo;
    job.Token = FOperationManager.StartNew();
    SetBusy(true);
    LogInfo(LogCategory, Tr(LANG_TEXT("Loading session history from %s")), {FServerName});

    // The worker reads, rebuilds and sums up with copies; its completion reaches the dialog through a
    // guarded pointer and only while its token stands, so a closed or cancelled dialog is never touched.
    FTask = StartWaitableOnPool(
        ActionPool(),
        [guard = QPointer<TDlgSessionHistory>(this), job]
        {
            auto result = std::make_shared<TLoadResult>();
            try
            {
                TUserActivityDataList events;
                job.Token->ThrowIfCancelled();
                TEventLogSessionLoader(job.ServerName, job.UserName, job.TimeRangeBegin, job.TimeRangeEnd)
                    .LoadEvents(events, job.Token);
                job.Token->ThrowIfCancelled();
                result->Sessions = TSessionBuilder::BuildSessions(events, job.ServerName);
                job.Token->ThrowIfCancelled();
                result->Summary.Calculate(*result->Sessions);
                result->Analytics.Calculate(*result->Sessions, job.DateFrom, job.DateTo);
            }
            catch (const EOperationCancelledException&)
            {
                LogInfo(LogCategory, Tr(LANG_TEXT("Session history loading cancelled")));
                result->Sessions.reset();
            }
            catch (const std::exception& e)
            {
                const auto* ours = dynamic_cast<const Exception*>(&e);
                result->ErrorMessage = ours ? ours->Message() : QString::fromLocal8Bit(e.what());
                LogError(LogCategory, Tr(LANG_TEXT("Couldn't load session history from %s: %s")),
                         {job.ServerName, result->ErrorMessage});
                result->Sessions.reset();
            }
            RunOnMain(qApp,
                      [guard, token = job.Token, result]
                      {
                          if (token->IsCancelled() || !guard)
                              return;
                          guard->LoadCompleted(*result);
                      });
        });
}

void TDlgSessionHistory::LoadCompleted(TLoadResult& result)
{
    FErrorMessage = result.ErrorMessage;
    ClearResults();
    if (result.Sessions)
    {
        FSessions = std::move(result.Sessions);
        FSummary = result.Summary;
        FAnalytics = std::move(result.Analytics);
    }
    else
        FSessions = std::make_unique<TSessionRecordList>();
    ApplyUserFilter();
    SetBusy(false);
    AutoFitIfNeeded(FColumnSettings, vstSessions);
    vstSessions->viewport()->update();
    ShowSessionCount();
    if (!FErrorMessage.isEmpty())
        LogWarning(LogCategory, Tr(LANG_TEXT("Session history retrieval failed for %s: %s")),
                   {FServerName, FErrorMessage});
}

void TDlgSessionHistory::ShowSessionCount()
{
    const qsizetype visible = qsizetype(FVisibleIndices.size());
    const int32_t total = FSessions ? FSessions->Count() : 0;
    QString text;
    if (visible > 0 && visible < total)
        text = Format(Tr(LANG_TEXT("(%d of %d sessions)")), {int64_t(visible), total});
    else if (visible > 0)
        text = Format(Tr(LANG_TEXT("(%d sessions, %d users)")), {FSummary.TotalSessions, FSummary.UniqueUsers});
    lblSessionCount->setText(text);
    if (QLayout* layout = lblSessionCount->parentWidget()->layout())
        layout->activate();
}

void TDlgSessionHistory::ClearResults()
{
    vstSessions->Model()->Clear();
    FVisibleIndices.clear();
    FSessions.reset();
    vstSessions->viewport()->update();
    UpdateActions();
}

void TDlgSessionHistory::ApplyUserFilter()
{
    TTreeModel* model = vstSessions->Model();
    model->Clear();
    FVisibleIndices.clear();
    if (FSessions)
    {
        const QString filter = edtUserFilter->text().trimmed();
        FVisibleIndices.reserve(size_t(FSessions->Count()));
        std::vector<void*> rows;
        rows.reserve(size_t(FSessions->Count()));
        for (int32_t i = 0; i < FSessions->Count(); ++i)
        {
            const PSessionRecord session = FSessions->GetItem(i);
            if (filter.isEmpty() || MatchesUserFilter(session->User, filter))
            {
                FVisibleIndices.push_back(i);
                rows.push_back(session);
            }
        }
        model->AddChildren(nullptr, rows);
        const TTreeHeader* header = vstSessions->Header();
        if (header->SortColumn() >= 0)
            model->Sort(nullptr, header->SortColumn(), header->SortDirection(), false);
    }
    vstSessions->viewport()->update();
    UpdateActions();
}

void TDlgSessionHistory::SetBusy(bool busy)
{
    FBusy = busy;
    ActivityIndicator->setVisible(busy);
    for (QWidget* w : std::initializer_list<QWidget*>{vstSessions, btnFetch, cmbPeriod, dtpFrom, dtpTo, edtUserFilter})
        w->setEnabled(!busy);
    if (busy)
    {
        CancelBtn->setText(Tr(LANG_TEXT("Cancel")));
        lblSessionCount->clear();
    }
    else
        CancelBtn->setText(Tr(LANG_TEXT("Close")));
    UpdateActions();
    vstSessions->viewport()->update();
}

void TDlgSessionHistory::UpdateActions()
{
    const bool exportable = !FBusy && FSessions && FSessions->Count() > 0;
    const bool rows = !FBusy && vstSessions->Model()->RootNodeCount() > 0;
    btnExport->setEnabled(exportable);
    btnExportHTML->setEnabled(exportable);
    miExport->setEnabled(exportable);
    miExportHTML->setEnabled(exportable);
    miCopyAll->setEnabled(rows);
    miCopySelected->setEnabled(rows && vstSessions->SelectedCount() > 0);
}

void TDlgSessionHistory::PaintEmptyText(QPainter& painter)
{
    if (vstSessions->Model()->RootNodeCount() > 0)
        return;
    QString text;
    if (FSessions && !FErrorMessage.isEmpty())
        text = Tr(LANG_TEXT("Couldn't retrieve the information.")) + u'\n' +
               Format(Tr(LANG_TEXT("The error message was: %s")), {FErrorMessage});
    else if (FSessions && FSessions->Count() == 0)
        text = Tr(LANG_TEXT("No sessions found for the selected period"));
    else if (!FSessions && FBusy)
        text = Tr(LANG_TEXT("Retrieving session history..."));
    if (!text.isEmpty())
        DrawEmptyTreeText(vstSessions, painter, text);
}

void TDlgSessionHistory::cmbPeriodChange(int index)
{
    if (FUpdatingPeriod || index <= TDlgEventLog::pCustom)
        return;
    ApplyPeriod(index);
    StartLoadSessions();
}

void TDlgSessionHistory::dtpDateChange()
{
    if (FUpdatingPeriod)
        return;
    FUpdatingPeriod = true;
    cmbPeriod->setCurrentIndex(TDlgEventLog::pCustom);
    FUpdatingPeriod = false;
}

void TDlgSessionHistory::edtUserFilterReturn()
{
    if (FSessions && FSessions->Count() > 0)
    {
        ApplyUserFilter();
        ShowSessionCount();
    }
    else
        StartLoadSessions();
}

void TDlgSessionHistory::btnFetchClick()
{
    // While a load (or a cancelled one still ending) runs, Fetch cancels it; it never closes the dialog.
    if (IsLoading() || FBusy)
    {
        FOperationManager.CancelCurrent();
        SetBusy(false);
    }
    else
        StartLoadSessions();
}

void TDlgSessionHistory::CancelBtnClick()
{
    if (FBusy)
    {
        FOperationManager.CancelCurrent();
        SetBusy(false);
        return;
    }
    reject();
}

void TDlgSessionHistory::btnExportClick()
{
    if (!FSessions || FSessions->Count() == 0)
        return;
    ExportTreeToCsv(vstSessions, QStringLiteral("session_history"));
}

void TDlgSessionHistory::btnExportHTMLClick()
{
    if (!FSessions || FSessions->Count() == 0)
        return;
    const TReportSectionDefs sections = TSessionHistoryExporter::Sections();
    const QString fileName = Format(QStringLiteral("session_history_%s_%s.html"),
                                    {FServerName, LocalNow().toString(QStringLiteral("yyyyMMddhhmmss"))});
    const TReportExportResult options = ExecuteReportExportOptions(
        this, TSessionHistoryExporter::GetTemplateDirectory(), ReportSectionCaptions(sections),
        QStringLiteral("DlgSessionHistoryExport"), fileName);
    if (!options.Accepted)
        return;
    try
    {
        TSessionHistoryExporter::ExportToHTML(options.OutputPath, options.TemplatePath, *FSessions, FSummary,
                                              FAnalytics, FServerName, FDateFrom, FDateTo, options.EnabledSections,
                                              &FVisibleIndices);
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

void TDlgSessionHistory::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    SetEditHint(edtUserFilter, Tr(LANG_TEXT("Filter by user (e.g. admin*)")), 0.62f);
    if (FFirstShow)
    {
        FFirstShow = false;
        StartLoadSessions();
    }
}

void TDlgSessionHistory::keyPressEvent(QKeyEvent* event)
{
    // Escape answers like the Close button: while loading it cancels the load.
    if (event->key() == Qt::Key_Escape)
    {
        CancelBtnClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShowSessionHistoryDialog(const QString& AServer, const QString& AUser, QWidget* owner)
{
    TDlgSessionHistory dialog(owner ? owner : EventDialogOwner(), AServer, AUser);
    dialog.ApplyCaption();
    dialog.exec();
}
