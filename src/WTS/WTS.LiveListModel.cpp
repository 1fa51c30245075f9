#include "WTS.LiveListModel.h"

#include <QAbstractProxyModel>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <limits>

namespace WTSLiveListModel
{
// More removal ranges than this in one commit go as one layout change: each range would move the
// rows behind it once.
constexpr size_t MaxRemovalRanges = 32;
// More dataChanged runs than this in one commit go as one signal over the rows they span: a view
// repaints only what it shows, while each signal costs it a pass of its own.
constexpr size_t MaxChangedRuns = 64;
// Batch marks of an entity.
constexpr uint8_t MarkShow = 1;
constexpr uint8_t MarkChanged = 2;
constexpr uint8_t MarkHide = 4;
constexpr uint8_t MarkDirty = 8;
// A quick-search pass over more entities than this is split over the thread pool; each part holds
// at least this many.
constexpr size_t ParallelNeedleEntities = 16384;

const QList<int>& ChangedRoles()
{
    static const QList<int> roles{Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole, TLiveListModel::SortRole};
    return roles;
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
    {
        entity->FModelRow = -1;
        entity->FModelIndex = -1;
    }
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
    FAll.push_back(entity);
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
    if (entity->FModelRow >= 0 && !(entity->FBatchMarks & MarkHide))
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
    std::vector<TWTSEntity*> shows;
    std::vector<TWTSEntity*> changed; // visible rows whose values changed
    std::vector<TWTSEntity*> dirty;   // rows to put in order again
    FPendingHides.clear();
    const bool filtered = HasFilter();
    const bool sorted = FSortColumn >= 0;

    for (TWTSEntity* entity : FPendingChanged)
    {
        const TColumnMask columns = entity->FPendingColumns;
        entity->FPendingColumns = 0;
        if (entity->FModelIndex < 0)
            continue; // left the model in this batch
        const bool ask = (columns & FFilterColumns) || (!FQuickNeedle.isEmpty() && !entity->FSearchTextValid);
        const bool passes = !filtered || (ask ? Evaluate(entity) : entity->FModelRow >= 0);
        if (entity->FModelRow >= 0 && !passes)
        {
            if (!(entity->FBatchMarks & MarkHide))
            {
                entity->FBatchMarks |= MarkHide;
                hides.push_back(entity);
            }
        }
        else if (entity->FModelRow < 0 && passes)
        {
            entity->FBatchMarks |= MarkShow;
            shows.push_back(entity);
        }
        else if (entity->FModelRow >= 0)
        {
            entity->FBatchMarks |= MarkChanged;
            entity->FPendingColumns = columns; // kept for the dataChanged ranges below
            changed.push_back(entity);
            if (sorted && (columns & ColumnBit(FSortColumn)))
            {
                ReadSortKey(entity);
                dirty.push_back(entity);
            }
        }
    }
    FPendingChanged.clear();
    for (TWTSEntity* entity : FPendingAdds)
        if (entity->FModelIndex >= 0 && entity->FModelRow < 0 && !(entity->FBatchMarks & MarkShow) &&
            (!filtered || Evaluate(entity)))
        {
            entity->FBatchMarks |= MarkShow;
            shows.push_back(entity);
        }
    FPendingAdds.clear();

    if (FRefilterPredicate || FRefilterNeedle)
    {
        const bool predicate = FRefilterPredicate;
        // A needle that only grew hides rows and shows none: the visible rows are all there is to ask.
        const bool narrowing = !predicate && FQuickNeedle.contains(FCommittedNeedle);
        FRefilterPredicate = false;
        FRefilterNeedle = false;
        const std::vector<TWTSEntity*>& candidates = narrowing ? FRows : FAll;
        const std::vector<uint8_t> answers = predicate ? std::vector<uint8_t>() : NeedleAnswers(candidates);
        for (size_t i = 0; i < candidates.size(); ++i)
        {
            TWTSEntity* entity = candidates[i];
            const bool passes = predicate ? Evaluate(entity) : answers[i] != 0;
            if (entity->FModelRow >= 0 && !passes && !(entity->FBatchMarks & MarkHide))
            {
                entity->FBatchMarks |= MarkHide;
                hides.push_back(entity);
            }
            else if (entity->FModelRow < 0 && passes && !(entity->FBatchMarks & MarkShow))
            {
                entity->FBatchMarks |= MarkShow;
                shows.push_back(entity);
            }
        }
    }

    FCommittedNeedle = FQuickNeedle;

    // Scattered removals that a re-sort follows go inside the re-sort's layout change.
    const bool resort = sorted && (!shows.empty() || !dirty.empty());
    const bool removeInSort = resort && RemovalRanges(hides) > MaxRemovalRanges;
    if (!removeInSort)
        RemoveRows(hides);
    AppendRows(shows);
    if (resort)
    {
        for (TWTSEntity* entity : shows)
            ReadSortKey(entity);
        dirty.insert(dirty.end(), shows.begin(), shows.end());
        MergeSort(dirty, removeInSort ? &hides : nullptr);
    }
    std::erase_if(changed, [](TWTSEntity* e) { return e->FModelRow < 0; });
    EmitChanged(changed);
    for (TWTSEntity* entity : shows)
        entity->FBatchMarks = 0;
    for (TWTSEntity* entity : changed)
    {
        entity->FBatchMarks = 0;
        entity->FPendingColumns = 0;
    }
    FRetired.clear(); // their rows are gone: free them now
}

void TLiveListModel::Renumber(size_t from)
{
    for (size_t row = from; row < FRows.size(); ++row)
        FRows[row]->FModelRow = int32_t(row);
}

template <class TChange> void TLiveListModel::ChangeLayout(TChange change)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<TWTSEntity*> owners;
    owners.reserve(size_t(before.size()));
    for (const QModelIndex& index : before)
        owners.push_back(index.row() >= 0 && size_t(index.row()) < FRows.size() ? FRows[size_t(index.row())] : nullptr);
    change();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
    {
        const TWTSEntity* owner = owners[size_t(i)];
        after.append(owner && owner->FModelRow >= 0 ? createIndex(owner->FModelRow, before[i].column(),
                                                                  const_cast<TWTSEntity*>(owner))
                                                    : QModelIndex());
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TLiveListModel::RemoveRows(std::vector<TWTSEntity*>& hides)
{
    if (hides.empty())
        return;
    const size_t ranges = RemovalRanges(hides);
    const size_t lowest = size_t(hides.back()->FModelRow);
    if (ranges <= MaxRemovalRanges)
    {
        size_t i = 0;
        while (i < hides.size())
        {
            size_t j = i;
            while (j + 1 < hides.size() && hides[j + 1]->FModelRow == hides[j]->FModelRow - 1)
                ++j;
            const int last = hides[i]->FModelRow;
            const int first = hides[j]->FModelRow;
            beginRemoveRows(QModelIndex(), first, last);
            FRows.erase(FRows.begin() + first, FRows.begin() + last + 1);
            endRemoveRows();
            i = j + 1;
        }
        for (TWTSEntity* entity : hides)
        {
            entity->FModelRow = -1;
            entity->FBatchMarks = 0;
        }
        Renumber(lowest);
        return;
    }
    ChangeLayout([&] { DropRows(hides); });
}

void TLiveListModel::DropRows(std::vector<TWTSEntity*>& hides)
{
    if (hides.empty())
        return;
    for (TWTSEntity* entity : hides)
        FRows[size_t(entity->FModelRow)] = nullptr;
    std::erase(FRows, nullptr);
    for (TWTSEntity* entity : hides)
    {
        entity->FModelRow = -1;
        entity->FBatchMarks = 0;
    }
    Renumber(0);
}

size_t TLiveListModel::RemovalRanges(std::vector<TWTSEntity*>& hides)
{
    std::sort(hides.begin(), hides.end(), [](const TWTSEntity* a, const TWTSEntity* b)
              { return a->FModelRow > b->FModelRow; });
    size_t ranges = hides.empty() ? 0 : 1;
    for (size_t i = 1; i < hides.size(); ++i)
        if (hides[i]->FModelRow != hides[i - 1]->FModelRow - 1)
            ++ranges;
    return ranges;
}

void TLiveListModel::AppendRows(const std::vector<TWTSEntity*>& shows)
{
    if (shows.empty())
        return;
    const int first = int(FRows.size());
    beginInsertRows(QModelIndex(), first, first + int(shows.size()) - 1);
    FRows.insert(FRows.end(), shows.begin(), shows.end());
    Renumber(size_t(first));
    endInsertRows();
}

bool TLiveListModel::Less(const TWTSEntity* a, const TWTSEntity* b) const
{
    const int order = a->Compare(*b, FSortColumn);
    return FSortOrder == Qt::AscendingOrder ? order < 0 : order > 0;
}

bool TLiveListModel::ReadSortKey(TWTSEntity* entity)
{
    FNumericSort = entity->SortNumber(FSortColumn, entity->FSortKey);
    return FNumericSort;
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
        keyed.emplace_back(entity->FSortKey, entity);
    SortKeyed(keyed);
    for (size_t i = 0; i < keyed.size(); ++i)
        entities[i] = keyed[i].second;
}

void TLiveListModel::SortKeyed(std::vector<TKeyedEntity>& keyed) const
{
    const bool ascending = FSortOrder == Qt::AscendingOrder;
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const TKeyedEntity& a, const TKeyedEntity& b)
                     {
                         if (a.first != b.first)
                             return ascending ? a.first < b.first : a.first > b.first;
                         return Less(a.second, b.second); // the entity's own tie rule
                     });
}

