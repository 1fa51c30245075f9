// The bulk-operations dialog driven through its controls: preview, confirmation and execution of
// each operation, the typing pause, and asynchronous previews that are finished or cancelled.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "ComputerList.DialogTestSupport.h"
#include "ComputerList.Dialogs.BulkOperations.h"
#include "ComputerList.Manager.h"
#include "ComputerList.TreeView.h"
#include "TestSupport.h"

using ComputerListDialogTestSupport::Child;
using ComputerListDialogTestSupport::WaitUntil;

namespace
{
// The list owns the computer through the unique_ptr, and the returned pointer is only borrowed: it
// dangles once the item is removed or the list cleared. The cast holds because the child was
// created as this type one line earlier.
TComputerObject* AddDialogComputer(TGroupObject& parent, const char* name, bool online = true)
{
    auto* computer = static_cast<TComputerObject*>(
        parent.AddChild(std::make_unique<TComputerObject>(QString::fromUtf8(name), QString())));
    computer->SetIsOnline(online);
    return computer;
}

TGroupObject* AddDialogGroup(TGroupObject& parent, const char* name)
{
    return static_cast<TGroupObject*>(
        parent.AddChild(std::make_unique<TGroupObject>(QString::fromUtf8(name), QString())));
}

// Servers { srv-db-01, SRV-DB-02 (offline), test-pc }, Empty {}, 127.0.0.5, test-pc.
void FillDialogList(TComputerList& list)
{
    TGroupObject* servers = AddDialogGroup(list, "Servers");
    AddDialogComputer(*servers, "srv-db-01");
    AddDialogComputer(*servers, "SRV-DB-02", false);
    AddDialogComputer(*servers, "test-pc");
    AddDialogGroup(list, "Empty");
    AddDialogComputer(list, "127.0.0.5");
    AddDialogComputer(list, "test-pc");
}

// "group\name | description" of every computer and "group/" of every group, depth first.
void DumpDialogList(const TGroupObject& group, QStringList& lines)
{
    for (int32_t i = 0; i < group.ChildCount(); ++i)
    {
        const TComputerListItem* child = group.GetChild(i);
        if (child->ItemType() == TComputerListItemType::itGroup)
        {
            // A group writes its own line before its children, so an empty group shows up too and
            // the order of siblings can be compared.
            lines << child->Path() + u'/';
            DumpDialogList(*static_cast<const TGroupObject*>(child), lines);
        }
        else
            lines << child->Path() + (child->Description().isEmpty() ? QString() : u" | " + child->Description());
    }
}

QStringList DialogList(const TComputerList& list)
{
    QStringList lines;
    DumpDialogList(list, lines);
    return lines;
}

// Joins the cells of each top-level row with a bar, for instance "gone|Offline". Child rows are
// not visited.
QStringList PreviewRows(const QTreeWidget* tree)
{
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
    {
        QStringList cells;
        for (int c = 0; c < tree->columnCount(); ++c)
            cells << tree->topLevelItem(i)->text(c);
        rows << cells.join(u'|');
    }
    return rows;
}

} // namespace

// Holds the list, the images and the dialog for one test. The dialog gets raw pointers to the
// other two, so it is declared last and destroyed first.
class ComputerListBulkOperationsDialog : public ::testing::Test
{
public:
    void SetUp() override { FImages = CreateComputerListImages(); }

