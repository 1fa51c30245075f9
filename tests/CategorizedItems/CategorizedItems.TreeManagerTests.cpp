/*
 * Drives a categorized tree dialog through its actions, buttons and drags, and checks that the
 * tree and the collection behind it stay in step. A small subclass stands in for the editors and
 * answers name, new-note and edit prompts from values the test sets beforehand; message boxes are
 * answered by a separate scripted-prompt object. The dialog works on the collection it is given by
 * pointer, so a test reads the result from its own collection and compares it with the node
 * captions. Answers have to be in place before the click that needs them, because the click runs
 * the whole operation before it returns.
 */
#include "CategorizedItems.Dialogs.TreeManagerGeneric.h"
#include "CategorizedItemsTestKind.h"
#include "CategorizedTreeDrag.h"
#include "Common.VirtualImageList.h"
#include "SVGIconImageCollection.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace TreeManagerTests
{
// A flavour over the test notes whose prompts answer from queues: a name (nullopt = Cancel), a new note's
// name, an edited body.
class TNoteTreeManager : public TGenericCategorizedTreeManager<TNote, TNoteCategory, TNoteCategories>
{
public:
    TNoteTreeManager(TNoteCategories* categories, QObject* imageList = nullptr)
        : TGenericCategorizedTreeManager(nullptr, categories, imageList)
    {
        // The caption depends on GetItemWord, which is overridden here. A virtual call made while
        // the base constructor runs can't reach this override, so the caption is set again once
        // the base part is complete.
        UpdateAddItemCaption();
    }

    TCategorizedTree* Tree() const { return vstTree; }
    // Goes straight to the index the dialog picks, so a test can tell the closed folder, the open
    // folder and no image (-1) apart without comparing pixels.
    int ImageIndexOfNode(QTreeWidgetItem* node) const { return DoGetImageIndex(node, TTreeImageKind::ikNormal); }
    // Finds a node by its current position, not by identity: after a move, an insertion or a
    // removal the same numbers can mean another node. Without an item index it returns the
    // category node; a position past the end gives nullptr.
    QTreeWidgetItem* Node(int category, int item = -1) const
    {
        QTreeWidgetItem* node = vstTree->topLevelItem(category);
        return item < 0 || !node ? node : node->child(item);
    }
    // Buttons are found by object name, so renaming one in the dialog breaks the tests at run
    // time, not at compile time. The click goes through the real button, so a disabled one does
    // nothing.
    void Click(const char* button)
    {
        QTest::mouseClick(findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    }

    // Shared by the add and rename prompts, one entry per prompt in the order they are asked. An
    // empty queue also counts as Cancel, so a dialog that keeps asking after a refused name still
    // comes to an end.
    std::deque<std::optional<QString>> Names;
    // The text each name prompt was handed, recorded before it is answered; it shows whether a
    // repeated prompt starts from the old name or from the refused one.
    QStringList NamePromptsStartedWith;
    std::deque<std::optional<QString>> NewNotes;
    // Unlike the queues this is not used up: each edit applies it again until the test resets it,
    // and without a value the edit counts as cancelled.
    std::optional<QString> EditedBody;

protected:
    QString GetItemWord() const override { return QStringLiteral("Note"); }
    QString GetCategoryWord() const override { return QStringLiteral("Category"); }
    QString GetItemsWord() const override { return QStringLiteral("notes"); }
    bool PromptNewCategoryName(QString& name) override { return NextName(name); }
    bool PromptEditCategoryName(TNoteCategory*, QString& name) override { return NextName(name); }
    // The note is created inside the category, at its end, and the category keeps it; the returned
    // pointer just tells the dialog which one is new. nullptr stands for a cancelled editor and
    // leaves the category untouched.
    TNote* CreateNewItem(TNoteCategory* category) override
    {
        // Copied, not referenced, as pop_front destroys the queue's entry before the name is used.
        const std::optional<QString> name = NewNotes.empty() ? std::nullopt : NewNotes.front();
        if (!NewNotes.empty())
            NewNotes.pop_front();
        return name ? category->AddNote(*name) : nullptr;
    }
    bool EditItem(TNote* note) override
    {
        if (!EditedBody)
            return false;
        note->SetBody(*EditedBody);
        // The body isn't part of the caption, so the name changes too: "b" becomes "b*", which
        // shows that the dialog refreshed the node.
        note->SetName(note->Name() + QStringLiteral("*"));
        return true;
    }

private:
    bool NextName(QString& name)
    {
        NamePromptsStartedWith << name;
        // Cancel has two forms: an empty queue, with nothing to pop, and a queued nullopt, which
        // has to be popped so that the next prompt gets the entry after it. Either way the
        // caller's name stays as it was.
        if (Names.empty() || !Names.front())
        {
            if (!Names.empty())
                Names.pop_front();
            return false;
        }
        name = *Names.front();
        Names.pop_front();
        return true;
    }
};

QStringList TreeLines(const QTreeWidget* tree)
{
    // Walks the nodes, not the visible rows, so notes under a collapsed category are listed as
    // well.
    QStringList lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
    {
        const QTreeWidgetItem* category = tree->topLevelItem(i);
        lines << category->text(0);
        for (int j = 0; j < category->childCount(); ++j)
            lines << QStringLiteral("  ") + category->child(j)->text(0);
    }
    return lines;
}

// Names and display orders of the collection, in list order: "Tools#0: a#0 b#1".
QStringList ModelLines(const TNoteCategories& categories)
{
    // The list position and the stored number are shown side by side, so a move that forgets to
    // renumber, or renumbers without moving, gives a different text.
    QStringList lines;
    for (const auto& category : categories)
    {
        QString line = QStringLiteral("%1#%2:").arg(category->Name()).arg(category->DisplayOrder());
        for (const auto& note : category->Items())
            line += QStringLiteral(" %1#%2").arg(note->Name()).arg(note->DisplayOrder());
        lines << line;
    }
    return lines;
}

// A drag of the focused node onto the target node, above, on or below it.
bool DragOnto(TNoteTreeManager& dialog, QTreeWidgetItem* dragged, QTreeWidgetItem* target, TDropMarkPosition where)
{
    // True means the drop was accepted, not that something changed: a note dropped on the category
    // it already ends gives true and leaves the order as it was.
    return TestSupport::DragAndDrop(dialog.Tree(), dragged, target, where);
}
} // namespace TreeManagerTests

using namespace TreeManagerTests;

// The collection and the prompts belong to the fixture and the dialogs are locals of the tests, so
// a dialog is gone before the collection it points to.
class TreeManagerDialog : public ::testing::Test
{
protected:
    // Tools with a, b, c and Misc without notes, stored out of display order.
    void SetUp() override
    {
        // Misc is added first but shown second. Until a dialog is created FCategories[0] is Misc;
        // creating one sorts the collection, and from then on FCategories[0] is Tools. Tests that
        // index the collection depend on which side of that they are.
        TNoteCategory* misc = FCategories.AddCategory(QStringLiteral("Misc"));
        TNoteCategory* tools = FCategories.AddCategory(QStringLiteral("Tools"));
        misc->SetDisplayOrder(1);
        tools->SetDisplayOrder(0);
        // Added as c, a, b with the orders 2, 0, 1, so a dialog that showed the notes in the order
        // of their creation would fail.
        tools->AddNote(QStringLiteral("c"))->SetDisplayOrder(2);
        tools->AddNote(QStringLiteral("a"))->SetDisplayOrder(0);
        tools->AddNote(QStringLiteral("b"))->SetDisplayOrder(1);
    }

    // Four categories 1 .. 4, two notes each.
    void MakeFourCategories()
    {
        FCategories.Clear();
        for (int i = 1; i <= 4; ++i)
        {
            TNoteCategory* category = FCategories.AddCategory(QString::number(i));
            // The digit names the category a note started in, so after a drag "n1a" listed under 2
            // can be seen to have come from 1.
            category->AddNote(QStringLiteral("n%1a").arg(i));
            category->AddNote(QStringLiteral("n%1b").arg(i));
        }
    }

    TNoteCategories FCategories;
    // Holds the answers queued for message boxes and records what they asked. A test that expects
    // two errors queues two answers before the click.
    TestSupport::TScriptedPrompts FPrompts;
};

TEST_F(TreeManagerDialog, ShowsCategoriesAndItemsInDisplayOrderCollapsedWithTheFirstSelected)
{
    TNoteTreeManager dialog(&FCategories);
    EXPECT_EQ(TreeLines(dialog.Tree()), (QStringList{"Tools (3)", "  a", "  b", "  c", "Misc (0)"}));
    EXPECT_FALSE(dialog.Node(0)->isExpanded());
    EXPECT_EQ(dialog.Tree()->currentItem(), dialog.Node(0));
    EXPECT_TRUE(dialog.Node(0)->isSelected());
    EXPECT_EQ(dialog.findChild<QAction*>(QStringLiteral("actAddItem"))->text(), QStringLiteral("Add Note"));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("btnAddItem"))->text(), QStringLiteral("Add Note"));

    // An empty collection: no node, so only Add category is enabled.
    TNoteCategories none;
    // With no nodes there is nothing to focus, and the actions that work on a focused node must
    // start out disabled instead of waiting for the first change of selection.
    TNoteTreeManager empty(&none);
    for (const char* name : {"actMoveUp", "actMoveDown", "actAddItem", "actEdit", "actRemove"})
        EXPECT_FALSE(empty.findChild<QAction*>(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(empty.findChild<QAction*>(QStringLiteral("actAddCategory"))->isEnabled());

    EXPECT_THROW(TNoteTreeManager(nullptr), Exception);
}

TEST_F(TreeManagerDialog, CategoriesFallBackToFolderIconsItemsShowNoneForUnknownImages)
{
    TSVGIconImageCollection collection;
    const QByteArray svg(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\"><rect width=\"4\" height=\"4\"/></svg>");
    TVirtualImageList images;
    images.SetImageCollection(&collection);
    // The order sets the indexes checked below: note is 0, folder is 1 and opened-folder is 2.
    for (const char* name : {"note", "folder", "opened-folder"})
    {
        collection.Add(QString::fromLatin1(name), svg);
        images.Add(QString::fromLatin1(name));
    }
    // No dialog has sorted the collection yet, so [0] is Misc and [1] is Tools, whose Item(0) is
    // "c" and Item(1) is "a".
    FCategories[0]->SetImageName(QStringLiteral("missing"));
    FCategories[1]->SetImageName(QStringLiteral("note"));
    FCategories[1]->Item(0)->SetImageName(QStringLiteral("missing"));
    FCategories[1]->Item(1)->SetImageName(QStringLiteral("note"));
    TNoteTreeManager dialog(&FCategories, &images);
    // Tools (note image) first after sorting, then Misc (missing image).
    EXPECT_EQ(dialog.ImageIndexOfNode(dialog.Node(0)), 0);
    EXPECT_EQ(dialog.ImageIndexOfNode(dialog.Node(1)), 1);
    dialog.Node(1)->setExpanded(true);
    // The fallback follows the state of the node: the same category with an unknown image goes
    // from the closed folder (1) to the open one (2).
    EXPECT_EQ(dialog.ImageIndexOfNode(dialog.Node(1)), 2);
    // Tools' notes in display order: a (note), b (none), c (missing).
    EXPECT_EQ(dialog.ImageIndexOfNode(dialog.Node(0, 0)), 0);
    EXPECT_FALSE(dialog.Node(0, 0)->icon(0).isNull());
    EXPECT_EQ(dialog.ImageIndexOfNode(dialog.Node(0, 2)), -1);
    EXPECT_TRUE(dialog.Node(0, 2)->icon(0).isNull());

    TNoteTreeManager withoutImages(&FCategories);
    EXPECT_EQ(withoutImages.ImageIndexOfNode(withoutImages.Node(0)), -1);
}

TEST_F(TreeManagerDialog, UpAndDownFollowTheListEndsAndRenumber)
{
    TNoteTreeManager dialog(&FCategories);
    auto* up = dialog.findChild<QAction*>(QStringLiteral("actMoveUp"));
    auto* down = dialog.findChild<QAction*>(QStringLiteral("actMoveDown"));
    EXPECT_FALSE(up->isEnabled());
    EXPECT_TRUE(down->isEnabled());
    dialog.Tree()->setCurrentItem(dialog.Node(1));
    EXPECT_TRUE(up->isEnabled());
    EXPECT_FALSE(down->isEnabled());
    // The ends are those of the note's own category: "a" can't move up although the Tools node is
    // above it, and "c" can't move down although Misc follows.
    dialog.Tree()->setCurrentItem(dialog.Node(0, 0));
    EXPECT_FALSE(up->isEnabled());
    EXPECT_TRUE(down->isEnabled());
    dialog.Tree()->setCurrentItem(dialog.Node(0, 2));
    EXPECT_FALSE(down->isEnabled());
    dialog.Tree()->setCurrentItem(nullptr);
    EXPECT_FALSE(up->isEnabled());
    EXPECT_FALSE(down->isEnabled());

    dialog.show();
    dialog.Tree()->setCurrentItem(dialog.Node(0, 0));
    // Two steps down turn a b c into b a c and then b c a. The second click works on "a" again
    // only because the focus moves along with the node.
    dialog.Click("btnMoveDown");
    dialog.Click("btnMoveDown");
    EXPECT_EQ(ModelLines(FCategories), (QStringList{"Tools#0: b#0 c#1 a#2", "Misc#1:"}));
    EXPECT_EQ(TreeLines(dialog.Tree()), (QStringList{"Tools (3)", "  b", "  c", "  a", "Misc (0)"}));
    EXPECT_EQ(dialog.Tree()->currentItem()->text(0), QStringLiteral("a"));
    dialog.Click("btnMoveUp");
    dialog.Tree()->setCurrentItem(dialog.Node(1));
    dialog.Click("btnMoveUp");
    EXPECT_EQ(ModelLines(FCategories), (QStringList{"Misc#0:", "Tools#1: b#0 a#1 c#2"}));
    EXPECT_EQ(TreeLines(dialog.Tree()), (QStringList{"Misc (0)", "Tools (3)", "  b", "  a", "  c"}));
    EXPECT_EQ(dialog.Tree()->currentItem(), dialog.Node(0));
}

TEST_F(TreeManagerDialog, DraggingCategoriesReordersThem)
{
    struct TCase
    {
        int Dragged;
        int Target;
        TDropMarkPosition Where;
        QString Order;
    };
    // A drop on a node depends on the direction: 1 dragged down onto 3 lands after it (2 3 1 4), 4
    // dragged up onto 2 lands before it (1 4 2 3). Above and below are taken literally, but the
    // target shifts once the dragged node is taken out: 1 above 3 ends at index 1, not 2.
    const TCase cases[] = {
        {0, 2, TDropMarkPosition::dmOnNode, "2 3 1 4"}, {0, 2, TDropMarkPosition::dmAbove, "2 1 3 4"},
        {0, 2, TDropMarkPosition::dmBelow, "2 3 1 4"},  {3, 1, TDropMarkPosition::dmOnNode, "1 4 2 3"},
        {3, 1, TDropMarkPosition::dmBelow, "1 2 4 3"},
    };
    for (const TCase& c : cases)
    {
        // Each case starts from 1 2 3 4 again. The previous case's dialog went out of scope with
        // its iteration, so no dialog still shows the categories cleared here.
        MakeFourCategories();
        TNoteTreeManager dialog(&FCategories);
        dialog.show();
        EXPECT_TRUE(DragOnto(dialog, dialog.Node(c.Dragged), dialog.Node(c.Target), c.Where));
        QStringList model;
        QStringList tree;
        for (int i = 0; i < FCategories.Count(); ++i)
        {
            model << FCategories[i]->Name();
            EXPECT_EQ(FCategories[i]->DisplayOrder(), i);
            // The caption is "1 (2)", name and count; the first character is the whole name, as
            // the names are single digits.
            tree << dialog.Node(i)->text(0).left(1);
        }
        EXPECT_EQ(model.join(u' '), c.Order) << c.Dragged << " onto " << c.Target;
        EXPECT_EQ(tree.join(u' '), c.Order);
        // The names start at 1 and the indexes at 0, so the category dragged from index 3 is "4";
        // it must still be focused where it landed.
        EXPECT_EQ(dialog.Tree()->currentItem()->text(0).left(1), QString::number(c.Dragged + 1));
    }
}

TEST_F(TreeManagerDialog, DraggingItemsMovesThemBetweenCategories)
{
    MakeFourCategories();
    TNoteTreeManager dialog(&FCategories);
    dialog.show();
    // A collapsed category shows no rows for its notes, so they have to be open before a drag can
    // start or end on one.
    dialog.Tree()->expandAll();
    // Below the last note of another category: appended there.
    EXPECT_TRUE(DragOnto(dialog, dialog.Node(0, 0), dialog.Node(1, 1), TDropMarkPosition::dmBelow));
    // Above the first note of another category: inserted first.
    EXPECT_TRUE(DragOnto(dialog, dialog.Node(0, 0), dialog.Node(2, 0), TDropMarkPosition::dmAbove));
    // Onto another category node: appended last, whatever the position.
    EXPECT_TRUE(DragOnto(dialog, dialog.Node(3, 0), dialog.Node(1), TDropMarkPosition::dmAbove));
    // Within one category, onto the next note: after it.
    EXPECT_TRUE(DragOnto(dialog, dialog.Node(1, 0), dialog.Node(1, 1), TDropMarkPosition::dmOnNode));
    // The positions are looked up again for each drag: the first takes n1a out of category 1, so
    // Node(0, 0) is n1b in the second. Category 2 grows to n2a n2b n1a n4a, and the last drag then
    // puts n2a after n2b.
    EXPECT_EQ(ModelLines(FCategories),
              (QStringList{"1#0:", "2#1: n2b#0 n2a#1 n1a#2 n4a#3", "3#2: n1b#0 n3a#1 n3b#2", "4#3: n4b#0"}));
    EXPECT_EQ(TreeLines(dialog.Tree()), (QStringList{"1 (0)", "2 (4)", "  n2b", "  n2a", "  n1a", "  n4a", "3 (3)",
                                                     "  n1b", "  n3a", "  n3b", "4 (1)", "  n4b"}));

    // Refused or without effect: a note onto its own category, a category onto a note, a node onto itself.
    const QStringList before = ModelLines(FCategories);
    // n4b is the only note left in category 4 and so already its last: the drop is accepted, and
    // appending it changes nothing.
    EXPECT_TRUE(DragOnto(dialog, dialog.Node(3, 0), dialog.Node(3), TDropMarkPosition::dmOnNode));
    EXPECT_FALSE(DragOnto(dialog, dialog.Node(2), dialog.Node(1, 0), TDropMarkPosition::dmOnNode));
    EXPECT_FALSE(DragOnto(dialog, dialog.Node(2, 0), dialog.Node(2, 0), TDropMarkPosition::dmOnNode));
    EXPECT_EQ(ModelLines(FCategories), before);
    EXPECT_EQ(TreeLines(dialog.Tree()).size(), 12);
}

TEST_F(TreeManagerDialog, AHoveredCategoryOpensOnlyWhileAnItemIsDragged)
{
    MakeFourCategories();
    TNoteTreeManager dialog(&FCategories);
    dialog.show();
    // With no delay the category can open as soon as events are processed, so a short wait is
    // enough to tell opening from not opening.
    dialog.Tree()->SetAutoExpandDelay(0);
    const auto hover = [&](QTreeWidgetItem* dragged, QTreeWidgetItem* target)
    {
        TCategorizedTree* tree = dialog.Tree();
        tree->setCurrentItem(dragged);
        // The caller owns the drag data, and it has to outlive the drag events that point to it.
        // The node is focused first because the data is made for the tree's current node.
        const std::unique_ptr<QMimeData> data(tree->CreateDragData());
        TestSupport::DragOver(tree, dragged, target, TDropMarkPosition::dmOnNode, data.get());
        // Opening happens from the event loop, not inside the drag event, so without this wait the
        // second check would find the category still closed.
        QTest::qWait(20);
        // Ends the drag without a drop, so that the first hover is over before the second one
        // begins and the collection isn't changed.
        QDragLeaveEvent leave;
        QApplication::sendEvent(tree->viewport(), &leave);
    };
    hover(dialog.Node(0), dialog.Node(2));
    EXPECT_FALSE(dialog.Node(2)->isExpanded());
    dialog.Node(0)->setExpanded(true);
    hover(dialog.Node(0, 0), dialog.Node(2));
    EXPECT_TRUE(dialog.Node(2)->isExpanded());
}

TEST_F(TreeManagerDialog, AddingAndRenamingCategoriesValidatesNames)
{
    TNoteTreeManager dialog(&FCategories);
    // A name in use in another letter case, then an empty one, each with its error; then a free name.
    dialog.Names = {QStringLiteral("TOOLS"), QString(), QStringLiteral("Games")};
    // One answer for each of the two refused names; "Games" is accepted without a message.
    FPrompts.Answer(mrOk);
    FPrompts.Answer(mrOk);
    dialog.Click("btnAddCategory");
    // Stops the test here if a message is missing, as the checks below index into the list.
    ASSERT_EQ(FPrompts.Requests().size(), 2);
    EXPECT_EQ(FPrompts.Requests()[0].Text, QStringLiteral("The name \"TOOLS\" is already in use."));
    EXPECT_EQ(FPrompts.Requests()[0].Kind, TMessageKind::mkError);
    EXPECT_EQ(FPrompts.Requests()[1].Text, QStringLiteral("The category name can't be empty."));
    EXPECT_EQ(dialog.NamePromptsStartedWith, (QStringList{"", "", ""}));
    EXPECT_EQ(ModelLines(FCategories), (QStringList{"Tools#0: a#0 b#1 c#2", "Misc#1:", "Games#2:"}));
    EXPECT_EQ(dialog.Tree()->currentItem(), dialog.Node(2));
    EXPECT_EQ(dialog.Node(2)->text(0), QStringLiteral("Games (0)"));

    // Cancel adds nothing.
    dialog.Names = {std::nullopt};
    dialog.Click("btnAddCategory");
    EXPECT_EQ(FCategories.Count(), 3);

    // A rename to another category's name is refused and asked again from the current name; its own name in
    // capitals is accepted.
    dialog.NamePromptsStartedWith.clear();
    dialog.Tree()->setCurrentItem(dialog.Node(0));
    // "misc" clashes with Misc whatever the letter case, while "TOOLS" matches just the category
    // being renamed, which doesn't count as a clash. So one message is expected, and one answer is
    // queued.
    dialog.Names = {QStringLiteral("misc"), QStringLiteral("TOOLS")};
    FPrompts.Answer(mrOk);
    dialog.Click("btnEdit");
    EXPECT_EQ(dialog.NamePromptsStartedWith, (QStringList{"Tools", "Tools"}));
    EXPECT_EQ(FCategories[0]->Name(), QStringLiteral("TOOLS"));
    EXPECT_EQ(dialog.Node(0)->text(0), QStringLiteral("TOOLS (3)"));
    // An answer left over would mean that an expected message never appeared.
    EXPECT_EQ(FPrompts.Pending(), 0);
}

TEST_F(TreeManagerDialog, AddingAndEditingItems)
{
    TNoteTreeManager dialog(&FCategories);
    // From a focused note, the new note goes to the end of its category and is selected.
    dialog.Node(0)->setExpanded(true);
    dialog.Tree()->setCurrentItem(dialog.Node(0, 0));
    dialog.NewNotes = {QStringLiteral("d")};
    dialog.Click("btnAddItem");
    EXPECT_EQ(TreeLines(dialog.Tree()).mid(0, 5), (QStringList{"Tools (4)", "  a", "  b", "  c", "  d"}));
    EXPECT_EQ(dialog.Tree()->currentItem(), dialog.Node(0, 3));
    EXPECT_EQ(FCategories[0]->Item(3)->DisplayOrder(), 3);
    // From a category node, into that category; the editor cancelled adds nothing.
    dialog.Tree()->setCurrentItem(dialog.Node(1));
    dialog.NewNotes = {std::nullopt};
    dialog.Click("btnAddItem");
    EXPECT_EQ(FCategories[1]->ItemCount(), 0);
    dialog.NewNotes = {QStringLiteral("m")};
    dialog.Click("btnAddItem");
    // Misc was collapsed and empty; it has to open, or the new note would be selected out of
    // sight.
    EXPECT_TRUE(dialog.Node(1)->isExpanded());
    EXPECT_EQ(dialog.Node(1)->text(0), QStringLiteral("Misc (1)"));

    // Editing an item changes it in place; a cancelled edit changes nothing.
    dialog.Tree()->setCurrentItem(dialog.Node(0, 1));
    dialog.EditedBody = QStringLiteral("new body");
    dialog.Click("btnEdit");
    EXPECT_EQ(FCategories[0]->Item(1)->Body(), QStringLiteral("new body"));
    EXPECT_EQ(dialog.Node(0, 1)->text(0), QStringLiteral("b*"));
    // The edit now returns false. Had the dialog applied it all the same, the caption would have
    // gained a second star.
    dialog.EditedBody.reset();
    dialog.Click("btnEdit");
    EXPECT_EQ(dialog.Node(0, 1)->text(0), QStringLiteral("b*"));

    // Without a focused node, Add item, Edit and Remove are disabled.
    dialog.Tree()->setCurrentItem(nullptr);
    for (const char* name : {"actAddItem", "actEdit", "actRemove"})
        EXPECT_FALSE(dialog.findChild<QAction*>(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(dialog.findChild<QAction*>(QStringLiteral("actAddCategory"))->isEnabled());
}

TEST_F(TreeManagerDialog, RemovingAsksFirstAndSelectsANeighbour)
{
    // Before the dialog sorts the collection [0] is Misc, so "only" becomes the single note of the
    // second node.
    FCategories[0]->AddNote(QStringLiteral("only"));
    TNoteTreeManager dialog(&FCategories);
    // Tools (a, b, c), then Misc (only).
    dialog.Tree()->expandAll();
    dialog.Tree()->setCurrentItem(dialog.Node(0));
    FPrompts.Answer(mrNo);
    dialog.Click("btnRemove");
    EXPECT_EQ(FPrompts.Requests().last().Text,
              QStringLiteral("Do you really want to remove category \"Tools\" and all its items (3)?"));
    EXPECT_EQ(FPrompts.Requests().last().Kind, TMessageKind::mkWarning);
    // The cast gives both sides the same unsigned type for the comparison.
    EXPECT_EQ(FPrompts.Requests().last().Buttons, uint32_t(pbYes | pbNo));
    EXPECT_EQ(FCategories.Count(), 2);

    // The last note: the one before it is selected; the only note: its category.
    dialog.Tree()->setCurrentItem(dialog.Node(0, 2));
    FPrompts.Answer(mrYes);
    dialog.Click("btnRemove");
    EXPECT_EQ(FPrompts.Requests().last().Text, QStringLiteral("Do you really want to remove Note \"c\"?"));
    EXPECT_EQ(dialog.Tree()->currentItem(), dialog.Node(0, 1));
    EXPECT_EQ(dialog.Node(0)->text(0), QStringLiteral("Tools (2)"));
    dialog.Tree()->setCurrentItem(dialog.Node(1, 0));
    FPrompts.Answer(mrYes);
    dialog.Click("btnRemove");
    EXPECT_EQ(dialog.Tree()->currentItem(), dialog.Node(1));
    EXPECT_EQ(FCategories[1]->ItemCount(), 0);

    // A category removed with Yes: the next one, else the previous one, is selected.
    dialog.Tree()->setCurrentItem(dialog.Node(0));
    FPrompts.Answer(mrYes);
    dialog.Click("btnRemove");
    // Misc had the order 1; removing Tools must close the gap and renumber it to 0.
    EXPECT_EQ(ModelLines(FCategories), (QStringList{"Misc#0:"}));
    EXPECT_EQ(TreeLines(dialog.Tree()), (QStringList{"Misc (0)"}));
    EXPECT_EQ(dialog.Tree()->currentItem(), dialog.Node(0));
}

TEST_F(TreeManagerDialog, ARightClickSelectsTheNodeUnderTheMouseAndOpensThePopup)
{
    TNoteTreeManager dialog(&FCategories);
    dialog.show();
    TCategorizedTree* tree = dialog.Tree();
    // The signal is emitted directly instead of sending a mouse event. Its position is relative to
    // the viewport, which is also what visualItemRect returns, so no conversion is needed.
    emit tree->customContextMenuRequested(tree->visualItemRect(dialog.Node(1)).center());
    EXPECT_EQ(tree->currentItem(), dialog.Node(1));
    EXPECT_TRUE(dialog.Node(1)->isSelected());
    auto* popup = dialog.findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    // Reaching this line at all shows that the popup opens without blocking; a menu run in its own
    // event loop would hold the test inside the emit.
    ASSERT_TRUE(popup->isVisible());
    QStringList captions;
    for (const QAction* action : popup->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(captions,
              (QStringList{"Add category", "Add Note", "-", "Edit", "Remove", "-", "Expand all", "Collapse all"}));
    popup->close();
    // The positions count the separators: those at 2 and 5 put Expand all at 6 and Collapse all at
    // 7.
    popup->actions().at(6)->trigger();
    EXPECT_TRUE(dialog.Node(0)->isExpanded());
    popup->actions().at(7)->trigger();
    EXPECT_FALSE(dialog.Node(0)->isExpanded());
}
