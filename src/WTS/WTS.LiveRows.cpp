/*
 * Keeps an ordered list of entity pointers that finds a row's entity, and an entity's row, without
 * walking the whole list. The rows lie in blocks, each with a copy of its rows' sort keys.
 * FCounts, a Fenwick tree over the block sizes, turns row numbers into blocks and back, while an
 * entity points at its block and remembers a slot. Single edits change one block and adjust the
 * tree; bulk edits lay blocks out anew and rebuild it. Code that moves rows must clear FLastValid,
 * and code that adds or drops blocks must bring ordinals and counts back in step.
 */
#include "WTS.LiveRows.h"

#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"
#include "WTS.Entity.h"

#include <algorithm>

TLiveRows::~TLiveRows()
{
    ForEach([](TWTSEntity* entity) { entity->FRowBlock = nullptr; });
}

bool TLiveRows::Holds(const TWTSEntity* entity) const
{
    return entity && entity->FRowBlock && entity->FRowBlock->Owner == this;
}

TLiveRowKey TLiveRows::KeyOf(const TWTSEntity* entity)
{
    return {entity->FSortKey, entity->FSortTie};
}

void TLiveRows::Prefetch(const TWTSEntity* entity)
{
    __builtin_prefetch(&entity->FRowBlock);
}

// Appends at the end and leaves FCounts alone: the caller has to rebuild the tree before the next
// row look-up. FBlocks holds pointers, so the block addresses kept by the entities survive the
// vector's growth.
TLiveRowBlock* TLiveRows::NewBlock()
{
    auto block = std::make_unique<TLiveRowBlock>();
    block->Owner = this;
    block->Items.reserve(BlockSize);
    block->Keys.reserve(BlockSize);
    TLiveRowBlock* raw = block.get();
    FBlocks.push_back(std::move(block));
    raw->Ordinal = int32_t(FBlocks.size() - 1);
    return raw;
}

// Counts the rows in the blocks before ordinal. i & (~i + 1) is the lowest set bit of i, so
// ordinal 6 adds FCounts[6] (blocks 4 and 5) and FCounts[4] (blocks 0 to 3).
size_t TLiveRows::Start(size_t ordinal) const
{
    size_t sum = 0;
    for (size_t i = ordinal; i > 0; i -= i & (~i + 1))
        sum += size_t(FCounts[i]);
    return sum;
}

// The row must be less than FSize; FSize itself would end one past the last block. The method is
// const but writes the last-found cache, so parts running on the pool must not call it.
size_t TLiveRows::Find(size_t row, size_t& offset) const
{
    if (FLastValid && row >= FLastStart && row - FLastStart < FBlocks[FLastBlock]->Items.size())
    {
        offset = row - FLastStart;
        return FLastBlock;
    }
    // Descends the Fenwick tree: the last block whose start is at most the row.
    const size_t n = FBlocks.size();
    // With blocks of 3, 2 and 4 rows the tree holds 3, 5, 4. Row 6 starts at step 2: 5 <= 6, so
    // position becomes 2 and rest 1; at step 1, 4 > 1, so the answer is block 2, offset 1.
    size_t position = 0;
    size_t rest = row;
    size_t step = 1;
    while (step * 2 <= n)
        step *= 2;
    for (; step > 0; step /= 2)
        if (position + step <= n && size_t(FCounts[position + step]) <= rest)
        {
            position += step;
            rest -= size_t(FCounts[position]);
        }
    FLastBlock = position;
    FLastStart = row - rest;
    FLastValid = true;
    offset = rest;
    return position;
}

void TLiveRows::AddToCount(size_t ordinal, int32_t delta)
{
    // Tree nodes count from 1. A change in block 2 reaches nodes 3, 4, 8 and so on, the ones whose
    // ranges contain that block.
    for (size_t i = ordinal + 1; i < FCounts.size(); i += i & (~i + 1))
        FCounts[i] += delta;
}

