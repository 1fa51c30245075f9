// The visible rows of a live list model in display order, kept in blocks of a few hundred entities
// with a Fenwick tree over the block sizes. Finding an entity's row, the entity of a row, inserting
// and removing one row all cost O(log n) plus a scan or move of one block's pointers, never a pass
// over the whole list, so a tick that touches k rows costs about k of these steps whatever the
// list's length.
//
// Each entity knows its block (kept here); a block knows its place among the blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TWTSEntity;
class TLiveRows;

struct TLiveRowBlock
{
    std::vector<TWTSEntity*> Items;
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
    void Clear() { Assign({}); }
    // Puts the same rows in another order.
    void Reorder(const std::vector<TWTSEntity*>& rows) { Lay(rows); }
    std::vector<TWTSEntity*> ToVector() const;
    template <class TVisit> void ForEach(TVisit visit) const
    {
        for (const auto& block : FBlocks)
            for (TWTSEntity* entity : block->Items)
                visit(entity);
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
    // Sum of the sizes of the blocks before the given one.
    size_t Start(size_t ordinal) const;
    // The block holding a row, and the row's offset in it.
    size_t Find(size_t row, size_t& offset) const;
    void AddToCount(size_t ordinal, int32_t delta);
    void RebuildCounts();
    static size_t SlotOf(const TWTSEntity* entity);
    void RenumberBlocks(size_t from);
    // Lays the rows out in new blocks; the old blocks' rows must be unlinked or among them.
    void Lay(const std::vector<TWTSEntity*>& rows);
    void Split(size_t ordinal);
    void DropBlock(size_t ordinal);
    void Unlink(TWTSEntity* entity);
    TLiveRowBlock* NewBlock();

    std::vector<std::unique_ptr<TLiveRowBlock>> FBlocks;
    std::vector<int32_t> FCounts; // Fenwick tree over the block sizes, 1-based
    size_t FSize = 0;
    // The block of the last row looked up: views read neighbouring rows one after another.
    mutable size_t FLastBlock = 0;
    mutable size_t FLastStart = 0;
    mutable bool FLastValid = false;
};
