/*
 * Turns the live server, session and process lists into an HTML status report. TakeSnapshot copies
 * what the report shows into plain rows, BuildContent makes template values from that snapshot,
 * and WriteReport fills the template with them and saves the result. A bit mask of sections
 * decides which charts and tables are made, and the detail level limits the session and process
 * rows. Those two tables go into the values as sources that share the snapshot and write their
 * rows when called, in parts on the compute pool. The lists are read while the snapshot is taken,
 * and the later steps work from the snapshot alone.
 */
#include "WTS.Report.h"

#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.FormatUtils.h"
#include "Common.HugePages.h"
#include "Common.Math.h"
#include "Common.RunOnPool.h"
#include "Common.TimeUtils.h"
#include "Common.WorkerPools.h"
#include "General.Manager.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "Logging.Logger.h"
#include "Report.Charts.h"
#include "WTS.Columns.h"
#include "WTS.Processes.h"
#include "WTS.Servers.h"
#include "WTS.Users.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
const QString Category = QStringLiteral("Report");
const QString LineBreak = QStringLiteral("\r\n");
// The most servers that CollectLoad keeps, and so the most bars in the two charts drawn per
// server.
constexpr int32_t LoadEntries = 20;

QString T(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

// The enum value is the bit's number: a section of value 3 is tested with 1 << 3, which is 8. The
// same value is the section's place in Sections(), so the two orders have to agree.
bool SectionOn(int32_t sections, TStatusReportSection section)
{
    return (sections & (1 << int(section))) != 0;
}

// Table rows appended to a reserved buffer: plain cells, then number cells, every text escaped. With a
// sink the buffer is handed on in blocks and used again, so a long table is never held whole.
class TRowWriter
{
public:
    // About 250 characters a row: seven cells of tags and texts.
    explicit TRowWriter(qsizetype expectedRows) { FText.reserve(expectedRows * 250); }
    // The buffer is emptied after the row that fills a block, so it can outgrow the block by part
    // of a row. The extra 1024 characters make room for that, and a longer row makes the buffer
    // grow. The sink is kept by address and must outlive the writer.
    explicit TRowWriter(const TReportPieceSink& sink) : FSink(&sink) { FText.reserve(BlockSize + 1024); }
    void Begin() { FText += RowOpen(); }
    void Cell(const QString& text) { Wrap(CellOpen(), HtmlEscape(text)); }
    // The text goes in as it is, so it must be finished mark-up such as a badge from StateBadge.
    void Markup(const QString& markup) { Wrap(CellOpen(), markup); }
    // For a text that the caller escaped once and repeats on many rows. Passing it to Cell would
    // escape it twice and turn an ampersand into visible entity text.
    void EscapedCell(const QString& escaped) { Wrap(CellOpen(), escaped); }
    void Number(const QString& text) { Wrap(NumberOpen(), HtmlEscape(text)); }
    void End()
    {
        // The size is checked here and not in the cell methods, so a block handed on from here
        // ends with a whole row.
        FText += RowClose();
        if (FSink && FText.size() >= BlockSize)
            Flush();
    }
    // For a writer without a sink, where the buffer holds the whole table. With a sink it would
    // give just the rows since the last flush.
    QString Take() { return std::move(FText); }
    // With a sink: hands on what the buffer holds.
    void Flush()
    {
        // The buffer is cleared right after the call, so the sink must have used or copied the
        // text by the time it returns.
        if (FSink && !FText.isEmpty())
            (*FSink)(FText);
        FText.truncate(0); // keeps the capacity
    }

private:
    // At about 250 characters a row, the buffer is handed on after roughly 130 rows.
    static constexpr qsizetype BlockSize = 1 << 15; // characters
    // The tags as UTF-16 texts made once, so appending them converts nothing.
    static const QString& RowOpen()
    {
        static const QString tag = QStringLiteral("<tr>");
        return tag;
    }
    static const QString& RowClose()
    {
        static const QString tag = QStringLiteral("</tr>") + LineBreak;
        return tag;
    }
    static const QString& CellOpen()
    {
        static const QString tag = QStringLiteral("<td>");
        return tag;
    }
    static const QString& NumberOpen()
    {
        static const QString tag = QStringLiteral("<td class=\"num\">");
        return tag;
    }
    void Wrap(const QString& open, const QString& content)
    {
        static const QString close = QStringLiteral("</td>");
        FText += open;
        FText += content;
        FText += close;
    }

    // Null for a writer whose text is fetched with Take.
    const TReportPieceSink* FSink = nullptr;
    QString FText;
};

QString StateBadge(TServerAvailability availability)
{
    switch (availability)
    {
    case TServerAvailability::saOnline:
        return QStringLiteral("<span class=\"pill ok\">") + HtmlEscape(T("Online")) + QStringLiteral("</span>");
    case TServerAvailability::saNotResponding:
        return QStringLiteral("<span class=\"pill bad\">") + HtmlEscape(T("Not responding")) +
               QStringLiteral("</span>");
    // Pending, and a value that the switch doesn't name, both end at the waiting badge below.
    case TServerAvailability::saPending:
        break;
    }
    return QStringLiteral("<span class=\"pill idle\">") + HtmlEscape(T("Waiting for data")) + QStringLiteral("</span>");
}

// Empty when nothing was cut, so the report shows no note. With 200 rows written out of 950 it
// names both numbers.
QString RowsNote(int32_t written, int32_t total)
{
    if (written >= total)
        return QString();
    return Format(T("Showing %d of %d rows. Choose a fuller detail level for the rest."), {written, total});
}

struct TTotals
{
    int32_t ServersOnline = 0;
    int32_t Sessions = 0;
    int32_t Active = 0;
    int32_t Idle = 0;
    int32_t Disconnected = 0;
    int32_t Processes = 0;
};

// Adds up the lists that are current. A server whose current list is null adds nothing to the sums
// of that list, though it can still count as online.
TTotals CountTotals(const TWTServerList& servers)
{
    TTotals totals;
    for (const auto& server : servers.Items())
    {
        if (server->Availability() == TServerAvailability::saOnline)
            ++totals.ServersOnline;
        if (const TWTSUserList* users = server->CurrentUserList())
        {
            totals.Sessions += users->Count();
            totals.Active += users->CountActive();
            totals.Idle += users->CountIdle();
            totals.Disconnected += users->CountDisconnected();
        }
        if (const TWTSProcessList* processes = server->CurrentProcessList())
            totals.Processes += processes->Count();
    }
    return totals;
}

// The cells are the texts that the server list shows in these columns; a test holds the two together.
QString ServerRows(const TStatusReportSnapshot& snapshot)
{
    // A zero becomes an empty cell.
    const auto count = [](int64_t value) { return value ? QString::number(value) : QString(); };
    TRowWriter rows(qsizetype(snapshot.Servers.size()));
    for (const TStatusServerRow& server : snapshot.Servers)
    {
        rows.Begin();
        rows.Cell(server.Caption);
        // The badge is an index into Badges, which TakeSnapshot fills only when the servers
        // section is on. This method is called under the same condition.
        rows.Markup(snapshot.Badges[server.Badge]);
        // The first count is widened so that the whole sum is made in 64 bits.
        rows.Number(count(int64_t(server.Active) + server.Idle + server.Disconnected));
        rows.Number(count(server.Active));
        rows.Number(count(server.Disconnected));
        // Without valid counters the cell stays empty, since a percentage would look like a
        // measured load.
        rows.Number(server.Counters ? FormatPercent(server.CPUUsage, true, true) : QString());
        rows.Number(snapshot.General.SizeText(double(server.MemoryUsage), -1, true));
        rows.End();
    }
    return rows.Take();
}

// Calls take(item, server ordinal) for the items of every current list, server by server, until the limit
// (over all servers); the count taken.
template <typename TList, typename TTake>
int32_t TakeRows(const TWTServerList& servers, TList* (TWTServer::*current)() const, int32_t limit, TTake take)
{
    int32_t taken = 0;
    int32_t ordinal = -1;
    for (const auto& server : servers.Items())
    {
        // Counted before the null check, so a server without a current list still uses up its
        // number. The ordinal is thus the server's position in the list, which TServerCaptions
        // uses as an index.
        ++ordinal;
        const TList* list = (server.get()->*current)();
        if (!list)
            continue;
        for (const auto& item : list->Items())
        {
            // A negative limit means no limit. With a limit of 25 and lists of 10 and 40 items,
            // the first gives 10 and the second 15, and the return then leaves both loops.
            if (limit >= 0 && taken >= limit)
                return taken;
            take(*item, ordinal);
            ++taken;
        }
    }
    return taken;
}

// The server column's text of each server that has rows, taken from its first row (the lists show the same
// text on every row of a server), and its index in the snapshot's captions.
class TServerCaptions
{
public:
    // The vector has one place per server, and -1 marks a server that has no caption yet. The
    // captions are kept by reference, so the list passed in must outlive this object.
    TServerCaptions(int32_t servers, QStringList& captions) : FIndex(size_t(servers), -1), FCaptions(captions) {}
    template <typename TItem> int32_t IndexFor(int32_t server, const TItem& item, int column)
    {
        int32_t& index = FIndex[size_t(server)];
        if (index < 0)
        {
            // The size before the append is the index of the caption about to be added. If only
            // servers 0 and 2 have rows, they get captions 0 and 1, and server 1 gets none.
            index = int32_t(FCaptions.size());
            FCaptions.append(item.GetTextForColumn(column));
        }
        return index;
    }

private:
    std::vector<int32_t> FIndex;
    QStringList& FCaptions;
};

QString StatesChart(const TTotals& totals)
{
    // With no sessions in these three states there is nothing to divide, so the chart's place in
    // the report stays empty.
    if (totals.Active == 0 && totals.Disconnected == 0 && totals.Idle == 0)
        return QString();
    return SvgDonutChart({{T("Active"), totals.Active, QStringLiteral("#16a34a")},
                          {T("Disconnected"), totals.Disconnected, QStringLiteral("#d97706")},
                          {T("Idle"), totals.Idle, QStringLiteral("#64748b")}},
                         T("sessions"), 320, 200);
}

QString PerServerChart(const QList<TServerLoad>& load)
{
    TReportSlices slices;
    slices.reserve(load.size());
    for (const TServerLoad& entry : load)
        slices.append({entry.Name, entry.Sessions, QStringLiteral("#2563eb")});
    // The height grows with the number of bars: 5 servers give 22 * 5 + 40 = 150.
    return SvgHBarChart(slices, 350, 22 * int(load.size()) + 40);
}

QString LoadChart(const QList<TServerLoad>& load)
{
    QStringList labels;
    QList<int> values;
    for (const TServerLoad& entry : load)
    {
        labels.append(entry.Name);
        // A server without current counters comes from CollectLoad with -1 as its load, and that
        // mark is passed on to the chart, not replaced by zero.
        values.append(int(RoundHalfEven(entry.CPU)));
    }
    return SvgBarChart(labels, values, QStringLiteral("#2563eb"), 900, 200, true);
}

// A caption is repeated on every row of its server, so it is escaped once per table here and the
// rows look it up by index.
QStringList EscapedServerCaptions(const TStatusReportSnapshot& snapshot)
{
    QStringList escaped;
    escaped.reserve(snapshot.ServerCaptions.size());
    for (const QString& caption : snapshot.ServerCaptions)
        escaped.append(HtmlEscape(caption));
    return escaped;
}

// Rows [from, to) of a table, written to a sink.
using TRowRangeWriter = std::function<void(size_t from, size_t to, const TReportPieceSink& sink)>;

// The rows' texts are most of a large report's time (a thousand servers hold hundreds of thousands of
// rows): they are made in parts side by side on the compute pool while this thread hands the finished ones to
// the sink in the rows' order, so the making never waits for the writing. At most a few parts per thread are
// made ahead of the sink, so that only their texts are held. This thread makes parts too whenever the next
// one is not ready, so the rows are written even when the pool runs none of its helpers.
void WriteRowsInParts(size_t count, const TRowRangeWriter& write, const TReportPieceSink& sink)
{
    constexpr size_t RowsPerPart = 2048;
    // Rounded up, so that a last part with fewer rows counts too: 5000 rows make 3 parts.
    const size_t parts = (count + RowsPerPart - 1) / RowsPerPart;
    // A table that fits in one part, or an empty one, is written straight to the sink on this
    // thread, without the shared state or the pool.
    if (parts <= 1)
    {
        write(0, count, sink);
        return;
    }
    // At least one, because the number of slots is derived from it and is used as a divisor.
    const size_t threads = size_t(std::max(1, ComputePool().maxThreadCount()));
    // Helpers that start after the last part was taken find nothing left and never touch write.
    struct TShared
    {
        explicit TShared(size_t parts, size_t ahead) : Parts(parts), Ahead(ahead), Texts(ahead), Made(ahead, false) {}
        // The state is held by shared pointers because a helper may start only after the caller
        // has returned. The parts from Written up to Next are those in work or waiting for the
        // sink. There are never more of them than Ahead, so no two of them share a slot.
        const size_t Parts;
        const size_t Ahead;
        // Guards Next, Written, Texts and Made. It is released while a part's text is made and
        // while the sink runs, so neither holds up the other threads.
        std::mutex Lock;
        // Signalled when a part is finished and when one is taken out for the sink, which makes
        // room for another.
        std::condition_variable Changed;
        size_t Next = 0;            // the first part nobody took
        size_t Written = 0;         // the parts handed to the sink
        std::vector<QString> Texts; // part i in Texts[i % Ahead]
        // True while the slot holds a finished text that has not been taken out for the sink.
        std::vector<bool> Made;
        const TRowRangeWriter* Write = nullptr; // read only for a part taken, so only while the caller waits
        size_t Count = 0;
    };
    // Two slots per thread. With 8 threads there are 16 slots, and part 17 shares slot 1 with part
    // 1, so it can't be taken until part 1 has left the slot.
    const auto shared = std::make_shared<TShared>(parts, 2 * threads);
    // Set before the helpers are started, as they read both fields without the lock.
    shared->Write = &write;
    shared->Count = count;
    // Makes part i's text and puts it in its slot.
    const auto make = [](TShared& state, size_t part)
    {
        QString text;
        text.reserve(qsizetype(RowsPerPart) * 250);
        // The last part may be short: of 5000 rows, part 2 covers 4096 up to 5000.
        const size_t from = part * RowsPerPart;
        (*state.Write)(from, std::min(state.Count, from + RowsPerPart),
                       [&text](QStringView piece) { text.append(piece); });
        // The text is made without the lock, which is taken only to store it.
        std::lock_guard guard(state.Lock);
        state.Texts[part % state.Ahead] = std::move(text);
        state.Made[part % state.Ahead] = true;
        // The writing thread and the helpers wait on the same condition for different reasons, so
        // all are woken. Waking a single one could pick a helper that still has no room, while the
        // writer goes on waiting for this part.
        state.Changed.notify_all();
    };
    // One fewer than the parts, because this thread makes parts too: 3 parts need no more than 2
    // helpers.
    const size_t helpers = std::min(parts - 1, threads);
    for (size_t helper = 0; helper < helpers; ++helper)
        StartOnPool(ComputePool(),
                    [shared, make]
                    {
                        HelpWithoutPreempting();
                        std::unique_lock guard(shared->Lock);
                        for (;;)
                        {
                            // A helper sleeps while the slots are full and wakes either to take a
                            // part or to find that none is left.
                            shared->Changed.wait(guard,
                                                 [&] {
                                                     return shared->Next >= shared->Parts ||
                                                            shared->Next < shared->Written + shared->Ahead;
                                                 });
                            if (shared->Next >= shared->Parts)
                                return;
                            // Taken under the lock, so a part goes to one thread only.
                            const size_t part = shared->Next++;
                            guard.unlock();
                            make(*shared, part);
                            guard.lock();
                        }
                    });
    std::unique_lock guard(shared->Lock);
    while (shared->Written < parts)
    {
        // The slot of the next part in row order. Parts may be finished in another order, but they
        // wait in their slots until their turn comes here.
        const size_t slot = shared->Written % shared->Ahead;
        if (shared->Made[slot])
        {
            const QString text = std::move(shared->Texts[slot]);
            // A moved-from string needn't be empty, so the slot is cleared explicitly and holds on
            // to no text.
            shared->Texts[slot] = QString();
            shared->Made[slot] = false;
            // Raised before the sink gets the text, so that helpers can start on another part
            // during a slow write.
            ++shared->Written;
            shared->Changed.notify_all(); // room for one more part ahead
            guard.unlock();
            // Called without the lock, and in this loop from this thread alone, so the sink needs
            // no locking of its own and gets the parts in order.
            sink(text);
            guard.lock();
        }
        else if (shared->Next < parts && shared->Next < shared->Written + shared->Ahead)
        {
            // This need not be the part the sink is waiting for. If a helper is still making part
            // 4 and part 5 is free, part 5 is made here, and the loop then looks at part 4 again.
            const size_t part = shared->Next++;
            guard.unlock();
            make(*shared, part);
            guard.lock();
        }
        else // the next part is being made by a helper
            shared->Changed.wait(guard);
    }
}

// A table of the snapshot written in parts: rowCells() makes, for each part, what writes a row's cells (with
// whatever state of its own it keeps for the part).
template <typename TRows, typename RowCells>
void WriteTable(const TRows& table, const TReportPieceSink& sink, const RowCells& rowCells)
{
    WriteRowsInParts(
        size_t(table.size()),
        [&](size_t from, size_t to, const TReportPieceSink& partSink)
        {
            // Made anew for each part, so that state such as cached time texts is not shared
            // between threads. rowCells itself is called from several threads at once and may only
            // read what it shares.
            const auto cells = rowCells();
            TRowWriter rows(partSink);
            for (size_t i = from; i < to; ++i)
            {
                rows.Begin();
                cells(rows, table[i]);
                rows.End();
            }
            // Hands on the rows after the last full block. Without it the end of each part would
            // be lost.
            rows.Flush();
        },
        sink);
}

// The cells are the texts that the live session and process lists show in these columns; a test holds the
// two together.
void WriteSessionRows(const TStatusReportSnapshot& snapshot, const TReportPieceSink& sink)
{
    // The row writers hold this list by reference from several threads. It is complete before the
    // first part starts and is only read after that.
    const QStringList servers = EscapedServerCaptions(snapshot);
    WriteTable(snapshot.Sessions, sink,
               [&servers]
               {
                   // The texts keep the time zone's spans they read: one for each part.
                   return [&servers, times = TEntityDateTimeTexts()](TRowWriter& rows, const TStatusSessionRow& session)
                   {
                       rows.Cell(session.UserName);
                       rows.EscapedCell(servers[session.Server]);
                       rows.Cell(session.SessionName);
                       rows.Cell(session.State);
                       rows.Cell(session.ClientName);
                       rows.Number(FormatDurationMs(session.IdleMs));
                       rows.Number(times.Text(session.LogonTime));
                   };
               });
}

void WriteProcessRows(const TStatusReportSnapshot& snapshot, const TReportPieceSink& sink)
{
    const QStringList servers = EscapedServerCaptions(snapshot);
    WriteTable(snapshot.Processes, sink,
               [&]
               {
                   return [&](TRowWriter& rows, const TStatusProcessRow& process)
                   {
                       rows.Cell(process.Name);
                       rows.EscapedCell(servers[process.Server]);
                       // The replacement text was translated when the snapshot was taken, so the
                       // pool threads don't look it up.
                       rows.Cell(process.UserName.isEmpty() ? snapshot.UnknownUser : process.UserName);
                       rows.Number(QString::number(process.ProcessId));
                       rows.Number(FormatPercent(process.CPUUsage, true, true));
                       rows.Number(snapshot.General.SizeText(double(process.MemoryUsage), -1, false));
                   };
               });
}
} // namespace

