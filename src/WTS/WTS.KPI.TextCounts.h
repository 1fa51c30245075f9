// The distinct texts of the farm compared without regard to ASCII case, kept as their case-folded keys
// (CaseFoldedTextKey) finalized: each server's folds bring their own distinct keys and the farm counts how many
// folds hold each, so a list folded again takes back the keys it no longer holds and brings its new ones without
// the others being read. Two different texts would have to share all 64 bits to be counted once (about one
// chance in 10^10 at 100,000 texts).
//
// The counts live in one open-addressed table (linear probing, at most half full, a removal shifts the entries
// after it back): a farm's first folds bring a hundred thousand keys or more, and a node allocated for each key
// cost several times what the folds themselves did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TKPITextCounts
{
public:
    int32_t Count() const { return int32_t(FSize); }

    // Keys are finalized (never 0, which marks an empty slot).
    void Add(const std::vector<uint64_t>& keys)
    {
        Reserve(FSize + keys.size());
        for (uint64_t key : keys)
        {
            TSlot& slot = FSlots[Find(key)];
            if (slot.Key == 0)
            {
                slot.Key = key;
                ++FSize;
            }
            ++slot.Holders;
        }
    }

    // A key no fold brought is passed over.
    void Remove(const std::vector<uint64_t>& keys)
    {
        if (FSize == 0)
            return;
        for (uint64_t key : keys)
        {
            const size_t at = Find(key);
            if (FSlots[at].Key != 0 && --FSlots[at].Holders == 0)
                Erase(at);
        }
    }

    // The table keeps its size: the next folds bring about as many keys again.
    void Clear()
    {
        FSlots.assign(FSlots.size(), TSlot{});
        FSize = 0;
    }

private:
    struct TSlot
    {
        uint64_t Key = 0;
        int32_t Holders = 0;
    };

    // A finalized key's lowest bit is always set: the slot comes from the bits above it.
    size_t Home(uint64_t key) const { return size_t(key >> 1) & FMask; }

    // The key's slot, or the empty slot that ends its run.
    size_t Find(uint64_t key) const
    {
        size_t at = Home(key);
        while (FSlots[at].Key != 0 && FSlots[at].Key != key)
            at = (at + 1) & FMask;
        return at;
    }

    // Empties the slot; each entry after it in the run whose probe passes over the hole moves back into it.
    void Erase(size_t hole)
    {
        for (size_t at = (hole + 1) & FMask; FSlots[at].Key != 0; at = (at + 1) & FMask)
            if (((at - Home(FSlots[at].Key)) & FMask) >= ((at - hole) & FMask))
            {
                FSlots[hole] = FSlots[at];
                hole = at;
            }
        FSlots[hole] = TSlot{};
        --FSize;
    }

    void Reserve(size_t keys)
    {
        if (keys * 2 <= FSlots.size())
            return;
        size_t size = 64;
        while (size < keys * 2)
            size *= 2;
        std::vector<TSlot> old(size);
        old.swap(FSlots);
        FMask = size - 1;
        for (const TSlot& slot : old)
            if (slot.Key != 0)
                FSlots[Find(slot.Key)] = slot;
    }

    std::vector<TSlot> FSlots;
    size_t FSize = 0;
    size_t FMask = 0;
};

// The counts of the farm's distinct-text rows, kept up to date on the compute pool: the window's thread hands over
// each fold's change of texts in order and goes on (a farm's first folds grow the tables by megabytes, whose fresh
// pages alone took that thread tens of milliseconds). Reading a count first applies what still waits, so it counts
// every change handed over before it.
class TKPIFarmTexts : public std::enable_shared_from_this<TKPIFarmTexts>
{
public:
    explicit TKPIFarmTexts(size_t rows) : FCounts(rows) {}

    // The keys a row no longer holds and those it newly holds, each sorted and distinct.
    void Change(size_t row, std::vector<uint64_t> removed, std::vector<uint64_t> added);
    int32_t Count(size_t row);
    void Clear();

private:
    struct TChange
    {
        size_t Row = 0;
        std::vector<uint64_t> Removed;
        std::vector<uint64_t> Added;
    };

    // Applies the changes waiting, in the order they came; the caller holds FCountsLock.
    void ApplyWaiting();

    std::mutex FCountsLock; // held while the counts change or are read; taken before FWaitingLock
    std::vector<TKPITextCounts> FCounts;
    std::mutex FWaitingLock;
    std::vector<TChange> FWaiting;
    bool FApplyQueued = false; // a pool task will apply what waits
};
