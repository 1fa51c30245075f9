// The visible rows of a live list model in display order, kept in blocks of a few hundred entities
// with a Fenwick tree over the block sizes. Finding an entity's row, the entity of a row, inserting
// and removing one row all cost O(log n) plus a scan or move of one block's pointers, never a pass
// over the whole list, so a tick that touches k rows costs about k of these steps whatever the
// list's length.
//
// Each entity knows its block (kept here); a block knows its place among the blocks. Beside each
// row the block keeps a copy of its entity's sort key, so a sorted list is merged and checked by
// reading the blocks in order, not the entities scattered over the heap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TWTSEntity;
class TLiveRows;

// Makes room for `size` items in a buffer kept from one commit to the next. Reserving the exact need
// moves the buffer to fresh memory whenever the need grows by one item, and a fresh buffer of a few
// megabytes costs a page fault per page (tens of milliseconds on some machines): it grows by a quarter
// more instead, so a list that breathes around its size stays in the same pages.
template <class T> void ReserveKept(std::vector<T>& buffer, size_t size)
{
    if (buffer.capacity() < size)
        buffer.reserve(size + size / 4);
}

// A row's sort key (the entity's sort number and its tie number, negative for none) with its entity.
struct TKeyedRow
{
    double Key = 0;
    double Tie = -1;
    TWTSEntity* Entity = nullptr;
};

struct TLiveRowKey
{
    double Key = 0;
    double Tie = -1;
};

struct TLiveRowBlock
{
    std::vector<TWTSEntity*> Items;
    std::vector<TLiveRowKey> Keys; // beside Items
    TLiveRows* Owner = nullptr;
    int32_t Ordinal = 0; // the block's place in its sequence
};

class TLiveRows
{
public:
    // Blocks are made this long and split at twice the length.
    static constexpr size_t BlockSize = 256;

    TLiveRows() = default;
    ~TLiveRows();
    TLiveRows(const TLiveRows&) = delete;
    TLiveRows& operator=(const TLiveRows&) = delete;

    size_t Size() const { return FSize; }
    bool Empty() const { return FSize == 0; }
    // Whether the entity has a row here.
    bool Holds(const TWTSEntity* entity) const;
    // The entity of a row (row < Size()).
    TWTSEntity* At(size_t row) const;
    // The row of an entity; -1 when it has none here.
    int32_t RowOf(const TWTSEntity* entity) const;
    // The sort key of a row (row < Size()), as its entity held it when placed or last updated.
    TKeyedRow KeyedAt(size_t row) const;
    // Copies the entity's sort key again after it changed. Safe for different entities side by side:
    // it writes only the entity's key copy (and the entity's slot hint).
    void UpdateKey(const TWTSEntity* entity);
    // Copies every row's sort key again (the keys changed but kept the rows' order).
    void UpdateKeys();
    // Whether every block keeps one sort key per row (a check for tests).
    bool KeysCoverRows() const;