QString TStatusReportExporter::TemplateDir()
{
    return ReportTemplateDirectory(QStringLiteral("status"));
}

TReportSectionDefs TStatusReportExporter::Sections()
{
    const auto def = [](const char* tag, const char* caption, bool compact, bool standard)
    { return TReportSectionDef::Create(QString::fromLatin1(tag), T(caption), compact, standard); };
    // The order is that of TStatusReportSection, because TakeSnapshot finds chart captions by the
    // enum's value. The two flags say whether the compact and the standard preset include the
    // section, and the processes table is in neither.
    return {def("SUMMARY", LANG_TEXT("Summary"), true, true),
            def("CHART_STATES", LANG_TEXT("Sessions by state"), true, true),
            def("CHART_PER_SERVER", LANG_TEXT("Sessions per server"), true, true),
            def("CHART_LOAD", LANG_TEXT("CPU per server"), false, true),
            def("SERVERS", LANG_TEXT("Servers table"), true, true),
            def("SESSIONS", LANG_TEXT("Sessions table"), false, true),
            def("PROCESSES", LANG_TEXT("Processes table"), false, false)};
}

QStringList TStatusReportExporter::SectionCaptions()
{
    return ReportSectionCaptions(Sections());
}

QList<int32_t> TStatusReportExporter::PresetMasks()
{
    const std::array<int32_t, 3> masks = SectionPresetMasks(Sections());
    return {masks[0], masks[1], masks[2]};
}