void TLiveListModel::MergeSort(std::vector<TWTSEntity*>& dirty, std::vector<TWTSEntity*>* hides)
{
    const auto less = [this](const TWTSEntity* a, const TWTSEntity* b) { return Less(a, b); };
    ChangeLayout(
        [&]
        {
            // One pass over the rows picks those that stay in place (with their keys, so the merge
            // below reads no entity again); the rows to drop are marked.
            const uint8_t moving = hides ? uint8_t(MarkDirty | MarkHide) : MarkDirty;
            std::vector<TKeyedEntity>& dirtyKeyed = FDirtyKeyed;
            std::vector<TKeyedEntity>& cleanKeyed = FCleanKeyed;
            dirtyKeyed.clear();
            cleanKeyed.clear();
            if (FNumericSort)
                dirtyKeyed.reserve(dirty.size());
            for (TWTSEntity* entity : dirty)
            {
                entity->FBatchMarks |= MarkDirty;
                if (FNumericSort)
                    dirtyKeyed.emplace_back(entity->FSortKey, entity);
            }
            std::vector<TWTSEntity*> clean;
            const bool keepKeys = FNumericSort && dirty.size() * 2 < FRows.size();
            if (keepKeys)
                cleanKeyed.reserve(FRows.size());
            else
                clean.reserve(FRows.size());
            for (TWTSEntity* entity : FRows)
                if (!(entity->FBatchMarks & moving))
                {
                    if (keepKeys)
                        cleanKeyed.emplace_back(entity->FSortKey, entity);
                    else
                        clean.push_back(entity);
                }
            if (hides)
                for (TWTSEntity* entity : *hides)
                {
                    entity->FModelRow = -1;
                    entity->FBatchMarks = 0;
                }
            const size_t cleanCount = keepKeys ? cleanKeyed.size() : clean.size();
            if (keepKeys && dirty.size() * 16 > cleanCount)
            {
                // Many moved rows: sort them on their keys, then one linear merge.
                SortKeyed(dirtyKeyed);
                MergeOnKeys(cleanKeyed, dirtyKeyed);
            }
            else
            {
                if (keepKeys)
                    for (const TKeyedEntity& keyed : cleanKeyed)
                        clean.push_back(keyed.second);
                if (dirty.size() * 2 >= cleanCount + dirty.size())
                {
                    FRows = std::move(clean);
                    FRows.insert(FRows.end(), dirty.begin(), dirty.end());
                    SortEntities(FRows);
                }
                else
                {
                    // Few moved rows: each goes after the last of those that do not sort after it.
                    SortEntities(dirty);
                    FRows.clear();
                    auto from = clean.begin();
                    for (TWTSEntity* entity : dirty)
                    {
                        const auto at = std::upper_bound(from, clean.end(), entity, less);
                        FRows.insert(FRows.end(), from, at);
                        FRows.push_back(entity);
                        from = at;
                    }
                    FRows.insert(FRows.end(), from, clean.end());
                }
            }
            // Numbers the rows and clears the moved rows' mark in the same pass.
            for (size_t row = 0; row < FRows.size(); ++row)
            {
                FRows[row]->FModelRow = int32_t(row);
                FRows[row]->FBatchMarks &= uint8_t(~MarkDirty);
            }
        });
}