void TLiveRows::RebuildCounts()
{
    const size_t n = FBlocks.size();
    FCounts.assign(n + 1, 0);
    // One pass is enough: when node i is reached its children have already added their sums, so it
    // can pass its total on to its parent.
    for (size_t i = 1; i <= n; ++i)
    {
        FCounts[i] += int32_t(FBlocks[i - 1]->Items.size());
        const size_t parent = i + (i & (~i + 1));
        if (parent <= n)
            FCounts[parent] += FCounts[i];
    }
}

size_t TLiveRows::SlotOf(const TWTSEntity* entity)
{
    // The slot found last time, when nothing moved it since; otherwise a scan of the block's
    // pointers. Keeping every slot exact would touch the entities behind each insertion or removal.
    const std::vector<TWTSEntity*>& items = entity->FRowBlock->Items;
    // A negative hint becomes a huge number here and fails the bounds test. The entity must still
    // be in the block, or the scan gives the size of Items as its slot.
    const size_t hint = size_t(entity->FRowSlotHint);
    if (hint < items.size() && items[hint] == entity)
        return hint;
    const size_t slot = size_t(std::find(items.begin(), items.end(), entity) - items.begin());
    entity->FRowSlotHint = int32_t(slot);
    return slot;
}

void TLiveRows::RenumberBlocks(size_t from)
{
    // RowOf and Remove take a block's place from Ordinal, so it has to match the index in FBlocks
    // after blocks are inserted or erased.
    for (size_t i = from; i < FBlocks.size(); ++i)
        FBlocks[i]->Ordinal = int32_t(i);
}

TWTSEntity* TLiveRows::At(size_t row) const
{
    size_t offset = 0;
    const size_t block = Find(row, offset);
    return FBlocks[block]->Items[offset];
}

int32_t TLiveRows::RowOf(const TWTSEntity* entity) const
{
    if (!Holds(entity))
        return -1;
    return int32_t(Start(size_t(entity->FRowBlock->Ordinal)) + SlotOf(entity));
}

TKeyedRow TLiveRows::KeyedAt(size_t row) const
{
    size_t offset = 0;
    const TLiveRowBlock& block = *FBlocks[Find(row, offset)];
    return KeyedIn(block, offset);
}

void TLiveRows::UpdateKey(const TWTSEntity* entity)
{
    // Refreshes the copy in place; the row does not move, even if the new key sorts elsewhere.
    if (Holds(entity))
        entity->FRowBlock->Keys[SlotOf(entity)] = KeyOf(entity);
}

void TLiveRows::UpdateKeys()
{
    for (const auto& block : FBlocks)
        for (size_t slot = 0; slot < block->Items.size(); ++slot)
            block->Keys[slot] = KeyOf(block->Items[slot]);
}

bool TLiveRows::KeysCoverRows() const
{
    return std::all_of(FBlocks.begin(), FBlocks.end(),
                       [](const auto& block) { return block->Keys.size() == block->Items.size(); });
}

bool TLiveRows::TakeOut(TWTSEntity* entity)
{
    if (!Holds(entity))
        return false;
    // Leaves a null hole: sizes, counts and the entity's own link stay as they were, so the other
    // rows keep their numbers. The entity must not be taken out again or looked up until Reorder
    // or FillKeyed lays the rows out; Assign would read through the hole.
    entity->FRowBlock->Items[SlotOf(entity)] = nullptr;
    return true;
}

void TLiveRows::TakeOutMoved(const std::vector<TKeyedRow>& moved)
{
    const size_t parts = PartsFor(moved.size());
    if (parts < 2)
    {
        constexpr size_t Ahead = 8; // ask for a few entities ahead while taking one out
        for (size_t i = 0; i < moved.size(); ++i)
        {
            if (i + Ahead < moved.size())
                Prefetch(moved[i + Ahead].Entity);
            TakeOut(moved[i].Entity);
        }
        return;
    }
    // Finding reads the blocks, taking out writes them: the parts only find.
    FTaking.resize(moved.size());
    RunParts(parts,
             [&](size_t part)
             {
                 for (size_t i = moved.size() * part / parts; i < moved.size() * (part + 1) / parts; ++i)
                 {
                     const TWTSEntity* entity = moved[i].Entity;
                     FTaking[i] = Holds(entity) ? std::make_pair(entity->FRowBlock, SlotOf(entity))
                                                : std::make_pair(nullptr, size_t(0));
                 }
             });
    for (const auto& [block, slot] : FTaking)
        if (block)
            block->Items[slot] = nullptr;
}

