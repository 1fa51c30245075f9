/*
 * Hands out sort numbers from two containers kept in step: FOrder holds texts and numbers in text
 * order, and FRanks finds a text's entry there by hash. Lookups run under the shared lock; a text
 * not found sends the call on to the exclusive lock, where it is placed between its neighbours.
 * When a gap is too narrow, Renumber spaces everything anew and moves the generation on.
 */
#include "WTS.SortTextRanks.h"

#include "Common.AsciiText.h"
#include "WTS.TextKeys.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>

namespace WTSSortTextRanksUnit
{
// Numbers are whole numbers in (0, Room): doubles hold them exactly, and the keys they become compare as
// numbers.
constexpr double Room = 9007199254740992.0; // 2^53
} // namespace WTSSortTextRanksUnit

using namespace WTSSortTextRanksUnit;

// Must agree with TFoldedEqual: texts that differ in ASCII case alone have to hash alike, or
// FRanks would hold both.
size_t TSortTextRanks::TFoldedHash::operator()(const QString& text) const
{
    return size_t(CaseFoldedTextKey(text));
}

bool TSortTextRanks::TFoldedEqual::operator()(const QString& a, const QString& b) const
{
    return SameTextAscii(a, b);
}

bool TSortTextRanks::TFoldedLess::operator()(const QString& a, const QString& b) const
{
    return CompareTextAscii(a, b) < 0;
}

double TSortTextRanks::RankOf(const QString& text)
{
    {
        // Released at the end of this block: RanksOf locks FLock itself, and one thread may not
        // lock a std::shared_mutex it already holds.
        std::shared_lock reading(FLock);
        if (const auto found = FRanks.find(text); found != FRanks.end())
            return found->second->second;
    }
    return RanksOf(std::span(&text, 1)).front(); // a run of one: the middle of its neighbours' room
}

std::vector<double> TSortTextRanks::RanksOf(std::span<const QString> texts)
{
    std::vector<double> ranks(texts.size());
    std::vector<size_t> missing;
    uint32_t generation = 0;
    {
        std::shared_lock reading(FLock);
        generation = Generation();
        for (size_t i = 0; i < texts.size(); ++i)
            if (const auto found = FRanks.find(texts[i]); found != FRanks.end())
                ranks[i] = found->second->second;
            else
                missing.push_back(i);
    }
    if (missing.empty())
        return ranks;
    std::unique_lock writing(FLock);
    std::vector<QString> fresh;
    fresh.reserve(missing.size());
    // Another thread may have placed some of these texts between the two locks, so they are looked
    // up again.
    for (const size_t i : missing)
        if (FRanks.find(texts[i]) == FRanks.end())
            fresh.push_back(texts[i]);
    std::sort(fresh.begin(), fresh.end(), TFoldedLess());
    fresh.erase(std::unique(fresh.begin(), fresh.end(), TFoldedEqual()), fresh.end());
    bool full = false;
    std::vector<std::pair<QString, double>> placed;
    placed.reserve(fresh.size());
    // The new texts in runs that share their neighbours, each run spread over the room between them.
    for (size_t first = 0; first < fresh.size();)
    {
        const auto next = FOrder.lower_bound(fresh[first]);
        size_t end = first + 1;
        while (end < fresh.size() && (next == FOrder.end() || TFoldedLess()(fresh[end], next->first)))
            ++end;
        const double above = next == FOrder.end() ? Room : next->second;
        const double below = next == FOrder.begin() ? 0 : std::prev(next)->second;
        // Between 100 and 200, three texts get a step of floor(100 / 4) = 25 and so 125, 150 and
        // 175. Between 10 and 12, two texts get floor(2 / 3) = 0: they are placed with equal
        // numbers for now, and Renumber, which goes by text order, sets them apart.
        const double step = std::floor((above - below) / double(end - first + 1));
        full = full || step < 1;
        for (size_t i = first; i < end; ++i)
            placed.emplace_back(fresh[i], below + step * double(i - first + 1));
        first = end;
    }
    for (const auto& [text, rank] : placed)
        Place(text, rank);
    if (full)
        Renumber();
    // The new texts' numbers, or every text's when the numbers changed meanwhile.
    if (Generation() != generation)
        missing.clear();
    const auto rankOf = [this, &texts](size_t i) { return FRanks.find(texts[i])->second->second; };
    if (missing.empty())
        for (size_t i = 0; i < texts.size(); ++i)
            ranks[i] = rankOf(i);
    else
        for (const size_t i : missing)
            ranks[i] = rankOf(i);
    return ranks;
}

void TSortTextRanks::Assign(std::span<const QString> texts)
{
    std::unique_lock writing(FLock);
    FRanks.clear();
    FOrder.clear();
    // Many rows share a text: the hash tells the new ones, and only they are ordered.
    for (const QString& text : texts)
        if (FRanks.find(text) == FRanks.end())
            Place(text, 0);
    // Replaces the zeros just placed; the exclusive lock is still held, so no reader sees them.
    Renumber();
}

size_t TSortTextRanks::Size() const
{
    std::shared_lock reading(FLock);
    return FRanks.size();
}

void TSortTextRanks::Place(const QString& text, double rank)
{
    // The map entry is made first because FRanks stores its iterator, which std::map keeps valid
    // through later insertions.
    FRanks.emplace(text, FOrder.emplace(text, rank).first);
}

void TSortTextRanks::Renumber()
{
    // The extra one leaves room after the last text: three texts get 2^51, 2 * 2^51 and 3 * 2^51,
    // with 2^53 still above them.
    const double step = std::floor(Room / double(FOrder.size() + 1));
    double rank = 0;
    for (auto& entry : FOrder)
    {
        rank += step;
        entry.second = rank;
    }
    FGeneration.fetch_add(1, std::memory_order_acq_rel);
}
