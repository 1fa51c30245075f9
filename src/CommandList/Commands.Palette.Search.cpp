/*
 * Decides which palette entries a query matches and in what order they are listed. RankEntries
 * trims the query, drops entries whose kind is switched off or whose key is hidden, and asks
 * ScoreEntry for a text score. It then adds points for history, context menu and level, takes some
 * off for entries that cannot run, and sorts. With an empty query there is no text score, so these
 * adjustments alone make the order. Nothing is kept between calls: the same entries, options and
 * focus give the same list.
 */
#include "Commands.Palette.Search.h"

#include <algorithm>
#include <array>

namespace
{
// Each group's words are interchangeable in a query; words may contain blanks.
const std::array<const char*, 12> SynonymGroups = {
    "kill|terminate|end task|end process",
    "reboot|restart",
    "logoff|log off|logout|sign out",
    "power off|shut down|shutdown|turn off",
    "shadow|remote control|spy",
    "rdp|remote desktop|mstsc",
    "settings|options|preferences|configure",
    "invert|inverse",
    "activity|activities",
    "help|docs|documentation",
    "go to|show|open",
    "quit|exit|close",
};

// Folds A to Z only, so the score does not depend on the user's locale.
QString LowerAscii(const QString& text)
{
    QString result = text;
    for (QChar& c : result)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return result;
}

// Letters of any script count, but of the digits just the decimal ones, so a character such as a
// superscript two ends a word.
bool IsLetterOrDigit(QChar c)
{
    return c.isLetter() || c.category() == QChar::Number_DecimalDigit;
}

// Leading and trailing blanks and control characters.
QString TrimQuery(const QString& query)
{
    qsizetype first = 0;
    qsizetype last = query.size();
    while (first < last && query[first].unicode() <= 0x20)
        ++first;
    while (last > first && query[last - 1].unicode() <= 0x20)
        --last;
    return query.mid(first, last - first);
}

// The points RankEntries adds to a text score, except Unavailable, which it subtracts. ContextMenu
// and Tool are alternatives, and so are the recent and frequent bonuses.
struct TAdjustment
{
    int32_t RecentBase;
    int32_t FrequentCap;
    int32_t FrequentBase;
    int32_t ContextMenu;
    int32_t Tool;
    int32_t FocusLevel;
    int32_t Unavailable;
};

// Recent and frequent points stay near the size of a few matched letters, so with a query they
// mostly settle close text scores. The penalty of 500 outweighs the largest sum of bonuses, 400 +
// 30 for a recently used context menu entry.
constexpr TAdjustment WithQuery{30, 20, 0, 400, 200, 100, 500};
// The steps are wide enough to form bands. A context menu entry without history gets 6000, more
// than a recent tool of the focused level with at most 3000 + 1500 + 1000 = 5500. The penalty of
// 10000 puts even a recent context menu entry at -3000, below all that can run.
constexpr TAdjustment WithoutQuery{1000, 400, 500, 6000, 3000, 1500, 10000};
} // namespace

