#include "WTS.LiveListModel.h"

#include "Common.HugePages.h"
#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"
#include "LangChanger.Core.h"

#include <QAbstractProxyModel>
#include <QThreadPool>

#include <algorithm>
#include <iterator>
#include <limits>

namespace WTSLiveListModel
{
// More removal ranges than this in one commit go as one layout change: each range would move the
// rows behind it once.
constexpr size_t MaxRemovalRanges = 32;
// More changed rows than this go as one signal over every row without finding each row first: so
// many rows of a live list lie all over it, and finding them costs more than the repaint of a view's
// visible rows.
constexpr size_t MaxLocatedChanges = 4096;
// New rows of a sorted list that land in more places than this are appended and placed in one
// layout change: each insertion moves the rows behind it once.
constexpr size_t MaxInsertRanges = 32;
// Scattered removals of more than one row in this many are made in one pass over the list.
constexpr size_t BulkRemovalShare = 16;
// Batch marks of an entity.
constexpr uint8_t MarkShow = 1;
constexpr uint8_t MarkChanged = 2;
constexpr uint8_t MarkHide = 4;
constexpr uint8_t MarkDirty = 8;
constexpr uint8_t MarkPlacing = 16;
// A quick-search pass over more entities than this is split over the thread pool; each part holds
// at least this many, and each pool thread gets up to PartsPerThread parts.
constexpr size_t ParallelNeedleEntities = 4096;
// A sorted commit merges every row anew only when more than one row in this many comes, goes or
// moves; fewer are placed one by one, at a cost of their own, whatever the list's length.
constexpr size_t RebuildShare = 16;
// The first pass of a commit over this many changed rows at least runs in parts on the pool.
constexpr size_t ParallelChangedRows = 8192;
constexpr size_t PartsPerThread = 4;
// How many entities ahead of the one asked a pass asks the memory for the next entities' fields.
constexpr size_t PrefetchAhead = 8;

const QList<int>& ChangedRoles()
{
    static const QList<int> roles{Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole, TLiveListModel::SortRole};
    return roles;
}

// Whether the text holds the needle: its first letter found by the vectorised single-letter search,
// the rest compared there. Search texts are short and a typed needle's first letter is rare in most of
// them, which this finds faster than a general substring search that hashes every position.
bool HoldsNeedle(QStringView text, QStringView needle)
{
    const qsizetype length = needle.size();
    if (length == 0)
        return true;
    const QChar first = needle.front();
    const QStringView rest = needle.sliced(1);
    qsizetype from = 0;
    while (text.size() - from >= length)
    {
        const qsizetype at = text.indexOf(first, from);
        if (at < 0 || text.size() - at < length)
            return false;
        if (text.sliced(at + 1, length - 1) == rest)
            return true;
        from = at + 1;
    }
    return false;
}

// Merges the sorted runs lying back to back in items (run i from starts[i] to starts[i + 1]; the last
// start is items.size()) into one sorted sequence, stably: of equal elements, those of earlier runs
// come first. Pairs of neighbouring runs merge on the pool, round after round, between two buffers.
// merged: a buffer for the rounds, kept by the caller (a new one costs a page fault per page).
template <class T, class TLess>
void MergeRunsOnPool(std::vector<T>& items, std::vector<size_t> starts, TLess less, std::vector<T>& merged)
{
    if (starts.size() <= 2)
        return;
    merged.resize(items.size());
    while (starts.size() > 2)
    {
        const size_t runs = starts.size() - 1;
        RunPartsOnPool(ComputePool(), (runs + 1) / 2,
                       [&](size_t pair)
                       {
                           const auto first = items.begin() + ptrdiff_t(starts[2 * pair]);
                           const auto middle = items.begin() + ptrdiff_t(starts[std::min(2 * pair + 1, runs)]);
                           const auto last = items.begin() + ptrdiff_t(starts[std::min(2 * pair + 2, runs)]);
                           std::merge(first, middle, middle, last, merged.begin() + ptrdiff_t(starts[2 * pair]), less);
                       });
        std::vector<size_t> next;
        next.reserve(runs / 2 + 2);
        for (size_t i = 0; i < runs; i += 2)
            next.push_back(starts[i]);
        next.push_back(starts[runs]);
        starts = std::move(next);
        items.swap(merged);
    }
}

// The parts' vectors one after the other into all, with the start of each (and the end).
template <class T>
void Concatenate(std::vector<std::vector<T>>& parts, std::vector<T>& all, std::vector<size_t>& starts)
{
    size_t size = 0;
    for (const std::vector<T>& part : parts)
        size += part.size();
    all.clear();
    all.reserve(size);
    starts.clear();
    for (std::vector<T>& part : parts)
    {
        if (part.empty())
            continue;
        starts.push_back(all.size());
        all.insert(all.end(), part.begin(), part.end());
    }
    starts.push_back(all.size());
}

int LowestColumn(TColumnMask mask)
{
    return mask ? __builtin_ctzll(mask) : 0;
}

int HighestColumn(TColumnMask mask)
{
    return mask ? 63 - __builtin_clzll(mask) : 0;
}
} // namespace WTSLiveListModel

using namespace WTSLiveListModel;

TLiveListModel::TLiveListModel(QObject* parent) : QAbstractItemModel(parent) {}

TLiveListModel::~TLiveListModel()
{
    for (TWTSEntity* entity : FAll)
        entity->FModelIndex = -1;
}

void TLiveListModel::SetColumnCaptions(const QStringList& captions)
{
    SetColumnCount(int(captions.size()));
    for (int i = 0; i < captions.size(); ++i)
        FColumns[size_t(i)].Caption = captions[i];
    if (!captions.isEmpty())
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(captions.size()) - 1);
}

void TLiveListModel::SetColumn(int index, const TTreeColumn& column)
{
    if (index < 0 || index >= ColumnCount())
        return;
    FColumns[size_t(index)] = column;
    Q_EMIT headerDataChanged(Qt::Horizontal, index, index);
}

