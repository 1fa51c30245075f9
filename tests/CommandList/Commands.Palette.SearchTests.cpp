/*
 * Pins down how the palette finds and orders entries and how its options are kept. The first tests
 * take the scoring functions one at a time, and the ranking tests then check how scores, menu
 * position, level, use and availability combine into one order. The last ones cover the options:
 * repair of stored values on load, the way through the settings file and back, and the bounds of
 * the lists. Ranking returns indexes into the entry list, so expected orders are written as
 * numbers.
 */
#include "Commands.Palette.Options.h"
#include "Commands.Palette.Search.h"
#include "Settings.IniFile.h"
#include "Settings.Storage.h"

#include <gtest/gtest.h>

using namespace PaletteSearch;

TEST(PaletteFuzzyScore, ScoresOnRemoteDesktop)
{
    // A query and the exact score it must get against "Remote Desktop"; -1 means no match.
    struct TCase
    {
        const char* Query;
        int32_t Score;
    };
    // A blank query scores 0, which is a match and not -1. Case makes no difference, and one
    // character the title lacks, such as "!", spoils the whole query. The query is printed on
    // failure, since the loop hides which row it was.
    for (const TCase& c : {TCase{"remote", 84}, TCase{"desk", 50}, TCase{"rd", 15}, TCase{"rmt", 9}, TCase{"x", -1},
                           TCase{"   ", 0}, TCase{"REMOTE", 84}, TCase{"remote desktop!", -1}})
        EXPECT_EQ(FuzzyScore(QString::fromLatin1(c.Query), QStringLiteral("Remote Desktop")), c.Score) << c.Query;
    // Spaces inside a query are skipped, so "e p" scores the same as "ep".
    EXPECT_EQ(FuzzyScore(QStringLiteral("e p"), QStringLiteral("End process")),
              FuzzyScore(QStringLiteral("ep"), QStringLiteral("End process")));
    EXPECT_GT(FuzzyScore(QStringLiteral("ep"), QStringLiteral("End process")), 0);
    // Only A to Z fold: a non-ASCII capital does not match its small letter.
    EXPECT_EQ(FuzzyScore(QStringLiteral("ä"), QStringLiteral("Ä")), -1);
}

TEST(PaletteFuzzyScore, WordStartsAfterAnythingButLettersAndDigits)
{
    // Positions count from 1, and the first one is a word start. In "a-b" position 3 is the b,
    // which follows a hyphen.
    EXPECT_TRUE(IsWordStart(QStringLiteral("ab"), 1));
    EXPECT_FALSE(IsWordStart(QStringLiteral("ab"), 2));
    EXPECT_TRUE(IsWordStart(QStringLiteral("a-b"), 3));
    EXPECT_FALSE(IsWordStart(QStringLiteral("1b"), 2));
    // Unlike the case folding above, this test of letters goes beyond ASCII: é is a letter, so the
    // b after it starts no word.
    EXPECT_FALSE(IsWordStart(QStringLiteral("éb"), 2));
}

TEST(PaletteSynonyms, MatchWholeGroupsOfTheTable)
{
    // A synonym hit gives a flat 40, however long the query is.
    EXPECT_EQ(SynonymScore(QStringLiteral("rd"), QStringLiteral("Remote Desktop")), 40);
    EXPECT_EQ(SynonymScore(QStringLiteral("kill"), QStringLiteral("End process")), 40);
    // Blanks around the query and its case are ignored.
    EXPECT_EQ(SynonymScore(QStringLiteral(" Reb "), QStringLiteral("Restart server")), 40);
    // One letter is too little to reach a synonym, though "kill" does reach this title.
    EXPECT_EQ(SynonymScore(QStringLiteral("k"), QStringLiteral("End process")), -1);
    EXPECT_EQ(SynonymScore(QStringLiteral("kill"), QStringLiteral("Restart")), -1);
}

namespace
{
// Sets what identifies an entry and leaves the rest at the type's defaults; tests change level,
// menu position or availability where they need to.
TPaletteEntry Entry(TPaletteEntryKind kind, const QString& key, const QString& title, const QString& category = {})
{
    TPaletteEntry e;
    e.Kind = kind;
    e.Key = key;
    e.Title = title;
    e.EnglishTitle = title;
    e.Category = category;
    return e;
}

TPaletteOptions Defaults()
{
    TPaletteOptions options;
    options.SetDefaults();
    return options;
}
} // namespace

