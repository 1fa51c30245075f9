/*
 * Drives the KPI options frame, the card strip and the cards menu through their widgets and checks
 * what comes out. The frame tests follow one path: load options, edit through the table, combo
 * boxes or button, save into a fresh options object and compare. The strip and menu tests feed in
 * new snapshots or states and compare object addresses as well as values, because reusing existing
 * cards and actions is part of what they check.
 */
#include <gtest/gtest.h>

#include "Graph.KPI.Strip.h"
#include "Settings.TableFrame.h"
#include "Tree.ListTree.h"
#include "Tree.Model.h"
#include "WTS.KPI.Options.Frame.h"

#include <QComboBox>
#include <QMenu>
#include <QPushButton>

namespace KPIOptionsFrameTest
{
TWTSKPIOptions KPIDefaults()
{
    TWTSKPIOptions options;
    options.SetDefaults();
    return options;
}

// A row's Key indexes the card definitions of its own list, so scope must be the list the table
// shows at that moment; another scope would resolve the index to a different card. Gives -1 when
// no row has the key, which callers here don't check.
int RowOf(const TSettingsTableFrame* table, const char* key, TWTSKPIScope scope)
{
    const TGraphKPICardDefs defs = KPIKeyDefsForScope(scope);
    for (int row = 0; row < table->Rows().size(); ++row)
        if (defs[table->Rows()[row].Key].Key == QLatin1StringView(key))
            return row;
    return -1;
}

void Untick(TSettingsTableFrame* table, int row)
{
    TTreeModel* model = table->Tree()->Model();
    model->SetCheckState(model->RootNode()->Child(row), TCheckState::csUncheckedNormal);
}
} // namespace KPIOptionsFrameTest

using namespace KPIOptionsFrameTest;

TEST(KPIOptionsFrame, EditsEveryListAndStoresOnlyMovedThresholds)
{
    TWTSKPIOptionsFrame frame;
    frame.resize(700, 500);
    TWTSKPIOptions options = KPIDefaults();
    // 120 is none of the preset heights, so it must survive the first save unchanged; picking size
    // index 2 later replaces it with 138.
    options.Strip(TWTSKPIScope::ksServers).CardHeight = 120;
    frame.LoadFromOptions(options);
    EXPECT_EQ(frame.ScopeCombo()->count(), 3);
    EXPECT_EQ(frame.SizeCombo()->currentIndex(), 1); // a dragged height between the sizes shows as "Normal"
    TSettingsTableFrame* table = frame.Table();
    EXPECT_EQ(table->Rows().size(), KPICardsInScope(TWTSKPIScope::ksServers).size());

    const int memory = RowOf(table, "Memory", TWTSKPIScope::ksServers);
    Untick(table, memory);
    const int cpu = RowOf(table, "CPU", TWTSKPIScope::ksServers);
    table->SetCellText(cpu, 1, QStringLiteral("75"));
    // Leaving the list and coming back refills the table, so the unticked row proves the frame
    // held the edit. Rows are looked up again afterwards.
    frame.ScopeCombo()->setCurrentIndex(1);
    EXPECT_EQ(table->Rows().size(), KPICardsInScope(TWTSKPIScope::ksUsers).size());
    frame.ScopeCombo()->setCurrentIndex(0);
    EXPECT_FALSE(table->Rows()[RowOf(table, "Memory", TWTSKPIScope::ksServers)].Checked);

    TWTSKPIOptions saved;
    frame.SaveToOptions(saved);
    const TGraphKPIStripOptions& servers = saved.Strip(TWTSKPIScope::ksServers);
    // Column 1 is the warning threshold. Changing it to 75 stores the card's whole band, with the
    // untouched 90 beside it, and no other card.
    EXPECT_EQ(servers.Bands, "CPU:75:90");
    EXPECT_FALSE(servers.IsCardVisible("Memory"));
    EXPECT_EQ(servers.CardHeight, 120);
    EXPECT_TRUE(saved.Strip(TWTSKPIScope::ksUsers).Bands.isEmpty());

    // 70 is the default warning threshold, so typing it back must remove the stored entry rather
    // than save "CPU:70:90".
    table->SetCellText(RowOf(table, "CPU", TWTSKPIScope::ksServers), 1, QStringLiteral("70"));
    frame.SizeCombo()->setCurrentIndex(2);
    frame.SaveToOptions(saved);
    EXPECT_TRUE(saved.Strip(TWTSKPIScope::ksServers).Bands.isEmpty());
    EXPECT_EQ(saved.Strip(TWTSKPIScope::ksServers).CardHeight, 138);
}