    // Replaces any dialog that is still open with a fresh one, but leaves FList as it is, so the
    // list has to be filled beforehand. The dialog is shown because the tests click its buttons
    // and check its visibility.
    TdlgBulkOperations& Open()
    {
        FDialog = std::make_unique<TdlgBulkOperations>();
        FDialog->Init(&FList, FImages.get());
        FDialog->show();
        return *FDialog;
    }
    // A combo box signals a change only if the index differs. Choosing 0 right after Open
    // therefore relies on the preview the dialog makes when it opens.
    void SelectOperation(int index) { Child<QComboBox>(FDialog.get(), "cbOperation")->setCurrentIndex(index); }
    // Types into an edit and waits for the preview that follows the pause.
    void Type(const char* edit, const char* text)
    {
        // The count is taken before typing, so a preview made earlier can't end the wait. A
        // failing ASSERT leaves only this helper, and the calling test goes on.
        const int before = FDialog->PreviewCount();
        QTest::keyClicks(Child<QLineEdit>(FDialog.get(), edit), QString::fromUtf8(text));
        ASSERT_TRUE(WaitUntil([&] { return FDialog->PreviewCount() > before; }));
    }
    QTreeWidget* Preview() const { return Child<QTreeWidget>(FDialog.get(), "vstPreview"); }
    QPushButton* OK() const { return Child<QPushButton>(FDialog.get(), "btnOK"); }
    QString Status() const { return Child<QLabel>(FDialog.get(), "lblStatus")->text(); }

    TComputerList FList;
    std::unique_ptr<TNamedImageList> FImages;
    std::unique_ptr<TdlgBulkOperations> FDialog;
};

