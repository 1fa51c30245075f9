/*
 * Checks how the settings manager moves column layouts between a TColumnStateList and one section
 * of an INI. The fixture gives the manager a storage over an INI held in memory. A test plants
 * text with Store, runs LoadColumns or SaveColumns, and compares the list or the section's lines.
 * Two layouts are read, a compact one with a list per key and an older one with numbered keys per
 * column, and saving writes the compact one. The manager is one shared instance, so it has to be
 * initialized before each test and released after it.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <thread>

#include "Settings.Manager.h"
#include "SettingsTestSupport.h"
#include "Tree.ColumnStates.h"

using namespace SettingsTests;

namespace
{
const QString ColumnsSection = QStringLiteral("Servers.Columns");

// FIni holds the text, FStorage wraps it by pointer, and the manager is handed the same FStorage.
// A change made through the manager is therefore visible in FIni at once, without a flush.
class SettingsManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FStorage = std::make_shared<TIniSettingsStorage>(&FIni);
        SettingsManager().Initialize(FStorage);
    }
    // Without the release the next test would meet an instance that still holds this test's
    // storage, whose INI is destroyed with the fixture.
    void TearDown() override { TSettingsManager::ReleaseInstance(); }

    // Columns as a list owner sets them up: captions, width 100, positions in index order.
    static TColumnStateList MakeColumns(int count)
    {
        TColumnStateList list = TColumnStateList::CreateWithCount(ColumnsSection, count);
        for (int i = 0; i < count; ++i)
            list.SetColumnAt(i, QStringLiteral("C%1").arg(i), 100, TColumnAlignment::caLeft);
        return list;
    }

    // Replaces the whole content of the INI, so keys of an earlier case can't leak into the next
    // one of a loop.
    void Store(const QString& text) { FIni.SetText(u'[' + ColumnsSection + u"]\n" + text); }

    // The section as it would be written to the file.
    QString SectionText() const { return FIni.SectionLines(ColumnsSection).join(u'|'); }

    // Collects one field of all columns in index order, so that a single comparison covers the
    // list and a failure prints all its values.
    static QList<int32_t> Widths(const TColumnStateList& list)
    {
        QList<int32_t> v;
        for (const TColumnState& s : list.FColumns)
            v.append(s.FWidth);
        return v;
    }
    static QList<int32_t> Positions(const TColumnStateList& list)
    {
        QList<int32_t> v;
        for (const TColumnState& s : list.FColumns)
            v.append(s.FPosition);
        return v;
    }
    static QList<bool> Visible(const TColumnStateList& list)
    {
        QList<bool> v;
        for (const TColumnState& s : list.FColumns)
            v.append(s.FVisible);
        return v;
    }

    // Declared before FStorage because members are destroyed in reverse order: the storage goes
    // before the INI it points to.
    TMemIniFile FIni;
    std::shared_ptr<TIniSettingsStorage> FStorage;
};

TEST_F(SettingsManagerTest, InstanceIsCreatedOnceAndReleasedExplicitly)
{
    // SetUp has already created an instance; it must go first, or the threads below would find one
    // instead of racing to create it.
    TSettingsManager::ReleaseInstance();
    std::vector<TSettingsManager*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes its own slot, so the vector needs no lock. The index is captured by value
    // because the loop changes it while the threads run.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &TSettingsManager::GetInstance(); });
    for (std::thread& t : threads)
        t.join();
    // Read after all joins. All eight addresses must equal the one SettingsManager() returns, so
    // both ways of access lead to the same object.
    for (TSettingsManager* instance : seen)
        EXPECT_EQ(instance, &SettingsManager());

    TSettingsManager& fresh = SettingsManager();
    EXPECT_FALSE(fresh.Initialized());
    EXPECT_EQ(fresh.Storage(), nullptr);

    // Without a storage everything is a no-op and the list is left alone.
    TColumnStateList list = MakeColumns(2);
    // Position 7 is no valid place in a list of two. It would be gone if the load had reset the
    // list, so it shows that a manager without a storage returns before the reset.
    list.FColumns[1].FPosition = 7;
    EXPECT_FALSE(fresh.LoadColumns(ColumnsSection, list));
    EXPECT_EQ(list.FColumns[1].FPosition, 7);
    fresh.SaveColumns(ColumnsSection, list);
    EXPECT_NO_THROW(fresh.Flush());

    fresh.Initialize(FStorage);
    EXPECT_TRUE(fresh.Initialized());
    EXPECT_EQ(fresh.Storage(), FStorage);
}

TEST_F(SettingsManagerTest, LoadsTheCompactKeysWithTheirFallbacks)
{
    // One stored section and the list expected from it. SortedIndex -1 means that no column is
    // sorted; Direction is then a filler and isn't compared.
    struct TCase
    {
        const char* Name;
        int Count;
        const char* Stored;
        QList<int32_t> Widths;
        QList<bool> Visible;
        QList<int32_t> Positions;
        int SortedIndex;
        TColumnSortDirection Direction;
    };
    using D = TColumnSortDirection;
    const QList<bool> all4{true, true, true, true};
    const QList<bool> all3{true, true, true};
    // Widths and hidden indexes fall back part by part: "0,,x" gives 0, 100, 100, and "1,7,x"
    // hides column 1 alone. Positions count as a whole: "2,x,0" becomes 2,1,0 because the bad part
    // takes its index, but "0,0,2" repeats a place and the index order stays. Sorted needs a valid
    // column and a second part, where 1 is descending and 5 reads as ascending.
    const TCase cases[] = {
        {"fewer widths than columns", 4, "Widths=50,60", {50, 60, 100, 100}, all4, {0, 1, 2, 3}, -1, D::csdAscending},
        {"more widths than columns", 4, "Widths=1,2,3,4,5", {1, 2, 3, 4}, all4, {0, 1, 2, 3}, -1, D::csdAscending},
        {"blank and bad widths", 3, "Widths=0,,x", {0, 100, 100}, all3, {0, 1, 2}, -1, D::csdAscending},
        {"hex width", 3, "Widths=$20,0x10,7", {32, 16, 7}, all3, {0, 1, 2}, -1, D::csdAscending},
        {"hidden out of range and bad",
         3,
         "Widths=1,2,3\nHidden=1,7,x",
         {1, 2, 3},
         {true, false, true},
         {0, 1, 2},
         -1,
         D::csdAscending},
        {"positions moved", 3, "Widths=1,2,3\nPositions=2,0,1", {1, 2, 3}, all3, {2, 0, 1}, -1, D::csdAscending},
        {"positions not a permutation",
         3,
         "Widths=1,2,3\nPositions=0,0,2",
         {1, 2, 3},
         all3,
         {0, 1, 2},
         -1,
         D::csdAscending},
        {"position out of range", 3, "Widths=1,2,3\nPositions=1,0,3", {1, 2, 3}, all3, {0, 1, 2}, -1, D::csdAscending},
        {"bad position part takes its index",
         3,
         "Widths=1,2,3\nPositions=2,x,0",
         {1, 2, 3},
         all3,
         {2, 1, 0},
         -1,
         D::csdAscending},
        {"sorted with one part", 3, "Widths=1,2,3\nSorted=2", {1, 2, 3}, all3, {0, 1, 2}, -1, D::csdAscending},
        {"sorted descending", 3, "Widths=1,2,3\nSorted=2,1", {1, 2, 3}, all3, {0, 1, 2}, 2, D::csdDescending},
        {"sorted other direction", 3, "Widths=1,2,3\nSorted=2,5", {1, 2, 3}, all3, {0, 1, 2}, 2, D::csdAscending},
        {"sorted column out of range", 3, "Widths=1,2,3\nSorted=3,1", {1, 2, 3}, all3, {0, 1, 2}, -1, D::csdAscending},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Store(QString::fromUtf8(c.Stored));
        // A fresh list for each case, so the fallbacks seen are the defaults of MakeColumns and
        // not values from the previous case.
        TColumnStateList list = MakeColumns(c.Count);
        ASSERT_TRUE(SettingsManager().LoadColumns(ColumnsSection, list));
        EXPECT_EQ(Widths(list), c.Widths);
        EXPECT_EQ(Visible(list), c.Visible);
        EXPECT_EQ(Positions(list), c.Positions);
        EXPECT_EQ(list.GetSortedColumnIndex(), c.SortedIndex);
        // An index of -1 must not reach FColumns.
        if (c.SortedIndex >= 0)
        {
            EXPECT_EQ(list.FColumns[c.SortedIndex].FSortDirection, c.Direction);
        }
        // No case stores an Alignments key; the flag tells the list's owner that the alignments
        // didn't come from the settings.
        EXPECT_FALSE(list.FAlignmentsLoaded);
    }
}

TEST_F(SettingsManagerTest, LoadResetsTheListBeforeReading)
{
    // The blank first width leaves column 0 to the reset, and the last two alignments are
    // unreadable and out of range, so both must come back as left.
    Store(QStringLiteral("Widths=,70\nAlignments=1,2,x,9"));
    TColumnStateList list = MakeColumns(4);
    list.FColumns[0].FWidth = 0; // a zero width becomes 100 before the stored values apply
    // Columns 1 to 3 are made to differ from the defaults in visibility, sorting and alignment, so
    // that a missing reset would show.
    list.FColumns[1].FVisible = false;
    list.FColumns[2] = list.FColumns[2].WithSort(TColumnSortDirection::csdDescending);
    list.FColumns[3].FAlignment = TColumnAlignment::caCenter;
    ASSERT_TRUE(SettingsManager().LoadColumns(ColumnsSection, list));
    EXPECT_EQ(Widths(list), (QList<int32_t>{100, 70, 100, 100}));
    EXPECT_EQ(Visible(list), (QList<bool>{true, true, true, true}));
    EXPECT_EQ(list.GetSortedColumnIndex(), -1);
    EXPECT_TRUE(list.FAlignmentsLoaded);
    // Stored numbers map to alignments as 0 left, 1 right and 2 center.
    EXPECT_EQ(list.FColumns[0].FAlignment, TColumnAlignment::caRight);
    EXPECT_EQ(list.FColumns[1].FAlignment, TColumnAlignment::caCenter);
    EXPECT_EQ(list.FColumns[2].FAlignment, TColumnAlignment::caLeft);
    EXPECT_EQ(list.FColumns[3].FAlignment, TColumnAlignment::caLeft);
    EXPECT_EQ(list.FColumns[3].FCaption, QStringLiteral("C3"));

    // No layout at all: false, and the reset stays.
    TColumnStateList empty = MakeColumns(2);
    empty.FColumns[0].FVisible = false;
    EXPECT_FALSE(SettingsManager().LoadColumns(QStringLiteral("Nothing"), empty));
    EXPECT_TRUE(empty.FColumns[0].FVisible);
    // The section does hold widths here, but a list without columns has nothing to load and gives
    // false.
    TColumnStateList none = TColumnStateList::Create(ColumnsSection);
    EXPECT_FALSE(SettingsManager().LoadColumns(ColumnsSection, none));
}

TEST_F(SettingsManagerTest, SaveWritesOnlyWhatDiffersFromTheDefaults)
{
    // Mixes compact keys, numbered keys of the older layout and a foreign key. Saving a list with
    // default state must remove the first two kinds and leave Keep alone.
    Store(QStringLiteral("Hidden=1\nPositions=1,0\nSorted=0,1\nWidth0=5\nVisible1=0\nSortDirection1=1\nKeep=yes"));
    TColumnStateList list = MakeColumns(2);
    list.FColumns[1].FWidth = 0;
    SettingsManager().SaveColumns(ColumnsSection, list);
    // Widths and alignments are written even when they are the defaults. The zero width is stored
    // as 0, not turned into 100 as on loading.
    EXPECT_EQ(SectionText(), QStringLiteral("Keep=yes|Widths=100,0|Alignments=0,0"));

    list.FColumns[0].FVisible = false;
    list.FColumns[0].FPosition = 1;
    list.FColumns[1].FPosition = 0;
    list.FColumns[1].FAlignment = TColumnAlignment::caCenter;
    list.FColumns[0] = list.FColumns[0].WithSort(TColumnSortDirection::csdDescending);
    list.FColumns[1] = list.FColumns[1].WithSort(TColumnSortDirection::csdAscending); // the higher index wins
    SettingsManager().SaveColumns(ColumnsSection, list);
    // Keys already present keep their places, so the new ones follow Alignments. "Sorted=1,0" is
    // column 1, ascending.
    EXPECT_EQ(SectionText(), QStringLiteral("Keep=yes|Widths=100,0|Alignments=0,2|Hidden=0|Positions=1,0|Sorted=1,0"));

    TColumnStateList back = MakeColumns(2);
    ASSERT_TRUE(SettingsManager().LoadColumns(ColumnsSection, back));
    EXPECT_EQ(Widths(back), (QList<int32_t>{100, 0}));
    EXPECT_EQ(Visible(back), (QList<bool>{false, true}));
    EXPECT_EQ(Positions(back), (QList<int32_t>{1, 0}));
    EXPECT_EQ(back.GetSortedColumnIndex(), 1);
    EXPECT_EQ(back.FColumns[1].FAlignment, TColumnAlignment::caCenter);
}

TEST_F(SettingsManagerTest, OlderPerColumnLayoutLoadsAndIsConvertedOnSave)
{
    // Column 1 has no alignment or direction, column 2 no visibility and an unreadable width, so
    // each gap has to be filled by a default.
    Store(QStringLiteral("Visible0=1\nWidth0=120\nAlignment0=1\nPosition0=1\nSorted0=1\nSortDirection0=1\n"
                         "Visible1=0\nWidth1=$40\nPosition1=0\nSorted1=1\n"
                         "Width2=abc\nAlignment2=2\nPosition2=2\n"));
    TColumnStateList list = MakeColumns(3);
    list.FColumns[2].FWidth = 0;
    ASSERT_TRUE(SettingsManager().LoadColumns(ColumnsSection, list));
    EXPECT_TRUE(list.FAlignmentsLoaded);
    // $40 is hexadecimal for 64. Column 2 started at 0, which the reset turned into 100 before
    // "abc" was rejected.
    EXPECT_EQ(Widths(list), (QList<int32_t>{120, 64, 100}));
    EXPECT_EQ(Visible(list), (QList<bool>{true, false, true}));
    EXPECT_EQ(Positions(list), (QList<int32_t>{1, 0, 2}));
    EXPECT_TRUE(list.FColumns[0].FSorted && list.FColumns[1].FSorted); // this layout allows several
    EXPECT_EQ(list.FColumns[0].FSortDirection, TColumnSortDirection::csdDescending);
    EXPECT_EQ(list.FColumns[0].FAlignment, TColumnAlignment::caRight);
    EXPECT_EQ(list.FColumns[2].FAlignment, TColumnAlignment::caCenter);

    SettingsManager().SaveColumns(ColumnsSection, list);
    // All numbered keys are gone. Two columns were sorted, but the compact layout holds one: the
    // higher index 1, ascending for want of a stored direction.
    EXPECT_EQ(SectionText(), QStringLiteral("Widths=120,64,100|Hidden=1|Positions=1,0,2|Sorted=1,0|Alignments=1,0,2"));
}

TEST_F(SettingsManagerTest, ColumnLayoutReachesTheFileOnlyOnFlush)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("options.ini"));
    // Initializing again replaces the fixture's storage in memory with one that has a file.
    SettingsManager().Initialize(std::make_shared<TIniSettingsStorage>(path));
    TColumnStateList list = MakeColumns(3);
    list.FColumns[2].FVisible = false;
    SettingsManager().SaveColumns(ColumnsSection, list);
    // SaveColumns changes the INI in memory; until the flush no file may appear.
    EXPECT_FALSE(QFileInfo::exists(path));
    SettingsManager().Flush();
    // Positions and Sorted are absent because the list has its default order and no sorted column.
    EXPECT_EQ(ReadBytes(path), QByteArray("\xEF\xBB\xBF[Servers.Columns]\r\nWidths=100,100,100\r\nHidden=2\r\n"
                                          "Alignments=0,0,0\r\n\r\n"));
}
} // namespace