void TLiveRows::Insert(size_t row, TWTSEntity* entity)
{
    row = std::min(row, FSize);
    FLastValid = false;
    if (FBlocks.empty())
    {
        NewBlock();
        RebuildCounts();
    }
    size_t ordinal = 0;
    size_t offset = 0;
    // Find has no answer for the row after the last one, so appending goes straight to the last
    // block.
    if (row == FSize)
    {
        ordinal = FBlocks.size() - 1;
        offset = FBlocks[ordinal]->Items.size();
    }
    else
        ordinal = Find(row, offset);
    TLiveRowBlock& block = *FBlocks[ordinal];
    block.Items.insert(block.Items.begin() + ptrdiff_t(offset), entity);
    block.Keys.insert(block.Keys.begin() + ptrdiff_t(offset), KeyOf(entity));
    entity->FRowBlock = &block;
    AddToCount(ordinal, 1);
    ++FSize;
    FLastValid = false;
    // Splitting here keeps a block below 2 * BlockSize rows and leaves two halves of about
    // BlockSize.
    if (block.Items.size() >= 2 * BlockSize)
        Split(ordinal);
}

void TLiveRows::Split(size_t ordinal)
{
    auto second = std::make_unique<TLiveRowBlock>();
    second->Owner = this;
    TLiveRowBlock& first = *FBlocks[ordinal];
    const size_t half = first.Items.size() / 2;
    second->Items.assign(first.Items.begin() + ptrdiff_t(half), first.Items.end());
    second->Keys.assign(first.Keys.begin() + ptrdiff_t(half), first.Keys.end());
    first.Items.resize(half);
    first.Keys.resize(half);
    for (size_t slot = 0; slot < second->Items.size(); ++slot)
    {
        second->Items[slot]->FRowBlock = second.get();
        second->Items[slot]->FRowSlotHint = int32_t(slot);
    }
    FBlocks.insert(FBlocks.begin() + ptrdiff_t(ordinal) + 1, std::move(second));
    // The new block gets its ordinal here, along with the ones after it.
    RenumberBlocks(ordinal + 1);
    RebuildCounts();
    FLastValid = false;
}

void TLiveRows::Append(const std::vector<TWTSEntity*>& entities)
{
    if (entities.empty())
        return;
    FLastValid = false;
    bool newBlocks = FBlocks.empty();
    if (newBlocks)
        NewBlock();
    for (TWTSEntity* entity : entities)
    {
        TLiveRowBlock* block = FBlocks.back().get();
        // Stopping at one and a half times BlockSize leaves room for later insertions before a
        // split is due.
        if (block->Items.size() >= BlockSize * 3 / 2)
        {
            block = NewBlock();
            newBlocks = true;
        }
        entity->FRowBlock = block;
        entity->FRowSlotHint = int32_t(block->Items.size());
        block->Items.push_back(entity);
        block->Keys.push_back(KeyOf(entity));
        // Once a block was added the tree is too short for it. The rebuild at the end counts from
        // the block sizes, so single steps are needed just while the old blocks suffice.
        if (!newBlocks)
            AddToCount(FBlocks.size() - 1, 1);
    }
    FSize += entities.size();
    if (newBlocks)
        RebuildCounts();
}

void TLiveRows::Unlink(TWTSEntity* entity)
{
    entity->FRowBlock = nullptr;
}