TEST_F(ComputerListBulkOperationsDialog, EachOperationPreviewsConfirmsAndApplies)
{
    const struct
    {
        int Operation;
        // Null where the operation needs no input beyond its defaults.
        std::function<void(ComputerListBulkOperationsDialog&)> Parameters;
        // Left empty, the names aren't compared, but the number of rows is still checked against
        // the status line.
        QStringList Preview; // first column
        // Left empty, the text of the question isn't compared, though the question must still be
        // asked.
        QString Confirmation;
        QStringList List;
        // Names as they are after the operation: a rename reports SRV-DB-01, not srv-db-01. The
        // removals expect none, since their items are gone.
        QStringList Affected;
    } cases[] = {
        {0,
         nullptr,
         {"SRV-DB-02"},
         "Are you sure you want to remove 1 inactive computer(s)?",
         {"Servers/", "Servers\\srv-db-01", "Servers\\test-pc", "Empty/", "127.0.0.5", "test-pc"},
         {}},
        {1,
         nullptr,
         {"test-pc"},
         "Are you sure you want to remove 1 duplicate computer(s)?",
         {"Servers/", "Servers\\srv-db-01", "Servers\\SRV-DB-02", "Servers\\test-pc", "Empty/", "127.0.0.5"},
         {}},
        {2,
         nullptr,
         {"Empty"},
         "Are you sure you want to remove 1 empty group(s)?",
         {"Servers/", "Servers\\srv-db-01", "Servers\\SRV-DB-02", "Servers\\test-pc", "127.0.0.5", "test-pc"},
         {}},
        {3,
         [](ComputerListBulkOperationsDialog& t) { t.Type("edtPattern", "SRV-*"); },
         {"srv-db-01", "SRV-DB-02"},
         "Are you sure you want to remove 2 computer(s) matching \"SRV-*\"?",
         {"Servers/", "Servers\\test-pc", "Empty/", "127.0.0.5", "test-pc"},
         {}},
        {4,
         nullptr,
         {},
         "",
         {"127.0.0.5", "test-pc", "srv-db-01", "SRV-DB-02", "test-pc"},
         {"srv-db-01", "SRV-DB-02", "test-pc"}},
        {5,
         nullptr,
         {"srv-db-01", "test-pc", "test-pc"},
         "Are you sure you want to rename 3 computer(s)?",
         {"Servers/", "Servers\\SRV-DB-01", "Servers\\SRV-DB-02", "Servers\\TEST-PC", "Empty/", "127.0.0.5", "TEST-PC"},
         {"SRV-DB-01", "TEST-PC", "TEST-PC"}},
        {6,
         [](ComputerListBulkOperationsDialog& t) { t.Type("edtRenameValue", "x-"); },
         {},
         "Are you sure you want to rename 5 computer(s)?",
         {"Servers/", "Servers\\x-srv-db-01", "Servers\\x-SRV-DB-02", "Servers\\x-test-pc", "Empty/", "x-127.0.0.5",
          "x-test-pc"},
         {"x-srv-db-01", "x-SRV-DB-02", "x-test-pc", "x-127.0.0.5", "x-test-pc"}},
        {7,
         [](ComputerListBulkOperationsDialog& t)
         { Child<QComboBox>(t.FDialog.get(), "cbGroupByCriteria")->setCurrentIndex(1); },
         {"127.0.0.5"},
         "Are you sure you want to move 1 computer(s) to new groups?",
         {"Servers/", "Servers\\srv-db-01", "Servers\\SRV-DB-02", "Servers\\test-pc", "Empty/", "test-pc", "127.0.0.x/",
          "127.0.0.x\\127.0.0.5"},
         {"127.0.0.5"}},
        {8,
         [](ComputerListBulkOperationsDialog& t)
         {
             // The computers have no description yet, so the result is the typed text alone, with
             // its trailing space kept. The filter then narrows five computers to the two with
             // "db" in the name, whatever the letter case.
             Child<QComboBox>(t.FDialog.get(), "cbDescriptionMode")->setCurrentIndex(3);
             t.Type("edtDescTemplate", "db ");
             t.Type("edtDescFilter", "*db*");
         },
         {"srv-db-01", "SRV-DB-02"},
         "Are you sure you want to update descriptions for 2 computer(s)?",
         {"Servers/", "Servers\\srv-db-01 | db ", "Servers\\SRV-DB-02 | db ", "Servers\\test-pc", "Empty/", "127.0.0.5",
          "test-pc"},
         {"srv-db-01", "SRV-DB-02"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Operation);
        // Every case changes the list, so it is rebuilt each time. Clearing is possible here
        // because the previous dialog was freed at the end of the loop body and no longer points
        // at the items.
        FList.Clear();
        FillDialogList(FList);
        Open();
        SelectOperation(c.Operation);
        if (c.Parameters)
            c.Parameters(*this);
        QStringList names;
        for (int i = 0; i < Preview()->topLevelItemCount(); ++i)
            names << Preview()->topLevelItem(i)->text(0);
        if (!c.Preview.isEmpty())
        {
            EXPECT_EQ(names, c.Preview);
        }
        // Flattening counts groups as well: three computers and two groups make five rows,
        // although GetAffectedNames later lists just the three computers.
        EXPECT_EQ(Status(), QString::number(names.size()) + QStringLiteral(" item(s) will be affected"));
        // Operations 0 to 4 remove or flatten and get by with two columns; from 5 on the preview
        // has a third.
        EXPECT_EQ(Preview()->columnCount(), c.Operation >= 5 ? 3 : 2);
        if (c.Operation == 5)
            ComputerListDialogTestSupport::SaveScreenshot(FDialog.get(), QStringLiteral("bulk-normalize.png"));

        // "No" keeps everything; "Yes" applies and closes.
        TestSupport::TScriptedPrompts prompts;
        // The answers are used up in this order, so the first click meets "No" and the second
        // "Yes". The object lives for one pass of the loop, which lets each case count its own
        // requests.
        prompts.Answer(mrNo);
        prompts.Answer(mrYes);
        // A preview that resolves names enables OK once its worker has ended, just after its last item.
        ASSERT_TRUE(WaitUntil([&] { return OK()->isEnabled(); }));
        QTest::mouseClick(OK(), Qt::LeftButton);
        EXPECT_TRUE(FDialog->isVisible());
        QTest::mouseClick(OK(), Qt::LeftButton);
        ASSERT_EQ(prompts.Requests().size(), 2);
        if (!c.Confirmation.isEmpty())
        {
            EXPECT_EQ(prompts.Requests()[0].Text, c.Confirmation + QStringLiteral("\n\nThis action cannot be undone."));
        }
        EXPECT_EQ(FDialog->result(), QDialog::Accepted);
        EXPECT_EQ(DialogList(FList), c.List);
        // The dialog has closed but still exists, so its result and the affected names can be read
        // until the reset below.
        EXPECT_EQ(FDialog->GetAffectedNames(), c.Affected);
        FDialog.reset();
    }
}

TEST_F(ComputerListBulkOperationsDialog, MissingInputAndThePauseWhileTyping)
{
    FillDialogList(FList);
    Open();
    EXPECT_EQ(Status(), QStringLiteral("1 item(s) will be affected")); // "Remove inactive computers" at once
    SelectOperation(6);
    EXPECT_EQ(Status(), QStringLiteral("Enter the pattern"));
    EXPECT_FALSE(OK()->isEnabled());
    QTest::keyClicks(Child<QLineEdit>(FDialog.get(), "edtRenameValue"), QStringLiteral("   "));
    // Waits past the typing pause. Checked at once, the old status would still be there and the
    // test would pass without the blanks having been looked at. Blanks count as no input.
    QTest::qWait(TdlgBulkOperations::PreviewDelayMs + 100);
    EXPECT_EQ(Status(), QStringLiteral("Enter the pattern"));
    EXPECT_FALSE(OK()->isEnabled());

    SelectOperation(3);
    const int before = FDialog->PreviewCount();
    QTest::keyClicks(Child<QLineEdit>(FDialog.get(), "edtPattern"), QStringLiteral("test*"));
    // Typing alone starts nothing; the preview comes after the pause.
    EXPECT_EQ(FDialog->PreviewCount(), before);
    ASSERT_TRUE(WaitUntil([&] { return FDialog->PreviewCount() > before; }));
    // One more full pause gives a surplus preview time to appear. Five keystrokes must add exactly
    // one to the count, not five.
    QTest::qWait(TdlgBulkOperations::PreviewDelayMs + 100);
    EXPECT_EQ(FDialog->PreviewCount(), before + 1);
    EXPECT_EQ(PreviewRows(Preview()).size(), 2);
}

TEST_F(ComputerListBulkOperationsDialog, AnAsynchronousPreviewFillsAsItGoesAndAppliesWhenDone)
{
    // Names that are addresses already serve as their own {IP}, so the asynchronous path runs
    // without a network lookup.
    for (int i = 1; i <= 60; ++i)
        AddDialogComputer(FList, QStringLiteral("127.0.2.%1").arg(i).toUtf8().constData());
    Open();
    SelectOperation(8);
    auto* mode = Child<QComboBox>(FDialog.get(), "cbDescriptionMode");
    auto* templateEdit = Child<QLineEdit>(FDialog.get(), "edtDescTemplate");
    {
        // Both fields are set with their signals blocked, so neither starts a preview. The mode is
        // parked on 1 on purpose: the later switch to 0 is then a real change, and it finds the
        // template already filled in. The blockers must be out of scope before that switch.
        const QSignalBlocker quietMode(mode);
        const QSignalBlocker quietTemplate(templateEdit);
        mode->setCurrentIndex(1);
        templateEdit->setText(QStringLiteral("at {IP}"));
    }
    mode->setCurrentIndex(0); // previews at once, on the pool; its results wait for the event loop
    // Can be checked without a race, because the results reach the dialog through the event loop
    // and nothing has run it since the switch.
    EXPECT_EQ(Status(), QStringLiteral("Resolving DNS..."));
    EXPECT_FALSE(OK()->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return OK()->isEnabled(); }));
    EXPECT_EQ(Status(), QStringLiteral("60 item(s) will be affected"));
    EXPECT_EQ(Preview()->topLevelItemCount(), 60);
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrYes);
    QTest::mouseClick(OK(), Qt::LeftButton);
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    // Children count from 0, so index 59 is the sixtieth computer, 127.0.2.60.
    EXPECT_EQ(FList.GetChild(59)->Description(), QStringLiteral("at 127.0.2.60"));
    EXPECT_EQ(FDialog->GetAffectedNames().size(), 60);
}