// The limit applies to each table over all servers together, not per server. A result of -1 means
// no limit, and the callers test for a negative number.
int32_t TStatusReportExporter::RowLimit(TReportDetailLevel detail)
{
    switch (detail)
    {
    case TReportDetailLevel::rdlCompact:
        return 25;
    case TReportDetailLevel::rdlStandard:
        return 200;
    case TReportDetailLevel::rdlFull:
        break;
    }
    return -1;
}

QList<TServerLoad> TStatusReportExporter::CollectLoad(const TWTServerList& servers)
{
    QList<TServerLoad> load;
    load.reserve(servers.Count());
    for (const auto& server : servers.Items())
    {
        const TWTSUserList* users = server->CurrentUserList();
        // A load of -1 marks a server without current counters. Measured loads are raised to at
        // least 0, so they can't be mistaken for the mark, and an unmeasured server sorts after an
        // idle one with as many sessions.
        load.append({server->ServerName(), users ? users->Count() : 0,
                     server->HasCurrentCounters() ? std::max(server->CPUUsage(), 0.0) : -1.0});
    }
    // Most sessions first, then the higher load, and full ties keep the list's order. Servers with
    // 3 sessions at 10%, 5 at 2% and 3 at 40% come out as 5 at 2%, 3 at 40%, 3 at 10%.
    std::stable_sort(load.begin(), load.end(),
                     [](const TServerLoad& a, const TServerLoad& b)
                     { return a.Sessions != b.Sessions ? a.Sessions > b.Sessions : a.CPU > b.CPU; });
    // Cut after sorting, so the busiest servers are the ones kept.
    if (load.size() > LoadEntries)
        load.resize(LoadEntries);
    return load;
}