void TLiveRows::Remove(TWTSEntity* entity)
{
    if (!Holds(entity))
        return;
    FLastValid = false;
    TLiveRowBlock& block = *entity->FRowBlock;
    const size_t ordinal = size_t(block.Ordinal);
    const size_t slot = SlotOf(entity);
    block.Items.erase(block.Items.begin() + ptrdiff_t(slot));
    block.Keys.erase(block.Keys.begin() + ptrdiff_t(slot));
    Unlink(entity);
    AddToCount(ordinal, -1);
    --FSize;
    // The last block stays even when empty. With 2 * BlockSize rows left the limit below is 4 * (2
    // + 1) = 12 blocks, so having 13 leads to a new layout.
    if (block.Items.empty() && FBlocks.size() > 1)
        DropBlock(ordinal);
    // Many small blocks after many removals: lay the rows out again (paid for by those removals).
    else if (FBlocks.size() > 8 && FBlocks.size() > 4 * (FSize / BlockSize + 1))
        Assign(ToVector());
}

void TLiveRows::DropBlock(size_t ordinal)
{
    FBlocks.erase(FBlocks.begin() + ptrdiff_t(ordinal));
    RenumberBlocks(ordinal);
    RebuildCounts();
    FLastValid = false;
}

void TLiveRows::Assign(const std::vector<TWTSEntity*>& rows)
{
    // Entities missing from the new rows would otherwise keep a pointer to a block that Fill
    // frees. One already linked to another block is left alone.
    for (const auto& block : FBlocks)
        for (TWTSEntity* entity : block->Items)
            if (entity->FRowBlock == block.get())
                Unlink(entity);
    Fill(rows);
}

// The rows must name each entity of the old layout: one left out would go on pointing at a freed
// block.
void TLiveRows::Reorder(const std::vector<TWTSEntity*>& rows)
{
    // Every entity of the old blocks gets a new one in Fill: no pass to unlink them first.
    Fill(rows);
}

void TLiveRows::Fill(const std::vector<TWTSEntity*>& rows)
{
    FBlocks.clear();
    FSize = 0;
    FLastValid = false;
    for (size_t from = 0; from < rows.size(); from += BlockSize)
    {
        TLiveRowBlock* block = NewBlock();
        const size_t to = std::min(rows.size(), from + BlockSize);
        block->Items.assign(rows.begin() + ptrdiff_t(from), rows.begin() + ptrdiff_t(to));
        for (size_t slot = 0; slot < block->Items.size(); ++slot)
        {
            TWTSEntity* entity = block->Items[slot];
            entity->FRowBlock = block;
            entity->FRowSlotHint = int32_t(slot);
            block->Keys.push_back(KeyOf(entity));
        }
    }
    FSize = rows.size();
    RebuildCounts();
}

void TLiveRows::FillKeyed(const std::vector<TKeyedRow>& rows)
{
    // The old blocks are emptied and filled again: every row's entity is pointed at its block below, and
    // the rows that left were unlinked.
    std::vector<std::unique_ptr<TLiveRowBlock>> old = std::move(FBlocks);
    FBlocks.clear();
    FSize = 0;
    FLastValid = false;
    // Rounds up: BlockSize + 1 rows need 2 blocks. The blocks are all in place before the filling
    // starts, so the parts never change FBlocks itself.
    const size_t blocks = (rows.size() + BlockSize - 1) / BlockSize;
    for (size_t i = 0; i < blocks; ++i)
    {
        if (i >= old.size())
        {
            NewBlock();
            continue;
        }
        // Clearing keeps the vectors' memory for the refill; old blocks beyond the new count are
        // freed when this method returns.
        old[i]->Items.clear();
        old[i]->Keys.clear();
        old[i]->Ordinal = int32_t(i);
        FBlocks.push_back(std::move(old[i]));
    }
    // Each row's entity learns its block: writes over the heap, which parts of the blocks share out.
    const auto fill = [&](size_t first, size_t last)
    {
        for (size_t ordinal = first; ordinal < last; ++ordinal)
        {
            TLiveRowBlock* block = FBlocks[ordinal].get();
            const size_t from = ordinal * BlockSize;
            const size_t to = std::min(rows.size(), from + BlockSize);
            for (size_t i = from; i < to; ++i)
            {
                TWTSEntity* entity = rows[i].Entity;
                entity->FRowBlock = block;
                entity->FRowSlotHint = int32_t(i - from);
                block->Items.push_back(entity);
                block->Keys.push_back({rows[i].Key, rows[i].Tie});
            }
        }
    };
    // The parts get whole blocks, so no two write to the same one; an entity must not appear twice
    // in rows.
    const size_t parts = PartsFor(rows.size());
    if (parts < 2)
        fill(0, blocks);
    else
        RunParts(parts, [&](size_t part) { fill(blocks * part / parts, blocks * (part + 1) / parts); });
    FSize = rows.size();
    RebuildCounts();
}

