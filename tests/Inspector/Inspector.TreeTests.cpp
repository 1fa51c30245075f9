/*
 * Checks how property tree rows become clipboard text, from the joining of lines up to the key
 * handler. The copy test fills a real tree through its text callback, then changes focus and
 * selection step by step. The steps share one tree and one clipboard, so each expectation depends
 * on what the steps before it left there.
 */
#include "Inspector.Tree.h"

#include "Tree.ListTree.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

TEST(PropertyTree, JoinNonEmptyLinesSkipsEmptyParts)
{
    EXPECT_EQ(JoinNonEmptyLines({"a", "", "b"}, 2), QStringLiteral("a\r\nb"));
    // The second argument is the index of the last part to use, so index 2 takes in "", "a" and
    // "b" but not "c".
    EXPECT_EQ(JoinNonEmptyLines({"", "a", "b", "c"}, 2), QStringLiteral("a\r\nb")) << "parts after the last left out";
    EXPECT_EQ(JoinNonEmptyLines({"", ""}, 1), QString());
}

TEST(PropertyTree, CopyTakesTheSelectionElseTheFocusedRowWithTrimmedNames)
{
    TListTree tree;
    tree.Header()->SetCount(2);
    const QStringList names{"Section", "  Padded name", "Other"};
    const QStringList values{"", "value one ", "value two"};
    tree.Model()->OnGetText = [&](const TTreeNode* node, int column)
    {
        // The section maps to 0 and its children to 1 and 2, the positions in both lists.
        const int i = node->Parent() == tree.Model()->RootNode() ? 0 : 1 + node->Index();
        return column <= 0 ? names[i] : values[i];
    };
    TTreeNode* section = tree.Model()->AddChild(nullptr);
    TTreeNode* first = tree.Model()->AddChild(section);
    TTreeNode* second = tree.Model()->AddChild(section);
    QClipboard* clipboard = QGuiApplication::clipboard();

    clipboard->setText(QStringLiteral("before"));
    CopyPropertyTreeSelection(&tree, true);
    EXPECT_EQ(clipboard->text(), QStringLiteral("before")) << "no focus and no selection";

    tree.SetFocusedNode(first);
    // Deselecting the row leaves it focused, which forces the fallback to the focused row.
    tree.SetSelected(first, false);
    CopyPropertyTreeSelection(&tree, true);
    EXPECT_EQ(clipboard->text(), QStringLiteral("Padded name: value one")) << "focused row; trailing blanks cut";

    tree.SetSelected(section, true);
    tree.SetSelected(first, true);
    tree.SetSelected(second, true);
    CopyPropertyTreeSelection(&tree, false);
    // Without names the trailing blank of "value one " stays, unlike in the name and value form
    // above.
    EXPECT_EQ(clipboard->text(), QStringLiteral("value one \r\nvalue two")) << "the section is skipped";

    int key = Qt::Key_C;
    HandlePropertyTreeCopyKey(&tree, key, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(key, int(Qt::Key_C));
    HandlePropertyTreeCopyKey(&tree, key, Qt::ControlModifier);
    // A handled key is set to 0, while the Shift variant above leaves it as it was.
    EXPECT_EQ(key, 0);
}