void TLiveListModel::SetColumnCount(int count)
{
    count = std::max(count, 0);
    const int old = ColumnCount();
    if (count == old)
        return;
    if (count > old)
    {
        beginInsertColumns(QModelIndex(), old, count - 1);
        FColumns.resize(size_t(count));
        endInsertColumns();
    }
    else
    {
        beginRemoveColumns(QModelIndex(), count, old - 1);
        FColumns.resize(size_t(count));
        endRemoveColumns();
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Batches

void TLiveListModel::BeginBatch()
{
    ++FBatchDepth;
}

void TLiveListModel::EndBatch()
{
    if (FBatchDepth > 0 && --FBatchDepth == 0)
        Commit();
}

void TLiveListModel::Register(TWTSEntity* entity)
{
    entity->FModelIndex = int32_t(FAll.size());
    entity->FSortKeyEpoch = 0;
    FAll.push_back(entity);
    NoteCheckState(entity);
}

void TLiveListModel::NoteCheckState(TWTSEntity* entity)
{
    if (entity->Checked() && entity->FModelIndex >= 0)
        FCheckedEntities.insert(entity);
    else
        FCheckedEntities.erase(entity);
}

void TLiveListModel::Unregister(TWTSEntity* entity)
{
    const int32_t at = entity->FModelIndex;
    if (at < 0)
        return;
    FAll[size_t(at)] = FAll.back();
    FAll[size_t(at)]->FModelIndex = at;
    FAll.pop_back();
    entity->FModelIndex = -1;
    NoteCheckState(entity);
    if (Shown(entity) && !(entity->FBatchMarks & MarkHide))
    {
        entity->FBatchMarks |= MarkHide;
        FPendingHides.push_back(entity);
    }
}

void TLiveListModel::Add(TWTSEntity* entity)
{
    if (!entity || entity->FModelIndex >= 0)
        return;
    Register(entity);
    FPendingAdds.push_back(entity);
    if (!InBatch())
        Commit();
}

void TLiveListModel::Retire(std::unique_ptr<TWTSEntity> entity)
{
    if (!entity)
        return;
    Unregister(entity.get());
    FRetired.push_back(std::move(entity));
    if (!InBatch())
        Commit();
}

void TLiveListModel::Detach(TWTSEntity* entity)
{
    if (!entity)
        return;
    Unregister(entity);
    if (!InBatch())
        Commit();
}

void TLiveListModel::PrefetchChanged(const TWTSEntity* entity)
{
    __builtin_prefetch(&entity->FPendingColumns, 1);
}

bool TLiveListModel::NoteChanged(TWTSEntity* entity, TColumnMask columns)
{
    if (!entity || entity->FModelIndex < 0 || !columns)
        return false;
    const bool queue = !entity->FPendingColumns;
    entity->FPendingColumns |= columns;
    return queue;
}

void TLiveListModel::QueueChanged(const std::vector<TWTSEntity*>& noted)
{
    if (noted.empty())
        return;
    FPendingChanged.insert(FPendingChanged.end(), noted.begin(), noted.end());
    if (!InBatch())
        Commit();
}

void TLiveListModel::Changed(TWTSEntity* entity, TColumnMask columns)
{
    if (!entity || entity->FModelIndex < 0 || !columns)
        return;
    if (!entity->FPendingColumns)
        FPendingChanged.push_back(entity);
    entity->FPendingColumns |= columns;
    if (!InBatch())
        Commit();
}

void TLiveListModel::Commit()
{
    std::vector<TWTSEntity*> hides = std::move(FPendingHides);
    TCommitScratch scratch = std::move(FScratch);
    std::vector<TWTSEntity*>& shows = scratch.Shows;
    std::vector<TWTSEntity*>& changed = scratch.Changed;
    std::vector<TWTSEntity*>& dirty = scratch.Dirty;
    std::vector<TKeyedRow>& placing = scratch.Placing;
    shows.clear();
    changed.clear();
    dirty.clear();
    placing.clear();
    TColumnMask changedColumns = 0;
    FPendingHides.clear();
    ReserveKept(changed, FPendingChanged.size());
    ReserveKept(shows, FPendingAdds.size());
    FLaidOut = false;
    RankNewTexts();
    const bool filtered = HasFilter();
    const bool sorted = FSortColumn >= 0;
    TNeedleFinds& needle = FNeedle; // of a re-filter by the needle alone
    needle.Hides.clear();
    needle.Shows.clear();
    needle.Keyed = false;

    {
        TChangedPart whole(hides, shows, changed, dirty, placing);
        PassChangedRows(whole);
        changedColumns = whole.Columns;
        if (whole.NumericSort >= 0)
            FNumericSort = whole.NumericSort != 0;
    }
    FPendingChanged.clear();
    MakeSearchTexts(FPendingAdds);
    for (TWTSEntity* entity : FPendingAdds)
        if (entity->FModelIndex >= 0 && !Shown(entity) && !(entity->FBatchMarks & MarkShow) &&
            (!filtered || Evaluate(entity)))
        {
            entity->FBatchMarks |= MarkShow;
            shows.push_back(entity);
        }
    FPendingAdds.clear();

    const bool refiltered = FRefilterPredicate || FRefilterNeedle;
    if (refiltered)
    {
        const bool predicate = FRefilterPredicate;
        FRefilterPredicate = false;
        FRefilterNeedle = false;
        if (predicate)
            for (TWTSEntity* entity : FAll)
                MarkVerdict(entity, Evaluate(entity), hides, shows);
        else
        {
            // A needle that only grew hides rows and shows none: the visible rows are all there is to
            // ask. One that only shrank (or was cleared) keeps every visible row.
            const bool narrowing = FQuickNeedle.contains(FCommittedNeedle);
            const bool widening = !narrowing && FCommittedNeedle.contains(FQuickNeedle);

            PrepareSearchBuffers();
            if (narrowing)
            {
                FCandidates.clear();
                ReserveKept(FCandidates, FRows.Size());
                FRows.ForEach([this](TWTSEntity* entity) { FCandidates.push_back(entity); });
            }
            FindNeedleChanges(narrowing ? FCandidates : FAll, widening, narrowing);
        }
    }

    FCommittedNeedle = FQuickNeedle;

    // Nothing asks whether a row comes any more.
    for (TWTSEntity* entity : shows)
    {
        entity->FBatchMarks = 0;
        if (sorted && !SortKeyCurrent(entity))
            ReadSortKey(entity);
    }
    const bool keyed = sorted && FNumericSort;
    if (keyed)
    {
        // The rows the needle shows come sorted from the pass (its parts sorted and merged them on the
        // pool); the few others are sorted here and go first among equals, as they came first.
        if (!needle.Keyed)
        {
            for (TKeyedEntity& row : needle.Shows)
            {
                ReadSortKey(row.Entity);
                row = KeyedOf(row.Entity);
            }
            SortKeyed(needle.Shows);
        }
        if (!shows.empty())
        {
            std::vector<TKeyedEntity> others;
            others.reserve(shows.size());
            for (TWTSEntity* entity : shows)
                others.push_back(KeyedOf(entity));
            SortKeyed(others);
            std::vector<TKeyedEntity> all;
            all.reserve(others.size() + needle.Shows.size());
            std::merge(others.begin(), others.end(), needle.Shows.begin(), needle.Shows.end(), std::back_inserter(all),
                       [this](const TKeyedEntity& a, const TKeyedEntity& b) { return KeyedLess(a, b); });
            needle.Shows.swap(all);
            shows.clear();
        }
    }
    else
    {
        // In the order they came, the others first.
        shows.reserve(shows.size() + needle.Shows.size());
        for (const TKeyedEntity& row : needle.Shows)
            shows.push_back(row.Entity);
    }
    // Changed rows that left their order, or new rows for too many places, when so many rows come,
    // go or move that one pass over every row costs less than placing them one by one: the whole
    // commit goes in one layout change that merges the rows anew. (Changed rows in order with their
    // neighbours before the removals stay in order after them.)
    const bool inOrder = !sorted || InOrder(dirty);
    const size_t coming = shows.size() + needle.Shows.size();
    const bool many = (hides.size() + needle.Hides.size() + dirty.size() + coming) * RebuildShare > FRows.Size();
    std::vector<size_t> places;
    if (keyed && many && (!inOrder || !KeyedInsertPlaces(needle.Shows, places)))
    {
        hides.reserve(hides.size() + needle.Hides.size());
        for (const TLocatedEntity& located : needle.Hides)
            hides.push_back(located.second);
        RebuildRows(hides, placing, refiltered, needle.Shows);
    }
    else if (!sorted)
    {
        RemoveRows(hides, needle.Hides);
        AppendRows(shows);
    }
    else if (keyed && inOrder)
    {
        // The changed rows are in order, and the new rows land in few places (or are few).
        RemoveRows(hides, needle.Hides);
        if (!InsertKeyedRows(needle.Shows))
        {
            for (const TKeyedEntity& row : needle.Shows)
                shows.push_back(row.Entity);
            AppendRows(shows);
            PlaceRows(shows, true);
        }
    }
    else
    {
        if (keyed) // the new rows are all in the needle's, sorted
            for (const TKeyedEntity& row : needle.Shows)
                shows.push_back(row.Entity);
        RemoveRows(hides, needle.Hides);
        std::erase_if(dirty, [this](TWTSEntity* e) { return !Shown(e); });
        // Changed rows first: the new rows find their places by binary search over rows in order.
        std::vector<TWTSEntity*> moved;
        if (!inOrder)
            moved = dirty;
        if (!moved.empty() || !InsertSortedRows(shows))
        {
            // Unless rows moved, InsertSortedRows was asked, and it sorted the new rows first.
            const bool sortedAlready = moved.empty();
            AppendRows(shows);
            moved.insert(moved.end(), shows.begin(), shows.end());
            PlaceRows(moved, sortedAlready);
        }
    }
    // After a layout change the views lay out and repaint every row anyway; many changed rows are
    // signalled over every row too. Either way no row needs finding, and one pass clears the marks
    // (the dirty rows are changed rows).
    const bool everyRow = FLaidOut || changed.size() > MaxLocatedChanges || changed.size() * 2 > FRows.Size();
    // The changed rows' span and columns: one signal over them (see EmitChanged).
    int firstRow = std::numeric_limits<int>::max();
    int lastRow = -1;
    TColumnMask spanColumns = 0;
    const auto clearMarks = [&changed](size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
        {
            changed[i]->FBatchMarks = 0;
            changed[i]->FPendingColumns = 0;
        }
    };
    const size_t threads = size_t(std::max(1, ComputePool().maxThreadCount()));
    const size_t parts = everyRow ? std::min(changed.size() / ParallelChangedRows, threads * PartsPerThread) : 0;
    if (parts >= 2) // the entities lie scattered over the heap: many are cleared in parts
        RunPartsOnPool(ComputePool(), parts,
                       [&](size_t part)
                       { clearMarks(changed.size() * part / parts, changed.size() * (part + 1) / parts); });
    else
    {
        for (TWTSEntity* entity : changed)
            if (!everyRow && Shown(entity))
            {
                const int row = FRows.RowOf(entity);
                firstRow = std::min(firstRow, row);
                lastRow = std::max(lastRow, row);
                spanColumns |= entity->FPendingColumns;
            }
        clearMarks(0, changed.size());
    }
    if (everyRow)
        EmitChangedEverywhere(changedColumns);
    else
        EmitChanged(firstRow, lastRow, spanColumns);
    FRetired.clear(); // their rows are gone: free them now
    needle.Hides.clear();
    needle.Shows.clear();
    FScratch = std::move(scratch);
    WarmSearchBuffers();
    // A new text found no room between its neighbours' ranks (the rows' keys no longer all compare), or
    // the ranks outgrew the list: the rows are sorted again on new ranks.
    if (FSortColumn >= 0 && TextRanksStale())
        sort(FSortColumn, FSortOrder);
    FTextRanksGrew = false;
}

void TLiveListModel::PassChangedRows(TChangedPart& whole)
{
    const size_t count = FPendingChanged.size();
    const size_t threads = size_t(std::max(1, ComputePool().maxThreadCount()));
    const size_t parts = std::min(count / ParallelChangedRows, threads * PartsPerThread);
    if (parts < 2)
    {
        PassChanged(0, count, whole, true);
        return;
    }
    // The parts' lists join in the parts' order, so the rows come out as one pass would give them.
    struct TLists
    {
        std::vector<TWTSEntity*> Hides, Shows, Changed, Dirty;
        std::vector<TKeyedRow> Placing;
    };
    std::vector<TLists> lists(parts);
    std::vector<TChangedPart> results;
    results.reserve(parts);
    for (TLists& part : lists)
        results.emplace_back(part.Hides, part.Shows, part.Changed, part.Dirty, part.Placing);
    RunPartsOnPool(ComputePool(), parts,
                   [&](size_t part)
                   { PassChanged(count * part / parts, count * (part + 1) / parts, results[part], false); });
    for (TChangedPart& result : results)
    {
        whole.Hides.insert(whole.Hides.end(), result.Hides.begin(), result.Hides.end());
        whole.Shows.insert(whole.Shows.end(), result.Shows.begin(), result.Shows.end());
        whole.Changed.insert(whole.Changed.end(), result.Changed.begin(), result.Changed.end());
        whole.Dirty.insert(whole.Dirty.end(), result.Dirty.begin(), result.Dirty.end());
        whole.Placing.insert(whole.Placing.end(), result.Placing.begin(), result.Placing.end());
        whole.Columns |= result.Columns;
        if (result.NumericSort >= 0)
            whole.NumericSort = result.NumericSort;
        // The predicate is asked here, on this thread, in the order of the rows.
        for (TWTSEntity* entity : result.Asking)
        {
            const TColumnMask columns = entity->FPendingColumns;
            entity->FPendingColumns = 0;
            SortOutChanged(entity, columns, Evaluate(entity), whole);
        }
    }
}

void TLiveListModel::PassChanged(size_t from, size_t to, TChangedPart& part, bool askPredicate)
{
    const bool filtered = HasFilter();
    for (size_t i = from; i < to; ++i)
    {
        if (i + PrefetchAhead < to)
            PrefetchRowFields(FPendingChanged[i + PrefetchAhead]);
        TWTSEntity* entity = FPendingChanged[i];
        const TColumnMask columns = entity->FPendingColumns;
        if (entity->FModelIndex < 0)
        {
            entity->FPendingColumns = 0;
            continue; // left the model in this batch
        }
        // Without a predicate only the quick search asks, and its answer changes only with the search text.
        const bool ask =
            (FFilter && (columns & FFilterColumns)) || (!FQuickNeedle.isEmpty() && !entity->FSearchTextValid);
        if (filtered && ask && FFilter && !askPredicate)
        {
            part.Asking.push_back(entity); // keeps its pending columns until then
            continue;
        }
        entity->FPendingColumns = 0;
        SortOutChanged(entity, columns, !filtered || (ask ? Evaluate(entity) : Shown(entity)), part);
    }
}

void TLiveListModel::SortOutChanged(TWTSEntity* entity, TColumnMask columns, bool passes, TChangedPart& part)
{
    const bool sortValue = FSortColumn >= 0 && (columns & ColumnBit(FSortColumn));
    if (sortValue)
        entity->FSortKeyEpoch = 0; // read again where the row is placed
    const bool shown = Shown(entity);
    if (shown && !passes)
    {
        if (!(entity->FBatchMarks & MarkHide))
        {
            entity->FBatchMarks |= MarkHide;
            part.Hides.push_back(entity);
        }
    }
    else if (!shown && passes)
    {
        entity->FBatchMarks |= MarkShow;
        part.Shows.push_back(entity);
    }
    else if (shown)
    {
        entity->FBatchMarks |= MarkChanged;
        entity->FPendingColumns = columns; // kept for the dataChanged ranges
        part.Columns |= columns;
        part.Changed.push_back(entity);
        if (sortValue)
        {
            part.NumericSort = ReadSortKey(entity, FSortColumn) ? 1 : 0;
            entity->FSortKeyEpoch = FKeyEpoch;
            FRows.UpdateKey(entity);
            entity->FBatchMarks |= MarkDirty;
            part.Dirty.push_back(entity);
            part.Placing.push_back(KeyedOf(entity));
        }
    }
}

template <class TChange> void TLiveListModel::ChangeLayout(TChange change)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<TWTSEntity*> owners;
    owners.reserve(size_t(before.size()));
    for (const QModelIndex& index : before)
        owners.push_back(index.row() >= 0 && size_t(index.row()) < FRows.Size() ? FRows.At(size_t(index.row()))
                                                                                : nullptr);
    change();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
    {
        TWTSEntity* owner = owners[size_t(i)];
        const int32_t row = FRows.RowOf(owner);
        after.append(row >= 0 ? createIndex(row, before[i].column(), owner) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    FLaidOut = true;
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TLiveListModel::RemoveRows(std::vector<TWTSEntity*>& hides, std::vector<TLocatedEntity>& located)
{
    if (hides.empty() && located.empty())
        return;
    if (!hides.empty())
    {
        std::vector<TLocatedEntity> more = Locate(hides);
        std::vector<TLocatedEntity> all;
        all.reserve(located.size() + more.size());
        std::merge(located.begin(), located.end(), more.begin(), more.end(), std::back_inserter(all), std::greater<>());
        located.swap(all);
    }
    size_t ranges = 1;
    for (size_t i = 1; i < located.size(); ++i)
        if (located[i].first != located[i - 1].first - 1)
            ++ranges;
    if (ranges <= MaxRemovalRanges)
    {
        size_t i = 0;
        while (i < located.size())
        {
            size_t j = i;
            while (j + 1 < located.size() && located[j + 1].first == located[j].first - 1)
                ++j;
            beginRemoveRows(QModelIndex(), located[j].first, located[i].first);
            FRows.RemoveRun(size_t(located[j].first), j - i + 1);
            endRemoveRows();
            i = j + 1;
        }
    }
    else
        ChangeLayout(
            [&]
            {
                // Each removal moves the rest of its block: many go faster in one pass over the list.
                if (located.size() * BulkRemovalShare > FRows.Size())
                {
                    std::vector<int32_t> rows;
                    rows.reserve(located.size());
                    for (const TLocatedEntity& row : located)
                        rows.push_back(row.first);
                    FRows.RemoveRows(rows);
                }
                else
                    for (const TLocatedEntity& row : located)
                        FRows.Remove(row.second);
            });
    for (TWTSEntity* entity : hides)
        entity->FBatchMarks = 0;
}

std::vector<TLiveListModel::TLocatedEntity> TLiveListModel::Locate(const std::vector<TWTSEntity*>& entities) const
{
    std::vector<TLocatedEntity> located;
    located.reserve(entities.size());
    for (TWTSEntity* entity : entities)
        located.emplace_back(FRows.RowOf(entity), entity);
    std::sort(located.begin(), located.end(), std::greater<>());
    return located;
}

void TLiveListModel::AppendRows(const std::vector<TWTSEntity*>& shows)
{
    if (shows.empty())
        return;
    const int first = int(FRows.Size());
    beginInsertRows(QModelIndex(), first, first + int(shows.size()) - 1);
    FRows.Append(shows);
    endInsertRows();
}

bool TLiveListModel::InsertSortedRows(std::vector<TWTSEntity*>& shows)
{
    if (shows.empty())
        return true;
    const auto less = [this](const TWTSEntity* a, const TWTSEntity* b) { return LessKeyed(a, b); };
    SortEntities(shows);
    // Where each new row goes among the rows already there: equal places make one insertion.
    std::vector<size_t> places(shows.size());
    size_t ranges = 0;
    for (size_t i = 0; i < shows.size(); ++i)
    {
        // The new rows are sorted, so each goes at or after the place of the one before: where it
        // sorts before the row there too (new rows mostly land in runs), that is its place.
        if (i > 0 && (places[i - 1] == FRows.Size() || less(shows[i], FRows.At(places[i - 1]))))
            places[i] = places[i - 1];
        else
            places[i] = FRows.UpperBound(shows[i], less);
        if (i == 0 || places[i] != places[i - 1])
            if (++ranges > MaxInsertRanges)
                return false;
    }
    InsertAtPlaces(shows, places);
    return true;
}

bool TLiveListModel::InsertKeyedRows(const std::vector<TKeyedEntity>& shows)
{
    std::vector<size_t> places;
    if (!KeyedInsertPlaces(shows, places))
        return false;
    std::vector<TWTSEntity*>& entities = FCandidates;
    entities.clear();
    entities.reserve(shows.size());
    for (const TKeyedEntity& row : shows)
        entities.push_back(row.Entity);
    InsertAtPlaces(entities, places);
    return true;
}

void TLiveListModel::InsertAtPlaces(std::vector<TWTSEntity*>& shows, const std::vector<size_t>& places)
{
    size_t inserted = 0;
    size_t i = 0;
    while (i < shows.size())
    {
        size_t j = i;
        while (j + 1 < shows.size() && places[j + 1] == places[i])
            ++j;
        const int first = int(places[i] + inserted);
        beginInsertRows(QModelIndex(), first, first + int(j - i));
        FRows.InsertRun(size_t(first), &shows[i], j - i + 1);
        endInsertRows();
        inserted += j - i + 1;
        i = j + 1;
    }
}

bool TLiveListModel::KeyedInsertPlaces(const std::vector<TKeyedEntity>& shows, std::vector<size_t>& places) const
{
    // The new rows are sorted, so each goes at or after the place of the one before: where it sorts
    // before the row there too (new rows mostly land in runs), that is its place. The rows' keys come
    // from their own copies.
    const auto less = [this](const TKeyedEntity& a, const TKeyedEntity& b) { return KeyedLess(a, b); };
    places.resize(shows.size());
    size_t ranges = 0;
    TKeyedEntity atPlace; // the row at the place of the row before
    for (size_t i = 0; i < shows.size(); ++i)
    {
        if (i > 0 && (places[i - 1] == FRows.Size() || less(shows[i], atPlace)))
        {
            places[i] = places[i - 1];
            continue;
        }
        if (++ranges > MaxInsertRanges)
            return false;
        places[i] = FRows.UpperBoundKeyed(shows[i], less);
        if (places[i] < FRows.Size())
            atPlace = FRows.KeyedAt(places[i]);
    }
    return true;
}

void TLiveListModel::RebuildRows(std::vector<TWTSEntity*>& hides, std::vector<TKeyedRow>& placing, bool refiltered,
                                 std::vector<TKeyedRow>& shows)
{
    if (refiltered)
        std::erase_if(placing, [](const TKeyedRow& row) { return (row.Entity->FBatchMarks & MarkHide) != 0; });
    // With changed rows the merge sorts them all, the changed rows first among equals as they come
    // first; the new rows alone come sorted.
    if (!placing.empty())
        placing.insert(placing.end(), shows.begin(), shows.end());
    ChangeLayout(
        [&]
        {
            // The new rows alone come sorted (the quick search's pass sorted and merged them).
            FRows.MergeMoved(
                hides, placing.empty() ? shows : placing,
                [this](const TKeyedEntity& a, const TKeyedEntity& b) { return KeyedLess(a, b); }, placing.empty());
        });
    for (TWTSEntity* entity : hides)
        entity->FBatchMarks = 0;
}

bool TLiveListModel::InOrder(const std::vector<TWTSEntity*>& dirty) const
{
    // Rows whose values did not change were in order among themselves; so with every changed row
    // in order with its two neighbours, the whole sequence is in order.
    // The neighbours' keys come from the rows' own copies: their entities are not read unless tied.
    for (TWTSEntity* entity : dirty)
    {
        const int32_t row = FRows.RowOf(entity);
        const TKeyedEntity keyed = KeyedOf(entity);
        if (FNumericSort)
        {
            if (row > 0 && KeyedLess(keyed, FRows.KeyedAt(size_t(row - 1))))
                return false;
            if (size_t(row) + 1 < FRows.Size() && KeyedLess(FRows.KeyedAt(size_t(row) + 1), keyed))
                return false;
            continue;
        }
        if (row > 0 && Less(entity, FRows.At(size_t(row - 1))))
            return false;
        if (size_t(row) + 1 < FRows.Size() && Less(FRows.At(size_t(row) + 1), entity))
            return false;
    }
    return true;
}

void TLiveListModel::PlaceRows(std::vector<TWTSEntity*>& moved, bool inOrder)
{
    if (moved.empty())
        return;
    if (!inOrder)
        SortEntities(moved);
    ChangeLayout(
        [&]
        {
            if (moved.size() * 4 > FRows.Size())
            {
                MergeRows(moved);
                return;
            }
            for (TWTSEntity* entity : moved)
                FRows.Remove(entity);
            // On numeric keys the places are found on the rows' key copies: no other entity is read.
            const auto keyedLess = [this](const TKeyedEntity& a, const TKeyedEntity& b) { return KeyedLess(a, b); };
            const auto less = [this](const TWTSEntity* a, const TWTSEntity* b) { return LessKeyed(a, b); };
            for (TWTSEntity* entity : moved)
                FRows.Insert(FNumericSort ? FRows.UpperBoundKeyed(KeyedOf(entity), keyedLess)
                                          : FRows.UpperBound(entity, less),
                             entity);
        });
}

void TLiveListModel::MergeRows(std::vector<TWTSEntity*>& moved)
{
    // The staying rows are in order: one merge with the moved rows (sorted by PlaceRows). On numeric
    // keys the staying rows' keys come from the rows' own copies, so no staying entity is read.
    if (!FNumericSort)
    {
        for (TWTSEntity* entity : moved)
            entity->FBatchMarks |= MarkPlacing;
        std::vector<TWTSEntity*> rows;
        rows.reserve(FRows.Size());
        std::vector<TWTSEntity*> staying;
        staying.reserve(FRows.Size() - moved.size());
        FRows.ForEach(
            [&](TWTSEntity* entity)
            {
                if (!(entity->FBatchMarks & MarkPlacing))
                    staying.push_back(entity);
            });
        for (TWTSEntity* entity : moved)
            entity->FBatchMarks &= uint8_t(~MarkPlacing);
        std::merge(staying.begin(), staying.end(), moved.begin(), moved.end(), std::back_inserter(rows),
                   [this](const TWTSEntity* a, const TWTSEntity* b) { return Less(a, b); });
        FRows.Reorder(rows);
        return;
    }
    std::vector<TKeyedEntity> placing;
    placing.reserve(moved.size());
    for (TWTSEntity* entity : moved)
        placing.push_back(KeyedOf(entity));
    FRows.MergeMoved({}, placing, [this](const TKeyedEntity& a, const TKeyedEntity& b) { return KeyedLess(a, b); });
}

bool TLiveListModel::KeyedLess(const TKeyedEntity& a, const TKeyedEntity& b) const
{
    const bool ascending = FSortOrder == Qt::AscendingOrder;
    if (a.Key != b.Key)
        return ascending ? a.Key < b.Key : a.Key > b.Key;
    if (FTextKey)
    {
        // Equal texts: the entity's tie rule alone, on the tie numbers where both rows have them.
        if (FTextDecides)
            return false;
        if (a.Tie >= 0 && b.Tie >= 0)
            return ascending ? a.Tie < b.Tie : a.Tie > b.Tie;
        return TieLess(a.Entity, b.Entity);
    }
    return Less(a.Entity, b.Entity); // the entity's own rule
}

bool TLiveListModel::Less(const TWTSEntity* a, const TWTSEntity* b) const
{
    const int order = a->Compare(*b, FSortColumn);
    return FSortOrder == Qt::AscendingOrder ? order < 0 : order > 0;
}

TKeyedRow TLiveListModel::KeyedOf(const TWTSEntity* entity)
{
    return {entity->FSortKey, entity->FSortTie, const_cast<TWTSEntity*>(entity)};
}

bool TLiveListModel::TieLess(const TWTSEntity* a, const TWTSEntity* b) const
{
    const int order = a->CompareTie(*b, FSortColumn);
    return FSortOrder == Qt::AscendingOrder ? order < 0 : order > 0;
}

bool TLiveListModel::LessKeyed(const TWTSEntity* a, const TWTSEntity* b) const
{
    if (FNumericSort && a->FSortKey != b->FSortKey)
        return FSortOrder == Qt::AscendingOrder ? a->FSortKey < b->FSortKey : a->FSortKey > b->FSortKey;
    if (FNumericSort && FTextKey)
        return !FTextDecides && KeyedLess(KeyedOf(a), KeyedOf(b));
    return Less(a, b);
}

bool TLiveListModel::SortKeyCurrent(const TWTSEntity* entity) const
{
    return entity->FSortKeyEpoch == FKeyEpoch && !(FTimeColumns & ColumnBit(FSortColumn));
}

bool TLiveListModel::ReadSortKey(TWTSEntity* entity)
{
    bool text = false;
    FNumericSort = ReadSortKey(entity, FSortColumn, &text);
    entity->FSortKeyEpoch = FKeyEpoch;
    FTextKey = FNumericSort && text;
    FTextDecides = FTextKey && entity->SortTextDecides(FSortColumn);
    return FNumericSort;
}

bool TLiveListModel::ReadSortKey(TWTSEntity* entity, int column, bool* textKey) const
{
    entity->FSortTie = -1;
    if (entity->SortNumber(column, entity->FSortKey))
        return true;
    QString text;
    if (!entity->SortText(column, text))
        return false;
    if (textKey)
        *textKey = true;
    SetTextKey(entity, column, FTextRanks.RankOf(text));
    return true;
}

bool TLiveListModel::SortsByText(const TWTSEntity* entity) const
{
    double number = 0;
    QString text;
    return FSortColumn >= 0 && !entity->SortNumber(FSortColumn, number) && entity->SortText(FSortColumn, text);
}

void TLiveListModel::SetTextKey(TWTSEntity* entity, int column, double rank)
{
    entity->FSortKey = rank;
    if (!entity->SortTie(column, entity->FSortTie))
        entity->FSortTie = -1;
}

void TLiveListModel::NoteTextKeys(const TWTSEntity* entity)
{
    FNumericSort = true;
    FTextKey = true;
    FTextDecides = entity->SortTextDecides(FSortColumn);
}

bool TLiveListModel::ReadTextKeys(bool rankAll)
{
    if (FAll.empty() || !SortsByText(FAll.front()))
        return false;
    // Each part reads its entities' texts (many share one: each part keeps one of each for the ranks), and
    // after the ranking their keys, with one look-up each. The entities stay as they are meanwhile.
    const size_t parts = NeedleParts(FAll.size());
    const size_t count = FAll.size();
    // run(part, from, to) over the parts' ranges of FAll.
    const auto runParts = [parts, count](const auto& run)
    {
        const auto runPart = [&](size_t part) { run(part, count * part / parts, count * (part + 1) / parts); };
        if (parts < 2)
            runPart(0);
        else
            RunPartsOnPool(ComputePool(), parts, runPart);
    };
    std::vector<QString> texts(count);
    std::vector<std::vector<QString>> distinct(parts);
    runParts(
        [&](size_t part, size_t from, size_t to)
        {
            std::unordered_set<QString, TSortTextRanks::TFoldedHash, TSortTextRanks::TFoldedEqual> seen;
            for (size_t i = from; i < to; ++i)
                if (FAll[i]->SortText(FSortColumn, texts[i]) && rankAll && seen.insert(texts[i]).second)
                    distinct[part].push_back(texts[i]);
        });
    if (rankAll)
    {
        std::vector<QString> all;
        for (std::vector<QString>& part : distinct)
            all.insert(all.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        FTextRanks.Assign(all);
    }
    // Keys read while the ranks were numbered anew are told by the generation (TextRanksStale).
    const uint32_t generation = FTextRanks.Generation();
    runParts(
        [&](size_t, size_t from, size_t to)
        {
            const std::vector<double> ranks = FTextRanks.RanksOf(std::span(texts).subspan(from, to - from));
            for (size_t i = from; i < to; ++i)
            {
                SetTextKey(FAll[i], FSortColumn, ranks[i - from]);
                FAll[i]->FSortKeyEpoch = FKeyEpoch;
            }
        });
    FRankGeneration = generation;
    NoteTextKeys(FAll.front());
    return true;
}

void TLiveListModel::RankNewTexts()
{
    if (FPendingAdds.empty() || !SortsByText(FPendingAdds.front()))
        return;
    QString text;
    std::vector<TWTSEntity*> entities;
    std::vector<QString> texts;
    entities.reserve(FPendingAdds.size());
    texts.reserve(FPendingAdds.size());
    for (TWTSEntity* entity : FPendingAdds)
        if (entity->FModelIndex >= 0 && entity->SortText(FSortColumn, text))
        {
            entities.push_back(entity);
            texts.push_back(text);
        }
    if (entities.empty())
        return;
    const uint32_t generation = FTextRanks.Generation();
    const size_t known = FTextRanks.Size();
    const std::vector<double> ranks = FTextRanks.RanksOf(texts);
    FTextRanksGrew = FTextRanks.Size() > known;
    // Keys of an older generation than the rows' are left to the check at the commit's end.
    if (FTextRanks.Generation() != generation && generation == FRankGeneration)
        ReadTextKeysAgain();
    // The new rows' keys, as ReadSortKey reads them: the commit reads them no more.
    for (size_t i = 0; i < entities.size(); ++i)
    {
        SetTextKey(entities[i], FSortColumn, ranks[i]);
        entities[i]->FSortKeyEpoch = FKeyEpoch;
    }
    NoteTextKeys(entities.front());
}

void TLiveListModel::ReadTextKeysAgain()
{
    (void)ReadTextKeys(false);
    FRows.UpdateKeys();
}

void TLiveListModel::NextKeyEpoch()
{
    if (++FKeyEpoch == 0)
        FKeyEpoch = 1; // 0 is no key's
}

bool TLiveListModel::TextRanksStale() const
{
    return FTextKey && (FTextRanks.Generation() != FRankGeneration ||
                        (FTextRanksGrew && FTextRanks.Size() > FAll.size() * 2 + 1024));
}

void TLiveListModel::SortEntities(std::vector<TWTSEntity*>& entities) const
{
    if (!FNumericSort)
    {
        std::stable_sort(entities.begin(), entities.end(),
                         [this](const TWTSEntity* a, const TWTSEntity* b) { return Less(a, b); });
        return;
    }
    std::vector<TKeyedEntity> keyed;
    keyed.reserve(entities.size());
    for (TWTSEntity* entity : entities)
        keyed.push_back(KeyedOf(entity));
    SortKeyed(keyed);
    for (size_t i = 0; i < keyed.size(); ++i)
        entities[i] = keyed[i].Entity;
}

void TLiveListModel::SortKeyed(std::vector<TKeyedEntity>& keyed) const
{
    std::stable_sort(keyed.begin(), keyed.end(),
                     [this](const TKeyedEntity& a, const TKeyedEntity& b) { return KeyedLess(a, b); });
}

void TLiveListModel::EmitChangedEverywhere(TColumnMask columns)
{
    const int rows = rowCount();
    if (rows == 0 || !columns)
        return;
    const int lastColumn = std::max(ColumnCount(), 1) - 1;
    Q_EMIT dataChanged(index(0, std::min(LowestColumn(columns), lastColumn)),
                       index(rows - 1, std::min(HighestColumn(columns), lastColumn)), ChangedRoles());
}

void TLiveListModel::EmitChanged(int firstRow, int lastRow, TColumnMask columns)
{
    if (lastRow < firstRow || !columns)
        return;
    const int lastColumn = std::max(ColumnCount(), 1) - 1;
    Q_EMIT dataChanged(index(firstRow, std::min(LowestColumn(columns), lastColumn)),
                       index(lastRow, std::min(HighestColumn(columns), lastColumn)), ChangedRoles());
}

// ---------------------------------------------------------------------------------------------------------------------
// Filtering and sorting

bool TLiveListModel::Accepts(const TWTSEntity& entity) const
{
    if (FFilter && !FFilter(entity))
        return false;
    return MatchesNeedle(entity);
}

bool TLiveListModel::Evaluate(TWTSEntity* entity) const
{
    entity->FFilterPass = !FFilter || FFilter(*entity);
    return entity->FFilterPass && MatchesNeedle(*entity);
}

void TLiveListModel::MarkVerdict(TWTSEntity* entity, bool passes, std::vector<TWTSEntity*>& hides,
                                 std::vector<TWTSEntity*>& shows) const
{
    const bool shown = Shown(entity);
    if (shown && !passes && !(entity->FBatchMarks & MarkHide))
    {
        entity->FBatchMarks |= MarkHide;
        hides.push_back(entity);
    }
    else if (!shown && passes && !(entity->FBatchMarks & MarkShow))
    {
        entity->FBatchMarks |= MarkShow;
        shows.push_back(entity);
    }
}

void TLiveListModel::FindNeedleChanges(const std::vector<TWTSEntity*>& candidates, bool widening, bool rowOrder)
{
    // Whether each row stays as it is, goes or comes by the kept answer of the predicate and the needle
    // in its search text; with a widened needle every visible row whose text is unchanged stays unasked. A large
    // pass runs in parts on the pool while this thread runs parts too: a part makes the search texts
    // its entities lack, each entity's own, from values nothing changes meanwhile (its record, its
    // server's name, translations), and reads where each row is, which only this thread changes, after
    // the pass. Each part also finds its hidden rows' numbers and, in a list sorted on keys, reads its new
    // rows' keys and sorts them; the parts' runs are merged on the pool too. So this thread reads no
    // entity whose row stays, and of those whose row comes or goes only what placing them needs.
    const bool keyed = FSortColumn >= 0 && FNumericSort;
    const auto keyedLess = [this](const TKeyedEntity& a, const TKeyedEntity& b) { return KeyedLess(a, b); };
    const size_t parts = NeedleParts(candidates.size());
    // A cleared search matches every row without reading its text.
    const bool searching = !FQuickNeedle.isEmpty();
    // The parts' findings, in buffers kept between passes.
    std::vector<std::vector<TLocatedEntity>>& hides = FHideParts;
    std::vector<std::vector<TKeyedEntity>>& shows = FShowParts;
    hides.resize(std::max(hides.size(), parts));
    shows.resize(std::max(shows.size(), parts));
    for (std::vector<TLocatedEntity>& found : hides)
        found.clear();
    for (std::vector<TKeyedEntity>& found : shows)
        found.clear();
    const auto judge = [&](size_t part)
    {
        const size_t to = candidates.size() * (part + 1) / parts;
        for (size_t i = candidates.size() * part / parts; i < to; ++i)
        {
            // The entities and their texts lie scattered over the heap: ask for those a few ahead, the
            // entity first and its text once the entity is there.
            if (i + 2 * PrefetchAhead < to)
                PrefetchRowFields(candidates[i + 2 * PrefetchAhead]);
            if (searching && i + PrefetchAhead < to)
                PrefetchSearchText(candidates[i + PrefetchAhead], FNeedleChars);
            TWTSEntity& entity = *candidates[i];
            const bool shown = Shown(&entity);
            if (shown && widening && entity.FSearchTextValid)
                continue; // its text held the longer needle
            if (entity.FBatchMarks & (shown ? MarkHide : MarkShow))
                continue; // already going or coming
            const bool passes = (!FFilter || entity.FFilterPass) && MatchesNeedle(entity);
            if (shown == passes)
                continue;
            if (shown)
            {
                // A changed row that goes is placed no more (the marks of changed rows are cleared after).
                if (entity.FBatchMarks & MarkDirty)
                    entity.FBatchMarks |= MarkHide;
                hides[part].emplace_back(FRows.RowOf(&entity), &entity);
            }
            else if (keyed && (SortKeyCurrent(&entity) || ReadSortKey(&entity, FSortColumn)))
            {
                entity.FSortKeyEpoch = FKeyEpoch;
                shows[part].push_back(KeyedOf(&entity));
            }
            else
                shows[part].push_back({0, -1, &entity});
        }
        std::sort(hides[part].begin(), hides[part].end(), std::greater<>());
        if (keyed)
            std::stable_sort(shows[part].begin(), shows[part].end(), keyedLess);
    };
    if (parts < 2)
        judge(0);
    else
        RunPartsOnPool(ComputePool(), parts, judge);
    TNeedleFinds& finds = FNeedle;
    std::vector<size_t> starts;
    // Candidates in row order: the later parts hold the higher rows.
    if (rowOrder)
        std::reverse(hides.begin(), hides.end());
    Concatenate(hides, finds.Hides, starts);
    if (!rowOrder)
        MergeRunsOnPool(finds.Hides, starts, std::greater<>(), FHidesScratch);
    Concatenate(shows, finds.Shows, starts);
    if (keyed)
        MergeRunsOnPool(finds.Shows, starts, keyedLess, FShowsScratch);
    finds.Keyed = keyed;
}

void TLiveListModel::MakeSearchTexts(const std::vector<TWTSEntity*>& entities)
{
    const auto make = [&entities](size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
            if (entities[i]->FModelIndex >= 0)
                (void)entities[i]->SearchText();
    };
    const size_t parts = NeedleParts(entities.size());
    if (parts < 2)
        make(0, entities.size());
    else // as a search's pass makes them: from values nothing changes meanwhile, each part its own entities'
        RunPartsOnPool(ComputePool(), parts,
                       [&](size_t part)
                       { make(entities.size() * part / parts, entities.size() * (part + 1) / parts); });
}

size_t TLiveListModel::NeedleParts(size_t candidates)
{
    const size_t threads = size_t(std::max(1, ComputePool().maxThreadCount()));
    // Several parts per thread: a pool thread that starts late (a busy machine) leaves its parts to the others.
    return std::max<size_t>(1, std::min(candidates / ParallelNeedleEntities, threads * PartsPerThread));
}

void TLiveListModel::PrepareSearchBuffers()
{
    const size_t rows = FAll.size();
    if (FWarmed && FNeedle.Shows.capacity() < rows)
    {
        FWarming.waitForFinished(); // under way: sooner done than begun again
        if (FWarmed->Made.load(std::memory_order_acquire))
            AdoptSearchBuffers(*FWarmed);
        FWarmed.reset();
    }
    if (FNeedle.Shows.capacity() >= rows)
        return;
    TSearchBuffers buffers;
    MakeSearchBuffers(buffers, rows);
    AdoptSearchBuffers(buffers);
}

void TLiveListModel::MakeSearchBuffers(TSearchBuffers& buffers, size_t rows)
{
    const size_t parts = NeedleParts(rows);
    // Written once, so that the memory is there: a page's first write is what costs.
    const auto prepare = [](auto& buffer, size_t size)
    {
        buffer.reserve(size);
        // The reserved storage's bytes, whatever the element type.
        const auto* begin = reinterpret_cast<const char*>(buffer.data());
        const auto* end = reinterpret_cast<const char*>(buffer.data() + buffer.capacity());
        AdviseHugePages(buffer.data(), size_t(end - begin));
        buffer.resize(size);
        buffer.clear();
    };
    prepare(buffers.Shows, rows);
    prepare(buffers.ShowsScratch, rows);
    prepare(buffers.Hides, rows);
    prepare(buffers.Candidates, rows);
    prepare(buffers.Merged, rows + rows / 4); // MergeMoved's output: the rows and some that come meanwhile
    buffers.ShowParts.resize(parts);
    buffers.HideParts.resize(parts);
    // A part's share of the list, and some more: the matches are never spread quite evenly.
    const size_t share = rows / parts + rows / parts / 4 + 1;
    for (size_t part = 0; part < parts; ++part)
    {
        prepare(buffers.ShowParts[part], share);
        prepare(buffers.HideParts[part], share);
    }
}

void TLiveListModel::AdoptSearchBuffers(TSearchBuffers& buffers)
{
    // The kept buffers hold nothing between passes: only their room counts.
    const auto adopt = [](auto& kept, auto& made)
    {
        if (made.capacity() > kept.capacity())
        {
            kept.swap(made);
            kept.clear();
        }
    };
    adopt(FNeedle.Shows, buffers.Shows);
    adopt(FShowsScratch, buffers.ShowsScratch);
    adopt(FNeedle.Hides, buffers.Hides);
    adopt(FCandidates, buffers.Candidates);
    FShowParts.resize(std::max(FShowParts.size(), buffers.ShowParts.size()));
    FHideParts.resize(std::max(FHideParts.size(), buffers.HideParts.size()));
    for (size_t part = 0; part < buffers.ShowParts.size(); ++part)
    {
        adopt(FShowParts[part], buffers.ShowParts[part]);
        adopt(FHideParts[part], buffers.HideParts[part]);
    }
    FRows.AdoptMergeBuffer(buffers.Merged);
}

void TLiveListModel::WarmSearchBuffers()
{
    if (FWarmed)
    {
        if (!FWarming.isFinished())
            return;
        if (FWarmed->Made.load(std::memory_order_acquire))
            AdoptSearchBuffers(*FWarmed);
        FWarmed.reset();
    }
    const size_t rows = FAll.size();
    if (rows < ParallelNeedleEntities || FNeedle.Shows.capacity() >= rows)
        return;
    // Room to grow by half again: a growing list makes new ones a few times, not at every commit.
    FWarmed = std::make_shared<TSearchBuffers>();
    FWarming = StartWaitableOnPool(SearchPool(),
                                   [buffers = FWarmed, target = rows + rows / 2]
                                   {
                                       MakeSearchBuffers(*buffers, target);
                                       buffers->Made.store(true, std::memory_order_release);
                                   });
}

void TLiveListModel::PrefetchRowFields(const TWTSEntity* entity)
{
    __builtin_prefetch(&entity->FRowBlock);
    __builtin_prefetch(&entity->FSearchText);
}

void TLiveListModel::PrefetchSearchText(const TWTSEntity* entity, uint64_t needleChars)
{
    // Only a text the search will read.
    if (entity->FSearchTextValid && SearchCharsCover(entity->FSearchChars, needleChars))
        __builtin_prefetch(entity->FSearchText.constData());
}

bool TLiveListModel::MatchesNeedle(const TWTSEntity& entity) const
{
    // The searched values are joined by line feeds, which a search box cannot hold: a needle with one
    // would only match across two values. Most texts lack a character of a short needle: their summary
    // (beside the text's pointer) tells without reading the text.
    return FQuickNeedle.isEmpty() ||
           (!FQuickNeedle.contains(u'\n') && SearchCharsCover(entity.SearchChars(), FNeedleChars) &&
            HoldsNeedle(entity.SearchText(), FQuickNeedle));
}

void TLiveListModel::SetFilter(TFilter filter, TColumnMask reads)
{
    FFilter = std::move(filter);
    FFilterColumns = reads;
    Refilter();
}

void TLiveListModel::SetQuickSearch(const QString& text)
{
    if (text == FQuickSearch)
        return;
    FQuickSearch = text;
    FQuickNeedle = SearchFold(text);
    FNeedleChars = SearchCharsOf(FQuickNeedle);
    FRefilterNeedle = true;
    if (!InBatch())
        Commit();
}

void TLiveListModel::Refilter()
{
    FRefilterPredicate = true;
    if (!InBatch())
        Commit();
}

void TLiveListModel::sort(int column, Qt::SortOrder order)
{
    FSortColumn = column >= 0 && column < ColumnCount() ? column : -1;
    FSortOrder = order;
    // Keys read before are read again: a text column's of every entity now, a number column's of hidden
    // entities when they come back.
    NextKeyEpoch();
    if (!ReadTextKeys(true))
    {
        FNumericSort = FSortColumn >= 0 && !FAll.empty() && ReadSortKey(FAll.front());
        FTextKey = FNumericSort && FTextKey;
        FTextDecides = FTextKey && FAll.front()->SortTextDecides(FSortColumn);
        if (FNumericSort)
            FRows.ForEach([this](TWTSEntity* entity) { ReadSortKey(entity); });
        FRankGeneration = FTextRanks.Generation();
    }
    if (FSortColumn < 0 || FRows.Empty())
        return;
    ChangeLayout(
        [&]
        {
            std::vector<TWTSEntity*> rows = FRows.ToVector();
            SortEntities(rows);
            FRows.Reorder(rows);
        });
}

// ---------------------------------------------------------------------------------------------------------------------
// Look-ups

TWTSEntity* TLiveListModel::EntityAt(int row) const
{
    return row >= 0 && size_t(row) < FRows.Size() ? FRows.At(size_t(row)) : nullptr;
}

QModelIndex TLiveListModel::IndexOf(const TWTSEntity* entity, int column) const
{
    const int32_t row = FRows.RowOf(entity);
    return row >= 0 ? index(row, column) : QModelIndex();
}

TWTSEntity* TLiveListModel::EntityOf(const QModelIndex& index)
{
    QModelIndex source = index;
    while (source.isValid())
    {
        if (qobject_cast<const TLiveListModel*>(source.model()))
            return static_cast<TWTSEntity*>(source.internalPointer());
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model());
        if (!proxy)
            return nullptr;
        source = proxy->mapToSource(source);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------------
// QAbstractItemModel

QModelIndex TLiveListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || size_t(row) >= FRows.Size() || column < 0 || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column, FRows.At(size_t(row)));
}

QModelIndex TLiveListModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int TLiveListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FRows.Size());
}

int TLiveListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : std::max(ColumnCount(), 1);
}

QVariant TLiveListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return QVariant();
    const auto* entity = static_cast<const TWTSEntity*>(index.internalPointer());
    const int column = index.column();
    switch (role)
    {
    case Qt::DisplayRole:
        return entity->GetTextForColumn(column);
    case Qt::CheckStateRole:
        if (FCheckBoxes && column == FMainColumn)
            return entity->Checked() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::DecorationRole:
    {
        if (!OnGetImage)
            return QVariant();
        QString imageName = entity->GetColumnImageName(column);
        if (imageName.isEmpty() && column != FMainColumn)
            imageName = entity->GetColumnStateImageName(column);
        return imageName.isEmpty() ? QVariant() : QVariant(OnGetImage(imageName));
    }
    case Qt::ToolTipRole:
    {
        QString hint = entity->GetHint(column);
        if (hint.isEmpty() && entity->IsStale())
            hint = TLangChanger::T(QStringLiteral("The server doesn't answer: these are the last values read"));
        return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    case Qt::TextAlignmentRole:
        return column < ColumnCount() ? QVariant(int(FColumns[size_t(column)].Alignment)) : QVariant();
    case SortRole:
        return entity->SortValue(column);
    case EntityRole:
        return QVariant::fromValue(static_cast<void*>(const_cast<TWTSEntity*>(entity)));
    default:
        return QVariant();
    }
}

bool TLiveListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.model() != this || role != Qt::CheckStateRole || !FCheckBoxes ||
        index.column() != FMainColumn)
        return false;
    auto* entity = static_cast<TWTSEntity*>(index.internalPointer());
    const bool checked = value.toInt() == Qt::Checked;
    if (entity->Checked() == checked)
        return false;
    entity->SetChecked(checked);
    NoteCheckState(entity);
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    if (OnChecked)
        OnChecked(entity);
    return true;
}

