/*
 * Exercises the inspector model without an entity, when its rows come from KPI readings, and the
 * functions that copy a property tree to the clipboard. The overview tests give the model a
 * callback that returns a list of readings; the model calls it in Build and again in Refresh, so a
 * test edits the list between the two and checks what is reported. The property tree tests work on
 * a small item model and compare the clipboard with a text placed there beforehand.
 */
#include <gtest/gtest.h>

#include "Inspector.Tree.h"
#include "InspectorTestSupport.h"
#include "WTS.Inspector.Model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QStandardItemModel>

using namespace InspectorTest;

namespace InspectorOverviewTest
{
// Looks a card up by its key, so the tests do not depend on its position in the catalogue.
int Card(const char* key)
{
    return KPICardIndexOf(QString::fromLatin1(key));
}

// Makes a reading whose value text is the bare number, such as "95", without a unit. The list size
// of 8 is what the hero later shows as "on 8 servers". By default the verdict is kvOk, which keeps
// the reading out of the attention section.
TWTSKPIReading Reading(int card, double value, TKPIVerdict verdict = TKPIVerdict::kvOk, double excess = 0)
{
    TWTSKPIReading r;
    r.Card = card;
    r.Value = value;
    r.Verdict = verdict;
    r.Excess = excess;
    r.ListSize = 8;
    r.Snapshot.Title = KPICardShortCaption(card) + QStringLiteral(" title");
    r.Snapshot.ValueText = QString::number(value);
    return r;
}

// Cards of the servers list that may alert, in catalogue order.
QList<int> AlertingCards(int count)
{
    // Cards that hide at zero are left out, so a row cannot vanish because of its value. The list
    // may come out shorter than asked for, which is why callers assert its size.
    QList<int> cards;
    for (int card : KPICardsInScope(TWTSKPIScope::ksServers))
        if (KPICardCanAlert(card) && !KPICardHidesAtZero(card) && cards.size() < count)
            cards << card;
    return cards;
}

class InspectorOverviewTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetKPIOptions(); }
    TInspectorModel Overview(const QList<TWTSKPIReading>& readings)
    {
        // The callback returns this member, not the argument, so a test can change FReadings after
        // Build and see the effect at the next Refresh. The returned model refers to the fixture
        // and must not outlive it.
        FReadings = readings;
        TInspectorModel model;
        // The source has to be set before Build, which fetches the first readings through it.
        model.SetOverviewSource(TWTSKPIScope::ksServers, [this](TWTSKPIScope) { return FReadings; });
        model.Build(nullptr);
        return model;
    }
    QList<TWTSKPIReading> FReadings;
};