// Gives the row counts to pass to PrepareSnapshot. They are an estimate, since the lists may
// change before TakeSnapshot reads them, and TakeSnapshot copes with too many or too few rows. A
// section that is off needs none.
void TStatusReportExporter::CountRows(const TWTServerList& servers, TReportDetailLevel detail, int32_t sections,
                                      int32_t& sessions, int32_t& processes)
{
    const TTotals totals = CountTotals(servers);
    const int32_t limit = RowLimit(detail);
    const auto within = [limit](int32_t total) { return limit < 0 ? total : std::min(limit, total); };
    sessions = SectionOn(sections, TStatusReportSection::ersSessions) ? within(totals.Sessions) : 0;
    processes = SectionOn(sections, TStatusReportSection::ersProcesses) ? within(totals.Processes) : 0;
}

TStatusReportSnapshot TStatusReportExporter::PrepareSnapshot(int32_t sessions, int32_t processes)
{
    // Tens of megabytes at a large farm, written here once: in huge pages, a page fault per 2 MiB.
    const auto prepare = [](auto& rows, int32_t count)
    {
        const size_t size = size_t(std::max(count, 0));
        // The order matters: reserve obtains the memory without writing rows, the advice is given
        // for it, and resize is the first to write there. Advice given after the resize would come
        // when the pages are already in place.
        rows.reserve(size);
        AdviseHugePages(rows.data(), rows.capacity() * sizeof(rows[0]));
        rows.resize(size);
    };
    TStatusReportSnapshot snapshot;
    prepare(snapshot.Sessions, sessions);
    prepare(snapshot.Processes, processes);
    return snapshot;
}