TEST(PaletteRanking, CategoryMatchRanksFifteenBelowTitleMatch)
{
    // The category here is the same text as the other entry's title, so both get the same raw
    // score for "remote". The title "Shadow" cannot match, which leaves the deduction for a
    // category match as the whole difference.
    const TPaletteEntry byCategory = Entry(TPaletteEntryKind::pekCommand, QStringLiteral("command:1"),
                                           QStringLiteral("Shadow"), QStringLiteral("Remote Desktop Services"));
    const TPaletteEntry byTitle =
        Entry(TPaletteEntryKind::pekCommand, QStringLiteral("command:2"), QStringLiteral("Remote Desktop Services"));
    EXPECT_EQ(ScoreEntry(QStringLiteral("remote"), byTitle) - ScoreEntry(QStringLiteral("remote"), byCategory), 15);
}

TEST(PaletteRanking, EmptyQueryOrdersContextMenuThenToolsThenActions)
{
    // The results below are indexes into this list: 0 Alpha, 1 Beta, 2 Gamma, 3 Ping, 4 Kill it, 5
    // Delta.
    std::vector<TPaletteEntry> entries = {
        Entry(TPaletteEntryKind::pekAction, QStringLiteral("action:a"), QStringLiteral("Alpha")),
        Entry(TPaletteEntryKind::pekAction, QStringLiteral("action:b"), QStringLiteral("Beta")),
        Entry(TPaletteEntryKind::pekAction, QStringLiteral("action:c"), QStringLiteral("Gamma")),
        Entry(TPaletteEntryKind::pekCommand, QStringLiteral("command:1"), QStringLiteral("Ping")),
        Entry(TPaletteEntryKind::pekCommand, QStringLiteral("command:2"), QStringLiteral("Kill it")),
        Entry(TPaletteEntryKind::pekAction, QStringLiteral("action:d"), QStringLiteral("Delta")),
    };
    entries[1].InContextMenu = true; // menu position 1
    entries[1].MenuOrder = 1;
    entries[2].InContextMenu = true; // menu position 0: first among equal scores
    entries[2].MenuOrder = 0;
    entries[4].Level = TCommandLevel::lvProcess;
    const TPaletteOptions options = Defaults();
    // Gamma and Beta lead by menu position, the tools Ping and Kill it follow, then the actions
    // Alpha and Delta. Equal entries keep their array order.
    EXPECT_EQ(RankEntries(entries, QString(), options, false, TCommandLevel::lvComputer),
              (std::vector<int>{2, 1, 3, 4, 0, 5}));
    // The focused row's level lifts its tools above the other tools.
    EXPECT_EQ(RankEntries(entries, QStringLiteral(" \t"), options, true, TCommandLevel::lvProcess),
              (std::vector<int>{2, 1, 4, 3, 0, 5}));

    // Recent use lifts by 1000 minus its position; unavailable entries sink below everything.
    TPaletteOptions used = options;
    // Alpha, at recent position 0, gains 1000, yet stays below the tool Kill it and the menu
    // entries: recent use does not lift an action out of its group. Ping, now unavailable, drops
    // from third to last, behind Delta.
    used.RecordUse(QStringLiteral("action:a"));
    entries[3].Available = false;
    EXPECT_EQ(RankEntries(entries, QString(), used, false, TCommandLevel::lvComputer),
              (std::vector<int>{2, 1, 4, 0, 5, 3}));

    // Hiding takes out Gamma (2) although it led the list, and switching commands off takes out 3
    // and 4, which leaves 1, 0 and 5.
    used.Hide(QStringLiteral("action:c"));
    used.SearchCommands = false;
    EXPECT_EQ(RankEntries(entries, QString(), used, false, TCommandLevel::lvComputer), (std::vector<int>{1, 0, 5}));
    used.SearchActions = false;
    EXPECT_TRUE(RankEntries(entries, QString(), used, false, TCommandLevel::lvComputer).empty());
}

TEST(PaletteRanking, QueryFiltersAndAddsUseBonuses)
{
    // Entries 0 and 2 share a title and so score the same on any query; what separates them later
    // is use.
    std::vector<TPaletteEntry> entries = {
        Entry(TPaletteEntryKind::pekAction, QStringLiteral("action:end"), QStringLiteral("End process")),
        Entry(TPaletteEntryKind::pekAction, QStringLiteral("action:log"), QStringLiteral("Log off")),
        Entry(TPaletteEntryKind::pekAction, QStringLiteral("action:end2"), QStringLiteral("End process")),
    };
    TPaletteOptions options = Defaults();
    // "kill" reaches "End process" only through the synonyms; equal scores keep array order.
    EXPECT_EQ(RankEntries(entries, QStringLiteral("kill"), options, false, TCommandLevel::lvComputer),
              (std::vector<int>{0, 2}));
    // Frequent use adds its count, at most 20, when the entry is not recent.
    options.RecentOnTop = false;
    // 25 uses go past the limit of 20. The bonus puts entry 2 ahead of 0, which would otherwise
    // come first by array order.
    for (int i = 0; i < 25; ++i)
        options.RecordUse(QStringLiteral("action:end2"));
    EXPECT_EQ(RankEntries(entries, QStringLiteral("end"), options, false, TCommandLevel::lvComputer),
              (std::vector<int>{2, 0}));
}

