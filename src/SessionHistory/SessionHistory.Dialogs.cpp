/*
 * Shows the sessions of one server, and optionally one user, in a table that can be filtered,
 * copied and exported. A read gets copies of its inputs in a TLoadJob; its work loads the events,
 * builds the sessions and sums them up, and the TLoadResult goes to LoadCompleted. From then on
 * FSessions owns the sessions, while the table rows only point into it, so rows must be cleared
 * before the list is released. Filtering works on the loaded list without another read and records
 * the visible positions in FVisibleIndices for the count and the HTML report. Whether FSessions is
 * null or merely empty decides which text an empty table shows.
 */
#include "SessionHistory.Dialogs.h"

#include "Common.AsciiText.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.Forms.Stored.h"
#include "Common.Math.h"
#include "EventLog.Types.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "SessionHistory.Builder.h"
#include "SessionHistory.Charts.h"
#include "SessionHistory.Export.h"
#include "SessionHistory.Loader.h"
#include "Tree.ColumnLayout.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace SessionHistoryDialogsUnit
{
const QString LogCategory = QStringLiteral("SessionHistory");
// The period and the window size are stored under this prefix, so changing it would lose what
// users have saved.
const QString SettingsPrefix = QStringLiteral("DlgSessionHistory");
// Has to agree with the caption list and the widths in the constructor, and with the column
// numbers in GetCellText and CompareNodes.
constexpr int ColumnCount = 9;
constexpr int LogonTimeColumn = 3;
constexpr int DefaultPeriod = TEventPeriodDialog::pLast7Days;

QString Tr(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

// Matches a whole text against a file-name mask: "*" any run, "?" one character, "[...]" one of a set
// ("[!...]" none of it, "a-c" a range). False in valid when a set is not closed.
bool MatchMask(const QString& text, qsizetype t, const QString& mask, qsizetype m, bool& valid)
{
    // On each round the text before t has already been matched by the mask before m. Only a star
    // needs a choice, and it makes that by recursion; everything else moves forward one step at a
    // time.
    while (m < mask.size())
    {
        const QChar c = mask[m];
        if (c == u'*')
        {
            // Several stars in a row mean the same as one, so they are skipped together and cause
            // only one level of recursion.
            while (m < mask.size() && mask[m] == u'*')
                ++m;
            if (m == mask.size())
                return true;
            // Tries each length the star could cover, the empty one first. For "admin" and "a*n"
            // the rest "n" is tried at "dmin", "min" and "in" before it fits at the last letter.
            // The end of the text is tried too, which lets the check for an unclosed set run
            // there.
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
            // The first "]" closes the set, even directly after the "[". So "[]" matches no
            // character, and "[!]" matches any one character.
            const qsizetype close = mask.indexOf(u']', m + 1);
            if (close < 0)
            {
                // Tells the caller that the mask itself is faulty, which is different from a text
                // that does not match.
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
                // A range needs a character on both sides of the hyphen within the set. In "[a-]"
                // the hyphen is therefore an ordinary character, and "[c-a]" matches nothing.
                if (i + 2 < close && mask[i + 1] == u'-')
                {
                    hit = hit || (text[t] >= mask[i] && text[t] <= mask[i + 2]);
                    i += 2;
                }
                else
                    hit = hit || text[t] == mask[i];
            }
            // Fails both for a miss in a plain set and for a hit in a negated one.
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
    // The mask is used up, so any text left over means no match: "jo" does not match "john".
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
    // Shared ownership keeps the token alive for the worker even if the dialog goes first.
    std::shared_ptr<ICancellationToken> Token;
};
} // namespace SessionHistoryDialogsUnit

using namespace SessionHistoryDialogsUnit;

struct TDlgSessionHistory::TLoadResult
{
    // Null after a cancelled or failed read; ErrorMessage tells the two apart, as a cancel leaves
    // it empty.
    std::unique_ptr<TSessionRecordList> Sessions;
    TSessionSummary Summary;
    TSessionAnalytics Analytics;
    QString ErrorMessage;
};

// Without "*" or "?" the filter is searched for anywhere in the name; with one of them it must
// match the whole name. So "min" finds "Administrator", "min*" does not, and "*min*" does again.
// Square brackets alone do not make a mask: "[ab]" is looked up as plain text.
bool MatchesUserFilter(const QString& AUser, const QString& AFilter)
{
    if (AFilter.isEmpty())
        return true;
    if (!AFilter.contains(u'*') && !AFilter.contains(u'?'))
        return AUser.contains(AFilter, Qt::CaseInsensitive);
    bool valid = true;
    // The mask compares exact characters, so both sides are lowered first to ignore case.
    const bool matched = MatchMask(AUser.toLower(), 0, AFilter.toLower(), 0, valid);
    // A mask with an unclosed set, such as "[ab*", is looked up as plain text instead of matching
    // nothing.
    if (!valid)
        return AUser.contains(AFilter, Qt::CaseInsensitive);
    return matched;
}

// Sets up the actions, the menu and the columns on the table that the base class provides. The
// order matters: the actions must exist before they go into the menu, the buttons and the
// connections, and the column settings must be complete before ApplyToTree hands them to the
// table.
TDlgSessionHistory::TDlgSessionHistory(QWidget* AOwner, const QString& AServer, const QString& AUser)
    : TEventPeriodDialog(AOwner, AServer, AUser, LogCategory, LANG_TEXT("Session history"),
                         QStringLiteral("lblCaption"), QStringLiteral("lblSessionCount"), QStringLiteral("vstSessions"))
{
    setObjectName(QStringLiteral("DlgSessionHistory"));
    setWindowTitle(Tr(LANG_TEXT("Session history")));
    vstSessions = Table();
    setMinimumSize(900, 400);

    miCopySelected = MakeTableAction("miCopySelected", LANG_TEXT("Copy selected"), false);
    miCopySelected->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the table or one of its children has the focus. For that the
    // action must also be added to the table itself, as being in the popup menu is not enough.
    miCopySelected->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    vstSessions->addAction(miCopySelected);
    miCopyAll = MakeTableAction("miCopyAll", LANG_TEXT("Copy all"), false);
    miExport = MakeTableAction("miExport", LANG_TEXT("Export CSV"), false);
    miExportHTML = MakeTableAction("miExportHTML", LANG_TEXT("Report..."), false);
    pmSessions = new QMenu(this);
    pmSessions->setObjectName(QStringLiteral("pmSessions"));
    pmSessions->addActions({miCopySelected, miCopyAll});
    pmSessions->addSeparator();
    pmSessions->addActions({miExport, miExportHTML});
    AddExportButtons(miExport, miExportHTML);
    SetPopup(pmSessions, true);
    vstSessions->Header()->SetCount(ColumnCount);
    vstSessions->Header()->SetAutoSizeIndex(0);
    vstSessions->Model()->OnCompare = [this](const TTreeNode* a, const TTreeNode* b, int column)
    { return CompareNodes(a, b, column); };

    connect(edtUserFilter, &QLineEdit::returnPressed, this, &TDlgSessionHistory::edtUserFilterReturn);
    connect(miExport, &QAction::triggered, this, &TDlgSessionHistory::btnExportClick);
    connect(miExportHTML, &QAction::triggered, this, &TDlgSessionHistory::btnExportHTMLClick);
    connect(miCopySelected, &QAction::triggered, this, [this] { CopySelectedRowsToClipboard(vstSessions); });
    connect(miCopyAll, &QAction::triggered, this, [this] { CopyAllRowsToClipboard(vstSessions); });

    int period = ReadDialogInteger(SettingsPrefix, QStringLiteral("PeriodIndex"), DefaultPeriod);
    // The stored number may be out of range, so it is checked before it is used as an index.
    if (period < 0 || period >= PeriodCount)
        period = DefaultPeriod;
    SelectPeriod(period);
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
            // This is a copy, so the new width takes effect only through SetColumns.
            TColumnState state = FColumnSettings.FColumns.Columns(column);
            state.FWidth = widths[column];
            FColumnSettings.FColumns.SetColumns(column, state);
        }
        FColumnSettings.SetSort(LogonTimeColumn, TColumnSortDirection::csdDescending); // newest first
    }
    // Columns 2, 5, 6 and 7 are the session ID, the duration, the active time and the disconnects.
    FColumnSettings.ApplyFirstRunDefaults(TColumnListTable{QString(), nullptr, ColumnCount, {2, 5, 6, 7}, {}});
    ApplyToTree(FColumnSettings, vstSessions);
    RestoreControlSize(this, SettingsPrefix, 900, 550);
    SetBusy(false);
    LogDebug(LogCategory, QStringLiteral("Session history dialog created for server: %s"), {AServer});
}

// The table still exists here, since child widgets are destroyed later by the base class, so its
// layout can be read and saved. ClearResults must empty the table now: FSessions is destroyed
// before the table, and the rows would be left pointing at released sessions.
TDlgSessionHistory::~TDlgSessionHistory()
{
    CaptureFromTree(FColumnSettings, vstSessions);
    FColumnSettings.SaveToStorage();
    SaveFormSize(this, SettingsPrefix);
    WriteDialogInteger(SettingsPrefix, QStringLiteral("PeriodIndex"), PeriodIndex());
    ClearResults();
    LogDebug(LogCategory, QStringLiteral("Session history dialog destroyed"));
}

void TDlgSessionHistory::ApplyCaption()
{
    // Names the user as "user@server" when the dialog was opened for one user, and only the server
    // otherwise.
    const QString caption = FUserName.isEmpty()
                                ? Format(Tr(LANG_TEXT("Session history - %s")), {FServerName})
                                : Format(Tr(LANG_TEXT("Session history - %s@%s")), {FUserName, FServerName});
    setWindowTitle(caption);
    lblCaption->setText(caption);
}

QString TDlgSessionHistory::GetCellText(const TSessionRecord& ASession, int AColumn) const
{
    // A time of 0 is a logon or logoff that is not known and gives an empty cell rather than the
    // date that 0 stands for.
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

// Compares the values behind the cells, not their texts: as text, "12m5s" would come before
// "2m5s". The state goes by its enum order, not by its translated name. A node without a session
// counts as equal to any other.
int TDlgSessionHistory::CompareNodes(const TTreeNode* A, const TTreeNode* B, int AColumn) const
{
    const auto* a = A->DataAs<TSessionRecord>();
    const auto* b = B->DataAs<TSessionRecord>();
    if (!a || !b)
        return 0;
    // Compares without subtracting, because the difference of two unsigned session IDs would wrap
    // round: 3 - 5 gives a huge positive number.
    const auto compare = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    // Times are counted in days, so half a day becomes 43200000 milliseconds. Rounding to whole
    // milliseconds makes times equal that differ only by floating-point noise. An unknown time of
    // 0 sorts as the earliest.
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

QString TDlgSessionHistory::CellText(const TTreeNode* node, int column) const
{
    const auto* session = node->DataAs<TSessionRecord>();
    // The node's pointer leads into the list that FSessions owns, so nothing is read through it
    // without that list.
    return FSessions && session ? GetCellText(*session, column) : QString();
}

void TDlgSessionHistory::StartLoadSessions()
{
    TLoadJob job;
    // Both checks come before ClearResults, so a second start during a read, or a period that is
    // not accepted, leaves the present rows alone.
    if (IsLoading() || !TakePeriod(job.TimeRangeBegin, job.TimeRangeEnd))
        return;
    ClearResults();
    job.ServerName = FServerName;
    job.UserName = FUserName;
    job.DateFrom = FDateFrom;
    job.DateTo = FDateTo;
    job.Token = NewReadToken();
    // With FSessions already cleared, being busy makes EmptyText show that the history is being
    // retrieved.
    SetBusy(true);
    LogInfo(LogCategory, Tr(LANG_TEXT("Loading session history from %s")), {FServerName});

    // The worker reads, rebuilds and sums up with copies; what it finds reaches the dialog only while the
    // dialog lives and the token stands.
    RunRead(
        job.Token,
        [job]
        {
            auto result = std::make_shared<TLoadResult>();
            try
            {
                TUserActivityDataList events;
                // The token is checked again between the steps, so a cancel does not have to wait
                // for all of them. The two Calculate calls run without a check between them.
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
                // A cancel is not an error: the message stays empty, so no failure is shown for
                // it.
                LogInfo(LogCategory, Tr(LANG_TEXT("Session history loading cancelled")));
                result->Sessions.reset();
            }
            catch (const std::exception& e)
            {
                result->ErrorMessage = ExceptionMessage(e);
                LogError(LogCategory, Tr(LANG_TEXT("Couldn't load session history from %s: %s")),
                         {job.ServerName, result->ErrorMessage});
                // Also drops a list that was built before a later step failed, so sessions are not
                // shown with unfinished sums.
                result->Sessions.reset();
            }
            return result;
        },
        [this](std::optional<std::shared_ptr<TLoadResult>> result, const QString& error)
        {
            // When the work gave no result there is only an error text. It is wrapped in an empty
            // result, so that LoadCompleted has one form to deal with.
            if (!result)
            {
                result.emplace(std::make_shared<TLoadResult>());
                (*result)->ErrorMessage = error;
            }
            LoadCompleted(**result);
        });
}

void TDlgSessionHistory::LoadCompleted(TLoadResult& result)
{
    // Set ahead of the redraws below, as EmptyText reads it to choose its text.
    FErrorMessage = result.ErrorMessage;
    ClearResults();
    if (result.Sessions)
    {
        // Only the ownership moves; the sessions keep their addresses, so the rows made below can
        // point at them.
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

// With 5 of 40 sessions visible it shows "(5 of 40 sessions)"; with all visible it shows the
// sessions and users from the summary. When no row is visible the text is empty, even if the
// filter hides loaded sessions.
void TDlgSessionHistory::ShowSessionCount()
{
    const qsizetype visible = qsizetype(FVisibleIndices.size());
    const int32_t total = FSessions ? FSessions->Count() : 0;
    QString text;
    if (visible > 0 && visible < total)
        text = Format(Tr(LANG_TEXT("(%d of %d sessions)")), {int64_t(visible), total});
    else if (visible > 0)
        text = Format(Tr(LANG_TEXT("(%d sessions, %d users)")), {FSummary.TotalSessions, FSummary.UniqueUsers});
    ShowCountText(text);
}

void TDlgSessionHistory::ClearResults()
{
    // The rows go first, because they point at the sessions that FSessions.reset() releases. The
    // summary and analytics keep their old values, which are used only when there are sessions
    // again.
    vstSessions->Model()->Clear();
    FVisibleIndices.clear();
    FSessions.reset();
    vstSessions->viewport()->update();
    UpdateActions();
}

// Rebuilds the rows from the loaded sessions. Called without a list, it leaves the table empty.
void TDlgSessionHistory::ApplyUserFilter()
{
    std::vector<void*> rows;
    FVisibleIndices.clear();
    if (FSessions)
    {
        const QString filter = edtUserFilter->text().trimmed();
        FVisibleIndices.reserve(size_t(FSessions->Count()));
        rows.reserve(size_t(FSessions->Count()));
        for (int32_t i = 0; i < FSessions->Count(); ++i)
        {
            const PSessionRecord session = FSessions->GetItem(i);
            if (filter.isEmpty() || MatchesUserFilter(session->User, filter))
            {
                // Holds the position in the full list, not the row number, and stays in list order
                // however the table is sorted. The HTML report gets these positions.
                FVisibleIndices.push_back(i);
                rows.push_back(session);
            }
        }
    }
    FillRows(rows);
    vstSessions->viewport()->update();
    UpdateActions();
}

// Export depends on the loaded sessions, so it stays enabled when the filter hides them all.
// Copying needs rows in the table, and copying a selection needs a selected row too.
void TDlgSessionHistory::UpdateActions()
{
    const bool exportable = !IsBusy() && FSessions && FSessions->Count() > 0;
    const bool rows = !IsBusy() && vstSessions->Model()->RootNodeCount() > 0;
    miExport->setEnabled(exportable);
    miExportHTML->setEnabled(exportable);
    miCopyAll->setEnabled(rows);
    miCopySelected->setEnabled(rows && vstSessions->SelectedCount() > 0);
}

QString TDlgSessionHistory::EmptyText() const
{
    // The error comes first, because a failed read also leaves an empty list and would otherwise
    // be shown as a period without sessions. If only the filter has emptied the table, no text is
    // given.
    if (FSessions && !FErrorMessage.isEmpty())
        return Tr(LANG_TEXT("Couldn't retrieve the information.")) + u'\n' +
               Format(Tr(LANG_TEXT("The error message was: %s")), {FErrorMessage});
    if (FSessions && FSessions->Count() == 0)
        return Tr(LANG_TEXT("No sessions found for the selected period"));
    if (!FSessions && IsBusy())
        return Tr(LANG_TEXT("Retrieving session history..."));
    return {};
}

void TDlgSessionHistory::edtUserFilterReturn()
{
    // Loaded sessions are filtered at once, without reading the log again. Without any, Enter
    // starts a read, and LoadCompleted then applies the same filter.
    if (FSessions && FSessions->Count() > 0)
    {
        ApplyUserFilter();
        ShowSessionCount();
    }
    else
        StartLoadSessions();
}

void TDlgSessionHistory::btnExportClick()
{
    if (!FSessions || FSessions->Count() == 0)
        return;
    // Writes what the table holds, so the filter applies here too.
    ExportTreeToCsv(vstSessions, QStringLiteral("session_history"));
}

void TDlgSessionHistory::btnExportHTMLClick()
{
    if (!FSessions || FSessions->Count() == 0)
        return;
    // The suggested file name carries the server and the local time to the second, so that reports
    // made one after another get different names.
    RunReportExport(TSessionHistoryExporter::Sections(), TSessionHistoryExporter::GetTemplateDirectory(),
                    QStringLiteral("DlgSessionHistoryExport"),
                    Format(QStringLiteral("session_history_%s_%s.html"),
                           {FServerName, LocalNow().toString(QStringLiteral("yyyyMMddhhmmss"))}),
                    [this](const TReportExportResult& options)
                    {
                        // The exporter gets the full list with its summary and analytics, and the
                        // visible positions as a separate argument. It receives only references
                        // and a pointer to the dialog's own data, so these must not change during
                        // the call.
                        TSessionHistoryExporter::ExportToHTML(options.OutputPath, options.TemplatePath, *FSessions,
                                                              FSummary, FAnalytics, FServerName, FDateFrom, FDateTo,
                                                              options.EnabledSections, &FVisibleIndices);
                    });
}

// Blocks until the dialog is closed. The dialog lives on the stack, so its destructor then stores
// the column layout, size and period.
void ShowSessionHistoryDialog(const QString& AServer, const QString& AUser, QWidget* owner)
{
    TDlgSessionHistory dialog(owner ? owner : EventDialogOwner(), AServer, AUser);
    dialog.ApplyCaption();
    dialog.exec();
}