    void Insert(size_t row, TWTSEntity* entity);
    void Append(const std::vector<TWTSEntity*>& entities);
    void Remove(TWTSEntity* entity);
    // Inserts count entities as rows row, row + 1, ...; a long run costs its length plus the number of
    // blocks, not a move of a block per row.
    void InsertRun(size_t row, TWTSEntity* const* entities, size_t count);
    // Removes count rows from row on, at the same cost.
    void RemoveRun(size_t row, size_t count);
    // Removes the rows of these numbers (any order) in one pass over the list: for many rows at once.
    void RemoveRows(const std::vector<int32_t>& rows);
    // Replaces every row (the old ones lose theirs).
    void Assign(const std::vector<TWTSEntity*>& rows);
    // The same entities in another order: unlike Assign, it touches each entity once.
    void Reorder(const std::vector<TWTSEntity*>& rows);
    // Removes the leaving rows, takes the moved rows out (those not here yet come in) and merges
    // them, sorted by less (over TKeyedRow), with the rows that stay, which are in that order; reads
    // the staying rows' keys from the blocks only. The moved rows are taken out in the order given
    // (their entities are read then), and sorted after unless they come sorted. sorted: the caller
    // knows they do (a check would compare each with the next).
    template <class TLess>
    void MergeMoved(const std::vector<TWTSEntity*>& leaving, std::vector<TKeyedRow>& moved, TLess less,
                    bool sorted = false)
    {
        for (TWTSEntity* entity : leaving)
            if (TakeOut(entity))
                Unlink(entity);
        TakeOutMoved(moved);
        if (!sorted && !std::is_sorted(moved.begin(), moved.end(), less))
            SortKeyed(moved, less);
        MergeStaying(moved, less);
        FillKeyed(FMerged);
    }
    // Merges the sorted moved rows with the rows that stay (the blocks' rows but the holes) into FMerged:
    // a moved row goes before the first staying row it is less than. Many rows merge in parts of whole
    // blocks on the pool: a part takes the moved rows less than the next part's first staying row.
    template <class TLess> void MergeStaying(const std::vector<TKeyedRow>& moved, TLess less)
    {
        const size_t parts = std::max<size_t>(1, std::min(PartsFor(FSize + moved.size()), FBlocks.size()));
        std::vector<size_t> staying(parts + 1, 0); // staying rows of the parts before each
        std::vector<size_t> from(parts + 1, 0);    // the first moved row of each part
        const auto blocksOf = [&](size_t part) { return FBlocks.size() * part / parts; };
        const auto stayingRow = [&](size_t block, size_t slot) { return KeyedIn(*FBlocks[block], slot); };
        if (parts > 1)
            RunParts(parts,
                     [&](size_t part)
                     {
                         size_t count = 0;
                         std::optional<TKeyedRow> first;
                         for (size_t block = blocksOf(part); block < blocksOf(part + 1); ++block)
                             for (size_t slot = 0; slot < FBlocks[block]->Items.size(); ++slot)
                                 if (FBlocks[block]->Items[slot])
                                 {
                                     if (!first)
                                         first = stayingRow(block, slot);
                                     ++count;
                                 }
                         staying[part + 1] = count;
                         from[part] = !first ? SIZE_MAX
                                             : size_t(std::partition_point(moved.begin(), moved.end(),
                                                                           [&](const TKeyedRow& row)
                                                                           { return less(row, *first); }) -
                                                      moved.begin());
                     });
        else
        {
            for (const auto& block : FBlocks)
                staying[1] += size_t(std::count_if(block->Items.begin(), block->Items.end(),
                                                   [](const TWTSEntity* entity) { return entity != nullptr; }));
        }
        // Part 0 starts with the first moved row; a part without staying rows takes none of its own.
        from[0] = 0;
        from[parts] = moved.size();
        for (size_t part = parts; part-- > 1;)
            if (from[part] == SIZE_MAX)
                from[part] = from[part + 1];
        for (size_t part = 0; part < parts; ++part)
            staying[part + 1] += staying[part];
        std::vector<TKeyedRow>& rows = FMerged; // kept: a new one each time costs its pages
        ReserveKept(rows, staying[parts] + moved.size());
        rows.resize(staying[parts] + moved.size());
        const auto merge = [&](size_t part)
        {
            auto out = rows.begin() + ptrdiff_t(staying[part] + from[part]);
            size_t next = from[part];
            const size_t end = from[part + 1];
            for (size_t block = blocksOf(part); block < blocksOf(part + 1); ++block)
                for (size_t slot = 0; slot < FBlocks[block]->Items.size(); ++slot)
                {
                    if (!FBlocks[block]->Items[slot])
                        continue; // taken out
                    const TKeyedRow row = stayingRow(block, slot);
                    while (next < end && less(moved[next], row))
                        *out++ = moved[next++];
                    *out++ = row;
                }
            out = std::copy(moved.begin() + ptrdiff_t(next), moved.begin() + ptrdiff_t(end), out);
        };
        if (parts > 1)
            RunParts(parts, merge);
        else
            merge(0);
    }
    // Sorts the rows by less, stably: many in parts on the pool, merged after.
    template <class TLess> void SortKeyed(std::vector<TKeyedRow>& rows, TLess less)
    {
        const size_t parts = PartsFor(rows.size());
        if (parts < 2)
        {
            std::stable_sort(rows.begin(), rows.end(), less);
            return;
        }
        const auto bound = [&](size_t part)
        { return rows.begin() + ptrdiff_t(std::min(rows.size(), part * rows.size() / parts)); };
        RunParts(parts, [&](size_t part) { std::stable_sort(bound(part), bound(part + 1), less); });
        // Neighbouring runs merge pairwise, the earlier run first on ties, until one is left.
        std::vector<TKeyedRow>& merged = FSortBuffer;
        for (size_t width = 1; width < parts; width *= 2)
        {
            merged.resize(rows.size());
            const size_t pairs = (parts + 2 * width - 1) / (2 * width);
            RunParts(pairs,
                     [&](size_t pair)
                     {
                         const size_t first = pair * 2 * width;
                         const auto middle = bound(std::min(parts, first + width));
                         const auto last = bound(std::min(parts, first + 2 * width));
                         std::merge(bound(first), middle, middle, last, merged.begin() + (bound(first) - rows.begin()),
                                    less);
                     });
            rows.swap(merged);
        }
    }
    void Clear() { Assign({}); }
    // Takes a buffer for MergeMoved made ready elsewhere (any thread) when it has more room than the kept one.
    void AdoptMergeBuffer(std::vector<TKeyedRow>& buffer)
    {
        if (buffer.capacity() > FMerged.capacity())
        {
            FMerged.swap(buffer);
            FMerged.clear();
        }
    }
    // Puts the same rows in another order.
    std::vector<TWTSEntity*> ToVector() const;
    template <class TVisit> void ForEach(TVisit visit) const
    {
        for (const auto& block : FBlocks)
            for (TWTSEntity* entity : block->Items)
                visit(entity);
    }
    // The first row that sorts after the given one, found on the rows' key copies (less: a strict
    // order over TKeyedRow the rows follow).
    template <class TLess> size_t UpperBoundKeyed(const TKeyedRow& row, TLess less) const
    {
        size_t low = 0;
        size_t high = FBlocks.size();
        while (low < high)
        {
            const size_t middle = (low + high) / 2;
            const TLiveRowBlock& block = *FBlocks[middle];
            if (!block.Items.empty() && less(row, KeyedIn(block, 0)))
                high = middle;
            else
                low = middle + 1;
        }
        if (low == 0)
            return 0;
        const TLiveRowBlock& block = *FBlocks[low - 1];
        size_t first = 0;
        size_t count = block.Items.size();
        while (count > 0)
        {
            const size_t step = count / 2;
            const size_t at = first + step;
            if (!less(row, KeyedIn(block, at)))
            {
                first += step + 1;
                count -= step + 1;
            }
            else
                count = step;
        }
        return Start(low - 1) + first;
    }
    // The first row whose entity sorts after the given one (less: a strict order the rows follow).
    template <class TLess> size_t UpperBound(const TWTSEntity* entity, TLess less) const
    {
        // The blocks are never empty unless there is only one, so each has a first entity.
        size_t low = 0;
        size_t high = FBlocks.size();
        while (low < high)
        {
            const size_t middle = (low + high) / 2;
            if (!FBlocks[middle]->Items.empty() && less(entity, FBlocks[middle]->Items.front()))
                high = middle;
            else
                low = middle + 1;
        }
        if (low == 0)
            return 0;
        const std::vector<TWTSEntity*>& items = FBlocks[low - 1]->Items;
        size_t first = 0;
        size_t count = items.size();
        while (count > 0)
        {
            const size_t step = count / 2;
            if (!less(entity, items[first + step]))
            {
                first += step + 1;
                count -= step + 1;
            }
            else
                count = step;
        }
        return Start(low - 1) + first;
    }

private:
    // A block's row with its key copy.
    static TKeyedRow KeyedIn(const TLiveRowBlock& block, size_t slot)
    {
        const TLiveRowKey& key = block.Keys[slot];
        return {key.Key, key.Tie, block.Items[slot]};
    }
    // Sum of the sizes of the blocks before the given one.
    size_t Start(size_t ordinal) const;
    // The block holding a row, and the row's offset in it.
    size_t Find(size_t row, size_t& offset) const;
    void AddToCount(size_t ordinal, int32_t delta);
    void RebuildCounts();
    static size_t SlotOf(const TWTSEntity* entity);
    void RenumberBlocks(size_t from);
    void Split(size_t ordinal);
    void DropBlock(size_t ordinal);
    void Unlink(TWTSEntity* entity);
    TLiveRowBlock* NewBlock();
    // Lays the rows out in new blocks and points each entity at its block and slot.
    void Fill(const std::vector<TWTSEntity*>& rows);
    void FillKeyed(const std::vector<TKeyedRow>& rows);
    // Leaves a hole (a null row) where the entity was, if it has a row here; only MergeMoved, which
    // fills every block anew.
    bool TakeOut(TWTSEntity* entity);
    // TakeOut for each of the rows. The entities lie scattered over the heap: many are found in parts
    // on the pool (reading the blocks only), then taken out here.
    void TakeOutMoved(const std::vector<TKeyedRow>& moved);
    static TLiveRowKey KeyOf(const TWTSEntity* entity);
    // Starts loading the entity's row fields.
    static void Prefetch(const TWTSEntity* entity);
    // How many parts a pass over this many rows takes on the pool (below 2: none, this thread alone).
    static size_t PartsFor(size_t rows);
    // Runs part(0) ... part(parts - 1) on the pool and this thread; returns when all have run.
    static void RunParts(size_t parts, const std::function<void(size_t)>& part);

    std::vector<std::unique_ptr<TLiveRowBlock>> FBlocks;
    // The merge's output and the sort's second buffer, kept from one merge to the next.
    std::vector<TKeyedRow> FMerged;
    std::vector<TKeyedRow> FSortBuffer;
    std::vector<std::pair<TLiveRowBlock*, size_t>> FTaking; // where TakeOutMoved's rows are
    std::vector<int32_t> FCounts;                           // Fenwick tree over the block sizes, 1-based
    size_t FSize = 0;
    // The block of the last row looked up: views read neighbouring rows one after another.
    mutable size_t FLastBlock = 0;
    mutable size_t FLastStart = 0;
    mutable bool FLastValid = false;
};