TEST(PaletteOptions, StoredFormsRoundTripAndAreCleanedOnLoad)
{
    TMemIniFile ini;
    // The storage works on the ini through a pointer, so the ini is declared first and outlives
    // it.
    TIniSettingsStorage storage(&ini);
    // Damaged on purpose: "b=x" has no number, "=5" has no key and "c=0" has no use, so all three
    // are dropped. The two counts of a, 3 and 2147483647, would overflow when added and stop at
    // INT32_MAX. "k=v=4" is split at its last "=", giving key "k=v" and count 4.
    ini.WriteString(QStringLiteral("CommandPalette"), QStringLiteral("Used"),
                    QStringLiteral("a=3|b=x|=5|c=0|d=2|a=2147483647|k=v=4"));
    // Above the range of 6 to 24, so it loads as 24; the 3 set further down is raised to 6.
    ini.WriteString(QStringLiteral("CommandPalette"), QStringLiteral("VisibleRows"), QStringLiteral("40"));
    // The empty parts between the bars are dropped and do not become empty keys.
    ini.WriteString(QStringLiteral("CommandPalette"), QStringLiteral("Hidden"), QStringLiteral("|x||y|"));
    // With both kinds off the palette could find nothing, so loading turns both on again.
    ini.WriteString(QStringLiteral("CommandPalette"), QStringLiteral("SearchActions"), QStringLiteral("0"));
    ini.WriteString(QStringLiteral("CommandPalette"), QStringLiteral("SearchCommands"), QStringLiteral("0"));
    TPaletteOptions options;
    options.LoadFromStorage(storage);
    // A key listed twice is one entry with the counts added (capped); a key may hold "=".
    EXPECT_EQ(options.UsedKeys, (QStringList{QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("k=v")}));
    // Counts and keys are parallel lists: the count at an index belongs to the key at the same
    // index.
    EXPECT_EQ(options.UsedCounts, (std::vector<int32_t>{INT32_MAX, 2, 4}));
    EXPECT_EQ(options.VisibleRows, 24);
    EXPECT_EQ(options.HiddenKeys, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_TRUE(options.SearchActions && options.SearchCommands);

    options.VisibleRows = 3;
    // Normalize takes line breaks out of the query, so it fits on one line of the settings file.
    options.LastQuery = QStringLiteral("a\r\nb");
    options.Normalize();
    EXPECT_EQ(options.VisibleRows, 6);
    EXPECT_EQ(options.LastQuery, QStringLiteral("ab"));

    options.SaveToStorage(storage);
    // An "=" inside a key is written as %3D, which leaves the one before the count as the only
    // plain one.
    EXPECT_EQ(ini.ReadString(QStringLiteral("CommandPalette"), QStringLiteral("Used"), QString()),
              QStringLiteral("a=2147483647|d=2|k%3Dv=4"));
    TPaletteOptions again;
    again.LoadFromStorage(storage);
    EXPECT_EQ(again.UsedKeys, options.UsedKeys);
    EXPECT_EQ(again.UsedCounts, options.UsedCounts);
    EXPECT_EQ(again.HiddenKeys, options.HiddenKeys);
    EXPECT_EQ(again.LastQuery, QStringLiteral("ab"));
}

// Every key the palette records comes back the same after the settings file is written and read again (a
// key made of control characters only was trimmed away as blank before), or is refused when recorded.
TEST(PaletteOptions, EveryRecordedKeySurvivesTheSettingsFile)
{
    // A string of length 1, and so not the empty key that is refused below.
    const QString controlOnly(QChar(u'\0'));
    // Half of a surrogate pair, which has no valid UTF-8 form and could not come back from a file
    // unchanged.
    const QString loneSurrogate(QChar(char16_t(0xD800)));
    // Most keys hold something the stored form could mistake for its own syntax. "100%41", for
    // example, would come back as "100A" if the percent sign were not encoded itself.
    const struct
    {
        QString Key;
        bool Kept;
    } cases[] = {
        {QStringLiteral("action:actPreferences"), true},
        {controlOnly, true},
        {QStringLiteral("\t\x01 \x1f"), true},
        {QStringLiteral(" padded "), true},
        {QStringLiteral("a|b"), true},
        {QStringLiteral("k=v="), true},
        {QStringLiteral("100%41"), true},
        {QStringLiteral("%"), true},
        {QStringLiteral("line\r\nbreak\n"), true},
        {QStringLiteral("{ENTER}"), true},
        {QStringLiteral("[section]"), true},
        {QStringLiteral(";comment"), true},
        {QStringLiteral("Gr\u00fc\u00dfe \u2603 \U0001F600"), true},
        {QStringLiteral("\uFEFFa|b"), true}, // a leading U+FEFF in a key that needs encoding
        {QStringLiteral("\uFEFFplain"), true},
        {QString(), false},
        {loneSurrogate, false},
        {QStringLiteral("a") + QChar(char16_t(0xFFFF)), false},
    };
    TPaletteOptions options;
    // All keys go into one set of options. The 15 that are kept stay under the limit of 20 recent
    // keys, so none is pushed out by a later one.
    for (const auto& c : cases)
    {
        options.RecordUse(c.Key);
        options.Hide(c.Key);
    }
    TMemIniFile written;
    TIniSettingsStorage writer(&written);
    options.SaveToStorage(writer);
    TMemIniFile read;
    // Goes through bytes into a second ini, so the writing and parsing of the file are tested and
    // not just the values in memory.
    read.LoadFromBytes(written.SaveToBytes());
    TIniSettingsStorage reader(&read);
    TPaletteOptions again;
    again.LoadFromStorage(reader);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Key.toStdString());
        EXPECT_EQ(again.UseCount(c.Key), c.Kept ? 1 : 0);
        EXPECT_EQ(again.IsHidden(c.Key), c.Kept);
        EXPECT_EQ(again.RecentIndex(c.Key) >= 0, c.Kept);
    }
    // Compares whole lists as well, which also catches a changed order or an extra key that the
    // lookups above would miss.
    EXPECT_EQ(again.UsedKeys, options.UsedKeys);
    EXPECT_EQ(again.HiddenKeys, options.HiddenKeys);
    EXPECT_EQ(again.Recent, options.Recent);
}

