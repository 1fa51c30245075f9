/*
 * Checks the options of a strip of KPI cards: which cards are hidden, in what order they are
 * drawn, and how moved warning and bad thresholds are kept as text. The options hold
 * comma-separated lists, with band entries in the form key:warn:bad, so the tests feed strings in
 * and compare the rewritten strings. Normalizing and threshold changes need the card definitions,
 * which supply the proper spelling, the limits and the default thresholds. Later steps of a test
 * build on the options left by earlier ones, so their order matters. The last test covers the
 * definitions themselves, whose keys must fit into those lists.
 */
#include <gtest/gtest.h>

#include "Common.Dialogs.TaskPrompt.h"
#include "Graph.KPI.Options.h"
#include "Settings.IniFile.h"
#include "Settings.Storage.h"

namespace GraphKPIOptionsTest
{
// CPU and Memory get worse upwards, so warn lies below bad; DiskFree gets worse downwards, with
// warn 15 above bad 7. DiskFree is also the card that the defaults hide.
TGraphKPICardDefs ThreeCards()
{
    return {TGraphKPICardDef::Banded("CPU", {}, "Average CPU", true, {}, 1, 100, 70, 90, false, 0),
            TGraphKPICardDef::Banded("Memory", {}, "Average memory", true, {}, 1, 100, 80, 92, false, 0),
            TGraphKPICardDef::Banded("DiskFree", {}, "Least free disk", false, {}, 1, 100, 15, 7, true, 0)};
}

const QStringList Keys = {"CPU", "Memory", "DiskFree"};

TGraphKPIStripOptions With(const QString& hidden, const QString& order, const QString& bands = {})
{
    TGraphKPIStripOptions options;
    options.Hidden = hidden;
    options.Order = order;
    options.Bands = bands;
    return options;
}
} // namespace GraphKPIOptionsTest

using namespace GraphKPIOptionsTest;

TEST(KPIStripOptions, HiddenCardsAndOrder)
{
    // Keys match whatever their case, and the blank after a comma does not count.
    const TGraphKPIStripOptions hidden = With("cpu, Memory", {});
    EXPECT_FALSE(hidden.IsCardVisible("CPU"));
    EXPECT_FALSE(hidden.IsCardVisible("Memory"));
    EXPECT_TRUE(hidden.IsCardVisible("DiskFree"));

    // The expected numbers are positions in Keys. Cards missing from the order follow in their
    // defined order, an unknown key is skipped and a repeated one counts once: "Foo, Memory" gives
    // 1, then 0 and 2.
    const struct
    {
        const char* Order;
        QList<int> Expected;
    } orders[] = {
        {"Memory,CPU", {1, 0, 2}}, {"Foo, Memory", {1, 0, 2}}, {"CPU,Memory,cpu", {0, 1, 2}}, {"", {0, 1, 2}}};
    for (const auto& c : orders)
        EXPECT_EQ(With({}, c.Order).OrderedIndexes(Keys), c.Expected) << c.Order;

    // Passing true brings the hidden CPU back at its ordered place, after Memory.
    const TGraphKPIStripOptions drawn = With("CPU", "Memory,CPU");
    EXPECT_EQ(drawn.DrawnIndexes(Keys, false), (QList<int>{1, 2}));
    EXPECT_EQ(drawn.DrawnIndexes(Keys, true), (QList<int>{1, 0, 2}));

    TGraphKPIStripOptions toggled = With("CPU, memory", {});
    // The entry spelled "memory" has to go when "Memory" is shown, and hiding a card twice must
    // not list it twice.
    toggled.SetCardVisible("Memory", true);
    EXPECT_EQ(toggled.Hidden, "CPU");
    toggled.SetCardVisible("DiskFree", false);
    EXPECT_EQ(toggled.Hidden, "CPU,DiskFree");
    toggled.SetCardVisible("DiskFree", false);
    EXPECT_EQ(toggled.Hidden, "CPU,DiskFree");
}

TEST(KPIStripOptions, NormalizeClampsHeightAndBands)
{
    const TGraphKPICardDefs defs = ThreeCards();
    // Thresholds are held to the card's 1 to 100, then warn is pulled to bad where they cross:
    // 95:90 becomes 90:90 on a rising card, 5:10 becomes 10:10 on the falling DiskFree. Broken
    // entries and unknown keys are dropped, and of two entries for one card the later wins.
    const struct
    {
        const char* Bands;
        const char* Expected;
    } cases[] = {
        {"CPU:95:90", "CPU:90:90"},
        {"CPU:150:200", "CPU:100:100"},
        {"CPU:abc:90", ""},
        {"CPU:70", ""},
        {":70:90", ""},
        {"DiskFree:5:10", "DiskFree:10:10"},
        {"Nope:1:2, cpu:75:95 ,CPU:71.5:91", "CPU:71.5:91"},
        {"CPU:70:90", "CPU:70:90"},
    };
    for (const auto& c : cases)
    {
        TGraphKPIStripOptions options = With({}, {}, c.Bands);
        options.Normalize(defs);
        EXPECT_EQ(options.Bands, c.Expected) << c.Bands;
    }
    // Heights are held between 34 and 284.
    for (const auto& [height, expected] : {std::pair{20, 34}, {300, 284}, {120, 120}})
    {
        TGraphKPIStripOptions options;
        options.CardHeight = height;
        options.Normalize(defs);
        EXPECT_EQ(options.CardHeight, expected);
    }
    // Normalizing takes the spelling of the definitions, drops unknown and repeated keys, and
    // completes the order with the cards it lacks.
    TGraphKPIStripOptions messy = With("memory,foo,MEMORY", "diskfree");
    messy.Normalize(defs);
    EXPECT_EQ(messy.Hidden, "Memory");
    EXPECT_EQ(messy.Order, "DiskFree,CPU,Memory");
}