namespace PaletteSearch
{
bool IsWordStart(const QString& text, int position)
{
    // Also keeps the index below from going negative. For position 5 in "end task" the character
    // looked at is text[3], the blank, so the "t" starts a word.
    if (position <= 1)
        return true;
    return !IsLetterOrDigit(text[position - 2]);
}

// Finds the best way to place the query's letters in the text in order. A letter earns 9 at a word
// start and 1 elsewhere, plus 6 when it directly follows the previous match, or minus the
// characters skipped, at most 3. For "re" in "Remote shell" this gives 9 + 6 + 1 = 16, and the
// prefix bonus makes it 56; "rs" gives 9 - 3 + 9 = 15.
int32_t FuzzyScore(const QString& query, const QString& text)
{
    QString q = LowerAscii(query);
    // Blanks go from the query but stay in t, which still needs them to tell where words start.
    q.remove(u' ');
    const QString t = LowerAscii(text);
    if (q.isEmpty())
        return 0;
    const qsizetype n = t.size();
    if (n < q.size())
        return -1;

    // Two rows of cells, indexed by the 1-based position in t; -1 = no path ends here.
    std::vector<int32_t> previous(static_cast<size_t>(n) + 1, -1);
    std::vector<int32_t> current(static_cast<size_t>(n) + 1, -1);
    for (qsizetype r = 0; r < q.size(); ++r)
    {
        // After the swap this row still holds cells from two letters back, which would pass for
        // matches of the present letter.
        std::fill(current.begin(), current.end(), -1);
        for (qsizetype j = 1; j <= n; ++j)
        {
            if (t[j - 1] != q[r])
                continue;
            const int32_t base = IsWordStart(t, static_cast<int>(j)) ? 9 : 1;
            if (r == 0)
            {
                current[static_cast<size_t>(j)] = base;
                continue;
            }
            int32_t best = -1;
            bool found = false;
            for (qsizetype k = 1; k < j; ++k)
            {
                const int32_t cell = previous[static_cast<size_t>(k)];
                if (cell < 0)
                    continue;
                const int32_t candidate =
                    k == j - 1 ? cell + 6 : cell - static_cast<int32_t>(std::min<qsizetype>(j - k - 1, 3));
                if (!found || candidate > best)
                    best = candidate;
                found = true;
            }
            if (found)
                current[static_cast<size_t>(j)] = best + base;
        }
        std::swap(previous, current);
    }
    // The swap left the last letter's row in previous. The best path may end at any position, so
    // the whole row is searched.
    const int32_t score = *std::max_element(previous.begin(), previous.end());
    if (score < 0)
        return -1;
    // Compared without blanks on both sides, so "endt" and "end t" both count as the beginning of
    // "End task".
    QString compact = t;
    compact.remove(u' ');
    if (compact.startsWith(q))
        return score + 40;
    // Here t has its blanks and q has none, so the hit lies within one word. "task" is found in
    // "end task" at index 4, and position 5 is a word start, which earns the 20.
    const qsizetype at = t.indexOf(q);
    if (at >= 0 && IsWordStart(t, static_cast<int>(at) + 1))
        return score + 20;
    return score;
}

// The query must begin a word of a group, and the title must contain a word of that same group.
// "reb" begins "reboot", so "Restart computer" scores 40 through "restart". Inner blanks are kept,
// so "log o" still begins "log off".
int32_t SynonymScore(const QString& query, const QString& englishTitle)
{
    const QString q = LowerAscii(query.trimmed());
    if (q.size() < 2)
        return -1;
    const QString t = LowerAscii(englishTitle);
    for (const char* group : SynonymGroups)
    {
        const QStringList words = QString::fromLatin1(group).split(u'|');
        const bool named = std::any_of(words.begin(), words.end(), [&](const QString& w) { return w.startsWith(q); });
        // A query can begin words of several groups, as "remote" does with "remote control" and
        // "remote desktop", so a group that does not fit the title must not end the search.
        if (named && std::any_of(words.begin(), words.end(), [&](const QString& w) { return t.contains(w); }))
            return 40;
    }
    return -1;
}

// Takes the best of both titles and the synonyms, not their sum. A category match counts 15 less:
// "t" on "Tools" gives 49 - 15 = 34, while "o" gives 1 - 15 = -14 and leaves an otherwise
// unmatched entry out.
int32_t ScoreEntry(const QString& query, const TPaletteEntry& entry)
{
    int32_t score = std::max({FuzzyScore(query, entry.Title), FuzzyScore(query, entry.EnglishTitle),
                              SynonymScore(query, entry.EnglishTitle)});
    const int32_t category = FuzzyScore(query, entry.Category);
    if (category >= 0)
        score = std::max(score, category - 15);
    return score;
}
} // namespace PaletteSearch

std::vector<int> RankEntries(const std::vector<TPaletteEntry>& entries, const QString& query,
                             const TPaletteOptions& options, bool hasFocusLevel, TCommandLevel focusLevel)
{
    const QString trimmed = TrimQuery(query);
    const bool hasQuery = !trimmed.isEmpty();
    const TAdjustment& adjust = hasQuery ? WithQuery : WithoutQuery;

    std::vector<TRanked> ranked;
    ranked.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const TPaletteEntry& entry = entries[i];
        const bool isTool = entry.Kind == TPaletteEntryKind::pekCommand;
        if ((!isTool && !options.SearchActions) || (isTool && !options.SearchCommands) || options.IsHidden(entry.Key))
            continue;
        int32_t score = 0;
        if (hasQuery)
        {
            score = PaletteSearch::ScoreEntry(trimmed, entry);
            // Must come before the bonuses, or history alone could list an entry the query does
            // not match. Later a negative rank is normal and just sorts the entry low.
            if (score < 0)
                continue;
        }
        const int recent = options.RecentIndex(entry.Key);
        if (options.RecentOnTop && recent >= 0)
            score += adjust.RecentBase - recent;
        else if (options.FrequentOnTop)
        {
            const int32_t used = options.UseCount(entry.Key);
            if (hasQuery)
                score += std::min(used, adjust.FrequentCap);
            else if (used > 0)
                score += adjust.FrequentBase + std::min(used, adjust.FrequentCap);
        }
        if (entry.InContextMenu)
            score += adjust.ContextMenu;
        else if (isTool)
        {
            score += adjust.Tool;
            if (hasFocusLevel && options.FocusLevelFirst && entry.Level == focusLevel)
                score += adjust.FocusLevel;
        }
        if (!entry.Available)
            score -= adjust.Unavailable;
        ranked.push_back({static_cast<int>(i), score});
    }

    std::sort(ranked.begin(), ranked.end(),
              [&](const TRanked& a, const TRanked& b)
              {
                  if (a.Rank != b.Rank)
                      return a.Rank > b.Rank;
                  const TPaletteEntry& ea = entries[static_cast<size_t>(a.Index)];
                  const TPaletteEntry& eb = entries[static_cast<size_t>(b.Index)];
                  if (ea.InContextMenu && eb.InContextMenu && ea.MenuOrder != eb.MenuOrder)
                      return ea.MenuOrder < eb.MenuOrder;
                  return a.Index < b.Index;
              });
    std::vector<int> order;
    order.reserve(ranked.size());
    for (const TRanked& r : ranked)
        order.push_back(r.Index);
    return order;
}