TStatusReportSnapshot TStatusReportExporter::TakeSnapshot(const TWTServerList& servers, TReportDetailLevel detail,
                                                          int32_t sections, TStatusReportSnapshot prepared)
{
    const TTotals totals = CountTotals(servers);
    const QList<TServerLoad> load = CollectLoad(servers);
    const QStringList captions = SectionCaptions();
    const QDateTime now = QDateTime::currentDateTime();

    TStatusReportSnapshot snapshot;
    // Swapping takes over the prepared storage without copying it. Just the two row tables are
    // used from the prepared snapshot.
    snapshot.Sessions.swap(prepared.Sessions);
    snapshot.Processes.swap(prepared.Processes);
    // Rows go into the prepared ones first; the storage ends at the rows taken.
    const auto put = [](auto& rows, size_t& used, auto row)
    {
        // With 100 rows prepared and 103 taken, the first 100 are overwritten and 3 are appended.
        // With 90 taken, the 10 left over are cut off by the resize at the end.
        if (used < rows.size())
            rows[used] = std::move(row);
        else
            rows.push_back(std::move(row));
        ++used;
    };
    size_t sessionsUsed = 0;
    size_t processesUsed = 0;
    TStatusReportContent& content = snapshot.Content;
    content.Sections = sections;
    content.ServerCount = servers.Count();
    content.SessionsTotal = totals.Sessions;
    TReportValues& values = content.Values;
    const auto label = [&values](const char* name, const char* text)
    { values.SetText(QString::fromLatin1(name), T(text)); };
    label("REPORT_TITLE", LANG_TEXT("Terminal Services status report"));
    label("L_SERVERS", LANG_TEXT("Servers"));
    label("L_SESSIONS", LANG_TEXT("Sessions"));
    label("L_ACTIVE", LANG_TEXT("Active"));
    label("L_DISCONNECTED", LANG_TEXT("Disconnected"));
    label("L_IDLE", LANG_TEXT("Idle"));
    label("L_SERVERS_ONLINE", LANG_TEXT("Servers online"));
    label("L_PROCESSES", LANG_TEXT("Processes"));
    // value() gives an empty text for an index outside the list, where operator[] would be
    // invalid.
    values.SetText(QStringLiteral("L_CHART_STATES"), captions.value(int(TStatusReportSection::ersStates)));
    values.SetText(QStringLiteral("L_CHART_PER_SERVER"), captions.value(int(TStatusReportSection::ersPerServer)));
    values.SetText(QStringLiteral("L_CHART_LOAD"), captions.value(int(TStatusReportSection::ersLoad)));
    label("L_SERVER", LANG_TEXT("Server"));
    label("L_STATE", LANG_TEXT("State"));
    label("L_CPU", LANG_TEXT("CPU"));
    label("L_MEMORY", LANG_TEXT("Memory"));
    label("L_USER", LANG_TEXT("User"));
    label("L_SESSION", LANG_TEXT("Session"));
    label("L_CLIENT", LANG_TEXT("Client"));
    label("L_IDLE_TIME", LANG_TEXT("Idle time"));
    label("L_LOGON_TIME", LANG_TEXT("Logon time"));
    label("L_PROCESS", LANG_TEXT("Process"));
    label("L_PID", LANG_TEXT("PID"));
    label("L_GENERATED_BY", LANG_TEXT("Generated by"));
    values.SetText(QStringLiteral("GENERATED_AT"), LocalDateText(now.date()) + u' ' + LocalTimeText(now.time()));
    const auto number = [&values](const char* name, int32_t value)
    { values.SetText(QString::fromLatin1(name), QString::number(value)); };
    number("SERVER_COUNT", servers.Count());
    number("SERVERS_ONLINE", totals.ServersOnline);
    number("SESSIONS_TOTAL", totals.Sessions);
    number("SESSIONS_ACTIVE", totals.Active);
    number("SESSIONS_IDLE", totals.Idle);
    number("SESSIONS_DISCONNECTED", totals.Disconnected);
    number("PROCESS_COUNT", totals.Processes);

    // The charts and rows are mark-up built from escaped texts.
    if (SectionOn(sections, TStatusReportSection::ersStates))
        values.SetMarkup(QStringLiteral("CHART_STATES"), StatesChart(totals));
    if (SectionOn(sections, TStatusReportSection::ersPerServer))
        values.SetMarkup(QStringLiteral("CHART_PER_SERVER"), PerServerChart(load));
    if (SectionOn(sections, TStatusReportSection::ersLoad))
        values.SetMarkup(QStringLiteral("CHART_LOAD"), LoadChart(load));
    if (SectionOn(sections, TStatusReportSection::ersServers))
    {
        // The values only: the cells' texts are made with the other rows.
        for (TServerAvailability availability :
             {TServerAvailability::saOnline, TServerAvailability::saNotResponding, TServerAvailability::saPending})
            snapshot.Badges.append(StateBadge(availability));
        snapshot.Servers.reserve(size_t(servers.Count()));
        for (const auto& server : servers.Items())
        {
            const TWTSServerData& d = server->Data();
            const TWTSUserList* users = server->UserList();
            // The number is a place in Badges, so it must follow the order of the loop above: 0
            // for online, 1 for not responding, 2 for pending.
            const int32_t badge = server->Availability() == TServerAvailability::saOnline          ? 0
                                  : server->Availability() == TServerAvailability::saNotResponding ? 1
                                                                                                   : 2;
            // The values are given by position, so their order must match the fields of the row
            // type. A server without a user list gets zero counts, which ServerRows shows as empty
            // cells.
            snapshot.Servers.push_back({server->ServerNameAndDescription(), badge, users ? users->CountActive() : 0,
                                        users ? users->CountIdle() : 0, users ? users->CountDisconnected() : 0,
                                        d.CountersValid, d.CPUUsage, d.MemoryUsage});
        }
    }
    // The same limit holds for both tables, each counted on its own. Reserving changes nothing
    // when the prepared storage is already large enough.
    const int32_t limit = RowLimit(detail);
    const auto within = [limit](int32_t total) { return size_t(limit < 0 ? total : std::min(limit, total)); };
    if (SectionOn(sections, TStatusReportSection::ersSessions))
        snapshot.Sessions.reserve(within(totals.Sessions));
    if (SectionOn(sections, TStatusReportSection::ersProcesses))
        snapshot.Processes.reserve(within(totals.Processes));
    // Shared by both tables: a server that got its caption from a session row keeps that index for
    // its process rows, and the text is not stored twice.
    TServerCaptions serverCaptions(servers.Count(), snapshot.ServerCaptions);
    if (SectionOn(sections, TStatusReportSection::ersSessions))
    {
        // One clock reading for every idle time.
        const TDateTime clockNow = Now();
        const int32_t taken = TakeRows(servers, &TWTServer::CurrentUserList, limit,
                                       [&](const TWTSUser& user, int32_t server)
                                       {
                                           const TWTSUserData& d = user.Data();
                                           put(snapshot.Sessions, sessionsUsed,
                                               TStatusSessionRow{serverCaptions.IndexFor(server, user, ucServer),
                                                                 d.UserName, d.SessionName, d.StateStr, d.ClientName,
                                                                 user.IdleTimeAt(clockNow), d.LogonTime});
                                       });
        // The note compares the rows taken with the total counted at the start, so both must come
        // from the same unchanged lists.
        values.SetText(QStringLiteral("SESSION_NOTE"), RowsNote(taken, totals.Sessions));
    }
    if (SectionOn(sections, TStatusReportSection::ersProcesses))
    {
        const int32_t taken = TakeRows(servers, &TWTServer::CurrentProcessList, limit,
                                       [&](const TWTSProcess& process, int32_t server)
                                       {
                                           const TWTSProcessData& d = process.Data();
                                           put(snapshot.Processes, processesUsed,
                                               TStatusProcessRow{serverCaptions.IndexFor(server, process, pcServer),
                                                                 process.DisplayName(), d.UserName, d.ProcessId,
                                                                 d.CPUUsage, d.MemoryUsage});
                                       });
        values.SetText(QStringLiteral("PROCESS_NOTE"), RowsNote(taken, totals.Processes));
    }
    // Drops prepared rows that were not filled, which would otherwise appear as blank lines in the
    // report. For a section that is off, this empties the table.
    snapshot.Sessions.resize(sessionsUsed);
    snapshot.Processes.resize(processesUsed);
    // The options and the text for an unknown user are kept with the rows, so the writers that run
    // later find them in the snapshot.
    snapshot.General = GeneralManager().GetOptions();
    snapshot.UnknownUser = T("Unknown");
    return snapshot;
}