void TLiveListModel::MergeOnKeys(const std::vector<TKeyedEntity>& clean, const std::vector<TKeyedEntity>& dirty)
{
    // One linear merge comparing the kept keys, the entities' own rule only for ties.
    const bool ascending = FSortOrder == Qt::AscendingOrder;
    FRows.clear();
    FRows.reserve(clean.size() + dirty.size());
    size_t i = 0;
    size_t j = 0;
    while (i < clean.size() && j < dirty.size())
    {
        const double cleanKey = clean[i].first;
        const double dirtyKey = dirty[j].first;
        const bool dirtyFirst = dirtyKey != cleanKey ? (ascending ? dirtyKey < cleanKey : dirtyKey > cleanKey)
                                                     : Less(dirty[j].second, clean[i].second);
        FRows.push_back(dirtyFirst ? dirty[j++].second : clean[i++].second);
    }
    for (; i < clean.size(); ++i)
        FRows.push_back(clean[i].second);
    for (; j < dirty.size(); ++j)
        FRows.push_back(dirty[j].second);
}

bool TLiveListModel::ScatteredChangeAsOneRange(const std::vector<TWTSEntity*>& changed, int lastColumn)
{
    if (changed.size() <= MaxChangedRuns)
        return false;
    // The runs are counted on a map of the spanned rows, which needs no sort.
    int lowest = std::numeric_limits<int>::max();
    int highest = -1;
    TColumnMask all = 0;
    for (const TWTSEntity* entity : changed)
    {
        lowest = std::min(lowest, entity->FModelRow);
        highest = std::max(highest, entity->FModelRow);
        all |= entity->FPendingColumns;
    }
    std::vector<uint8_t> marked(size_t(highest - lowest) + 1, 0);
    for (const TWTSEntity* entity : changed)
        marked[size_t(entity->FModelRow - lowest)] = 1;
    size_t runs = 0;
    for (size_t k = 0; k < marked.size(); ++k)
        if (marked[k] && (k == 0 || !marked[k - 1]))
            ++runs;
    if (runs <= MaxChangedRuns)
        return false;
    Q_EMIT dataChanged(index(lowest, std::min(LowestColumn(all), lastColumn)),
                       index(highest, std::min(HighestColumn(all), lastColumn)), ChangedRoles());
    return true;
}

