/*
 * Exercises a settings table frame the way a user and its owner do: rows are loaded between
 * BeginRows and EndRows, then read back by key or by cell, edited, reordered and restored. The
 * moving, editing and single-row restoring steps act on the focused row, so those tests first give
 * a row the focus. Buttons and menu actions are found by object name and triggered directly. The
 * last test works on the number box and its edit link alone, without a frame.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "Settings.TableFrame.h"
#include "Tree.ListTree.h"
#include "Tree.NumberEditLink.h"

namespace
{
class SettingsTableFrameTest : public ::testing::Test
{
protected:
    // Five band rows with keys 10..50, of which key 20 has one decimal.
    void FillBands(bool reorder)
    {
        FFrame.SetAllowReorder(reorder);
        FFrame.BeginRows(TSettingsTableKind::stkBands, true);
        // Every row starts at warn 70 and bad 90 while its defaults are 60 and 85, so a restore
        // shows up as a changed number. The odd rows (keys 10, 30, 50) start checked, but the
        // default is checked for all, so key 20 turns on only after a restore.
        for (int i = 1; i <= 5; ++i)
            FFrame.AddBands(i * 10, QStringLiteral("Card %1").arg(i), i == 2 ? 1 : -3, 0, 100, 70, 90, 60, 85,
                            QStringLiteral("note %1").arg(i), i % 2 == 1, true);
        FFrame.SetDefaultOrder({10, 20, 30, 40, 50});
        FFrame.EndRows();
    }

    void Focus(int row)
    {
        // The row is a zero-based position in the current order, not a key: right after FillBands,
        // row 1 is key 20, but after a move it may be another one.
        TTreeNode* node = FFrame.Tree()->Model()->RootNode()->Child(row);
        FFrame.Tree()->SetFocusedNode(node);
    }

    // Runs the queued commits and frees closed editors, so findChild sees only the open one.
    static void FlushEditors()
    {
        QApplication::processEvents();
        // processEvents does not deliver DeferredDelete events, so they are sent explicitly. This
        // comes second so that an editor closed by a commit that has just run is destroyed in the
        // same call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TSettingsTableFrame FFrame;
};

TEST_F(SettingsTableFrameTest, RowsTextsHintsAndReading)
{
    FFrame.BeginRows(TSettingsTableKind::stkValue, false);
    // After the texts come minimum 10, maximum 2400, default 600 and current value 1200; the hint
    // is built from the first three.
    FFrame.AddValue(1, QStringLiteral("History points"), QStringLiteral("More memory"), 10, 2400, 600, 1200);
    FFrame.EndRows();
    EXPECT_TRUE(FFrame.objectName().isEmpty());
    EXPECT_EQ(FFrame.Tree()->Header()->Caption(2), QStringLiteral("What it costs"));
    EXPECT_EQ(FFrame.CellText(0, 1), QStringLiteral("1200"));
    EXPECT_EQ(FFrame.CellText(0, 2), QStringLiteral("More memory"));
    EXPECT_EQ(FFrame.CellHint(0, 1), QStringLiteral("Between 10 and 2400. Normally 600."));
    EXPECT_EQ(FFrame.Value(1), 1200);
    // The try block allows the message to be compared as well as the type. Value looks up by key,
    // so 7 fails because no row has that key.
    try
    {
        FFrame.Value(7);
        ADD_FAILURE() << "no exception";
    }
    catch (const EListError& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("This page has no setting row 7."));
    }

    // Stored text: parsed, clamped, or dropped; integer rows read back halves to even.
    FFrame.SetCellText(0, 1, QStringLiteral("99999"));
    EXPECT_EQ(FFrame.Value(1), 2400);
    FFrame.SetCellText(0, 1, QStringLiteral("abc"));
    // Text that is no number leaves the row as it was, here at the 2400 from the clamp before.
    EXPECT_EQ(FFrame.Value(1), 2400);
    FFrame.SetCellText(0, 1, QStringLiteral("2.5"));
    EXPECT_EQ(FFrame.Value(1), 10) << "clamped to the minimum";
    // Starts the table over with a minimum of 0, because the minimum of 10 above hides how 2.5 is
    // rounded.
    FFrame.BeginRows(TSettingsTableKind::stkValue, false);
    FFrame.AddValue(1, QStringLiteral("A"), QString(), 0, 10, 0, 0);
    FFrame.EndRows();
    FFrame.SetCellText(0, 1, QStringLiteral("2.5"));
    EXPECT_EQ(FFrame.Value(1), 2);
    FFrame.SetCellText(0, 1, QStringLiteral("3.5"));
    // The pair pins down the rule: rounding halves up would turn 2.5 into 3, and cutting off would
    // turn 3.5 into 3.
    EXPECT_EQ(FFrame.Value(1), 4);

    // The note column takes up the width the others leave, also after a resize.
    FFrame.resize(600, 300);
    FFrame.show();
    QApplication::processEvents();
    TTreeHeader* header = FFrame.Tree()->Header();
    EXPECT_EQ(header->Width(0), 240);
    EXPECT_EQ(header->Width(1), 66);
    // 306 is the sum of the two fixed columns, 240 + 66. The rest is taken from the tree's client
    // width, not from the 600 of the frame.
    EXPECT_EQ(header->Width(2), FFrame.Tree()->ClientWidth() - 306);
    FFrame.resize(700, 300);
    QApplication::processEvents();
    EXPECT_EQ(header->Width(2), FFrame.Tree()->ClientWidth() - 306);

    FFrame.SetHelpText(QStringLiteral("Plain help."));
    EXPECT_EQ(FFrame.findChild<QLabel*>(QStringLiteral("lblHelp"))->text(), QStringLiteral("Plain help."));
}

TEST_F(SettingsTableFrameTest, BandsAndChecks)
{
    FillBands(false);
    EXPECT_EQ(FFrame.Tree()->Header()->Caption(0), QStringLiteral("Metric"));
    // CellText takes a row position and a column, while Bad, Warn and Checked take a key. Position
    // 1 is key 20, the row with one decimal.
    EXPECT_EQ(FFrame.CellText(1, 1), QStringLiteral("70.0"));
    EXPECT_EQ(FFrame.CellText(0, 2), QStringLiteral("90")) << "negative decimals count as 0";
    EXPECT_EQ(FFrame.CellHint(0, 0), QStringLiteral("note 1"));
    EXPECT_DOUBLE_EQ(FFrame.Bad(30), 90);
    EXPECT_TRUE(FFrame.Checked(10));
    EXPECT_FALSE(FFrame.Checked(20));
    // Clicking a check box updates the row.
    TTreeModel* model = FFrame.Tree()->Model();
    model->SetCheckState(model->RootNode()->Child(1), TCheckState::csCheckedNormal);
    EXPECT_TRUE(FFrame.Checked(20));
    // For band rows a fixed explanation goes in front of the given text; the value table above
    // shows the text alone.
    FFrame.SetHelpText(QStringLiteral("Cards."));
    EXPECT_EQ(FFrame.findChild<QLabel*>(QStringLiteral("lblHelp"))->text(),
              QStringLiteral("Warning turns the figure amber, bad turns it red. Cards."));

    FFrame.BeginRows(TSettingsTableKind::stkChecks, true);
    FFrame.AddCheckOnly(1, QStringLiteral("Show"), QString(), true, false);
    FFrame.EndRows();
    EXPECT_EQ(FFrame.Tree()->Header()->VisibleColumns(), QList<int>{0});
    EXPECT_EQ(FFrame.CellText(0, 1), QStringLiteral("-")) << "a row without values";
    FFrame.show();
    // A row has the focus here, so the missing editor is not due to a missing focus.
    Focus(0);
    FFrame.findChild<QAction*>(QStringLiteral("miEdit"))->trigger();
    EXPECT_EQ(FFrame.Tree()->findChild<TVTNumberBox*>(), nullptr) << "nothing is editable";
}

TEST_F(SettingsTableFrameTest, ReorderingAndRestoring)
{
    FillBands(true);
    Focus(0);
    FFrame.DropFocusedRowOn(2, true); // first row dropped below the third
    EXPECT_EQ(FFrame.RowKeys(), (QList<int32_t>{20, 30, 10, 40, 50}));
    // The order is now 20, 30, 10, 40, 50, so position 3 is key 40 and the drop target at position
    // 1 is key 30.
    Focus(3);
    FFrame.DropFocusedRowOn(1, false); // fourth row dropped above the second
    EXPECT_EQ(FFrame.RowKeys(), (QList<int32_t>{20, 40, 30, 10, 50}));
    // The focus travels with the moved row, so the button click below moves key 40 once more, to
    // the top, where moving up is disabled.
    EXPECT_EQ(FFrame.Tree()->FocusedNode()->Index(), 1);
    EXPECT_TRUE(FFrame.findChild<QPushButton*>(QStringLiteral("btnMoveUp"))->isEnabled());

    FFrame.findChild<QPushButton*>(QStringLiteral("btnMoveUp"))->click();
    EXPECT_EQ(FFrame.RowKeys(), (QList<int32_t>{40, 20, 30, 10, 50}));
    EXPECT_FALSE(FFrame.findChild<QPushButton*>(QStringLiteral("btnMoveUp"))->isEnabled());
    // The check marks move with their rows.
    EXPECT_TRUE(FFrame.Tree()->Model()->RootNode()->Child(3)->IsChecked());  // key 10
    EXPECT_FALSE(FFrame.Tree()->Model()->RootNode()->Child(1)->IsChecked()); // key 20

    FFrame.SetCellText(4, 1, QStringLiteral("12"));
    Focus(4);
    FFrame.findChild<QAction*>(QStringLiteral("miRestoreRow"))->trigger();
    // The row goes back to its default of 60, not to the 70 it was loaded with.
    EXPECT_DOUBLE_EQ(FFrame.Warn(50), 60);

    int restored = 0;
    // Counts the restores: the button click and the direct RestoreAll call each reach this handler
    // once, which gives the 2 checked below.
    FFrame.OnRestoreAll = [&](TSettingsTableFrame* sender)
    {
        EXPECT_EQ(sender, &FFrame);
        ++restored;
    };
    FFrame.SetDefaultOrder({10, 20, 30}); // wrong length: values restored, order kept
    FFrame.findChild<QPushButton*>(QStringLiteral("btnRestore"))->click();
    EXPECT_EQ(FFrame.RowKeys(), (QList<int32_t>{40, 20, 30, 10, 50}));
    EXPECT_TRUE(FFrame.Checked(20));
    EXPECT_DOUBLE_EQ(FFrame.Bad(40), 85);
    FFrame.SetDefaultOrder({10, 20, 30, 40, 50});
    FFrame.RestoreAll();
    EXPECT_EQ(FFrame.RowKeys(), (QList<int32_t>{10, 20, 30, 40, 50}));
    EXPECT_EQ(restored, 2);

    // Five keys for five rows, so the length fits and only the unknown key 99 rules the order out.
    FFrame.SetDefaultOrder({10, 20, 30, 40, 99}); // a key no row has: the order stays
    // A target beyond the end means the last position: key 10 goes from the top to the bottom.
    FFrame.MoveRow(0, 99);
    FFrame.RestoreAll();
    EXPECT_EQ(FFrame.RowKeys(), (QList<int32_t>{20, 30, 40, 50, 10}));
}

TEST_F(SettingsTableFrameTest, CtrlArrowsMoveOnlyWhenReorderingIsAllowed)
{
    FillBands(false);
    FFrame.show();
    auto* popup = FFrame.findChild<QMenu*>(QStringLiteral("pmRows"));
    ASSERT_NE(popup, nullptr);
    // The items are brought up to date when the menu is about to show. Emitting the signal does
    // that without opening the menu, and it has to be repeated after each change of state.
    emit popup->aboutToShow();
    EXPECT_FALSE(FFrame.findChild<QAction*>(QStringLiteral("miMoveUp"))->isVisible());
    EXPECT_FALSE(FFrame.findChild<QAction*>(QStringLiteral("miRestoreRow"))->isEnabled()) << "no focused row";
    EXPECT_TRUE(FFrame.findChild<QAction*>(QStringLiteral("miRestoreAll"))->isEnabled());
    Focus(1);
    QTest::keyClick(FFrame.Tree(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(FFrame.RowKeys(), (QList<int32_t>{10, 20, 30, 40, 50}));
    FFrame.SetAllowReorder(true);
    Focus(1);
    emit popup->aboutToShow();
    EXPECT_TRUE(FFrame.findChild<QAction*>(QStringLiteral("miMoveUp"))->isVisible());
    EXPECT_TRUE(FFrame.findChild<QAction*>(QStringLiteral("miMoveUp"))->isEnabled());
    EXPECT_TRUE(FFrame.findChild<QAction*>(QStringLiteral("miRestoreRow"))->isEnabled());
    QTest::keyClick(FFrame.Tree(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(FFrame.RowKeys(), (QList<int32_t>{10, 30, 20, 40, 50}));
    // Ctrl+Up alone would take key 20 back to position 1; with Shift held as well the order must
    // stay.
    QTest::keyClick(FFrame.Tree(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(FFrame.RowKeys(), (QList<int32_t>{10, 30, 20, 40, 50})) << "only with exactly Ctrl";
}

TEST_F(SettingsTableFrameTest, InPlaceEditorClampsAndCancels)
{
    FillBands(false);
    FFrame.resize(600, 300);
    FFrame.show();
    Focus(1); // one decimal, 0..100
    FFrame.findChild<QAction*>(QStringLiteral("miEdit"))->trigger();
    auto* box = FFrame.Tree()->findChild<TVTNumberBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->decimals(), 1);
    // The step follows the decimals: one decimal gives steps of 0.1.
    EXPECT_DOUBLE_EQ(box->singleStep(), 0.1);
    EXPECT_DOUBLE_EQ(box->value(), 70);
    // Goes through the line edit rather than setValue, so CommitEdit has to take over text as if
    // it had been typed.
    box->findChild<QLineEdit*>()->setText(QStringLiteral("55.5"));
    FFrame.CommitEdit();
    FlushEditors();
    EXPECT_DOUBLE_EQ(FFrame.Warn(20), 55.5);

    // Escape keeps the stored value.
    FFrame.findChild<QAction*>(QStringLiteral("miEdit"))->trigger();
    // The box is looked up again because FlushEditors has freed the closed one; the old pointer
    // must not be used.
    box = FFrame.Tree()->findChild<TVTNumberBox*>();
    ASSERT_NE(box, nullptr);
    box->setValue(12);
    QTest::keyClick(box, Qt::Key_Escape);
    FlushEditors();
    EXPECT_DOUBLE_EQ(FFrame.Warn(20), 55.5);

    // Enter stores the value.
    FFrame.findChild<QAction*>(QStringLiteral("miEdit"))->trigger();
    box = FFrame.Tree()->findChild<TVTNumberBox*>();
    ASSERT_NE(box, nullptr);
    box->setValue(42.5);
    QTest::keyClick(box, Qt::Key_Return);
    FlushEditors();
    EXPECT_DOUBLE_EQ(FFrame.Warn(20), 42.5);
}

TEST(VTNumberEditLink, DigitsAboveTheMaximumAreRefused)
{
    TVTNumberBox box;
    box.setDecimals(0);
    box.setRange(0, 250);
    box.findChild<QLineEdit*>()->setText(QStringLiteral("25"));
    box.findChild<QLineEdit*>()->setCursorPosition(2);
    // The events are only passed to AcceptsKey and not sent to the box, so its text is still "25"
    // for the next check.
    const auto digit = [](char c)
    { return QKeyEvent(QEvent::KeyPress, Qt::Key_0 + (c - '0'), Qt::NoModifier, QString(QChar(c))); };
    EXPECT_TRUE(box.AcceptsKey(digit('0'))) << "250";
    EXPECT_FALSE(box.AcceptsKey(digit('1'))) << "251";
    box.findChild<QLineEdit*>()->setSelection(0, 2);
    EXPECT_TRUE(box.AcceptsKey(digit('9'))) << "the digit replaces the selection";
    box.findChild<QLineEdit*>()->setText(QStringLiteral("-"));
    box.findChild<QLineEdit*>()->setCursorPosition(0);
    EXPECT_TRUE(box.AcceptsKey(digit('7'))) << "\"7-\" is no number: accepted, sorted out at the end";
    EXPECT_TRUE(box.AcceptsKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier)));

    // The start value 1 lies below the range 10 to 40, so the untouched editor ends with 10.
    // Negative decimals count as 0.
    TVTNumberEditLink link(1, 10, 40, -2);
    EXPECT_EQ(link.Decimals(), 0);
    link.PrepareEdit(nullptr, nullptr, -1);
    // PrepareEdit got no tree here, so the test takes ownership of the editor.
    std::unique_ptr<TVTNumberBox> owned(link.Editor());
    EXPECT_EQ(link.EndEdit(), QStringLiteral("10"));
    // Halves go to the even digit here too, as in the integer rows; missing decimals are padded
    // with zeros and thousands are not separated.
    EXPECT_EQ(FormatNumber(2.5, 0), QStringLiteral("2"));
    EXPECT_EQ(FormatNumber(1234.5, 2), QStringLiteral("1234.50"));
}
} // namespace