TEST(KPIStripOptions, SetBandForKeepsOnlyMovedThresholds)
{
    const TGraphKPICardDefs defs = ThreeCards();
    TGraphKPIStripOptions options = With({}, {}, "CPU:80:95,Memory:85:95,bad entry");
    // The card's old entry is taken out and the new one put at the end, which is why Memory now
    // comes first; the unreadable entry goes too.
    options.SetBandFor(defs[0], 75, 90);
    EXPECT_EQ(options.Bands, "Memory:85:95,CPU:75:90");
    // 70 and 90 are CPU's own thresholds, so nothing has to be stored and its entry disappears.
    options.SetBandFor(defs[0], 70, 90);
    EXPECT_EQ(options.Bands, "Memory:85:95");
    double warn = 0, bad = 0;
    EXPECT_TRUE(options.BandFor(defs[1], warn, bad));
    EXPECT_EQ(warn, 85);
    // Without a stored entry the definition's thresholds are returned, and the call still
    // succeeds.
    EXPECT_TRUE(options.BandFor(defs[0], warn, bad));
    EXPECT_EQ(warn, 70);
    const QList<TGraphKPIBand> bands = options.BandsFor(defs);
    EXPECT_TRUE(bands[1].Moved);
    EXPECT_FALSE(bands[0].Moved);
    EXPECT_TRUE(bands[2].Descends);
}

TEST(KPIStripOptions, DefaultsStorageAndSizes)
{
    const TGraphKPICardDefs defs = ThreeCards();
    TGraphKPIStripOptions options;
    options.Visible = false;
    // Card defaults leave the strip's visibility alone, while the full defaults below switch it on
    // again.
    options.SetCardDefaults(defs, 138);
    EXPECT_FALSE(options.Visible);
    EXPECT_EQ(options.Hidden, "DiskFree");
    options.SetDefaults(defs, 86);
    EXPECT_TRUE(options.Visible);
    EXPECT_EQ(options.CardHeight, 86);

    options.Order = "Memory,CPU,DiskFree";
    options.Bands = "CPU:75:95";
    TMemIniFile ini;
    TIniSettingsStorage storage(&ini);
    options.SaveToStorage(storage, "KPIServers");
    EXPECT_EQ(storage.ReadString("KPIServers", "KPICardBands", {}), "CPU:75:95");
    TGraphKPIStripOptions loaded;
    loaded.LoadFromStorage(storage, "KPIServers");
    EXPECT_TRUE(loaded.SameCards(options));
    EXPECT_EQ(loaded.CardHeight, 86);

    // The two functions undo each other: 2 * 138 plus 24 gives 300, and 300 leads back to 138.
    EXPECT_EQ(KPIBandContentHeight(138, 2), 300);
    EXPECT_EQ(KPICardHeightForBand(300, 2), 138);
    EXPECT_EQ(KPICardSizeIndex(100), 1);
    EXPECT_EQ(KPICardSizeIndex(20), 0);
    EXPECT_EQ(KPICardSizeHeight(2), 138);
    EXPECT_EQ(KPIBandEntryText("CPU", 75, 95), "CPU:75:95");
    // Large numbers are written out without an exponent.
    EXPECT_EQ(KPIBandEntryText("X", 0.1, 1e6), "X:0.1:1000000");
}

TEST(KPIStripOptions, CardDefinitionChecks)
{
    // Returns the assertion's message, or an empty string when the definitions pass; another type
    // of exception would escape and fail the test.
    const auto failure = [](const TGraphKPICardDefs& defs) -> QString
    {
        try
        {
            CheckKPICardDefs(defs);
        }
        catch (const EAssertionFailed& e)
        {
            return e.Message();
        }
        return {};
    };
    EXPECT_EQ(failure(ThreeCards()), QString());
    // A comma separates the keys of a list and a colon the parts of a band entry, so a key with
    // either could not be read back.
    EXPECT_EQ(failure({TGraphKPICardDef::Plain("A,B", "x", true, {})}), "KPI card key carries a list separator: A,B");
    EXPECT_EQ(failure({TGraphKPICardDef::Banded("A", "B:C", "x", true, {}, 1, 2, 1, 2, false, 0)}),
              "KPI band key carries a list separator: B:C");
    // Band keys are compared without regard to case, so "Pair" and "pair" would share one stored
    // entry.
    EXPECT_EQ(failure({TGraphKPICardDef::Banded("A", "Pair", "x", true, {}, 1, 2, 1, 2, false, 0),
                       TGraphKPICardDef::Banded("B", "pair", "y", true, {}, 1, 2, 1, 2, false, 0)}),
              "two KPI cards store one band pair under pair");
}
