/*
 * Checks the column layout model without any tree on screen: the number conversions, the list of
 * column states, caption splitting and storage as INI text. A layout is a list indexed by column,
 * and FPosition holds the display place of each column. The storage tests save a layout, compare
 * the exact lines or bytes, and load them into a second object whose fields were preset or left at
 * their defaults, which shows what loading overwrites. The last two tests go through the global
 * settings manager, so their fixture releases it after each test.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "../Settings/SettingsTestSupport.h"
#include "Settings.IniFile.h"
#include "Settings.Manager.h"
#include "Tree.ColumnStates.h"

namespace
{
using A = TColumnAlignment;
using D = TColumnSortDirection;

// Builds a list where the argument's index is the column and its value the display place: {2, 0,
// 1} shows column 1 first, then column 2, then column 0.
TColumnStateList ColumnStatesWithPositions(std::initializer_list<int32_t> positions)
{
    TColumnStateList list = TColumnStateList::CreateWithCount(QStringLiteral("S"), int(positions.size()));
    int i = 0;
    for (int32_t p : positions)
        list.FColumns[i++].FPosition = p;
    return list;
}

// Numbers and flags outside the known values must still give a usable result, because layouts are
// read from a text file that may hold anything.
TEST(TreeColumnStates, ConversionsAreTotal)
{
    EXPECT_EQ(AlignmentFromInt(1), A::caRight);
    EXPECT_EQ(AlignmentFromInt(2), A::caCenter);
    for (int other : {0, 3, -1, 100})
        EXPECT_EQ(AlignmentFromInt(other), A::caLeft) << other;
    for (A a : {A::caLeft, A::caRight, A::caCenter})
        EXPECT_EQ(AlignmentFromVcl(AlignmentToVcl(a)), a);
    // Neither flag names left, right or centre (AlignTop is purely vertical), so both fall back to
    // left.
    EXPECT_EQ(AlignmentFromVcl(Qt::AlignJustify), A::caLeft);
    EXPECT_EQ(AlignmentFromVcl(Qt::AlignTop), A::caLeft);
    EXPECT_EQ(AlignmentToInt(A::caCenter), 2);
    EXPECT_EQ(AlignmentText(A::caRight), QStringLiteral("Right"));
    EXPECT_EQ(AlignmentText(static_cast<A>(3)), QString());
    EXPECT_EQ(SortDirectionFromInt(1), D::csdDescending);
    EXPECT_EQ(SortDirectionFromInt(2), D::csdAscending);
    EXPECT_EQ(SortDirectionToInt(D::csdDescending), 1);
}

TEST(TreeColumnStates, ListReadsDefaultsOutOfRangeAndKeepsOneSortColumn)
{
    TColumnStateList list = TColumnStateList::CreateWithCount(QStringLiteral("S"), 3);
    EXPECT_EQ(list.FColumns[2].FPosition, 2);
    // Index 5 is past the three columns; reading there gives a default state instead of failing.
    TColumnState outside = list.Columns(5);
    EXPECT_EQ(outside.FWidth, 100);
    EXPECT_EQ(outside.FMinWidth, 50);
    // -1 and 3 lie just outside 0..2, so both writes are dropped. The three captions stay empty,
    // which joins to two commas.
    list.SetColumns(-1, TColumnState::Create(QStringLiteral("x"), 1, A::caRight));
    list.SetColumns(3, TColumnState::Create(QStringLiteral("x"), 1, A::caRight));
    EXPECT_EQ(list.GetCaptionsString(), QStringLiteral(",,"));

    // One sort column at a time: choosing column 2 clears the flag on column 1 and also puts its
    // direction back to ascending. An index of -1 leaves the list unsorted.
    list.SetSortColumn(1, D::csdDescending);
    list.SetSortColumn(2, D::csdDescending);
    EXPECT_EQ(list.GetSortedColumnIndex(), 2);
    EXPECT_FALSE(list.FColumns[1].FSorted);
    EXPECT_EQ(list.FColumns[1].FSortDirection, D::csdAscending);
    list.SetSortColumn(-1, D::csdDescending);
    EXPECT_EQ(list.GetSortedColumnIndex(), -1);

    TColumnState state = TColumnState::CreateDefault();
    EXPECT_FALSE(state.ToggleVisibility());
    // Being the main column depends on the place: the default state counts as main, the one given
    // place 2 does not.
    EXPECT_TRUE(state.IsMainColumn());
    EXPECT_FALSE(state.WithPosition(2).IsMainColumn());
}

TEST(TreeColumnStates, PositionsMustBeAPermutation)
{
    // Place 2 occurs twice and place 1 is missing. ValidatePositions reports this with false and
    // leaves a repaired list behind, here 0, 1, 2.
    TColumnStateList repeated = ColumnStatesWithPositions({0, 2, 2});
    EXPECT_FALSE(repeated.ValidatePositions());
    EXPECT_EQ(repeated.FColumns[1].FPosition, 1);
    EXPECT_EQ(repeated.FColumns[2].FPosition, 2);

    // Each place from 0 to 2 occurs once, so the unusual order is valid and must be left alone.
    TColumnStateList moved = ColumnStatesWithPositions({2, 0, 1});
    EXPECT_TRUE(moved.ValidatePositions());
    EXPECT_EQ(moved.FColumns[0].FPosition, 2);

    TColumnStateList negative = ColumnStatesWithPositions({-1, 0});
    EXPECT_FALSE(negative.ValidatePositions());
    EXPECT_EQ(negative.FColumns[0].FPosition, 0);
}

TEST(TreeColumnStates, CaptionsSplitAtEveryComma)
{
    EXPECT_EQ(CaptionAt(QStringLiteral("Event, Time Created ,User"), 1), QStringLiteral("Time Created"));
    EXPECT_EQ(CaptionAt(QStringLiteral("Size, in KB,Name"), 1), QStringLiteral("in KB")); // a comma cannot be kept
    EXPECT_EQ(CaptionAt(QStringLiteral("A,B"), 2), QString());
    EXPECT_EQ(CaptionAt(QStringLiteral("A,B"), -1), QString());

    TColumnSettings settings;
    // Three columns but two captions: the third column still exists and keeps its own place 2,
    // only its caption is empty.
    settings.Initialize(QStringLiteral("EventLog.UserActivities.Columns"), QStringLiteral("Event, Time Created"), 3);
    EXPECT_EQ(settings.GetCaption(1), QStringLiteral("Time Created"));
    EXPECT_EQ(settings.GetCaption(2), QString()); // no caption item: a default state
    EXPECT_EQ(settings.FColumns.FColumns[2].FPosition, 2);
    EXPECT_EQ(settings.GetCaption(3), QString());

    TColumnStateList list = settings.GetStateList();
    // Four captions for three columns: blanks around each are trimmed and the surplus "d" is
    // dropped, so the list does not grow.
    list.SetCaptionsFromString(QStringLiteral(" a , b , c , d "));
    EXPECT_EQ(list.GetCaptionsString(), QStringLiteral("a,b,c"));
}

TEST(TreeColumnStates, IniLayoutRoundTripsWithoutAlignments)
{
    TMemIniFile ini;
    // The section starts with two per-column keys of the older form and one unrelated key. Saving
    // must remove Visible2 and Width0 but leave Stay.
    ini.SetText(QStringLiteral("[Grid]\nVisible2=0\nWidth0=9\nStay=1\n"));
    TColumnStateList list = TColumnStateList::CreateWithCount(QStringLiteral("Grid"), 3);
    list.FColumns[0].FWidth = 80;
    list.FColumns[2].FVisible = false;
    list.FColumns[1].FAlignment = A::caRight;
    list.SaveToIni(ini);
    // Positions is empty because the columns stand in index order, and Sorted because no column is
    // sorted. Column 1 is right-aligned, yet this save writes no alignment key.
    EXPECT_EQ(ini.SectionLines(QStringLiteral("Grid")),
              (QStringList{QStringLiteral("Stay=1"), QStringLiteral("Widths=80,100,100"), QStringLiteral("Hidden=2"),
                           QStringLiteral("Positions="), QStringLiteral("Sorted=")}));

    TColumnStateList back = TColumnStateList::CreateWithCount(QStringLiteral("Grid"), 3);
    // Set to centre beforehand, so that the left alignment found after loading proves that a
    // section without alignments resets the field.
    back.FColumns[1].FAlignment = A::caCenter;
    back.LoadFromIni(ini);
    EXPECT_EQ(back.FColumns[0].FWidth, 80);
    EXPECT_TRUE(back.FColumns[0].FVisible); // an empty list of hidden columns hides none
    EXPECT_FALSE(back.FColumns[2].FVisible);
    EXPECT_EQ(back.FColumns[1].FAlignment, A::caLeft);
    EXPECT_EQ(back.GetSortedColumnIndex(), -1);

    list.SetSortColumn(1, D::csdDescending);
    // Swapping the places of columns 0 and 1 makes the order differ from the index order, so
    // Positions now has to carry it.
    list.FColumns[0].FPosition = 1;
    list.FColumns[1].FPosition = 0;
    list.SaveToIni(ini);
    // Column index first, then direction: column 1, and 1 for descending.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Grid"), QStringLiteral("Sorted"), {}), QStringLiteral("1,1"));
    back.LoadFromIni(ini);
    EXPECT_EQ(back.GetSortedColumnIndex(), 1);
    EXPECT_EQ(back.FColumns[1].FSortDirection, D::csdDescending);
    EXPECT_EQ(back.FColumns[0].FPosition, 1);
}

// The older form has one key per column and property, with the column index at the end of the key
// name. A section holding only such keys must still load.
TEST(TreeColumnStates, IniLayoutReadsTheOlderKeys)
{
    TMemIniFile ini;
    ini.SetText(QStringLiteral("[Grid]\nVisible0=0\nWidth0=70\nAlignment1=2\nPosition0=1\nPosition1=0\n"
                               "Sorted1=1\nSortDirection1=1\n"));
    TColumnStateList list = TColumnStateList::CreateWithCount(QStringLiteral("Grid"), 2);
    // There is no Width1 key, so loading replaces this 5 with the default of 100 rather than
    // keeping it.
    list.FColumns[1].FWidth = 5;
    list.LoadFromIni(ini);
    EXPECT_FALSE(list.FColumns[0].FVisible);
    EXPECT_EQ(list.FColumns[0].FWidth, 70);
    EXPECT_EQ(list.FColumns[1].FWidth, 100);
    EXPECT_EQ(list.FColumns[1].FAlignment, A::caCenter);
    EXPECT_EQ(list.FColumns[0].FPosition, 1);
    EXPECT_EQ(list.GetSortedColumnIndex(), 1);
    EXPECT_EQ(list.FColumns[1].FSortDirection, D::csdDescending);
}

class TreeColumnSettingsTest : public ::testing::Test
{
protected:
    // The manager outlives a single test. Releasing it here, while FDir still exists, keeps the
    // next test from starting with a storage in a deleted folder.
    void TearDown() override { TSettingsManager::ReleaseInstance(); }
    QTemporaryDir FDir;
};

TEST_F(TreeColumnSettingsTest, PersistsThroughTheSettingsManager)
{
    TColumnSettings settings;
    settings.Initialize(QStringLiteral("Users.Columns"), QStringLiteral("User,Domain"), 2);
    settings.LoadFromStorage(); // no storage yet: nothing happens
    EXPECT_FALSE(settings.FLoadedFromStorage);

    const QString path = FDir.filePath(QStringLiteral("options.ini"));
    SettingsManager().Initialize(std::make_shared<TIniSettingsStorage>(path));
    settings.SetAlignment(1, A::caRight);
    settings.SetVisibility(0, false);
    settings.SetSort(1, D::csdDescending);
    settings.SaveToStorage();
    // The file begins with a UTF-8 byte order mark and uses CRLF line ends. Unlike the plain INI
    // save above, it has an Alignments line, and the unchanged order leaves no Positions line at
    // all.
    EXPECT_EQ(SettingsTests::ReadBytes(path),
              QByteArray(
                  "\xEF\xBB\xBF[Users.Columns]\r\nWidths=100,100\r\nHidden=0\r\nSorted=1,1\r\nAlignments=0,1\r\n\r\n"));

    // A second object with the same section name starts from defaults, so the values checked below
    // can only come from the storage.
    TColumnSettings loaded;
    loaded.Initialize(QStringLiteral("Users.Columns"), QStringLiteral("User,Domain"), 2);
    loaded.LoadFromStorage();
    EXPECT_TRUE(loaded.FLoadedFromStorage);
    EXPECT_TRUE(loaded.HasStoredAlignments());
    EXPECT_EQ(loaded.FColumns.FColumns[1].FAlignment, A::caRight);
    EXPECT_EQ(loaded.FColumns.GetSortedColumnIndex(), 1);
    EXPECT_EQ(loaded.GetCaption(0), QStringLiteral("User"));
}

TEST_F(TreeColumnSettingsTest, SavingNeverThrowsWhenTheFileCannotBeWritten)
{
    SettingsTests::TLogCapture log;
    SettingsManager().Initialize(
        std::make_shared<TIniSettingsStorage>(FDir.filePath(QStringLiteral("no/such/options.ini"))));
    TColumnSettings settings;
    settings.Initialize(QStringLiteral("Processes.Columns"), QStringLiteral("Process name,PID"), 2);
    EXPECT_NO_THROW(settings.SaveToStorage());
    const QStringList lines = log.Lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("ERROR Settings: Couldn't save column layout Processes.Columns: ")));
}
} // namespace