TEST_F(ComputerListBulkOperationsDialog, AnAsynchronousPreviewCancelledMidwayLeavesNothingBehind)
{
    for (int i = 1; i <= 200; ++i)
        AddDialogComputer(FList, QStringLiteral("127.0.3.%1").arg(i).toUtf8().constData());
    // The one offline computer, and so the single row that operation 0 should show after the
    // switch.
    AddDialogComputer(FList, "gone", false);
    Open();
    SelectOperation(8);
    auto* templateEdit = Child<QLineEdit>(FDialog.get(), "edtDescTemplate");
    {
        const QSignalBlocker quiet(templateEdit);
        templateEdit->setText(QStringLiteral("{ip}"));
    }
    // Changing the mode previews at once, asynchronously; switching the operation in the same turn
    // cancels it before any of its results were handed over.
    Child<QComboBox>(FDialog.get(), "cbDescriptionMode")->setCurrentIndex(4);
    SelectOperation(0);
    // OK waits for the cancelled task to end, then offers the new preview.
    ASSERT_TRUE(WaitUntil([&] { return OK()->isEnabled(); }));
    // Keeps the event loop running a little longer, so that a late result of the cancelled preview
    // would turn up as an extra row or a changed status.
    QTest::qWait(50);
    EXPECT_EQ(PreviewRows(Preview()), QStringList({"gone|Offline"}));
    EXPECT_EQ(Status(), QStringLiteral("1 item(s) will be affected"));
    // A preview only computes new values. Descriptions are written when OK is confirmed, which
    // doesn't happen here.
    for (int i = 0; i < FList.ChildCount(); ++i)
        EXPECT_TRUE(FList.GetChild(i)->Description().isEmpty());

    // Freeing the dialog while a preview runs drops what it still queues.
    SelectOperation(8);
    // The mode was left at 4, so this is a change again and starts a new preview.
    Child<QComboBox>(FDialog.get(), "cbDescriptionMode")->setCurrentIndex(3);
    FDialog.reset();
    // Lets the event loop deliver anything still queued for the freed dialog; the test has to
    // survive that with the list untouched.
    QTest::qWait(50);
    for (int i = 0; i < FList.ChildCount(); ++i)
        EXPECT_TRUE(FList.GetChild(i)->Description().isEmpty());
}

