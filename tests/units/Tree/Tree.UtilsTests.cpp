/*
 * Checks the helpers that work on a whole tree: CSV export, text and clipboard copies, column
 * widths and captions, clipped cells, check boxes, input state and the text of an empty list. Most
 * tests add rows through the fixture, whose nodes point at string lists that it owns, and compare
 * the helper's result with exact text or widths. The tree starts hidden, so tests that need real
 * geometry show it first. Clock, prompts and input source are replaced for some tests; the former
 * clock and input source are put back at the end.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QTemporaryDir>

#include "../Settings/SettingsTestSupport.h"
#include "Common.DateTime.h"
#include "Common.FileDlgUtils.h"
#include "TestSupport.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"

namespace
{
// Rows with texts from a table: node Data points at its row of cells.
class TreeUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TTreeHeader* header = FTree.Header();
        header->SetCount(3);
        header->SetCaption(0, QStringLiteral("Server"));
        header->SetCaption(1, QStringLiteral("Note"));
        // The third column has no caption on purpose: exports and copies treat such a column in
        // their own ways.
        header->SetCaption(2, QString());
        FTree.Model()->OnGetText = [](const TTreeNode* node, int column)
        {
            const QStringList& cells = *node->DataAs<QStringList>();
            // Column -1 asks for the node's main text, which is the first cell. A row with fewer
            // cells than columns gives empty text for the rest, so {"group"} is a valid row.
            return cells.value(column < 0 ? 0 : column);
        };
        FTree.resize(600, 300);
    }

    TTreeNode* Add(TTreeNode* parent, QStringList cells)
    {
        // Each list has its own allocation, so its address holds when the vector grows. The node
        // stores that address as its Data.
        FRows.push_back(std::make_unique<QStringList>(std::move(cells)));
        return FTree.Model()->AddChild(parent, FRows.back().get());
    }

    TListTree FTree;
    // Owns the cell texts behind the nodes. Clearing the model leaves them here until the fixture
    // goes.
    std::vector<std::unique_ptr<QStringList>> FRows;
};

TEST_F(TreeUtilsTest, CsvHasEveryColumnInIndexOrderAndTopLevelRowsOnly)
{
    TTreeNode* first = Add(nullptr, {QStringLiteral("srv-01"), QStringLiteral("say \"hi\", then go"), QString()});
    // A child row, which must be missing from the result below.
    Add(first, {QStringLiteral("child"), QString(), QString()});
    Add(nullptr, {QStringLiteral("srv-\u00e9"), QString(), QStringLiteral("x")});
    FTree.Header()->SetPosition(2, 0);
    FTree.Header()->SetColumnVisible(1, false);
    // Moving and hiding columns changes nothing in the export. Filled fields are quoted with inner
    // quotes doubled, an empty field becomes a single blank without quotes, the text is UTF-8, and
    // the last row ends in a line break too.
    EXPECT_EQ(TreeToCsv(&FTree), QByteArray("\"Server\",\"Note\", \r\n"
                                            "\"srv-01\",\"say \"\"hi\"\", then go\", \r\n"
                                            "\"srv-\xc3\xa9\", ,\"x\"\r\n"));
}

// A field a spreadsheet would run as a formula gets an apostrophe ahead; other texts stay as they are.
TEST_F(TreeUtilsTest, CsvNeutralisesFieldsThatStartLikeAFormula)
{
    const struct
    {
        QString Text;
        QByteArray Field;
    } cases[] = {
        {QStringLiteral("=cmd|'/c calc'!A1"), "\"'=cmd|'/c calc'!A1\""},
        {QStringLiteral("+1"), "\"'+1\""},
        {QStringLiteral("-2+3"), "\"'-2+3\""},
        {QStringLiteral("@SUM(A1)"), "\"'@SUM(A1)\""},
        {QStringLiteral("\tx"), "\"'\tx\""},
        {QStringLiteral("a=b"), "\"a=b\""},
    };
    for (const auto& c : cases)
        Add(nullptr, {c.Text, QString(), QString()});
    const QList<QByteArray> lines = TreeToCsv(&FTree).split('\n');
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[qsizetype(i) + 1], cases[i].Field + ", , \r") << cases[i].Text.toStdString();
}

TEST_F(TreeUtilsTest, ExportProposesATimestampedNameAndWritesTheFile)
{
    Add(nullptr, {QStringLiteral("srv-01"), QStringLiteral("n"), QStringLiteral("z")});
    // A fixed time makes the proposed file name predictable: 13:45:07 becomes 13-45-07 in it.
    auto clock = std::make_shared<TManualClock>(QDateTime(QDate(2024, 5, 1), QTime(13, 45, 7)));
    SetLastFileDialogFolder(QString()); // the first export of the run
    auto previousClock = SetClock(clock);
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("out.csv"));
    TestSupport::TScriptedPrompts prompts;
    TPromptResult chosen;
    chosen.ModalResult = mrOk;
    chosen.Files = QStringList{target};
    // The answers are scripted before the call that asks, as the export runs its dialog to the end
    // before it returns.
    prompts.Answer(chosen);

    ExportTreeToCsv(&FTree, QStringLiteral("servers"));
    ASSERT_EQ(prompts.Requests().size(), 1);
    const TPromptRequest& request = prompts.Requests()[0];
    EXPECT_EQ(request.Type, TPromptType::ptSaveFile);
    EXPECT_EQ(request.FileName, QStringLiteral("servers-2024-05-01-13-45-07.csv"));
    EXPECT_EQ(request.Caption, QStringLiteral("Export to CSV"));
    EXPECT_EQ(request.Filter, QStringLiteral("CSV file|*.csv"));
    EXPECT_EQ(request.DefaultExt, QStringLiteral("csv"));
    // With no folder remembered, the dialog starts in the current directory.
    EXPECT_EQ(request.InitialDir, QDir::currentPath());
    EXPECT_TRUE(request.OverwritePrompt);
    EXPECT_EQ(SettingsTests::ReadBytes(target), TreeToCsv(&FTree));

    // A file that cannot be written is reported, not passed over; the dialog opens where the last export went.
    chosen.Files = QStringList{folder.filePath(QStringLiteral("missing/out.csv"))};
    // Two answers are needed this time, one for the save dialog and one for the error message, as
    // the folder "missing" does not exist. With the first export's dialog that makes three
    // requests.
    prompts.Answer(chosen);
    prompts.Answer(mrOk);
    ExportTreeToCsv(&FTree, QStringLiteral("servers"));
    ASSERT_EQ(prompts.Requests().size(), 3);
    EXPECT_EQ(prompts.Requests()[1].InitialDir, folder.path());
    EXPECT_EQ(prompts.Requests()[2].Kind, TMessageKind::mkError);
    EXPECT_TRUE(prompts.Requests()[2].Text.contains(QStringLiteral("missing/out.csv")));
    // The clock is shared by the whole program, so the former one goes back for later tests.
    SetClock(previousClock);
}

TEST_F(TreeUtilsTest, TreeTextFollowsDisplayOrderSelectionAndFilter)
{
    TTreeNode* a = Add(nullptr, {QStringLiteral("a"), QStringLiteral("1,5"), QStringLiteral("x")});
    TTreeNode* child = Add(a, {QStringLiteral("a1"), QStringLiteral("2"), QStringLiteral("y")});
    TTreeNode* b = Add(nullptr, {QStringLiteral("b"), QStringLiteral("3"), QStringLiteral("z")});
    // Puts the note column in front, so each line below starts with the note, then the server
    // name, then the column without a caption.
    FTree.Header()->SetPosition(1, 0);
    FTree.Model()->SetFiltered(b, true);
    FTree.SetSelected(b, true);
    FTree.SetSelected(child, true);

    // The arguments after the tree are: selected rows only, header line, separator, visible rows
    // only, and leave out columns without a caption. Here the filtered row b is missing, and the
    // empty caption still takes its place after the last separator.
    EXPECT_EQ(TreeText(&FTree, false, true, QStringLiteral(";"), true, false),
              QStringLiteral("Note;Server;\r\n1,5;a;x\r\n2;a1;y"));
    // The last two flags are swapped: b comes back although it is filtered out, and the third
    // column goes with its cells.
    EXPECT_EQ(TreeText(&FTree, false, true, QStringLiteral("\t"), false, true),
              QStringLiteral("Note\tServer\r\n1,5\ta\r\n2\ta1\r\n3\tb"));
    EXPECT_EQ(TreeText(&FTree, true, false, QStringLiteral(","), false, false), QStringLiteral("2,a1,y\r\n3,b,z"))
        << "selected rows count even when filtered out; a separator in a cell is copied as is";
    // Visible rows only also applies to a selection, so b drops out although it is selected.
    EXPECT_EQ(TreeText(&FTree, true, false, QStringLiteral(","), true, false), QStringLiteral("2,a1,y"));

    CopyAllRowsToClipboard(&FTree);
    // The separator depends on the system's locale, so the expected texts are built with it.
    // Copying all rows leaves out the filtered b, while copying the selection keeps it; neither
    // writes a header.
    const QString sep = ListSeparator();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1,5%1a%1x\r\n2%1a1%1y").arg(sep));
    CopySelectedRowsToClipboard(&FTree);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("2%1a1%1y\r\n3%1b%1z").arg(sep));

    FTree.SetFocusedNode(child);
    // Column -1 means the first column in display order, here the note column, and not index 0.
    CopyFocusedCellToClipboard(&FTree, -1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("2")) << "first visible column";
    CopyFocusedCellToClipboard(&FTree, 2);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("y"));
}

TEST_F(TreeUtilsTest, CopiesKeepAFormulaCellText)
{
    // Pasted into a spreadsheet, a cell that starts like a formula would run: it gets the CSV export's apostrophe.
    TTreeNode* row =
        Add(nullptr, {QStringLiteral("=cmd|' /C calc'!A0"), QStringLiteral("@SUM(1)"), QStringLiteral("x=1")});
    // Selected and focused, so that the same row serves all three copy commands.
    FTree.SetSelected(row, true);
    FTree.SetFocusedNode(row);
    const QString sep = ListSeparator();
    CopySelectedRowsToClipboard(&FTree);
    // Only a formula sign at the very start counts, so "x=1" is copied unchanged.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("'=cmd|' /C calc'!A0%1'@SUM(1)%1x=1").arg(sep));
    CopyAllRowsToClipboard(&FTree);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("'=cmd|' /C calc'!A0%1'@SUM(1)%1x=1").arg(sep));
    CopyFocusedCellToClipboard(&FTree, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("'=cmd|' /C calc'!A0"));
    for (const char* cell : {"+1", "-1", "\tx", "\rx"})
    {
        // Starts again with a single row, whose node is focused for the cell copy. A leading tab
        // or carriage return is treated like a sign.
        FTree.Model()->Clear();
        FTree.SetFocusedNode(Add(nullptr, {QString::fromLatin1(cell), QString(), QString()}));
        CopyFocusedCellToClipboard(&FTree, 0);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), u'\'' + QString::fromLatin1(cell)) << cell;
    }
}

TEST(TreeUtils, ListSeparatorFollowsTheDecimalPoint)
{
    // German and French write decimals with a comma, so a comma between cells would be ambiguous
    // there: "1,5" could be one number or two cells.
    EXPECT_EQ(ListSeparatorFor(QLocale(QLocale::German, QLocale::Germany)), QStringLiteral(";"));
    EXPECT_EQ(ListSeparatorFor(QLocale(QLocale::French, QLocale::France)), QStringLiteral(";"));
    EXPECT_EQ(ListSeparatorFor(QLocale(QLocale::English, QLocale::UnitedStates)), QStringLiteral(","));
    EXPECT_EQ(ListSeparator(), ListSeparatorFor(QLocale::system()));
}

TEST(TreeUtils, TreeTextWithoutColumnsStartsWithTheFirstRow)
{
    TListTree tree;
    tree.Model()->OnGetText = [](const TTreeNode* node, int column)
    { return column == -1 ? QStringLiteral("row%1").arg(node->Index()) : QStringLiteral("?"); };
    tree.Model()->AddChild(nullptr);
    tree.Model()->AddChild(nullptr);
    // A header line is asked for, but with no columns there is nothing to put in it and no empty
    // line is written. The rows use their main text, asked for as column -1. The CSV export
    // differs: it keeps a header row with a single blank.
    EXPECT_EQ(TreeText(&tree, false, true, QStringLiteral(","), false, false), QStringLiteral("row0\r\nrow1"));
    EXPECT_EQ(TreeToCsv(&tree), QByteArray(" \r\n\"row0\"\r\n\"row1\"\r\n"));
}

TEST_F(TreeUtilsTest, FitColumnsToClientWidthScalesVisibleColumns)
{
    TTreeHeader* header = FTree.Header();
    header->SetCount(4);
    FTree.show();
    // Frame and other borders take part of the outer width, so their share is added: with 600
    // outside and 598 inside, the tree is made 602 wide. The expected widths hold only for a
    // client width of exactly 600.
    FTree.resize(600 + FTree.width() - FTree.ClientWidth(), 300);
    ASSERT_EQ(FTree.ClientWidth(), 600);
    header->SetWidth(0, 100);
    header->SetWidth(1, 50);
    header->SetWidth(2, 250);
    header->SetWidth(3, 90);
    header->SetColumnVisible(3, false);
    // This already widens column 1 from 50 to 100.
    header->SetMinWidth(1, 100);
    header->SetWidth(1, 100);
    header->SetWidth(2, 200);
    FitColumnsToClientWidth(&FTree); // 400 -> 600
    // The visible widths 100, 100 and 200 grow by 600 / 400: 150, 150 and 300. The hidden column's
    // 90 is not part of the sum.
    EXPECT_EQ(header->Width(0), 150);
    EXPECT_EQ(header->Width(1), 150);
    EXPECT_EQ(header->Width(2), 300);
    EXPECT_EQ(header->Width(3), 90) << "hidden columns are left alone";

    // The new minimum widens column 0 from 150 to 400, so the sum is 400 + 150 + 300 = 850.
    header->SetMinWidth(0, 400);
    FitColumnsToClientWidth(&FTree); // 850 -> 600: column 0 stays at its minimum
    EXPECT_EQ(header->Width(0), 400);
    // The factor stays 600 / 850 although column 0 does not shrink, and the result is rounded to
    // the nearest pixel.
    EXPECT_EQ(header->Width(2), 212); // 300 * 600 / 850 = 211.76
}

// Only text columns wider than the cap narrow, and none below what its caption needs.
TEST_F(TreeUtilsTest, CapTextColumnsNarrowsOnlyWideTextColumns)
{
    TTreeHeader* header = FTree.Header();
    header->SetCount(5);
    const int widths[] = {300, 60, 400, 300, 250};
    for (int column = 0; column < 5; ++column)
        header->SetWidth(column, widths[column]);
    // Right alignment is what marks a column as numbers for the cap.
    header->SetAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    header->SetColumnVisible(4, false);
    header->SetCaption(2, QStringLiteral("A caption far wider than a hundred pixels, whatever the font"));

    CapTextColumns(&FTree, 100);
    EXPECT_EQ(header->Width(0), 100);
    EXPECT_EQ(header->Width(1), 60) << "narrower text columns keep their width";
    // The cap of 100 gives way to the header's own size hint, which the caption makes wider.
    EXPECT_EQ(header->Width(2), header->View()->sectionSizeHint(2)) << "the caption stays whole";
    EXPECT_GT(header->Width(2), 100);
    EXPECT_EQ(header->Width(3), 300) << "numbers keep their width";
    EXPECT_EQ(header->Width(4), 250) << "hidden columns are left alone";
}

TEST_F(TreeUtilsTest, SetColumnCaptionsRelabelsByIndex)
{
    // Blanks around the names are trimmed.
    SetColumnCaptions(&FTree, QStringLiteral(" Serveur , Note "));
    EXPECT_EQ(FTree.Header()->Caption(0), QStringLiteral("Serveur"));
    EXPECT_EQ(FTree.Header()->Caption(1), QStringLiteral("Note"));
    FTree.Header()->SetCaption(2, QStringLiteral("old"));
    SetColumnCaptions(&FTree, QStringLiteral("A,B"));
    // Fewer names than columns: the third caption is emptied, not left at "old".
    EXPECT_EQ(FTree.Header()->Caption(2), QString());
}

TEST_F(TreeUtilsTest, ClippedTextIsDetectedPerColumn)
{
    TTreeNode* node = Add(nullptr, {QStringLiteral("a fairly long server description"),
                                    QStringLiteral("beyond the edge"), QStringLiteral("right")});
    FTree.show();
    TTreeHeader* header = FTree.Header();
    // The columns end at 60, 260 and 460, all within the client width, so only the first text
    // lacks room.
    header->SetWidth(0, 60);
    header->SetWidth(1, 200);
    header->SetWidth(2, 200);
    header->SetAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_TRUE(IsCellTextClipped(&FTree, node, 0));
    EXPECT_FALSE(IsCellTextClipped(&FTree, node, 1));
    EXPECT_FALSE(IsCellTextClipped(&FTree, node, 2));
    // Column 1 now starts at 540, so about 60 of its 200 pixels are in view and its text is cut by
    // the tree's edge, not by its own width.
    header->SetWidth(0, 540);
    EXPECT_FALSE(IsCellTextClipped(&FTree, node, 0));
    EXPECT_TRUE(IsCellTextClipped(&FTree, node, 1)) << "column 1 now runs past the client width";
    // A column that does not exist or a null node counts as not clipped.
    EXPECT_FALSE(IsCellTextClipped(&FTree, node, 3));
    EXPECT_FALSE(IsCellTextClipped(&FTree, nullptr, 0));
}

TEST_F(TreeUtilsTest, BulkCheckWalksChildrenOrEveryNode)
{
    TTreeModel* model = FTree.Model();
    TTreeNode* group = Add(nullptr, {QStringLiteral("group")});
    // The group is tri-state, unlike the plain check boxes below it, and the walk has to pass over
    // it without losing its children.
    model->SetCheckType(group, TCheckType::ctTriStateCheckBox);
    TTreeNode* c1 = Add(group, {QStringLiteral("c1")});
    TTreeNode* sub = Add(group, {QStringLiteral("sub")});
    TTreeNode* grandchild = Add(sub, {QStringLiteral("g")});
    TTreeNode* top = Add(nullptr, {QStringLiteral("top")});
    for (TTreeNode* node : {c1, sub, grandchild, top})
        model->SetCheckType(node, TCheckType::ctCheckBox);

    QList<TTreeNode*> seen;
    // With a parent given, the walk covers its direct children and goes no deeper, so the
    // grandchild is left out.
    ForEachCheckBoxNode(&FTree, group, [&](TTreeNode* node) { seen << node; });
    EXPECT_EQ(seen, (QList<TTreeNode*>{c1, sub}));
    seen.clear();
    ForEachCheckBoxNode(&FTree, nullptr, [&](TTreeNode* node) { seen << node; });
    EXPECT_EQ(seen, (QList<TTreeNode*>{c1, sub, grandchild, top})) << "tri-state nodes are skipped";
    seen.clear();
    // The root node is a parent like others, so this visits the top level only, where the group is
    // skipped. A null parent above means the whole tree.
    ForEachCheckBoxNode(&FTree, model->RootNode(), [&](TTreeNode* node) { seen << node; });
    EXPECT_EQ(seen, QList<TTreeNode*>{top});

    model->SetCheckStateDirect(grandchild, TCheckState::csCheckedNormal);
    EXPECT_FALSE(HasCheckedNode(&FTree, group)) << "grandchildren do not count";
    EXPECT_TRUE(HasCheckedNode(&FTree, nullptr));
    model->SetCheckStateDirect(group, TCheckState::csCheckedNormal);
    model->SetCheckStateDirect(grandchild, TCheckState::csMixedNormal);
    // The group is checked but tri-state, and the grandchild is mixed, not checked, so neither
    // counts.
    EXPECT_FALSE(HasCheckedNode(&FTree, nullptr));
}

TEST_F(TreeUtilsTest, ModifiersAndCheckBoxHitComeFromTheInputSource)
{
    TTreeNode* node = Add(nullptr, {QStringLiteral("srv")});
    FTree.Model()->SetCheckType(node, TCheckType::ctCheckBox);
    FTree.show();
    QPoint cursor;
    Qt::KeyboardModifiers modifiers = Qt::AltModifier;
    // Both callbacks read the local variables by reference, so setting them below moves the cursor
    // without touching the real mouse or keyboard.
    TTreeInput previous = SetTreeInput({[&] { return modifiers; }, [&] { return cursor; }});

    EXPECT_TRUE(IsKeyDown(Qt::AltModifier));
    EXPECT_FALSE(IsKeyDown(Qt::ControlModifier));
    const QRect box = FTree.CheckBoxRect(node);
    ASSERT_FALSE(box.isEmpty());
    cursor = FTree.viewport()->mapToGlobal(box.center());
    EXPECT_TRUE(IsCheckBoxUnderCursor(&FTree));
    cursor = FTree.viewport()->mapToGlobal(QPoint(box.right() + 40, box.center().y()));
    EXPECT_FALSE(IsCheckBoxUnderCursor(&FTree)) << "over the text of the same row";
    // Same horizontal position as the box, but near the bottom of the view, where the single row
    // does not reach.
    cursor = FTree.viewport()->mapToGlobal(QPoint(box.center().x(), FTree.ClientHeight() - 5));
    EXPECT_FALSE(IsCheckBoxUnderCursor(&FTree)) << "below the last row";
    // The callbacks refer to locals of this test, so they must be gone before it ends.
    SetTreeInput(previous);
}

TEST_F(TreeUtilsTest, EmptyListTextIsCentredInTheDisabledColour)
{
    // Without a header the viewport is the whole area in which the text is centred.
    FTree.setHeaderHidden(true);
    FTree.OnAfterPaint = [this](QPainter& painter)
    { DrawEmptyTreeText(&FTree, painter, QStringLiteral("No servers are checked")); };
    FTree.show();
    // Grabbing renders the viewport, which runs the paint callback above.
    const QImage image = FTree.viewport()->grab().toImage();
    const QColor colour = FTree.palette().color(QPalette::Disabled, QPalette::Text);
    // The start values are reversed so that the first matching pixel sets both. If none matches,
    // bottom stays -1 and the assertion stops the test before a middle is worked out.
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
            {
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
    ASSERT_GE(bottom, 0);
    const int middle = (top + bottom) / 2;
    // A few pixels are allowed because the line of text is centred, not its ink: this text has no
    // letters that reach below the baseline, so its ink sits a little high.
    EXPECT_NEAR(middle, image.height() / 2.0, 6);
}
} // namespace