TEST(KPIOptionsFrame, RestoreAllListsKeepsTheBandSwitch)
{
    TWTSKPIOptionsFrame frame;
    TWTSKPIOptions options = KPIDefaults();
    options.Strip(TWTSKPIScope::ksServers).Visible = false;
    options.Strip(TWTSKPIScope::ksServers).SetCardVisible("CPU", false);
    // A second list is changed too, so restoring only one list would fail.
    options.Strip(TWTSKPIScope::ksProcesses).Bands = "HeaviestProcessCPU:50:60";
    frame.LoadFromOptions(options);
    frame.RestoreAllButton()->click();
    TWTSKPIOptions saved;
    frame.SaveToOptions(saved);
    EXPECT_FALSE(saved.Strip(TWTSKPIScope::ksServers).Visible);
    EXPECT_TRUE(saved.Strip(TWTSKPIScope::ksServers).IsCardVisible("CPU"));
    EXPECT_TRUE(saved.Strip(TWTSKPIScope::ksProcesses).Bands.isEmpty());
}

TEST(KPIStrip, GridRowsAndCardChanges)
{
    TGraphKPIStrip strip;
    strip.resize(1000, 300);
    strip.show();
    int rowChanges = 0;
    strip.OnRowCountChanged = [&](TGraphKPIStrip*) { ++rowChanges; };
    QList<TGraphKPICardSnapshot> snapshots(7);
    // The strip pulls its data through this callback, so resizing the captured list shows only
    // after the next UpdateSnapshots.
    strip.OnFetchSnapshots = [&] { return snapshots; };
    strip.UpdateSnapshots();
    EXPECT_EQ(strip.CardCount(), 7);
    EXPECT_EQ(strip.Rows(), 2);
    EXPECT_EQ(strip.Card(0)->width(), 240); // 4 columns of (984 - 24) / 4
    EXPECT_EQ(strip.Card(4)->y(), strip.Card(0)->y() + strip.Card(0)->height() + 8);
    EXPECT_EQ(rowChanges, 1);

    snapshots.resize(5);
    strip.UpdateSnapshots();
    EXPECT_EQ(strip.CardCount(), 5);
    // Card 3 opens the second row; with four columns it would end the first.
    EXPECT_EQ(strip.Card(3)->x(), strip.Card(0)->x()); // balanced to 3 and 2
    strip.resize(1000, 150);
    EXPECT_EQ(strip.Card(0)->height(), 63); // (150 - 16 - 8) / 2
    TGraphKPICard* kept = strip.Card(0);
    snapshots.resize(6);
    strip.UpdateSnapshots();
    EXPECT_EQ(strip.Card(0), kept);
    EXPECT_EQ(strip.CardCount(), 6);
}

TEST(KPIStrip, CardsMenuRebuildsOnlyForANewShape)
{
    QMenu popup;
    TSectionCardsMenu menu(&popup);
    EXPECT_FALSE(menu.SizeList()->menuAction()->isVisible());
    TGraphKPIStripOptions options;
    const TGraphKPICardDefs defs = KPICardDefsForScope(TWTSKPIScope::ksProcesses);
    options.SetDefaults(defs, 138);
    QString toggled;
    menu.OnCardToggled = [&](TSectionCardsMenu*, const QString& key) { toggled = key; };
    menu.SetState(BuildSectionCardsState(options, defs, true));
    ASSERT_EQ(menu.CardsList()->actions().size(), defs.size());
    QAction* first = menu.CardsList()->actions()[0];
    EXPECT_TRUE(first->isChecked());
    EXPECT_TRUE(menu.SizeList()->actions()[2]->isChecked());
    options.SetCardVisible("Processes", false);
    // Same cards, one tick changed: the action must be updated in place.
    menu.SetState(BuildSectionCardsState(options, defs, true));
    EXPECT_EQ(menu.CardsList()->actions()[0], first);
    EXPECT_FALSE(first->isChecked());
    first->trigger();
    EXPECT_EQ(toggled, "Processes");
    // Dropping the first card changes the set of cards, which forces new actions.
    menu.SetState(BuildSectionCardsState(options, defs.mid(1), true));
    EXPECT_NE(menu.CardsList()->actions()[0], first);
}