TEST(ComputerListBulkDialogController, RemovalsReachTheControllerBeforeTheItemsGo)
{
    auto images = CreateComputerListImages();
    TComputerListController controller(nullptr, images.get(), false, false);
    controller.SetCheckState(TCheckStateType::cstNone);
    TGroupObject* site = controller.AddGroupObject(QStringLiteral("Site"), QString(), nullptr);
    controller.AddComputerObject(QStringLiteral("old-1"), QString(), site);
    controller.AddComputerObject(QStringLiteral("keep"), QString(), site);
    QStringList deleting;
    // Reads the name from the item itself, so the hook has to run while the item still exists. The
    // list must end up with old-1 alone; "keep" doesn't match the mask.
    controller.OnBeforeDeleteItem = [&](TComputerListItem* item) { deleting << item->Name(); };
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrYes);
    // Registered before BulkOperations() is called, because that call returns only after the
    // callback has closed the dialog.
    ComputerListDialogTestSupport::OnNextDialog(
        [](QDialog* dialog)
        {
            Child<QComboBox>(dialog, "cbOperation")->setCurrentIndex(3);
            QTest::keyClicks(Child<QLineEdit>(dialog, "edtPattern"), QStringLiteral("old-*"));
            auto* ok = Child<QPushButton>(dialog, "btnOK");
            // Typing is followed by a pause before the preview, and OK is not available until
            // then. A failing ASSERT here returns from the lambda, not from the test.
            ASSERT_TRUE(WaitUntil([ok] { return ok->isEnabled(); }));
            QTest::mouseClick(ok, Qt::LeftButton);
        });
    EXPECT_TRUE(controller.BulkOperations());
    EXPECT_EQ(deleting, QStringList({"old-1"}));
    EXPECT_FALSE(controller.ComputerExists(QStringLiteral("old-1")));
    EXPECT_TRUE(controller.Modified());
}