int TLiveListModel::SetAllChecked(const std::function<bool(const TWTSEntity& entity)>& checked, bool notify)
{
    int changed = 0;
    int firstRow = -1;
    int lastRow = -1;
    std::vector<TWTSEntity*> notified;
    for (TWTSEntity* entity : FAll)
    {
        const bool value = checked(*entity);
        if (entity->Checked() == value)
            continue;
        entity->SetChecked(value);
        NoteCheckState(entity);
        ++changed;
        if (notify)
            notified.push_back(entity);
        if (const int row = FRows.RowOf(entity); row >= 0)
        {
            firstRow = firstRow < 0 ? row : std::min(firstRow, row);
            lastRow = std::max(lastRow, row);
        }
    }
    if (firstRow >= 0 && FCheckBoxes)
        Q_EMIT dataChanged(index(firstRow, FMainColumn), index(lastRow, FMainColumn), {Qt::CheckStateRole});
    if (OnChecked)
        for (TWTSEntity* entity : notified)
            OnChecked(entity);
    return changed;
}

Qt::ItemFlags TLiveListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (FCheckBoxes && index.column() == FMainColumn)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

QVariant TLiveListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount())
        return QVariant();
    switch (role)
    {
    case Qt::DisplayRole:
        return FColumns[size_t(section)].Caption;
    case Qt::ToolTipRole:
        return FColumns[size_t(section)].Hint.isEmpty() ? QVariant() : QVariant(FColumns[size_t(section)].Hint);
    case Qt::TextAlignmentRole:
        return int(FColumns[size_t(section)].Alignment);
    default:
        return QVariant();
    }
}

#include "moc_WTS.LiveListModel.cpp"
