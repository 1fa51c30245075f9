/*
 * Drives the header popup menu and the column settings dialog against one small list tree and
 * checks the tree's header after each action. The menu manager attaches a popup to the tree with
 * fixed items first and one item per column after them; triggering an item changes the header
 * directly or calls a handler. The column items have to be rebuilt to follow changes made to the
 * header. The dialog applies each edit to the tree while it is open, so cancelling has to bring
 * the earlier layout back. Column indexes stay fixed while display places move, and the tests keep
 * the two apart.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "Common.Menus.h"
#include "Tree.ColumnLayout.h"
#include "Tree.HeaderMenu.h"
#include "Tree.ListTree.h"
#include "Tree.TuneColumnDialog.h"

namespace
{
// A tree with four columns "A".."D", widths 100..130 at 96 dpi, column 0 the main column.
class HeaderMenuTest : public ::testing::Test
{
protected:
    // At 96 dpi a stored width equals its pixels, so the menu tests can compare widths without
    // scaling. ApplyColumnStates is what creates the four columns on the tree.
    void SetUp() override
    {
        FTree.SetPixelsPerInch(96);
        FTree.resize(600, 300);
        TColumnStateList states = TColumnStateList::CreateWithCount(QString(), 4);
        for (int i = 0; i < 4; ++i)
            states.SetColumnAt(i, QString(QChar(u'A' + i)), 100 + 10 * i, TColumnAlignment::caLeft);
        ApplyColumnStates(&FTree, states, QString());
    }

    // Leaves out invisible items and writes a separator as "-", so a whole menu can be compared as
    // one list of strings.
    QStringList ItemTexts(QMenu* menu) const
    {
        QStringList texts;
        for (QAction* item : menu->actions())
            if (item->isVisible())
                texts.append(item->isSeparator() ? QStringLiteral("-") : item->text());
        return texts;
    }

    // Column items follow the display order, so an item is found by the column index in its tag
    // and not by its row. The search starts behind the fixed items, and null means that no item
    // carries the index.
    QAction* ColumnItem(TVTHeaderMenuManager& manager, int column) const
    {
        const QList<QAction*> items = manager.PopupMenu()->actions();
        for (int i = manager.FixedItemCount(); i < items.size(); ++i)
            if (MenuItemTag(items[i]) == column)
                return items[i];
        return nullptr;
    }

    TListTree FTree;
};

TEST_F(HeaderMenuTest, ListsFixedItemsAndColumnsInDisplayOrder)
{
    FTree.Header()->SetPosition(3, 1); // A D B C
    FTree.Header()->SetColumnVisible(2, false);
    TVTHeaderMenuManager manager(&FTree, true, true);
    EXPECT_EQ(TVTHeaderMenuManager::HeaderPopupMenu(&FTree), manager.PopupMenu());
    manager.RebuildColumnItems();
    EXPECT_EQ(ItemTexts(manager.PopupMenu()),
              QStringList({"Size column to fit", "Size all columns to fit", "-", "Fit columns to screen", "-",
                           "Column settings...", "Restore defaults", "-", "A", "D", "B", "C"}));
    EXPECT_FALSE(ColumnItem(manager, 0)->isEnabled()) << "the main column";
    EXPECT_TRUE(ColumnItem(manager, 3)->isEnabled());
    EXPECT_FALSE(ColumnItem(manager, 2)->isChecked());
    EXPECT_TRUE(ColumnItem(manager, 1)->isChecked());

    // With both options off, "Column settings...", "Restore defaults" and the separator after them
    // are missing, which takes the fixed items from eight to five.
    TVTHeaderMenuManager plain(&FTree, false, false);
    plain.RebuildColumnItems();
    EXPECT_EQ(plain.FixedItemCount(), 5);
    EXPECT_EQ(ItemTexts(plain.PopupMenu()).mid(0, 5),
              QStringList({"Size column to fit", "Size all columns to fit", "-", "Fit columns to screen", "-"}));
}

TEST_F(HeaderMenuTest, TogglingColumnsReportsAndKeepsTheMainColumn)
{
    TVTHeaderMenuManager manager(&FTree, true, true);
    QList<QPair<int, bool>> reported;
    // Records each report in order, so the comparison further down also catches one that is
    // repeated or should not have come.
    manager.OnColumnVisibilityChanged = [&](TVTHeaderMenuManager* sender, TListTree* tree, int column, bool visible)
    {
        EXPECT_EQ(sender, &manager);
        EXPECT_EQ(tree, &FTree);
        reported.append({column, visible});
    };
    manager.RebuildColumnItems();
    ColumnItem(manager, 2)->trigger();
    EXPECT_FALSE(FTree.Header()->IsColumnVisible(2));
    // The items are rebuilt and looked up again after the change, so the second click starts from
    // the hidden state and shows the column.
    manager.RebuildColumnItems();
    ColumnItem(manager, 2)->trigger();
    EXPECT_TRUE(FTree.Header()->IsColumnVisible(2));
    // The main column's item is disabled, and a click that reaches it anyway changes nothing.
    ColumnItem(manager, 0)->setEnabled(true);
    ColumnItem(manager, 0)->trigger();
    EXPECT_TRUE(FTree.Header()->IsColumnVisible(0));
    // Two entries for three clicks: the one on the main column changed nothing and so reported
    // nothing.
    EXPECT_EQ(reported, (QList<QPair<int, bool>>{{2, false}, {2, true}}));

    // The only visible column cannot be hidden from the menu.
    FTree.Header()->SetMainColumn(3);
    for (int column : {0, 1, 2})
        FTree.Header()->SetColumnVisible(column, false);
    manager.RebuildColumnItems();
    EXPECT_FALSE(ColumnItem(manager, 3)->isEnabled());
}

TEST_F(HeaderMenuTest, FixedItemsWithoutHandlers)
{
    TVTHeaderMenuManager manager(&FTree, true, true);
    TTreeHeader* header = FTree.Header();
    // Far wider than the caption "B" in a tree without rows needs, so sizing to fit is bound to
    // shrink it.
    header->SetWidth(1, 300);
    QAction* sizeColumn = manager.PopupMenu()->findChild<QAction*>(QStringLiteral("miSizeColumnToFit"));
    ASSERT_NE(sizeColumn, nullptr);
    sizeColumn->trigger(); // no clicked column yet: nothing
    EXPECT_EQ(header->Width(1), 300);
    // The item sizes the column last clicked in the header; setting the index stands in for that
    // click.
    header->SetClickIndex(1);
    sizeColumn->trigger();
    EXPECT_LT(header->Width(1), 300);

    // With no handler set, the manager does the restoring itself and puts the columns back in
    // index order.
    header->SetPosition(3, 0);
    manager.PopupMenu()->findChild<QAction*>(QStringLiteral("miRestoreOrder"))->trigger();
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(header->Position(column), column);

    int restored = 0;
    // Once a handler is set, the manager only calls it. This one just counts, so column 3 stays at
    // place 0.
    manager.OnRestoreColumns = [&](TVTHeaderMenuManager*, TListTree*) { ++restored; };
    header->SetPosition(3, 0);
    manager.PopupMenu()->findChild<QAction*>(QStringLiteral("miRestoreOrder"))->trigger();
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(header->Position(3), 0) << "the handler decides";
}

TEST_F(HeaderMenuTest, MirrorLeavesOutSizeColumnToFit)
{
    TVTHeaderMenuManager manager(&FTree, true, true);
    QMenu mainMenu;
    // The copy gets its column items from this call alone; the test does not rebuild the popup
    // beforehand.
    manager.MirrorInto(&mainMenu);
    const QStringList mirrored = ItemTexts(&mainMenu);
    // Sizing a single column depends on a column clicked in the header, which a main menu does not
    // provide. The popup itself must keep the item.
    EXPECT_FALSE(mirrored.contains(QStringLiteral("Size column to fit")));
    EXPECT_TRUE(mirrored.contains(QStringLiteral("Size all columns to fit")));
    EXPECT_TRUE(mirrored.endsWith(QStringLiteral("D")));
    EXPECT_TRUE(ItemTexts(manager.PopupMenu()).contains(QStringLiteral("Size column to fit")));

    // A column item of the copy acts on the tree.
    for (QAction* item : mainMenu.actions())
        if (item->text() == QStringLiteral("C"))
            item->trigger();
    EXPECT_FALSE(FTree.Header()->IsColumnVisible(2));
}

TEST_F(HeaderMenuTest, DestroyingTheManagerRemovesItsPopup)
{
    {
        // The tree outlives this manager, so its popup must be gone from the tree when the scope
        // ends.
        TVTHeaderMenuManager manager(&FTree, false, false);
    }
    EXPECT_EQ(TVTHeaderMenuManager::HeaderPopupMenu(&FTree), nullptr);
    // Freed after its tree: nothing to remove.
    auto tree = std::make_unique<TListTree>();
    auto manager = std::make_unique<TVTHeaderMenuManager>(tree.get(), true, true);
    // The manager has to notice that its tree is gone and clear its pointer, or the reset below
    // would reach into freed memory.
    tree.reset();
    EXPECT_EQ(manager->Tree(), nullptr);
    manager.reset();
}

// The dialog, driven through its controls.
class TuneColumnDialogTest : public HeaderMenuTest
{
protected:
    // Finds a control by its object name. The check is an EXPECT because an ASSERT returns without
    // a value and so cannot be used in a function that returns one; a missing child is reported by
    // name and comes back as null.
    template <class T> T* Child(QWidget& dialog, const char* name)
    {
        T* child = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
};

TEST_F(TuneColumnDialogTest, ChangesApplyLiveAndFollowTheSelection)
{
    // The fixture applied its widths at 96 dpi, so the states are applied again after the change
    // of resolution. The new places show the columns as A D B C.
    FTree.SetPixelsPerInch(144);
    TColumnStateList states = TColumnStateList::CreateWithCount(QString(), 4);
    for (int i = 0; i < 4; ++i)
        states.SetColumnAt(i, QString(QChar(u'A' + i)), 100 + 10 * i, TColumnAlignment::caLeft);
    states.FColumns[3].FPosition = 1;
    states.FColumns[1].FPosition = 2;
    states.FColumns[2].FPosition = 3;
    ApplyColumnStates(&FTree, states, QString());

    TdlgTuneColumn dialog(nullptr, &FTree, QString());
    auto* list = Child<QListWidget>(dialog, "TreeColumns");
    auto* width = Child<QSpinBox>(dialog, "edColumnWidth");
    auto* align = Child<QComboBox>(dialog, "cmbAlignText");
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("D")) << "display order";
    EXPECT_EQ(align->count(), 3);
    EXPECT_EQ(width->value(), 100) << "the first column's 96-dpi width";

    // Row 1 is "D", which is column 3: rows follow the display order, while the header calls below
    // take the column index.
    list->setCurrentRow(1);
    EXPECT_EQ(width->value(), 130);
    // The box works in 96-dpi units and the tree in its own pixels: 250 * 144 / 96 = 375.
    width->setValue(250);
    EXPECT_EQ(FTree.Header()->Width(3), 375) << "250 at 144 dpi";
    align->setCurrentIndex(1);
    EXPECT_EQ(FTree.Header()->Alignment(3) & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    // The action and the check box are two ways to the same state, so each has to update the other
    // as well as the tree.
    Child<QAction>(dialog, "actHide")->trigger();
    EXPECT_FALSE(FTree.Header()->IsColumnVisible(3));
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(Child<QAction>(dialog, "actShow")->isEnabled());
    list->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(FTree.Header()->IsColumnVisible(3));

    // The main column cannot be hidden, neither by the check box nor by Hide.
    list->setCurrentRow(0);
    EXPECT_FALSE(Child<QAction>(dialog, "actHide")->isEnabled());
    EXPECT_FALSE(Child<QAction>(dialog, "actMoveUP")->isEnabled());
    // The dialog refuses by putting the check mark back, so list and tree still agree.
    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_TRUE(FTree.Header()->IsColumnVisible(0));

    // Down moves the column on the tree and the node in the list.
    list->setCurrentRow(2); // B
    // The order goes from A D B C to A D C B. Tree, list and the dialog's own states must all show
    // "B" at place 3, where it can go no further down.
    Child<QAction>(dialog, "actMoveDown")->trigger();
    EXPECT_EQ(FTree.Header()->ColumnAt(3), 1);
    EXPECT_EQ(list->item(3)->text(), QStringLiteral("B"));
    EXPECT_EQ(dialog.Columns().Columns(1).FPosition, 3);
    EXPECT_FALSE(Child<QAction>(dialog, "actMoveDown")->isEnabled());
}

TEST_F(TuneColumnDialogTest, CancelUndoesEveryChangeAndOkKeepsThem)
{
    // Reads the layout back from the tree as one string of caption, width, place and visibility
    // per column, so a single comparison covers these four properties.
    const auto layout = [this]
    {
        TColumnStateList states = TColumnStateList::CreateWithCount(QString(), 4);
        SaveColumnStates(&FTree, states);
        QStringList parts;
        for (const TColumnState& s : states.FColumns)
            parts.append(QStringLiteral("%1:%2:%3:%4").arg(s.FCaption).arg(s.FWidth).arg(s.FPosition).arg(s.FVisible));
        return parts.join(u' ');
    };
    const QString before = layout();
    auto drive = [](const char* button)
    {
        // The dialog is modal and blocks its caller, so the clicks are queued before it opens and
        // run inside its event loop. The button name is captured by value, since drive has
        // returned by then.
        QTimer::singleShot(0,
                           [button]
                           {
                               TdlgTuneColumn* dialog = nullptr;
                               // The caller hands out no pointer to the dialog, so it is found
                               // among the top-level windows.
                               for (QWidget* widget : QApplication::topLevelWidgets())
                                   if (auto* found = qobject_cast<TdlgTuneColumn*>(widget))
                                       dialog = found;
                               ASSERT_NE(dialog, nullptr);
                               auto* list = dialog->findChild<QListWidget*>(QStringLiteral("TreeColumns"));
                               // Hides "B" and "C" and moves "D" up one row, then closes the
                               // dialog with the given button. Both runs make the same edits, so
                               // only the button decides the outcome.
                               list->item(1)->setCheckState(Qt::Unchecked);
                               list->item(2)->setCheckState(Qt::Unchecked);
                               list->setCurrentRow(3);
                               dialog->findChild<QAction*>(QStringLiteral("actMoveUP"))->trigger();
                               dialog->findChild<QPushButton*>(QLatin1String(button))->click();
                           });
    };
    drive("btnCancel");
    ShowColumnSettingsDialog(&FTree, QString());
    EXPECT_EQ(layout(), before);

    drive("btnOK");
    ShowColumnSettingsDialog(&FTree, QStringLiteral("W,X,Y,Z"));
    EXPECT_FALSE(FTree.Header()->IsColumnVisible(1));
    EXPECT_FALSE(FTree.Header()->IsColumnVisible(2));
    // "D" moved from place 3 to 2 and kept it after OK.
    EXPECT_EQ(FTree.Header()->Position(3), 2);
    EXPECT_EQ(FTree.Header()->Caption(0), QStringLiteral("W")) << "captions from the list";
}
} // namespace