void TLiveListModel::EmitChanged(const std::vector<TWTSEntity*>& changed)
{
    const int rows = rowCount();
    const int lastColumn = std::max(ColumnCount(), 1) - 1;
    if (!changed.empty())
    {
        if (changed.size() * 2 > size_t(rows))
            Q_EMIT dataChanged(index(0, 0), index(rows - 1, lastColumn), ChangedRoles());
        else
        {
            std::vector<std::pair<int, TColumnMask>> cells;
            if (!ScatteredChangeAsOneRange(changed, lastColumn))
            {
                cells.reserve(changed.size());
                for (const TWTSEntity* entity : changed)
                    cells.emplace_back(entity->FModelRow, entity->FPendingColumns);
                std::sort(cells.begin(), cells.end());
            }
            size_t i = 0;
            while (i < cells.size())
            {
                size_t j = i;
                TColumnMask columns = cells[i].second;
                while (j + 1 < cells.size() && cells[j + 1].first == cells[j].first + 1)
                    columns |= cells[++j].second;
                const int left = std::min(LowestColumn(columns), lastColumn);
                const int right = std::min(HighestColumn(columns), lastColumn);
                Q_EMIT dataChanged(index(cells[i].first, left), index(cells[j].first, right), ChangedRoles());
                i = j + 1;
            }
        }
    }
    if (FTimeColumns && rows > 0)
        Q_EMIT dataChanged(index(0, std::min(LowestColumn(FTimeColumns), lastColumn)),
                           index(rows - 1, std::min(HighestColumn(FTimeColumns), lastColumn)),
                           {Qt::DisplayRole, SortRole});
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

std::vector<uint8_t> TLiveListModel::NeedleAnswers(const std::vector<TWTSEntity*>& entities) const
{
    // The kept answers of the predicate and the needle in each search text. A large pass runs in
    // parts on the pool while this thread waits (and runs a part itself): a part makes the search
    // texts its entities lack, each entity's own, from values nothing changes meanwhile (its record,
    // its server's name, translations).
    std::vector<uint8_t> answers(entities.size());
    const auto answer = [&](size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
        {
            const TWTSEntity& entity = *entities[i];
            answers[i] = (!FFilter || entity.FFilterPass) && MatchesNeedle(entity);
        }
    };
    const size_t parts = std::min<size_t>(entities.size() / ParallelNeedleEntities,
                                          size_t(std::max(1, QThreadPool::globalInstance()->maxThreadCount())));
    if (parts < 2)
    {
        answer(0, entities.size());
        return answers;
    }
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t part = 0; part < parts; ++part)
        ranges.emplace_back(entities.size() * part / parts, entities.size() * (part + 1) / parts);
    QtConcurrent::blockingMap(QThreadPool::globalInstance(), ranges,
                              [&](const std::pair<size_t, size_t>& range) { answer(range.first, range.second); });
    return answers;
}

