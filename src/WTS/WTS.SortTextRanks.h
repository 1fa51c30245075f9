// Order-keeping numbers for the texts a list sorts by. Texts that compare equal as CompareTextAscii compares
// them (ASCII letters without regard to case, everything else by UTF-16 code unit) share one number, and a
// text that sorts before another has the smaller number, so a sort compares two numbers where it would
// read and compare two texts: rows of long program names, which tie by the thousand, go straight to their
// tie rule.
//
// A text seen for the first time takes a number between its neighbours' (texts added together spread evenly
// over the room between theirs). When there is no room left every text is numbered anew, evenly spaced, and
// the generation moves on: numbers handed out before then do not compare with later ones, though the texts
// keep their order, so whoever keeps them reads them again. Safe to use from several threads at once (a list
// reads sort keys in parts on the pool).
#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <shared_mutex>
#include <span>
#include <unordered_map>
#include <vector>

class TSortTextRanks
{
public:
    // The text's number, taking one halfway between its neighbours' if the text has none (RanksOf).
    double RankOf(const QString& text);
    // The texts' numbers, numbering those that have none together, those that share neighbours spread evenly
    // between theirs: texts that come in their order (the user names of a new server) would one by one soon
    // find no room.
    std::vector<double> RanksOf(std::span<const QString> texts);
    // Numbers every one of the texts at once, evenly spaced, forgetting all others (a new generation):
    // a whole list's texts, which one by one could come in an order that uses up the room between two.
    void Assign(std::span<const QString> texts);
    // Moves on whenever numbers handed out before stop comparing with new ones.
    uint32_t Generation() const { return FGeneration.load(std::memory_order_acquire); }
    size_t Size() const;

    // Texts as the ranks tell them apart, for containers of such texts.
    struct TFoldedHash
    {
        size_t operator()(const QString& text) const;
    };
    struct TFoldedEqual
    {
        bool operator()(const QString& a, const QString& b) const;
    };
    struct TFoldedLess
    {
        bool operator()(const QString& a, const QString& b) const;
    };

private:
    // Under the exclusive lock: numbers every text anew, evenly spaced, in a new generation.
    void Renumber();

    using TOrder = std::map<QString, double, TFoldedLess>;
    // A new text under the exclusive lock.
    void Place(const QString& text, double rank);

    mutable std::shared_mutex FLock;
    TOrder FOrder; // the texts in their order, with their numbers: a new text's neighbours
    std::unordered_map<QString, TOrder::iterator, TFoldedHash, TFoldedEqual> FRanks; // the same texts, looked up
    std::atomic<uint32_t> FGeneration{1};
};