TEST(PaletteOptions, HistoryAndHiddenListsKeepTheirBounds)
{
    TPaletteOptions options;
    // Records k0 to k20, one more than the list holds, so the oldest, k0, falls out and k20 stands
    // at index 0.
    for (int i = 0; i < 21; ++i)
        options.RecordUse(QStringLiteral("k%1").arg(i));
    EXPECT_EQ(options.Recent.size(), 20);
    EXPECT_EQ(options.RecentIndex(QStringLiteral("k20")), 0);
    EXPECT_EQ(options.RecentIndex(QStringLiteral("k0")), -1);
    // A key used again moves to the front and its count goes up; it is not listed twice.
    options.RecordUse(QStringLiteral("k5"));
    EXPECT_EQ(options.RecentIndex(QStringLiteral("k5")), 0);
    EXPECT_EQ(options.UseCount(QStringLiteral("k5")), 2);

    // 100 used keys, counts 2 except one with count 1 in the middle: a new key stays, that one goes.
    options.ClearHistory();
    // Fills the list of used keys exactly to its limit of 100, with u40 as the single key used
    // once.
    for (int i = 0; i < 100; ++i)
    {
        options.RecordUse(QStringLiteral("u%1").arg(i));
        if (i != 40)
            options.RecordUse(QStringLiteral("u%1").arg(i));
    }
    // The new key has a count of 1 as well, a tie with u40, so making room must spare the key just
    // recorded.
    options.RecordUse(QStringLiteral("new"));
    EXPECT_EQ(options.UsedKeys.size(), 100);
    EXPECT_EQ(options.UseCount(QStringLiteral("new")), 1);
    EXPECT_EQ(options.UseCount(QStringLiteral("u40")), 0);
    EXPECT_EQ(options.UseCount(QStringLiteral("u41")), 2);
    // An empty key is ignored, so "new" stays the most recent.
    options.RecordUse(QString());
    EXPECT_EQ(options.Recent.first(), QStringLiteral("new"));

    for (int i = 0; i < 200; ++i)
        options.Hide(QStringLiteral("h%1").arg(i));
    // A full hidden list refuses the next key, whereas the used list drops an old one to make
    // room.
    options.Hide(QStringLiteral("one more"));
    EXPECT_EQ(options.HiddenKeys.size(), 200);
    EXPECT_FALSE(options.IsHidden(QStringLiteral("one more")));
    // Clearing the history must not bring hidden entries back.
    options.ClearHistory();
    EXPECT_TRUE(options.Recent.isEmpty() && options.UsedKeys.isEmpty());
    EXPECT_EQ(options.HiddenKeys.size(), 200);
}
