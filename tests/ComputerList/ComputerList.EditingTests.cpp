/*
 * Drives the computer list controller through adding, editing, checking, bulk adding and deleting,
 * and compares the model, the tree and the raised events after each step. The fixture builds a
 * small list, saves it and loads it back, then attaches handlers that count events or note item
 * names, so a test sees just the events of its own actions. Dialogs and message boxes are answered
 * by script: the answer has to be queued before the controller call that opens the window.
 * Controller calls act on what is focused or selected in the tree, so tests set that up first.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ComputerList.DialogTestSupport.h"
#include "ComputerList.Manager.h"
#include "ComputerList.SerializersTestSupport.h"
#include "ComputerList.TreeView.h"
#include "TestSupport.h"
#include "Tree.ListTree.h"

namespace
{
using namespace ComputerListDialogTestSupport;
using namespace ComputerListSerializersTestSupport;
} // namespace

class ComputerListEditingTest : public ComputerListFilesTest
{
protected:
    void SetUp() override
    {
        ComputerListFilesTest::SetUp();
        FTree.resize(320, 500);
        FTree.show();
        FController = std::make_unique<TComputerListController>(&FTree, FImages.get(), true, false);
        FController->SetIsAutoUpdateEnabled(false);
        FController->SetCheckState(TCheckStateType::cstNone);

        // Europe (srv1 checked, srv2, Site (srv3)) and ws1.
        FEurope = FController->AddGroupObject(QStringLiteral("Europe"), QString(), nullptr);
        // This one check mark is made before the save and has to survive the round trip, since the
        // tests expect srv1 to be checked from the start.
        FController->AddComputerObject(QStringLiteral("srv1"), QString(), FEurope)->SetChecked(true);
        FController->AddComputerObject(QStringLiteral("srv2"), QString(), FEurope);
        FSite = FController->AddGroupObject(QStringLiteral("Site"), QString(), FEurope);
        FController->AddComputerObject(QStringLiteral("srv3"), QString(), FSite);
        FController->AddComputerObject(QStringLiteral("ws1"), QString(), nullptr);
        // The round trip leaves the controller with an unmodified list, which tests rely on when
        // they expect Modified() to be false until they change something.
        FController->SaveAs(TempPath(QStringLiteral("list.json")));
        FController->LoadFromFile(TempPath(QStringLiteral("list.json")));
        // The groups are looked up again because the load fills the list from the file; pointers
        // taken while building it must not be used after that.
        FEurope = FController->FindGroupByName(QStringLiteral("Europe"), nullptr, true, true);
        FSite = FController->FindGroupByName(QStringLiteral("Site"), nullptr, true, true);

        // The handlers are attached only after the load, so building and loading the list leaves
        // the counters at zero and the name lists empty.
        FController->OnChanged = [this](TComputerListController*) { ++FChanged; };
        FController->OnItemAdded = [this](TComputerListItem* item) { FAdded << item->Name(); };
        FController->OnItemChanged = [this](TComputerListItem* item) { FItemChanged << item->Name(); };
        FController->OnItemCheckedChange = [this](TComputerListItem*, bool) { ++FCheckedEvents; };
        // Looking the item up by name while it is being announced proves that the announcement
        // comes before the removal. This works because the computer names in the fixture's list
        // are unique when a test deletes.
        FController->OnBeforeDeleteItem = [this](TComputerListItem* item)
        {
            // The item must still be in the model when it is announced.
            EXPECT_EQ(FController->FindComputerByName(item->Name(), nullptr, true, true), item);
            FDeleting << item->Name();
        };
    }

    void TearDown() override
    {
        // The controller was given pointers to the tree and the images, so it goes first, while
        // both still exist.
        FController.reset();
        ComputerListFilesTest::TearDown();
    }

    // Searches the whole list at each call, nested groups included, so the result reflects the
    // model as it is now. A pointer kept from an earlier call does not outlive the deletion of its
    // computer.
    TComputerObject* Computer(const char* name) const
    {
        return FController->FindComputerByName(QString::fromLatin1(name), nullptr, true, true);
    }

    // Makes the item both the focused and the only selected node, because some controller calls go
    // by the focus and others by the selection. A failed ASSERT_NE leaves this helper only; the
    // calling test goes on.
    void Focus(TComputerListItem* item)
    {
        FTree.clearSelection();
        TTreeNode* node = FController->TreeView()->FindNodeByItem(item);
        ASSERT_NE(node, nullptr);
        FTree.SetFocusedNode(node);
        FTree.SetSelected(node, true);
    }

    // Replaces the selection and sets no focus. Each item needs a node in the tree, as the lookup
    // result is passed on unchecked.
    void Select(const QList<TComputerListItem*>& items)
    {
        FTree.clearSelection();
        for (TComputerListItem* item : items)
            FTree.SetSelected(FController->TreeView()->FindNodeByItem(item), true);
    }

    // Keeps the order of the input, so comparisons with the result check order as well as content.
    static QStringList Names(const QList<TComputerObject*>& computers)
    {
        QStringList names;
        for (const TComputerObject* computer : computers)
            names << computer->Name();
        return names;
    }

    // Members are destroyed in reverse order, so the controller has to stay declared below the
    // images and the tree it points to.
    std::unique_ptr<TNamedImageList> FImages = CreateComputerListImages();
    TListTree FTree;
    std::unique_ptr<TComputerListController> FController;
    // Plain pointers into the controller's list, which owns the groups. They dangle once a test
    // deletes Europe.
    TGroupObject* FEurope = nullptr;
    TGroupObject* FSite = nullptr;
    int FChanged = 0;
    int FCheckedEvents = 0;
    // Names are stored, not item pointers, so that the record can still be read after the items
    // are deleted.
    QStringList FAdded;
    QStringList FItemChanged;
    QStringList FDeleting;
};

TEST_F(ComputerListEditingTest, QueriesWalkTheModelInOrder)
{
    EXPECT_TRUE(FController->HasItems());
    EXPECT_EQ(FController->GetComputerCount(), 4);
    // The order is depth first: Europe's own srv1 and srv2, then srv3 from Site inside it, then
    // ws1 at the root.
    EXPECT_EQ(Names(FController->GetAllComputers()), (QStringList{"srv1", "srv2", "srv3", "ws1"}));
    EXPECT_EQ(Names(FController->GetCheckedComputers()), (QStringList{"srv1"}));
    EXPECT_EQ(FController->GetAllGroups(), (QList<TGroupObject*>{FEurope, FSite}));

    // With nothing focused the target is null, which differs from the root list returned below for
    // a focused top-level computer. A focused computer yields its parent, a focused group yields
    // itself.
    EXPECT_EQ(FController->GetTargetGroupForAdd(), nullptr);
    Focus(Computer("srv3"));
    EXPECT_EQ(FController->GetTargetGroupForAdd(), FSite);
    EXPECT_EQ(FController->GetFocusedComputer(), Computer("srv3"));
    Focus(Computer("ws1"));
    EXPECT_EQ(FController->GetTargetGroupForAdd(), FController->ComputerList());
    Focus(FEurope);
    EXPECT_EQ(FController->GetTargetGroupForAdd(), FEurope);
    EXPECT_FALSE(FController->HasFocusedComputer());

    // A silent check mark: the model and the node change, no event, no content change.
    FController->SetComputerChecked(Computer("ws1"), true);
    EXPECT_TRUE(Computer("ws1")->Checked());
    EXPECT_TRUE(FController->HasCheckedItems());
    EXPECT_EQ(FCheckedEvents, 0);
    EXPECT_FALSE(FController->Modified());

    Focus(Computer("srv2"));
    FController->ToggleFavorite();
    EXPECT_TRUE(Computer("srv2")->Favorite());
    EXPECT_TRUE(FController->Modified());
    // The count of 1 belongs to the favorite alone, so it also shows that the silent check mark
    // above raised no OnChanged.
    EXPECT_EQ(FChanged, 1);
}

TEST_F(ComputerListEditingTest, AddComputerGoesIntoTheFocusedGroupWithItsEvents)
{
    Focus(Computer("srv3"));
    // The handler is queued first because AddComputer returns only after the dialog has closed;
    // the lookup right after it depends on that.
    OnNextDialog(
        [](QDialog* dialog)
        {
            Child<QLineEdit>(dialog, "edComputerName")->setText(QStringLiteral("srv4"));
            Child<QLineEdit>(dialog, "edDescription")->setText(QStringLiteral("backup"));
            Child<QPlainTextEdit>(dialog, "mmNotes")->setPlainText(QStringLiteral("rack 2\n"));
            Child<QPushButton>(dialog, "OKBtn")->click();
        });
    FController->AddComputer();
    TComputerObject* added = Computer("srv4");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Parent(), FSite);
    EXPECT_EQ(added->Description(), QStringLiteral("backup"));
    // The line break typed at the end of the notes is trimmed on the way to the item.
    EXPECT_EQ(added->Notes(), QStringLiteral("rack 2"));
    EXPECT_EQ(FAdded, QStringList{"srv4"});
    EXPECT_TRUE(FItemChanged.isEmpty());
    EXPECT_TRUE(FController->Modified());
    // Only a lower bound: the test does not fix how many change events a single add raises.
    EXPECT_GE(FChanged, 1);
    EXPECT_EQ(FController->TreeView()->GetFocusedItem(), added);

    // A group added with nothing focused lands at the root.
    FTree.clearSelection();
    // Adding srv4 left it focused, so without this step the new group would go into Site. Clearing
    // the selection does not stand in for clearing the focus.
    FTree.SetFocusedNode(nullptr);
    OnNextDialog(
        [](QDialog* dialog)
        {
            Child<QLineEdit>(dialog, "edName")->setText(QStringLiteral("Asia"));
            Child<QPushButton>(dialog, "OKBtn")->click();
        });
    FController->AddGroup();
    TGroupObject* asia = FController->FindGroupByName(QStringLiteral("Asia"), nullptr, true, false);
    ASSERT_NE(asia, nullptr);
    EXPECT_EQ(FAdded, (QStringList{"srv4", "Asia"}));
}

TEST_F(ComputerListEditingTest, EditingRenamesAndChecksOnlyAChangedName)
{
    TComputerObject* srv1 = Computer("srv1");
    // Offline serves as the marker: a check that runs under the fixture's cstNone setting turns
    // the computer online, as the rename below shows.
    srv1->SetIsOnline(false);
    auto renameTo = [](const QString& name)
    {
        // The name is captured by value because the handler runs after renameTo has returned.
        OnNextDialog(
            [name](QDialog* dialog)
            {
                Child<QLineEdit>(dialog, "edComputerName")->setText(name);
                Child<QPushButton>(dialog, "OKBtn")->click();
            });
    };
    renameTo(QStringLiteral("srv1"));
    FController->EditComputer(srv1);
    // Confirming with OK counts as an edit even when the name is the same: the item is announced
    // and the list becomes modified.
    EXPECT_EQ(FItemChanged, QStringList{"srv1"});
    EXPECT_TRUE(FController->Modified());
    // Runs the event loop for a moment, so that a check started by mistake would have time to set
    // the computer online.
    QTest::qWait(50);
    EXPECT_FALSE(srv1->IsOnline()) << "an unchanged name starts no check";

    // A change of letter case alone is a rename.
    renameTo(QStringLiteral("SRV1"));
    Focus(srv1);
    FController->EditSelected();
    EXPECT_EQ(srv1->Name(), QStringLiteral("SRV1"));
    // The check finishes asynchronously, so its result is polled for instead of read at once.
    EXPECT_TRUE(WaitUntil([&] { return srv1->IsOnline(); }));

    // Cancel changes nothing.
    FItemChanged.clear();
    // The edits above have already raised changes, so Cancel is measured against the count at this
    // point.
    const int changed = FChanged;
    OnNextDialog(
        [](QDialog* dialog)
        {
            Child<QLineEdit>(dialog, "edComputerName")->setText(QStringLiteral("other"));
            Child<QPushButton>(dialog, "CancelBtn")->click();
        });
    FController->EditComputer(srv1);
    EXPECT_EQ(srv1->Name(), QStringLiteral("SRV1"));
    EXPECT_TRUE(FItemChanged.isEmpty());
    EXPECT_EQ(FChanged, changed);

    OnNextDialog(
        [](QDialog* dialog)
        {
            EXPECT_EQ(Child<QLineEdit>(dialog, "edName")->text(), QStringLiteral("Site"));
            Child<QLineEdit>(dialog, "edName")->setText(QStringLiteral("Berlin"));
            Child<QPushButton>(dialog, "OKBtn")->click();
        });
    FController->EditGroup(FSite);
    EXPECT_EQ(FSite->Name(), QStringLiteral("Berlin"));
    // The handler reads the name when the event arrives, so seeing Berlin here proves that the
    // rename is done before the event is raised.
    EXPECT_EQ(FItemChanged, QStringList{"Berlin"});
}

TEST_F(ComputerListEditingTest, CredentialsReachTheItemOnlyWithAlternateCredentials)
{
    // A separate controller, because this case needs other constructor flags than the fixture's.
    // It has neither tree nor images, so the edit has to work on the model alone, and the
    // fixture's counters stay out of it.
    TComputerListController controller(nullptr, nullptr, false, true);
    controller.SetIsAutoUpdateEnabled(false);
    TGroupObject* group = controller.AddGroupObject(QStringLiteral("Ops"), QString(), nullptr);
    OnNextDialog(
        [](QDialog* dialog)
        {
            Child<QAction>(dialog, "actFolllowingUser")->trigger();
            Child<QLineEdit>(dialog, "edUserName")->setText(QStringLiteral("ops"));
            Child<QLineEdit>(dialog, "edUserPassword")->setText(QStringLiteral("pw"));
            Child<QPushButton>(dialog, "OKBtn")->click();
        });
    controller.EditGroup(group);
    EXPECT_EQ(group->UserConnectAs(), TUserConnectAs::Specified);
    EXPECT_EQ(group->UserName(), QStringLiteral("ops"));
    EXPECT_EQ(group->UserPassword(), QStringLiteral("pw"));
}

TEST_F(ComputerListEditingTest, AddAndCheckComputersChecksExactlyTheNamedOnes)
{
    TestSupport::TLogCapture log(TLogLevel::llWarning);
    // srv2 and SRV3 match existing computers, the latter despite its case. The empty and blank
    // names are dropped without a warning, bad|name with one. new1 is created once and its two
    // repeats find it, so the total goes from 4 to 5.
    FController->AddAndCheckComputers({"srv2", "", "new1", "  ", "bad|name", "NEW1", "new1", "SRV3"});
    // srv1 is missing because the call replaces the earlier marks. The order is that of the list,
    // not of the argument: new1 comes last as it was appended at the root.
    EXPECT_EQ(Names(FController->GetCheckedComputers()), (QStringList{"srv2", "srv3", "new1"}));
    TComputerObject* added = Computer("new1");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Parent(), FController->ComputerList());
    EXPECT_EQ(FController->GetComputerCount(), 5);
    EXPECT_EQ(FChanged, 1) << "one change at the end of the batch";
    EXPECT_EQ(FCheckedEvents, 0);
    EXPECT_TRUE(FController->Modified());
    // The tree shows the new marks.
    EXPECT_TRUE(FController->TreeView()->FindNodeByItem(added)->IsChecked());
    const QStringList lines = log.Finish();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Invalid computer name skipped: bad|name")));
}

TEST_F(ComputerListEditingTest, DeleteSelectedAsksThenAnnouncesEveryComputerFirst)
{
    TestSupport::TScriptedPrompts prompts;
    // Answers are used up in order: the first deletion is declined, the second confirmed.
    prompts.Answer(mrNo);
    prompts.Answer(mrYes);
    // Europe and, selected as well, its own srv1: srv1 is counted once.
    Select({FEurope, Computer("srv1")});
    FController->DeleteSelected();
    EXPECT_EQ(FController->GetComputerCount(), 4);
    EXPECT_TRUE(FDeleting.isEmpty());
    EXPECT_FALSE(FController->Modified());

    // Nothing is selected anew, so the declined attempt must have left the selection as it was.
    FController->DeleteSelected();
    ASSERT_EQ(prompts.Requests().size(), 2);
    // Europe and the nested Site make 2 groups; srv1, srv2 and srv3 make 3 computers, although
    // srv1 is reached both through Europe and by its own selection.
    EXPECT_EQ(prompts.Requests()[0].Text,
              QStringLiteral("Are you sure you want to delete 2 group(s) and 3 computer(s)?"));
    EXPECT_EQ(prompts.Requests()[0].Kind, TMessageKind::mkWarning);
    // Computers are announced once each and in list order; the two groups are not announced.
    EXPECT_EQ(FDeleting, (QStringList{"srv1", "srv2", "srv3"}));
    EXPECT_EQ(Names(FController->GetAllComputers()), QStringList{"ws1"});
    EXPECT_TRUE(FController->GetAllGroups().isEmpty());
    EXPECT_TRUE(FController->Modified());
    EXPECT_EQ(FChanged, 1);
    EXPECT_EQ(FTree.Model()->GetFirst(), FController->TreeView()->FindNodeByItem(Computer("ws1")));
}

TEST_F(ComputerListEditingTest, DeletePromptCountsWhatGoes)
{
    const QList<QPair<QList<TComputerListItem*>, QString>> cases = {
        {{Computer("ws1"), Computer("srv2")}, QStringLiteral("Are you sure you want to delete 2 computer(s)?")},
        {{FSite}, QStringLiteral("Are you sure you want to delete 1 group(s) and 1 computer(s)?")},
    };
    for (const auto& [selection, text] : cases)
    {
        TestSupport::TScriptedPrompts prompts;
        // Each case is declined, so the list stays whole and the item pointers in the table remain
        // valid for the next one.
        prompts.Answer(mrNo);
        Select(selection);
        FController->DeleteSelected();
        ASSERT_EQ(prompts.Requests().size(), 1);
        EXPECT_EQ(prompts.Requests()[0].Text, text);
    }
    // An empty group alone.
    TGroupObject* empty = FController->AddGroupObject(QStringLiteral("Empty"), QString(), nullptr);
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrYes);
    Select({empty});
    FController->DeleteSelected();
    // A part of the prompt whose count is zero is left out, here the computers and in the first
    // case above the groups.
    EXPECT_EQ(prompts.Requests()[0].Text, QStringLiteral("Are you sure you want to delete 1 group(s)?"));
    EXPECT_EQ(FController->FindGroupByName(QStringLiteral("Empty"), nullptr, true, true), nullptr);
    EXPECT_TRUE(FDeleting.isEmpty());
}

TEST_F(ComputerListEditingTest, DeleteItemWithoutAskingAnnouncesAGroupsComputers)
{
    FController->DeleteItem(Computer("ws1"));
    EXPECT_EQ(FDeleting, QStringList{"ws1"});
    FController->DeleteItem(FEurope);
    EXPECT_EQ(FDeleting, (QStringList{"ws1", "srv1", "srv2", "srv3"}));
    EXPECT_FALSE(FController->HasItems());
    EXPECT_TRUE(FController->Modified());
    // One change for each call, however many items go with it: the second call removes two groups
    // and three computers.
    EXPECT_EQ(FChanged, 2);
    EXPECT_EQ(FTree.Model()->GetFirst(), nullptr);
    FController->DeleteItem(FController->ComputerList()); // the root stays
    EXPECT_NE(FController->ComputerList(), nullptr);
}

TEST_F(ComputerListEditingTest, BulkAddSkipsDuplicatesAndReusesAGroupBelowTheTarget)
{
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrOk);
    // The focused srv1 makes its parent Europe the target, and the group name from the dialog is
    // looked for there.
    Focus(Computer("srv1"));
    OnNextDialog(
        [](QDialog* dialog)
        {
            Child<QLineEdit>(dialog, "edPattern")->setText(QStringLiteral("srv[1-5]"));
            Child<QLineEdit>(dialog, "edGroupName")->setText(QStringLiteral("site"));
            Child<QPushButton>(dialog, "OKBtn")->click();
        });
    FController->BulkAddComputers();
    // "site" matches the existing Site below Europe; srv3 is already there, srv1 and srv2 are not.
    QStringList siteNames;
    for (TComputerListItem* child : *FSite)
        siteNames << child->Name();
    // Duplicates are judged within Site alone. The pattern gives srv1 to srv5; srv3 is skipped and
    // the other 4 are appended, so srv1 and srv2 now exist in both Europe and Site.
    EXPECT_EQ(siteNames, (QStringList{"srv3", "srv1", "srv2", "srv4", "srv5"}));
    EXPECT_EQ(FController->GetAllGroups().size(), 2);
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_EQ(prompts.Requests()[0].Text, QStringLiteral("Added 4 computer(s).\nSkipped 1 duplicate(s)."));
    EXPECT_EQ(Names(FController->GetCheckedComputers()), QStringList{"srv1"}) << "new computers are not checked";
    // A bulk add raises no event for the single computers, just one OnChanged for the whole batch.
    EXPECT_TRUE(FAdded.isEmpty());
    EXPECT_TRUE(FController->Modified());
    EXPECT_EQ(FChanged, 1);

    // A new group name makes a new, expanded group under the target.
    TestSupport::TScriptedPrompts more;
    more.Answer(mrOk);
    FTree.clearSelection();
    // Without a focused node the group goes to the root instead of Europe.
    FTree.SetFocusedNode(nullptr);
    OnNextDialog(
        [](QDialog* dialog)
        {
            Child<QLineEdit>(dialog, "edPattern")->setText(QStringLiteral("lab{a,b}"));
            Child<QLineEdit>(dialog, "edGroupName")->setText(QStringLiteral("Lab"));
            Child<QPushButton>(dialog, "OKBtn")->click();
        });
    FController->BulkAddComputers();
    TGroupObject* lab = FController->FindGroupByName(QStringLiteral("Lab"), nullptr, true, false);
    ASSERT_NE(lab, nullptr);
    EXPECT_TRUE(lab->Expanded());
    EXPECT_EQ(lab->ChildCount(), 2);
    // The pattern expands to laba and labb. With no duplicates the message has no line about
    // skipped ones.
    EXPECT_EQ(more.Requests()[0].Text, QStringLiteral("Added 2 computer(s)."));
}
