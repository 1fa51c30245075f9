/*
 * Drives the list tree through its model, header and selection and checks what the view then
 * shows. The fixture tests share a shown tree of three rows and four columns, and change it
 * through the node and column interface or with synthetic mouse and help events. The remaining
 * tests put a plain Qt model behind the tree, to check tooltips and to count paints and layouts.
 * Those wait until the window is exposed, and the repaint tests then drain pending events, so that
 * work left over from showing the window is not counted as the effect of a change.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QHelpEvent>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTest>
#include <QToolTip>

#include "Tree.ListTree.h"

namespace
{
// A list of rows whose cell text is "r<row>c<column>", with four columns A..D.
class ListTreeTest : public ::testing::Test
{
protected:
    // Columns are set up before the rows, each 100 pixels wide, so together they take 400 of the
    // tree's 500 pixels. Several tests rely on these numbers.
    void SetUp() override
    {
        FTree.resize(500, 300);
        TTreeHeader* header = FTree.Header();
        header->SetCount(4);
        for (int i = 0; i < 4; ++i)
        {
            header->SetCaption(i, QString(QChar(u'A' + i)));
            header->SetWidth(i, 100);
        }
        // Texts are not stored: the model asks for them by node and column, so the second row
        // gives "r1c2" in the third column. A test can replace the callback to change the texts.
        FTree.Model()->OnGetText = [](const TTreeNode* node, int column)
        { return QStringLiteral("r%1c%2").arg(node->Index()).arg(column); };
        for (int i = 0; i < 3; ++i)
            FTree.Model()->AddChild(nullptr);
        FTree.show();
    }

    TListTree FTree;
};

// A cell whose text its column cuts shows the whole text as its tooltip; one that fits shows none, and a cell's
// own hint comes first.
TEST_F(ListTreeTest, CutCellsShowTheirWholeTextAsTooltip)
{
    const QString longText = QStringLiteral("A long status text that no narrow column holds");
    FTree.Model()->OnGetText = [&longText](const TTreeNode* node, int column)
    { return column == 1 && node->Index() == 0 ? longText : QStringLiteral("ok"); };
    FTree.Header()->SetWidth(1, 60);
    const TTreeNode* first = FTree.Model()->GetFirst();
    EXPECT_EQ(FTree.TruncatedCellText(FTree.ViewIndexOf(first, 1)), longText);
    EXPECT_TRUE(FTree.TruncatedCellText(FTree.ViewIndexOf(first, 0)).isEmpty());
    EXPECT_TRUE(FTree.TruncatedCellText(FTree.ViewIndexOf(FTree.Model()->GetNext(first), 1)).isEmpty());

    const QRect cell = FTree.visualRect(FTree.ViewIndexOf(first, 1));
    // Sent straight to the viewport, the event asks for the tooltip at once, without a hovering
    // mouse or a delay. It needs the same point in viewport and in global coordinates.
    QHelpEvent help(QEvent::ToolTip, cell.center(), FTree.viewport()->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(FTree.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), longText);
    // The tooltip belongs to the whole application, so it is taken down before it can reach
    // another check.
    QToolTip::hideText();

    FTree.Header()->SetWidth(1, 400);
    EXPECT_TRUE(FTree.TruncatedCellText(FTree.ViewIndexOf(first, 1)).isEmpty()) << "room enough";
}

TEST_F(ListTreeTest, HeaderKeepsIndexAndPositionApart)
{
    TTreeHeader* header = FTree.Header();
    // Moves the last column to the front: the order of indexes becomes 3, 0, 1, 2, and the columns
    // it passed each move one place right.
    header->SetPosition(3, 0);
    EXPECT_EQ(header->Position(3), 0);
    EXPECT_EQ(header->Position(0), 1);
    EXPECT_EQ(header->ColumnAt(0), 3);
    EXPECT_EQ(header->ColumnAt(1), 0);
    EXPECT_EQ(header->Caption(3), QStringLiteral("D")) << "captions stay with their index";
    header->SetColumnVisible(1, false);
    EXPECT_EQ(header->VisibleColumns(), (QList<int>{3, 0, 2}));
    EXPECT_EQ(header->Position(1), 2) << "a hidden column keeps its position";
    EXPECT_EQ(header->ColumnLeft(3), 0);
    // Only the column in front counts: D is 100 wide, so A starts at 100.
    EXPECT_EQ(header->ColumnLeft(0), 100);
    header->ResetPositions();
    EXPECT_EQ(header->ColumnAt(3), 3);
    // With four columns, position 5 does not exist, and -1 says so.
    EXPECT_EQ(header->ColumnAt(5), -1);
}

TEST_F(ListTreeTest, HiddenColumnKeepsItsWidth)
{
    TTreeHeader* header = FTree.Header();
    header->SetWidth(2, 140);
    header->SetColumnVisible(2, false);
    // Qt reports a size of 0 for a hidden section, so the width must be remembered apart from it.
    // A width set while the column is hidden replaces the remembered one and applies when it is
    // shown again.
    EXPECT_EQ(header->Width(2), 140);
    header->SetWidth(2, 170);
    EXPECT_EQ(header->Width(2), 170);
    header->SetColumnVisible(2, true);
    EXPECT_EQ(header->View()->sectionSize(2), 170);
}

// Hiding a column with a minimum width: before, the minimum was put back while Qt shrank the section to
// hide it, so the hidden column still took its minimum width in the header and the rows.
TEST_F(ListTreeTest, HiddenColumnWithAMinimumWidthTakesNoRoom)
{
    TTreeHeader* header = FTree.Header();
    header->SetMinWidth(1, 50);
    header->SetColumnVisible(1, false);
    // Column 2 starts right where column 0 ends, at 100, so the hidden column between them takes
    // nothing.
    EXPECT_EQ(header->View()->sectionPosition(2), header->View()->sectionSize(0));
    header->SetColumnVisible(1, true);
    // The former width comes back, not the minimum of 50.
    EXPECT_EQ(header->View()->sectionSize(1), 100);
}

TEST_F(ListTreeTest, MinimumWidthIsPerColumn)
{
    TTreeHeader* header = FTree.Header();
    header->SetMinWidth(0, 80);
    header->SetWidth(0, 30);
    EXPECT_EQ(header->Width(0), 80);
    header->View()->resizeSection(0, 20); // as a drag of the divider does
    EXPECT_EQ(header->Width(0), 80);
    // The minimum of column 0 does not hold here: column 1 may shrink to 20 until it gets a
    // minimum of its own.
    header->View()->resizeSection(1, 20);
    EXPECT_EQ(header->Width(1), 20);
    header->SetMinWidth(1, 60);
    EXPECT_EQ(header->Width(1), 60) << "a new minimum widens a narrower column";
}

TEST_F(ListTreeTest, DraggingADividerReportsTheColumnOnRelease)
{
    TTreeHeader* header = FTree.Header();
    QList<int> tracked;
    header->OnAfterColumnWidthTracking = [&](int column) { tracked << column; };
    QWidget* viewport = header->View()->viewport();
    // The last pixel of column 1: the section starts at 100 and is 100 wide, so the divider is
    // grabbed at 199.
    const int divider = header->View()->sectionViewportPosition(1) + 100 - 1;
    const int y = viewport->height() / 2;
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(divider, y));
    EXPECT_EQ(header->ClickIndex(), 1);
    // A move event has no button of its own but lists the ones held down. Without the left button
    // in that list the header would not take the move as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(divider + 40, y), viewport->mapToGlobal(QPointF(divider + 40, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    // While the drag goes on nothing is reported; the release reports the column once, whatever
    // the number of moves.
    EXPECT_TRUE(tracked.isEmpty());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(divider + 40, y));
    EXPECT_EQ(tracked, QList<int>{1});
    EXPECT_EQ(header->Width(1), 140);

    header->SetWidth(2, 50); // programmatic changes are not reported
    QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(header->ColumnLeft(2) + 5, y));
    // Still one entry, so neither SetWidth nor the right click was reported. The click does update
    // the clicked column.
    EXPECT_EQ(tracked.size(), 1);
    EXPECT_EQ(header->ClickIndex(), 2);
}

TEST_F(ListTreeTest, FilteredAndInvisibleNodesHideTheirRows)
{
    TTreeModel* model = FTree.Model();
    TTreeNode* second = model->RootNode()->Child(1);
    model->SetFiltered(second, true);
    EXPECT_FALSE(FTree.IsShown(model->RootNode()->Child(1)));
    model->SetFiltered(second, false);
    model->SetVisible(second, false);
    EXPECT_FALSE(FTree.IsShown(model->RootNode()->Child(1)));

    // A bulk update resets the view; the flags and expansion come back from the nodes.
    TTreeNode* first = model->RootNode()->Child(0);
    // A node needs a child before it can be expanded, and the expansion is what the update has to
    // preserve.
    model->AddChild(first);
    FTree.SetExpanded(first, true);
    model->BeginUpdate();
    model->AddChild(nullptr);
    model->EndUpdate();
    // The second node was made invisible above, and the reset must not bring its row back.
    EXPECT_FALSE(FTree.IsShown(model->RootNode()->Child(1)));
    EXPECT_TRUE(FTree.IsExpanded(first));
    // Three rows from the fixture, one child and one row from the bulk update. The count includes
    // the node whose row is hidden.
    EXPECT_EQ(model->TotalCount(), 5);
}

TEST_F(ListTreeTest, ASelectedNodeTheFilterHidesStaysSelectedUntilANewSelection)
{
    TTreeModel* model = FTree.Model();
    TTreeNode* first = model->RootNode()->Child(0);
    TTreeNode* second = model->RootNode()->Child(1);
    FTree.SetSelected(second, true);
    model->SetFiltered(second, true);
    EXPECT_FALSE(FTree.IsShown(second));
    // The selection is asked by node here, not by row: the filter took the row away, so the view's
    // own selection model cannot hold it.
    EXPECT_TRUE(FTree.IsSelected(second));
    EXPECT_EQ(FTree.SelectedNodes(), QList<TTreeNode*>{second});
    EXPECT_EQ(FTree.SelectedCount(), 1);

    // Shown again, it is selected in the view; Ctrl+click adds to the selection.
    model->SetFiltered(second, false);
    EXPECT_TRUE(FTree.selectionModel()->isRowSelected(FTree.ViewIndexOf(second).row(), {}));
    model->SetFiltered(second, true);
    // Select without Clear is what Ctrl+click does. The node hidden by the filter has to survive
    // it, and the result comes in tree order, although the second node was selected first.
    FTree.selectionModel()->select(FTree.ViewIndexOf(first), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(FTree.SelectedNodes(), (QList<TTreeNode*>{first, second}));

    // A selection that replaces the old one drops it; so does deleting the node.
    FTree.selectionModel()->select(FTree.ViewIndexOf(first),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_FALSE(FTree.IsSelected(second));
    // The second node is still filtered out, so this selects a node that has no row. Deleting it
    // must then take it out of the selection, or the list would hold a pointer to a node that is
    // gone.
    FTree.SetSelected(second, true);
    model->DeleteNode(second);
    EXPECT_EQ(FTree.SelectedNodes(), QList<TTreeNode*>{first});

    // A pass that hides many rows at once re-filters them in one go and keeps the selection as well.
    for (int i = 0; i < 100; ++i)
        model->AddChild(nullptr);
    // The selected first node is hidden along with the others, so its selection has to outlast the
    // pass without a row.
    for (TTreeNode* node = model->RootNode()->FirstChild(); node; node = node->NextSibling())
        model->SetFiltered(node, true);
    EXPECT_FALSE(FTree.IsShown(first));
    EXPECT_EQ(FTree.SelectedNodes(), QList<TTreeNode*>{first});
    for (TTreeNode* node = model->RootNode()->FirstChild(); node; node = node->NextSibling())
        model->SetFiltered(node, false);
    EXPECT_TRUE(FTree.selectionModel()->isRowSelected(FTree.ViewIndexOf(first).row(), {}));
    // All rows are back: two left after the deletion plus the hundred added make 102.
    EXPECT_EQ(FTree.model()->rowCount(), model->RootNodeCount());
}

TEST_F(ListTreeTest, ClickOnTheCheckIndicatorGoesThroughTheCheckingEvent)
{
    TTreeModel* model = FTree.Model();
    TTreeNode* node = model->RootNode()->Child(1);
    model->SetCheckType(node, TCheckType::ctCheckBox);
    // The handlers capture these by reference, so flipping the flag later changes the answer
    // without installing a new handler.
    bool refuse = false;
    int checked = 0;
    model->OnChecking = [&](TTreeNode*, TCheckState&, bool& allowed) { allowed = !refuse; };
    model->OnChecked = [&](TTreeNode*) { ++checked; };

    const QRect box = FTree.CheckBoxRect(node);
    // The clicks below aim at the centre of this rectangle, so an empty one would make them
    // meaningless.
    ASSERT_FALSE(box.isEmpty());
    EXPECT_TRUE(FTree.CellRect(node, 0).contains(box));
    QTest::mouseClick(FTree.viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_TRUE(node->IsChecked());
    EXPECT_EQ(checked, 1);

    refuse = true;
    QTest::mouseClick(FTree.viewport(), Qt::LeftButton, {}, box.center());
    // An accepted second click would have cleared the check. The refusal keeps the state, and the
    // checked event does not fire.
    EXPECT_TRUE(node->IsChecked());
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(FTree.CheckBoxRect(model->RootNode()->Child(0)).isEmpty()) << "no check box, no rectangle";
}

TEST_F(ListTreeTest, SortKeepsSelectionAndFocusOnTheirNodes)
{
    TTreeModel* model = FTree.Model();
    // The nodes keep pointers into this vector, so it must not grow or go away while the model can
    // still compare them.
    std::vector<int> keys{2, 0, 1};
    TTreeNode* nodes[3];
    for (int i = 0; i < 3; ++i)
    {
        nodes[i] = model->RootNode()->Child(i);
        nodes[i]->Data = &keys[size_t(i)];
    }
    model->OnCompare = [](const TTreeNode* a, const TTreeNode* b, int)
    { return *a->DataAs<int>() - *b->DataAs<int>(); };
    FTree.SetSelected(nodes[0], true);
    FTree.SetFocusedNode(nodes[0]);
    // The keys are 2, 0 and 1. Descending puts the first node on top; ascending gives the order
    // nodes[1], nodes[2], nodes[0], so that node ends at index 2. It is selected and focused
    // before both sorts and has to carry both along.
    model->Sort(nullptr, 0, Qt::DescendingOrder);
    EXPECT_EQ(model->RootNode()->Child(0), nodes[0]);
    model->Sort(nullptr, 0, Qt::AscendingOrder);
    EXPECT_EQ(model->RootNode()->Child(0), nodes[1]);
    EXPECT_EQ(nodes[0]->Index(), 2);
    EXPECT_EQ(FTree.SelectedNodes(), QList<TTreeNode*>{nodes[0]});
    EXPECT_EQ(FTree.FocusedNode(), nodes[0]);
}

TEST_F(ListTreeTest, AutoSizeColumnTakesUpClientWidthChanges)
{
    TTreeHeader* header = FTree.Header();
    header->SetAutoSizeIndex(3);
    header->SetAutoResize(true);
    FTree.resize(FTree.width() + 60, FTree.height());
    // The column takes the change in width, not all the free room: 100 + 60 = 160, although the
    // columns filled only 400 of 500 pixels before.
    EXPECT_EQ(header->Width(3), 160);
    FTree.resize(FTree.width() - 200, FTree.height());
    // Taking 200 from 160 would go below zero, so the column stops at its minimum.
    EXPECT_EQ(header->Width(3), header->MinWidth(3));
}
} // namespace

// A cut cell that has a hint of its own (a server that stopped answering gives every cell one) shows its whole
// text above the hint, or the hint alone when that holds the text already; a cell that fits shows its hint.
TEST(ListTreeHints, ACutCellShowsItsWholeTextAboveItsOwnHint)
{
    const QString state = QStringLiteral("Keine Antwort seit der letzten Aktualisierung");
    const QString reason =
        QStringLiteral("Der Server antwortet nicht\r\nZuletzt gelesene Werte von 16 Dez. 2026 09:00");
    const QString named = QStringLiteral("RDSH01\r\nDer Server antwortet nicht");
    const struct
    {
        const char* What;
        QString Text, Hint;
        int Width;
        QString Shown;
    } cases[] = {
        {"cut, with a hint", state, reason, 60, state + u'\n' + reason},
        {"cut, the hint holds the text", QStringLiteral("RDSH01"), named, 30, named},
        {"whole, with a hint", QStringLiteral("ok"), reason, 200, reason},
        {"cut, without a hint", state, QString(), 60, state},
    };
    for (const auto& c : cases)
    {
        QStandardItemModel model(1, 2);
        auto* item = new QStandardItem(c.Text);
        item->setToolTip(c.Hint);
        // From here the model owns the item and deletes it.
        model.setItem(0, 0, item);
        TListTree tree;
        tree.setModel(&model);
        tree.resize(400, 200);
        tree.setColumnWidth(0, c.Width);
        tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
        const QModelIndex cell = model.index(0, 0);
        // Makes sure that the case is what its label says: the widths 30 and 60 cut their texts,
        // 200 does not.
        ASSERT_EQ(!tree.TruncatedCellText(cell).isEmpty(), c.Width < 100) << c.What;
        const QPoint centre = tree.visualRect(cell).center();
        QHelpEvent help(QEvent::ToolTip, centre, tree.viewport()->mapToGlobal(centre));
        QCoreApplication::sendEvent(tree.viewport(), &help);
        EXPECT_EQ(QToolTip::text().toStdString(), c.Shown.toStdString()) << c.What;
        QToolTip::hideText();
    }
}

// A flat list repaints once for changes that reach the rows on screen and not at all for changes below
// them, however many rows a change spans.
TEST(ListTreeRepaint, ChangedRowsOffScreenPaintNothingAndOnScreenOnce)
{
    QStringList texts;
    for (int i = 0; i < 2000; ++i)
        texts << QStringLiteral("row %1").arg(i);
    QStringListModel model(texts);
    TListTree tree;
    tree.setUniformRowHeights(true);
    tree.setModel(&model);
    tree.resize(300, 200);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    // Lets the first paints happen before the counter is installed.
    QCoreApplication::processEvents();
    struct TPaintCounter : QObject
    {
        int Paints = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            Paints += event->type() == QEvent::Paint;
            // The base class returns false, so the paint is counted but still reaches the
            // viewport.
            return QObject::eventFilter(watched, event);
        }
    } counter;
    tree.viewport()->installEventFilter(&counter);
    const auto changed = [&](int first, int last)
    {
        counter.Paints = 0;
        // The texts stay the same; the signal alone is what the view reacts to. Repaint requests
        // are gathered and carried out in the event loop, so the paints are counted after it has
        // run.
        Q_EMIT model.dataChanged(model.index(first), model.index(last), {Qt::DisplayRole});
        QCoreApplication::processEvents();
        return counter.Paints;
    };
    EXPECT_EQ(changed(500, 1500), 0) << "a long run below the screen";
    EXPECT_EQ(changed(700, 760), 0);
    EXPECT_EQ(changed(1, 1), 1);
    // The run ends far below the screen but starts at row 3, which is visible, so one paint is due
    // for all of it.
    EXPECT_EQ(changed(3, 1900), 1);
}

// A value change lays no list out: neither one whose rows just came or went (it lays itself out once, at its
// next paint) nor a hidden one.
TEST(ListTreeRepaint, AValueChangeLaysNoListOut)
{
    QStringList texts;
    for (int i = 0; i < 2000; ++i)
        texts << QStringLiteral("row %1").arg(i);
    QStringListModel model(texts);
    struct TLayoutWatch : TListTree
    {
        bool Changing = false;
        bool LaidOutInChange = false;
        void doItemsLayout() override
        {
            // Stays set once a layout falls inside a change, however many layouts follow.
            LaidOutInChange = LaidOutInChange || Changing;
            TListTree::doItemsLayout();
        }
    } tree;
    tree.setUniformRowHeights(true);
    tree.setModel(&model);
    tree.resize(300, 200);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    QCoreApplication::processEvents();
    const auto changeLaysOut = [&](int row)
    {
        tree.LaidOutInChange = false;
        tree.Changing = true;
        // The signal reaches the view before the emit returns, so a layout it causes runs while
        // the flag is set. One that comes later from the event loop is not held against the
        // change.
        Q_EMIT model.dataChanged(model.index(row), model.index(row), {Qt::DisplayRole});
        tree.Changing = false;
        return tree.LaidOutInChange;
    };
    // No events run between the insert and the change, so the change meets a list whose layout is
    // still pending and must not force it.
    model.insertRows(0, 5);
    EXPECT_FALSE(changeLaysOut(1)) << "rows came";
    QCoreApplication::processEvents();
    model.removeRows(0, 3);
    EXPECT_FALSE(changeLaysOut(100)) << "rows went";
    tree.hide();
    QCoreApplication::processEvents();
    model.insertRows(0, 5);
    EXPECT_FALSE(changeLaysOut(1)) << "hidden";
}