TEST_F(InspectorOverviewTest, SevenAlertsGiveFiveRowsByExcessAndMore)
{
    const QList<int> cards = AlertingCards(7);
    ASSERT_EQ(cards.size(), 7);
    QList<TWTSKPIReading> readings;
    const double excess[] = {0.1, 0.9, 0.5, 0.3, 0.7, 0.2, 0.6};
    // Reading 3 is the one bad verdict and has an excess of just 0.3, so it can reach the top by
    // its verdict alone.
    for (int i = 0; i < 7; ++i)
        readings << Reading(cards[i], i + 1, i == 3 ? TKPIVerdict::kvBad : TKPIVerdict::kvWarn, excess[i]);
    TInspectorModel model = Overview(readings);
    ASSERT_FALSE(model.Sections().isEmpty());
    const TInspectorSection& attention = model.Sections()[0];
    EXPECT_EQ(attention.Name, "Needs attention");
    // Seven alerts give five rows plus one that sums up the remaining two.
    ASSERT_EQ(attention.Rows.size(), 6);
    // Bad first, then warnings by falling excess: 3 (bad), 1 (0.9), 4 (0.7), 6 (0.6), 2 (0.5).
    const int expected[] = {3, 1, 4, 6, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(attention.Rows[i].ReadingIndex, expected[i]) << i;
    EXPECT_EQ(attention.Rows[5].Name, "and 2 more");
    // -1 marks a row without a reading behind it. Its hint is therefore just its own text.
    EXPECT_EQ(attention.Rows[5].ReadingIndex, -1);
    EXPECT_EQ(model.RangeHint(0, 5), "and 2 more");
    EXPECT_EQ(attention.Rows[0].Verdict, TKPIVerdict::kvBad);

    // Exactly five alerts: no further row.
    readings = readings.mid(0, 5);
    model = Overview(readings);
    EXPECT_EQ(model.Sections()[0].Rows.size(), 5);
}

TEST_F(InspectorOverviewTest, CardsThatMayNotAlertStayOutOfAttention)
{
    // Takes a card from the catalogue instead of naming one. The assertion below the loop stops
    // the test if no such card exists.
    int quiet = -1;
    for (int card : KPICardsInScope(TWTSKPIScope::ksServers))
        if (!KPICardCanAlert(card))
            quiet = card;
    ASSERT_GE(quiet, 0);
    // The bad verdict and the excess of 3 would put this reading into the attention section if its
    // card were allowed to alert.
    TInspectorModel model = Overview({Reading(quiet, 5, TKPIVerdict::kvBad, 3)});
    for (const TInspectorSection& s : model.Sections())
        EXPECT_NE(s.Kind, TWTSKPIDockSection::kdsAttention);
}

TEST_F(InspectorOverviewTest, HideAtZeroCardJoinsWithRowsChange)
{
    // The card must also belong to a dock section; otherwise it would have no row at a non-zero
    // value either.
    int hiding = -1;
    for (int card : KPICardsInScope(TWTSKPIScope::ksServers))
        if (KPICardHidesAtZero(card) && KPICardDockSection(card) != TWTSKPIDockSection::kdsNone)
            hiding = card;
    ASSERT_GE(hiding, 0);
    const int cpu = Card("BusiestServerCPU");
    // Two readings but one row: the hiding card is at zero. Both verdicts are fine, so no row is
    // repeated under attention and the sum counts each card once.
    TInspectorModel model = Overview({Reading(cpu, 10), Reading(hiding, 0)});
    int rows = 0;
    for (const TInspectorSection& s : model.Sections())
        rows += int(s.Rows.size());
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(model.Refresh(), TInspectorRefresh::irNone);
    // Writing to the list detaches it from the copy the model got, so Refresh has an old state to
    // compare with. Going from 0 to 2 adds a row, which ranks as irRows and not as a mere value
    // change.
    FReadings[1].Value = 2;
    EXPECT_EQ(model.Refresh(), TInspectorRefresh::irRows);
    FReadings[0].Snapshot.ValueText = QStringLiteral("11");
    EXPECT_EQ(model.Refresh(), TInspectorRefresh::irValues);
    // Losing every reading empties the sections.
    FReadings.clear();
    EXPECT_EQ(model.Refresh(), TInspectorRefresh::irRows);
    EXPECT_TRUE(model.Sections().isEmpty());
}

TEST_F(InspectorOverviewTest, RefreshNamesTheChangedCellsAndSkipsAnUnchangedList)
{
    const QList<int> cards = AlertingCards(3);
    ASSERT_EQ(cards.size(), 3);
    // Counts the calls of the source: one by Build and one by the first Refresh make the 2
    // expected below. An unchanged list is still fetched; it is the comparison that is saved.
    int fetches = 0;
    FReadings = {Reading(cards[0], 1), Reading(cards[1], 2, TKPIVerdict::kvWarn, 1), Reading(cards[2], 3)};
    TInspectorModel model;
    model.SetOverviewSource(TWTSKPIScope::ksServers,
                            [this, &fetches](TWTSKPIScope)
                            {
                                ++fetches;
                                return FReadings;
                            });
    model.Build(nullptr);
    // A copy of the sections from before the changes, used below to prove that the reported cells
    // really had another text.
    const QList<TInspectorSection> before = model.Sections();

    // The same shared list: nothing is compared, nothing changes.
    EXPECT_EQ(model.Refresh(), TInspectorRefresh::irNone);
    EXPECT_TRUE(model.Changes().isEmpty());
    EXPECT_EQ(fetches, 2);

    // One value text: its cells alone (the alerting reading shows under Attention and in its section).
    FReadings[1].Snapshot.ValueText = QStringLiteral("22");
    ASSERT_EQ(model.Refresh(), TInspectorRefresh::irValues);
    ASSERT_EQ(model.Changes().size(), 2);
    for (const TInspectorChange& c : model.Changes())
    {
        EXPECT_TRUE(c.Value);
        EXPECT_FALSE(c.Label);
        // The row is used as an index right after this, so a negative one has to stop the test
        // first.
        ASSERT_GE(c.Row, 0);
        EXPECT_EQ(model.Sections()[c.Section].Rows[c.Row].CachedValue, "22");
        EXPECT_NE(before[c.Section].Rows[c.Row].CachedValue, "22");
    }

    // A verdict alone changes the row's mark: label cells, no value cell.
    FReadings[1].Verdict = TKPIVerdict::kvBad;
    ASSERT_EQ(model.Refresh(), TInspectorRefresh::irValues);
    ASSERT_FALSE(model.Changes().isEmpty());
    for (const TInspectorChange& c : model.Changes())
    {
        EXPECT_TRUE(c.Label);
        EXPECT_FALSE(c.Value);
    }
}

TEST_F(InspectorOverviewTest, OverBandSuffixNeedsMoreThanOneJudged)
{
    const int cpu = Card("BusiestServerCPU");
    // The "over" wording expected below fits a card where high values are the bad ones, so this is
    // checked first.
    ASSERT_FALSE(KPICardHigherIsBetter(cpu));
    TWTSKPIReading reading = Reading(cpu, 95);
    reading.OverBand = 3;
    reading.Judged = 8;
    TInspectorModel model = Overview({reading});
    const TInspectorRow& row = model.Sections().last().Rows.first();
    EXPECT_EQ(row.CachedValue, "95, 3 of 8 over");
    // OverBand stays at 3, so it is the judged count of 1 that removes the suffix.
    reading.Judged = 1;
    model = Overview({reading});
    EXPECT_EQ(model.Sections().last().Rows.first().CachedValue, "95");
}

TEST_F(InspectorOverviewTest, HeroWithoutAndWithReadings)
{
    TInspectorModel model = Overview({});
    EXPECT_EQ(model.Hero().Title, "Servers");
    EXPECT_EQ(model.Hero().Subtitle, "No readings yet");
    // Both metrics are present even without readings and show "-" as a placeholder.
    ASSERT_EQ(model.Hero().Metrics.size(), 2);
    EXPECT_EQ(model.Hero().Metrics[0].ValueText, "-");
    EXPECT_TRUE(model.Hero().Pills.isEmpty());

    TWTSKPIReading sessions = Reading(Card("TotalSessions"), 42);
    TWTSKPIReading cpu = Reading(Card("BusiestServerCPU"), 55);
    cpu.Snapshot.ValueText = QStringLiteral("55%");
    TWTSKPIReading online = Reading(Card("ServersOnline"), 7);
    // One reading feeds both pills: its value 7 is the first count, and its band value 1 is the
    // count of "Not responding".
    online.BandValue = 1;
    model = Overview({sessions, cpu, online});
    EXPECT_EQ(model.Hero().Subtitle, "42 sessions on 8 servers");
    EXPECT_EQ(model.Hero().Metrics.value(0).ValueText, "55%");
    ASSERT_EQ(model.Hero().Pills.size(), 2);
    EXPECT_EQ(model.Hero().Pills[0].Count, 7);
    EXPECT_EQ(model.Hero().Pills[1].Text, "Not responding");
    EXPECT_EQ(model.Hero().Pills[1].Count, 1);
}

TEST_F(InspectorOverviewTest, ReadingHintWithUnits)
{
    TWTSKPIReading cpu = Reading(Card("BusiestServerCPU"), 55);
    cpu.Snapshot.Title = QStringLiteral("Busiest CPU");
    cpu.Snapshot.SubjectText = QStringLiteral("RDS01");
    // The suffix is added to min, avg and max but not to the current value, so the hint reads
    // "Current 55" next to "Min 1%".
    cpu.Snapshot.ValueText = QStringLiteral("55");
    cpu.Snapshot.MinText = QStringLiteral("1");
    cpu.Snapshot.AvgText = QStringLiteral("3");
    cpu.Snapshot.MaxText = QStringLiteral("6");
    cpu.Snapshot.UnitSuffix = QStringLiteral("%");
    TInspectorModel model = Overview({cpu});
    const int last = int(model.Sections().size()) - 1;
    EXPECT_EQ(model.RangeHint(last, 0), "Busiest CPU\r\nRDS01\r\nCurrent 55\r\nMin 1%, avg 3%, max 6%");
}

// A two-section property model: a section, then its rows with a name and a value.
class PropertyTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FModel.setColumnCount(2);
        auto* section = new QStandardItem(QStringLiteral("Server"));
        // The two leading spaces are deliberate: copying a selection trims them, while copying
        // everything keeps them.
        section->appendRow({new QStandardItem(QStringLiteral("  Name")), new QStandardItem(QStringLiteral("RDS01"))});
        section->appendRow({new QStandardItem(QStringLiteral("CPU")), new QStandardItem(QStringLiteral("5%"))});
        FModel.appendRow({section, new QStandardItem()});
        LocalizePropertyTreeHeader(&FModel);
        // A known text, so a test can tell "nothing was copied" from "an empty text was copied".
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    QModelIndex RowIndex(int row) { return FModel.index(row, 0, FModel.index(0, 0)); }
    QStandardItemModel FModel;
    // Declared after the model it points to, so it is destroyed first.
    QItemSelectionModel FSelection{&FModel};
};