bool TLiveListModel::MatchesNeedle(const TWTSEntity& entity) const
{
    // The searched values are joined by line feeds, which a search box cannot hold: a needle with one
    // would only match across two values.
    return FQuickNeedle.isEmpty() || (!FQuickNeedle.contains(u'\n') && entity.SearchText().contains(FQuickNeedle));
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
    // Hidden entities read their keys when they come back.
    FNumericSort = FSortColumn >= 0 && !FAll.empty() && ReadSortKey(FAll.front());
    if (FNumericSort && FSortColumn >= 0)
        for (TWTSEntity* entity : FRows)
            ReadSortKey(entity);
    if (FSortColumn < 0 || FRows.empty())
        return;
    ChangeLayout(
        [&]
        {
            SortEntities(FRows);
            Renumber(0);
        });
}

// ---------------------------------------------------------------------------------------------------------------------
// Look-ups

TWTSEntity* TLiveListModel::EntityAt(int row) const
{
    return row >= 0 && size_t(row) < FRows.size() ? FRows[size_t(row)] : nullptr;
}

QModelIndex TLiveListModel::IndexOf(const TWTSEntity* entity, int column) const
{
    if (!entity || entity->FModelRow < 0 || size_t(entity->FModelRow) >= FRows.size() ||
        FRows[size_t(entity->FModelRow)] != entity)
        return QModelIndex();
    return index(entity->FModelRow, column);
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
    if (parent.isValid() || row < 0 || size_t(row) >= FRows.size() || column < 0 || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column, FRows[size_t(row)]);
}

QModelIndex TLiveListModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int TLiveListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FRows.size());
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
        const QString hint = entity->GetHint(column);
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
        ++changed;
        if (notify)
            notified.push_back(entity);
        if (const int row = entity->ModelRow(); row >= 0)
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
