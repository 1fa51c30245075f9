/*
 * Checks that a column layout survives the way from a state list to a tree header and back. The
 * first tests call ApplyColumnStates and SaveColumnStates directly. The storage tests go through
 * TColumnSettings: load, apply to a tree, capture the user's changes, save, and load again from an
 * ini file in a temporary folder. Stored widths are meant for 96 dpi and are scaled by the tree's
 * own dpi or the program-wide one. The settings manager and the program-wide dpi are shared by all
 * tests in the process, so tests that set them must reset them.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "../Settings/SettingsTestSupport.h"
#include "Common.DpiUtils.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"
#include "Tree.ColumnLayout.h"
#include "Tree.ListTree.h"

namespace
{
using A = TColumnAlignment;
using D = TColumnSortDirection;

// Each call builds a new list, so a test can change its copy freely. Widths and alignments all
// differ, so a mix-up between columns is noticed.
TColumnStateList ThreeStates()
{
    TColumnStateList states = TColumnStateList::CreateWithCount(QStringLiteral("S"), 3);
    states.SetColumnAt(0, QStringLiteral("Name"), 120, A::caLeft);
    states.SetColumnAt(1, QStringLiteral("Size"), 80, A::caRight);
    states.SetColumnAt(2, QStringLiteral("Type"), 60, A::caCenter);
    return states;
}

TEST(TreeColumnLayout, ApplyMakesTheHeaderMatchTheStates)
{
    TListTree tree;
    // At 96 dpi widths are not scaled, so the numbers of the states can be compared directly.
    tree.SetPixelsPerInch(96);
    TColumnStateList states = ThreeStates();
    // FPosition is the place on screen of the column with that index. The columns appear as 1, 2,
    // 0, so ColumnAt(0) is 1 and ColumnAt(2) is 0.
    states.FColumns[0].FPosition = 2;
    states.FColumns[1].FPosition = 0;
    states.FColumns[2].FPosition = 1;
    states.FColumns[1].FVisible = false;
    states.FColumns[2].FMinWidth = 70;
    states.SetSortColumn(1, D::csdDescending);
    // Only two captions for three columns; the blank after the comma does not become part of
    // "Bytes".
    ApplyColumnStates(&tree, states, QStringLiteral("Computer, Bytes"));

    TTreeHeader* header = tree.Header();
    ASSERT_EQ(header->Count(), 3);
    EXPECT_EQ(header->Caption(0), QStringLiteral("Computer"));
    EXPECT_EQ(header->Caption(1), QStringLiteral("Bytes"));
    EXPECT_EQ(header->Caption(2), QStringLiteral("Type")) << "no caption item: the state's caption";
    // Masked because the header's alignment may carry vertical flags too.
    EXPECT_EQ(header->Alignment(1) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(header->Width(0), 120);
    EXPECT_EQ(header->Width(2), 70) << "raised to the minimum width";
    EXPECT_EQ(header->MinWidth(2), 70);
    EXPECT_EQ(header->ColumnAt(0), 1);
    EXPECT_EQ(header->ColumnAt(2), 0);
    EXPECT_FALSE(header->IsColumnVisible(1));
    EXPECT_EQ(header->SortColumn(), 1);
    EXPECT_EQ(header->SortDirection(), Qt::DescendingOrder);
    EXPECT_EQ(header->AutoSizeIndex(), 2);

    // Captured back: the same layout, with the minimum width of the states kept.
    TColumnStateList captured = TColumnStateList::CreateWithCount(QStringLiteral("S"), 3);
    // 33 differs from the header's minimum widths, so finding it again shows that capturing does
    // not write this field.
    captured.FColumns[0].FMinWidth = 33;
    SaveColumnStates(&tree, captured);
    EXPECT_EQ(captured.Columns(0).FCaption, QStringLiteral("Computer"));
    EXPECT_EQ(captured.Columns(0).FPosition, 2);
    EXPECT_EQ(captured.Columns(0).FMinWidth, 33);
    EXPECT_EQ(captured.Columns(1).FAlignment, A::caRight);
    EXPECT_FALSE(captured.Columns(1).FVisible);
    EXPECT_EQ(captured.Columns(1).FWidth, 80) << "a hidden column keeps its width";
    EXPECT_EQ(captured.GetSortedColumnIndex(), 1);
    EXPECT_EQ(captured.Columns(1).FSortDirection, D::csdDescending);
}

TEST(TreeColumnLayout, WithoutASortedStateColumnZeroSortsInItsDirection)
{
    TListTree tree;
    TColumnStateList states = ThreeStates();
    // Set directly on the state instead of through SetSortColumn, so no column is marked as the
    // sorted one while column 0 still has a direction to offer.
    states.FColumns[0].FSortDirection = D::csdDescending;
    ApplyColumnStates(&tree, states, QString());
    EXPECT_EQ(tree.Header()->SortColumn(), 0);
    EXPECT_EQ(tree.Header()->SortDirection(), Qt::DescendingOrder);
    EXPECT_EQ(tree.Header()->Caption(1), QStringLiteral("Size"));
}

TEST(TreeColumnLayout, ReapplyingKeepsRowsAndMainColumn)
{
    TListTree tree;
    // Added before the columns are set up, to show that replacing them leaves the rows alone.
    tree.Model()->AddChild(nullptr);
    ApplyColumnStates(&tree, ThreeStates(), QString());
    // Column 2 is gone once only two columns are applied; the main column then falls back to the
    // last one, 1.
    tree.Header()->SetMainColumn(2);
    TColumnStateList two = TColumnStateList::CreateWithCount(QStringLiteral("S"), 2);
    ApplyColumnStates(&tree, two, QStringLiteral("A,B"));
    EXPECT_EQ(tree.Header()->Count(), 2);
    EXPECT_EQ(tree.Header()->MainColumn(), 1);
    EXPECT_EQ(tree.Model()->RootNodeCount(), 1);
}

TEST(TreeColumnLayout, CaptureFromFewerColumnsLeavesExtraStates)
{
    TListTree tree;
    TColumnStateList two = TColumnStateList::CreateWithCount(QStringLiteral("S"), 2);
    ApplyColumnStates(&tree, two, QStringLiteral("A,B"));
    TColumnStateList three = ThreeStates();
    // A width other than the 60 from ThreeStates, to show that the state without a header column
    // is not touched.
    three.FColumns[2].FWidth = 77;
    SaveColumnStates(&tree, three);
    EXPECT_EQ(three.Columns(0).FCaption, QStringLiteral("A"));
    EXPECT_EQ(three.Columns(2).FCaption, QStringLiteral("Type"));
    EXPECT_EQ(three.Columns(2).FWidth, 77);
    SaveColumnStates(nullptr, three); // nothing happens
}

class TreeColumnLayoutStorage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FPath = FFolder.filePath(QStringLiteral("options.ini"));
        SettingsManager().Initialize(std::make_shared<TIniSettingsStorage>(FPath));
    }
    // Runs before FFolder is destroyed and its folder removed, so the shared manager does not keep
    // a storage on a vanished path for the next test.
    void TearDown() override { TSettingsManager::ReleaseInstance(); }

    QTemporaryDir FFolder;
    QString FPath;
};

TEST_F(TreeColumnLayoutStorage, RoundTripsThroughOptionsIniAt144Dpi)
{
    const QString section = QStringLiteral("Main.Processes.Columns");
    const QString captions = QStringLiteral("Process,PID,User");
    TColumnSettings settings;
    settings.Initialize(section, captions, 3);
    settings.LoadFromStorage();
    TListTree tree;
    tree.SetPixelsPerInch(144);
    ApplyToTree(settings, &tree);
    EXPECT_EQ(tree.Header()->Width(0), 150) << "100 at 96 dpi";
    EXPECT_EQ(tree.Header()->MinWidth(0), 75) << "50 at 96 dpi";

    // The user reshapes the list; its widths are device pixels.
    tree.Header()->SetWidth(0, 225);
    // Moving column 2 to the front pushes columns 0 and 1 one place on, which is stored as
    // Positions=1,2,0.
    tree.Header()->SetPosition(2, 0);
    tree.Header()->SetColumnVisible(1, false);
    tree.Header()->SetSortColumn(2);
    tree.Header()->SetSortDirection(Qt::DescendingOrder);
    CaptureFromTree(settings, &tree);
    settings.SaveToStorage();
    const QByteArray file = SettingsTests::ReadBytes(FPath);
    // Widths are stored for 96 dpi: 225 / 1.5 = 150 for the changed column and 150 / 1.5 = 100 for
    // the others. Hidden lists the column index 1, and Sorted holds column 2 with 1 for
    // descending.
    EXPECT_TRUE(file.contains("[Main.Processes.Columns]\r\nWidths=150,100,100\r\nHidden=1\r\nPositions=1,2,0\r\n"
                              "Sorted=2,1\r\nAlignments=0,0,0\r\n"))
        << file.constData();

    // A fresh run reads it back at the same dpi.
    SettingsManager().Initialize(std::make_shared<TIniSettingsStorage>(FPath));
    // A new settings object on a new storage, so the values below can only come from the file.
    TColumnSettings loaded;
    loaded.Initialize(section, captions, 3);
    loaded.LoadFromStorage();
    TListTree again;
    again.SetPixelsPerInch(144);
    ApplyToTree(loaded, &again);
    EXPECT_EQ(again.Header()->Width(0), 225);
    EXPECT_EQ(again.Header()->Width(1), 150);
    EXPECT_EQ(again.Header()->ColumnAt(0), 2);
    EXPECT_FALSE(again.Header()->IsColumnVisible(1));
    EXPECT_EQ(again.Header()->SortColumn(), 2);
    EXPECT_EQ(again.Header()->SortDirection(), Qt::DescendingOrder);
    EXPECT_EQ(again.Header()->Caption(2), QStringLiteral("User"));

    // The program-wide forced dpi reaches trees without their own.
    SetLogicalPixelsPerInch(144);
    // This tree gets no dpi of its own; the stored 150 still becomes 225 through the program-wide
    // 144.
    TListTree program;
    ApplyToTree(loaded, &program);
    EXPECT_EQ(program.Header()->Width(0), 225);
    // 0 takes the forced dpi back; left in place, it would scale the trees of later tests.
    SetLogicalPixelsPerInch(0);
}

TEST_F(TreeColumnLayoutStorage, AutoFitOnlyWithoutAStoredLayout)
{
    TColumnSettings settings;
    settings.Initialize(QStringLiteral("Log.Columns"), QStringLiteral("Message"), 1);
    // The ini file has no layout yet, so the settings count as not loaded and the first
    // AutoFitIfNeeded call may resize the column.
    settings.LoadFromStorage();
    TListTree tree;
    ApplyToTree(settings, &tree);
    const QString longText(200, QLatin1Char('x'));
    // A copy for every cell: the text is captured by reference, nothing could be moved.
    tree.Model()->OnGetText = [&](const TTreeNode*, int) { return longText; }; // NOLINT(performance-no-automatic-move)
    tree.Model()->AddChild(nullptr);
    tree.show();
    AutoFitIfNeeded(settings, &tree);
    EXPECT_GT(tree.Header()->Width(0), tree.fontMetrics().horizontalAdvance(longText));

    // Set by hand to act as a stored layout: the width of 100 must now stay, although the 200
    // characters need far more.
    settings.FLoadedFromStorage = true;
    tree.Header()->SetWidth(0, 100);
    AutoFitIfNeeded(settings, &tree);
    EXPECT_EQ(tree.Header()->Width(0), 100);
}
} // namespace
