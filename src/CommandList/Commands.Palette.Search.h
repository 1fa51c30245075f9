// Which palette entries a query matches and in which order they are listed: a fuzzy subsequence score
// on the titles and the category, a fixed synonym table, and bonuses for recent and frequent use, for
// the focused list's context menu, for tools of the focused row's level, and a penalty for entries that
// cannot run now.
#pragma once

#include "Commands.Palette.Entries.h"
#include "Commands.Palette.Options.h"

#include <QString>

#include <cstdint>
#include <vector>

struct TRanked
{
    int Index = 0;
    int32_t Rank = 0;
};

// The entries to show, as indexes into entries, in display order.
std::vector<int> RankEntries(const std::vector<TPaletteEntry>& entries, const QString& query,
                             const TPaletteOptions& options, bool hasFocusLevel, TCommandLevel focusLevel);

// Exposed for the tests.
namespace PaletteSearch
{
// 1-based position; true at the start and after any character that is neither a letter nor a digit.
bool IsWordStart(const QString& text, int position);
// -1 when the query is not a subsequence of the text.
int32_t FuzzyScore(const QString& query, const QString& text);
// 40 when a synonym of the query occurs in the English title, else -1.
int32_t SynonymScore(const QString& query, const QString& englishTitle);
// Negative when the entry does not match.
int32_t ScoreEntry(const QString& query, const TPaletteEntry& entry);
} // namespace PaletteSearch