size_t TLiveRows::PartsFor(size_t rows)
{
    // Below this many rows per part the hand-over costs more than the part.
    constexpr size_t RowsPerPart = 16384;
    // 100000 rows make 6 parts if there are threads enough. Below 32768 rows the result is 0 or 1,
    // which the callers take as a sign to stay on their own thread.
    const size_t threads = size_t(std::max(1, ComputePool().maxThreadCount()));
    return std::min(rows / RowsPerPart, threads * 2);
}

void TLiveRows::RunParts(size_t parts, const std::function<void(size_t)>& part)
{
    RunPartsOnPool(ComputePool(), parts, part);
}

void TLiveRows::InsertRun(size_t row, TWTSEntity* const* entities, size_t count)
{
    if (count < BlockSize)
    {
        // Row + i keeps the run's order, past the end too, since Insert limits the row to a size
        // that grows with each step.
        for (size_t i = 0; i < count; ++i)
            Insert(row + i, entities[i]);
        return;
    }
    row = std::min(row, FSize);
    FLastValid = false;
    // The block holding the row is cut there: the run goes between its two parts in blocks of its own.
    size_t at = FBlocks.size();
    std::vector<TWTSEntity*> tail;
    std::vector<TLiveRowKey> tailKeys;
    if (row < FSize)
    {
        size_t offset = 0;
        at = Find(row, offset);
        std::vector<TWTSEntity*>& items = FBlocks[at]->Items;
        std::vector<TLiveRowKey>& keys = FBlocks[at]->Keys;
        tail.assign(items.begin() + ptrdiff_t(offset), items.end());
        tailKeys.assign(keys.begin() + ptrdiff_t(offset), keys.end());
        items.resize(offset);
        keys.resize(offset);
        // Cutting inside block 2 leaves its first rows there and puts the run at index 3. At
        // offset 0 nothing is left of block 2, so it is erased and the run takes index 2. The
        // tail's entities get their new links in addBlock.
        if (!items.empty())
            ++at;
        else
            FBlocks.erase(FBlocks.begin() + ptrdiff_t(at));
    }
    std::vector<std::unique_ptr<TLiveRowBlock>> added;
    // keys: the rows' kept sort keys (the tail's), or null to copy them from the entities (the run's).
    const auto addBlock = [&](TWTSEntity* const* first, size_t size, const TLiveRowKey* keys)
    {
        auto block = std::make_unique<TLiveRowBlock>();
        block->Owner = this;
        block->Items.assign(first, first + size);
        block->Keys.reserve(size);
        for (size_t slot = 0; slot < size; ++slot)
        {
            first[slot]->FRowBlock = block.get();
            first[slot]->FRowSlotHint = int32_t(slot);
            block->Keys.push_back(keys ? keys[slot] : KeyOf(first[slot]));
        }
        added.push_back(std::move(block));
    };
    for (size_t from = 0; from < count; from += BlockSize)
        addBlock(entities + from, std::min(BlockSize, count - from), nullptr);
    if (!tail.empty())
        addBlock(tail.data(), tail.size(), tailKeys.data());
    FBlocks.insert(FBlocks.begin() + ptrdiff_t(at), std::make_move_iterator(added.begin()),
                   std::make_move_iterator(added.end()));
    FSize += count;
    // The added blocks have no valid ordinal before this call.
    RenumberBlocks(0);
    RebuildCounts();
}