TEST_F(PropertyTreeTest, CopyKeyOnSectionCopiesNothingButTakesTheKey)
{
    FSelection.select(FModel.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The key is passed by reference and set to 0 once it is handled, so that nothing else acts on
    // it. With Shift held as well, the call returns false and leaves the key as it was.
    int key = Qt::Key_C;
    EXPECT_TRUE(HandlePropertyTreeCopyKey(&FSelection, key, Qt::ControlModifier));
    EXPECT_EQ(key, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    key = Qt::Key_C;
    EXPECT_FALSE(HandlePropertyTreeCopyKey(&FSelection, key, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(key, int(Qt::Key_C));
}

TEST_F(PropertyTreeTest, CopiesSelectionFocusAndAll)
{
    // Nothing selected, nothing focused: the clipboard stays.
    CopyPropertyTreeSelection(&FSelection, false);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    // NoUpdate moves the focus without selecting, so the copy falls back to the focused row.
    FSelection.setCurrentIndex(RowIndex(1), QItemSelectionModel::NoUpdate);
    CopyPropertyTreeSelection(&FSelection, false);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "5%");
    // The rows are selected from bottom to top, yet the copied text follows the order of the tree.
    // With true as the last argument the names go along with the values.
    FSelection.select(RowIndex(1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    FSelection.select(RowIndex(0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    CopyPropertyTreeSelection(&FSelection, true);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Name: RDS01\r\nCPU: 5%");
    // Writes name and value with a tab between them. The section line keeps its tab although its
    // value is empty.
    CopyPropertyTreeAll(&FModel);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Server\t\r\n  Name\tRDS01\r\nCPU\t5%");
    EXPECT_EQ(FModel.headerData(0, Qt::Horizontal).toString(), "Property");
}

} // namespace InspectorOverviewTest