// The server rows are made here at once. The session and process rows are only registered, and
// their sources hold the shared pointer, so the snapshot lives for as long as the content can
// still ask for rows.
TStatusReportContent TStatusReportExporter::BuildContent(const std::shared_ptr<const TStatusReportSnapshot>& snapshot)
{
    TStatusReportContent content = snapshot->Content;
    if (SectionOn(content.Sections, TStatusReportSection::ersServers))
        content.Values.SetMarkup(QStringLiteral("SERVER_ROWS"), ServerRows(*snapshot));
    if (SectionOn(content.Sections, TStatusReportSection::ersSessions))
        content.Values.SetMarkupSource(QStringLiteral("SESSION_ROWS"),
                                       [snapshot](const TReportPieceSink& sink) { WriteSessionRows(*snapshot, sink); });
    if (SectionOn(content.Sections, TStatusReportSection::ersProcesses))
        content.Values.SetMarkupSource(QStringLiteral("PROCESS_ROWS"),
                                       [snapshot](const TReportPieceSink& sink) { WriteProcessRows(*snapshot, sink); });
    return content;
}

TStatusReportContent TStatusReportExporter::CollectValues(const TWTServerList& servers, TReportDetailLevel detail,
                                                          int32_t sections)
{
    // No prepared snapshot is passed here, so TakeSnapshot gets the storage for the rows itself.
    return BuildContent(std::make_shared<const TStatusReportSnapshot>(TakeSnapshot(servers, detail, sections)));
}

void TStatusReportExporter::WriteReport(const QString& outputPath, const QString& templatePath,
                                        const TStatusReportContent& content)
{
    const QString text = LoadReportTemplate(templatePath, content.Sections, SectionTags(Sections()));
    SaveFilledReport(outputPath, text, content.Values);
    // Logged after saving, so an exception from the save leaves no success line. The session count
    // is the total in the lists, not the number of rows written.
    LogInfo(Category, T("Status report exported to %s (%d servers, %d sessions)"),
            {outputPath, content.ServerCount, content.SessionsTotal});
}

void TStatusReportExporter::ExportToHTML(const QString& outputPath, const QString& templatePath,
                                         const TWTServerList& servers, TReportDetailLevel detail, int32_t sections)
{
    // A missing template is reported before anything is read or written.
    if (!QFileInfo::exists(templatePath))
        throw Exception(Format(T("Report template not found: %s"), {templatePath}));
    WriteReport(outputPath, templatePath, CollectValues(servers, detail, sections));
}