void TLiveRows::RemoveRun(size_t row, size_t count)
{
    count = row < FSize ? std::min(count, FSize - row) : 0;
    if (count < BlockSize)
    {
        for (size_t i = 0; i < count; ++i)
            Remove(At(row));
        return;
    }
    FLastValid = false;
    size_t offset = 0;
    size_t ordinal = Find(row, offset);
    // The offset matters in the first block alone. Starting at row 3 of blocks with 4 rows each,
    // six rows go as 1, 4 and 1.
    for (size_t left = count; left > 0; ++ordinal, offset = 0)
    {
        std::vector<TWTSEntity*>& items = FBlocks[ordinal]->Items;
        std::vector<TLiveRowKey>& keys = FBlocks[ordinal]->Keys;
        const size_t take = std::min(left, items.size() - offset);
        for (size_t slot = offset; slot < offset + take; ++slot)
            Unlink(items[slot]);
        items.erase(items.begin() + ptrdiff_t(offset), items.begin() + ptrdiff_t(offset + take));
        keys.erase(keys.begin() + ptrdiff_t(offset), keys.begin() + ptrdiff_t(offset + take));
        left -= take;
    }
    // Done after the loop, so that ordinal stays valid while it runs. There may be no block left
    // at all; Insert and Append then make a first one.
    std::erase_if(FBlocks, [](const std::unique_ptr<TLiveRowBlock>& block) { return block->Items.empty(); });
    FSize -= count;
    RenumberBlocks(0);
    RebuildCounts();
}

void TLiveRows::RemoveRows(const std::vector<int32_t>& rows)
{
    if (rows.empty())
        return;
    // Which rows go, one bit each; the rows that stay keep their order and are laid out anew.
    std::vector<uint64_t> going((FSize + 63) / 64);
    // A duplicate sets the same bit again, and numbers outside the list are skipped. Row 70 is bit
    // 6 of word 1.
    for (const int32_t row : rows)
        if (row >= 0 && size_t(row) < FSize)
            going[size_t(row) / 64] |= uint64_t(1) << (size_t(row) % 64);
    // Blocks of 3, 2 and 4 rows give 0, 3, 5, 9, so a part knows its first row number without
    // waiting for the parts before it.
    std::vector<size_t> firstRows(FBlocks.size() + 1, 0);
    for (size_t b = 0; b < FBlocks.size(); ++b)
        firstRows[b + 1] = firstRows[b] + FBlocks[b]->Items.size();
    // The going rows' entities are unlinked, writes over the heap, which parts of the blocks share out; each
    // part keeps its staying rows in order.
    const size_t parts = std::max<size_t>(1, PartsFor(FSize));
    std::vector<std::vector<TKeyedRow>> staying(parts);
    const auto sortOut = [&](size_t part)
    {
        const size_t first = FBlocks.size() * part / parts;
        const size_t last = FBlocks.size() * (part + 1) / parts;
        std::vector<TKeyedRow>& kept = staying[part];
        kept.reserve(firstRows[last] - firstRows[first]);
        for (size_t b = first; b < last; ++b)
        {
            const TLiveRowBlock& block = *FBlocks[b];
            for (size_t slot = 0, row = firstRows[b]; slot < block.Items.size(); ++slot, ++row)
                if (going[row / 64] & (uint64_t(1) << (row % 64)))
                    Unlink(block.Items[slot]);
                else
                    kept.push_back(KeyedIn(block, slot));
        }
    };
    if (parts < 2)
        sortOut(0);
    else
    {
        RunParts(parts, sortOut);
        size_t count = 0;
        for (const std::vector<TKeyedRow>& kept : staying)
            count += kept.size();
        staying[0].reserve(count);
        // Joined in part order, which is row order, so the staying rows keep their sequence.
        for (size_t part = 1; part < parts; ++part)
            staying[0].insert(staying[0].end(), staying[part].begin(), staying[part].end());
    }
    FillKeyed(staying[0]); // each staying row gets its new block there
}

std::vector<TWTSEntity*> TLiveRows::ToVector() const
{
    std::vector<TWTSEntity*> rows;
    rows.reserve(FSize);
    ForEach([&](TWTSEntity* entity) { rows.push_back(entity); });
    return rows;
}
