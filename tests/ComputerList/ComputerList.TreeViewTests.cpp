/*
 * Runs a computer list's tree view against a small model and checks what the user would see and
 * what the owner is told. Model items are shown as nodes of a list tree; the view sits between the
 * two and reports check, expand and drop actions through callbacks, and the fixture's handlers
 * write checks back to the model. Mouse, key, drag and help events are sent to the widget itself,
 * while the modifiers and cursor position the view reads come from two fixture fields. The
 * callbacks must be in place before the tree is loaded, so that an event raised by loading would
 * be recorded.
 */
#include <gtest/gtest.h>

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include "ComputerList.Model.h"
#include "ComputerList.Settings.h"
#include "ComputerList.TreeView.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"

namespace
{
// Europe (expanded): Paris (expanded): p1 | zeta (favourite), srv10, srv2, 10.0.0.5, alpha (offline)
// asia: a1 (checked) | ws2, ws1
class ComputerListTreeViewTest : public ::testing::Test
{
protected:
    // The model is filled first, then the view is created, its callbacks set and the tree loaded.
    // Items are added in an unsorted order (srv10 before srv2, Europe before asia, ws2 before
    // ws1), so a correct order in the tree can't come from insertion alone.
    void SetUp() override
    {
        FEurope = AddGroup(FList, QStringLiteral("Europe"));
        FEurope->SetExpanded(true);
        FParis = AddGroup(*FEurope, QStringLiteral("Paris"));
        FParis->SetExpanded(true);
        AddComputer(*FParis, QStringLiteral("p1"));
        AddComputer(*FEurope, QStringLiteral("zeta"))->SetFavorite(true);
        AddComputer(*FEurope, QStringLiteral("srv10"));
        AddComputer(*FEurope, QStringLiteral("srv2"));
        AddComputer(*FEurope, QStringLiteral("10.0.0.5"));
        AddComputer(*FEurope, QStringLiteral("alpha"))->SetIsOnline(false);
        FAsia = AddGroup(FList, QStringLiteral("asia"));
        // Checked on the model before the view exists, so the view meets this state for the first
        // time in LoadTree.
        AddComputer(*FAsia, QStringLiteral("a1"))->SetChecked(true);
        AddComputer(FList, QStringLiteral("ws2"));
        AddComputer(FList, QStringLiteral("ws1"));

        FTree.resize(320, 600);
        FTree.show();
        FView = std::make_unique<TComputerListTreeView>(&FTree, &FList, FImages.get(), true, true);
        // The view reports the change and this handler stores it in the item. Without the
        // SetChecked call the node and the model would disagree, and the gesture tests compare
        // both.
        FView->OnItemCheckedChange = [this](TComputerListItem* item, bool checked)
        {
            item->SetChecked(checked);
            FCheckedEvents << item->Name() + (checked ? QStringLiteral("+") : QStringLiteral("-"));
        };
        // Records the announcement and leaves both reference arguments alone, which lets the
        // change go ahead.
        FView->OnItemChecking = [this](TComputerListItem* item, Qt::CheckState&, bool&)
        { FCheckingEvents << item->Name(); };
        FView->LoadTree();
        // The lambdas read the fields at each call, so a test can change them at any time. They
        // capture this fixture, so the previous input has to be put back before it is destroyed.
        FPreviousInput = SetTreeInput({[this] { return FModifiers; }, [this] { return FCursor; }});
    }

    // The view is freed here and not by its member destructor: the two event lists are declared
    // after FView and would be destroyed before it, while the view's callbacks still append to
    // them.
    void TearDown() override
    {
        SetTreeInput(FPreviousInput);
        FView.reset();
    }

    static TComputerObject* AddComputer(TGroupObject& parent, const QString& name)
    {
        // The parent owns the child; the pointer returned is a plain reference to it. The cast
        // relies on AddChild returning the object just passed in.
        return static_cast<TComputerObject*>(parent.AddChild(std::make_unique<TComputerObject>(name, QString())));
    }
    static TGroupObject* AddGroup(TGroupObject& parent, const QString& name)
    {
        return static_cast<TGroupObject*>(parent.AddChild(std::make_unique<TGroupObject>(name, QString())));
    }

    // Computers are looked up before groups, so a group that shared a computer's name could not be
    // reached. Names in a test's model therefore have to be distinct.
    TComputerListItem* Item(const QString& name) const
    {
        if (TComputerListItem* computer = FList.FindComputerByName(name, nullptr, true, true))
            return computer;
        return FList.FindGroupByName(name, nullptr, true, true);
    }
    // Looked up afresh on each call, so tests can use it after a drop or a reload without keeping
    // node pointers.
    TTreeNode* Node(const QString& name) const { return FView->FindNodeByItem(Item(name)); }

    // Direct children only, in the tree's current order, which makes it the probe for the sorting
    // tests.
    QStringList ChildNames(const TTreeNode* parent) const
    {
        QStringList names;
        for (const TTreeNode* node = parent->FirstChild(); node; node = node->NextSibling())
            names << TComputerListTreeView::GetNodeItem(node)->Name();
        return names;
    }

    // "name=state" of every node, in tree order; state x (checked), - (unchecked) or ~ (mixed).
    QStringList States() const
    {
        QStringList states;
        // Goes through the model and not the visible rows, so a1 is listed although its group asia
        // is collapsed.
        const TTreeModel* model = FTree.Model();
        for (const TTreeNode* node = model->GetFirst(); node; node = model->GetNext(node))
        {
            // A state other than the two named here ends up as "-".
            const QChar mark = node->CheckState() == TCheckState::csCheckedNormal ? u'x'
                               : node->CheckState() == TCheckState::csMixedNormal ? u'~'
                                                                                  : u'-';
            states << TComputerListTreeView::GetNodeItem(node)->Name() + u'=' + mark;
        }
        return states;
    }

    // A default QRect spans 0 to -1 on both axes, and its centre, -1 / 2, rounds to (0, 0).
    // ClickCheckBox takes that null point to mean that there is no box to click.
    QPoint CheckBoxCentre(const TTreeNode* node) const { return FTree.CheckBoxRect(node).center(); }

    // A click on the node's check box with the modifiers held, as the user does it.
    void ClickCheckBox(const QString& name, Qt::KeyboardModifiers modifiers)
    {
        const QPoint point = CheckBoxCentre(Node(name));
        // A failed ASSERT leaves this helper only; the calling test carries on.
        ASSERT_FALSE(point.isNull()) << name.toStdString();
        // The view gets modifiers and cursor from these fields, the widget gets them from the
        // mouse event. Both must tell the same story, and the cursor is in global coordinates
        // while the click is in viewport ones.
        FModifiers = modifiers;
        FCursor = FTree.viewport()->mapToGlobal(point);
        QTest::mouseClick(FTree.viewport(), Qt::LeftButton, modifiers, point);
        // Reset, so that a later action in the same test isn't taken for a gesture.
        FModifiers = {};
    }

    QPoint RowCentre(const QString& name) const { return FTree.CellRect(Node(name), -1).center(); }

    // Selects the nodes and delivers a drag-over and a drop at the point, with the data the tree offers.
    bool DragAndDrop(const QStringList& names, const QPoint& point, bool& dropAccepted)
    {
        // Rows left selected by an earlier step would otherwise count as part of this drag.
        FTree.clearSelection();
        QModelIndexList indexes;
        for (const QString& name : names)
        {
            // The rows are both selected and passed as indexes, as in a real drag, where the data
            // is made from the selection.
            FTree.SetSelected(Node(name), true);
            indexes << FTree.Model()->IndexOf(Node(name));
        }
        // mimeData hands over a new object that the caller owns; it has to live until the drop has
        // been delivered.
        std::unique_ptr<QMimeData> data(FTree.Model()->mimeData(indexes));
        return Deliver(data.get(), point, dropAccepted);
    }

    // Returns whether the drag-over was accepted, and reports the drop separately. The drop is
    // sent even after a refused move, so the two answers can be checked independently. sendEvent
    // is synchronous, so the model has already changed when this returns.
    bool Deliver(const QMimeData* data, const QPoint& point, bool& dropAccepted)
    {
        QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(FTree.viewport(), &enter);
        QDragMoveEvent move(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(FTree.viewport(), &move);
        QDropEvent drop(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(FTree.viewport(), &drop);
        dropAccepted = drop.isAccepted();
        return move.isAccepted();
    }

    // Declared before the tree and the view, and so destroyed after them, because the view works
    // on this list by pointer.
    TComputerList FList;
    // The group pointers don't own anything. They stay valid when a drop moves a group, as the
    // object itself passes from one parent to the next in a unique_ptr.
    TGroupObject* FEurope = nullptr;
    TGroupObject* FParis = nullptr;
    TGroupObject* FAsia = nullptr;
    std::unique_ptr<TNamedImageList> FImages = CreateComputerListImages();
    TListTree FTree;
    std::unique_ptr<TComputerListTreeView> FView;
    // One entry per change in the order raised, "name+" for checked and "name-" for unchecked.
    QStringList FCheckedEvents;
    QStringList FCheckingEvents;
    Qt::KeyboardModifiers FModifiers;
    QPoint FCursor;
    TTreeInput FPreviousInput;
};

TEST_F(ComputerListTreeViewTest, LoadTreeShowsTheModelWithoutCheckEvents)
{
    EXPECT_TRUE(FCheckedEvents.isEmpty()) << "a checked computer in the file raises nothing while loading";
    // Three groups and nine computers.
    EXPECT_EQ(FTree.Model()->TotalCount(), 12);
    // asia is checked because its single computer is; Europe and Paris have no checked computer.
    EXPECT_EQ(States(), (QStringList{"asia=x", "a1=x", "Europe=-", "Paris=-", "p1=-", "zeta=-", "10.0.0.5=-", "srv2=-",
                                     "srv10=-", "alpha=-", "ws1=-", "ws2=-"}));
    EXPECT_TRUE(FTree.IsExpanded(Node("Europe")));
    EXPECT_FALSE(FTree.IsExpanded(Node("asia")));
    EXPECT_EQ(FTree.Model()->Text(Node("srv2"), -1), QStringLiteral("srv2"));

    // QIcon has no equality operator, so icons are compared by cache key, which copies of one icon
    // share.
    auto iconOf = [this](const QString& name)
    { return FTree.Model()->data(FTree.Model()->IndexOf(Node(name)), Qt::DecorationRole).value<QIcon>().cacheKey(); };
    EXPECT_EQ(iconOf("Europe"), FImages->Icon("opened-folder").cacheKey());
    EXPECT_EQ(iconOf("asia"), FImages->Icon("folder").cacheKey());
    EXPECT_EQ(iconOf("srv2"), FImages->Icon("computer").cacheKey());
    EXPECT_EQ(iconOf("alpha"), FImages->Icon("monitor-offline").cacheKey());
    // No refresh follows, so the changed image must show up the next time the model is asked for
    // the icon.
    Item("srv2")->SetImageName(QStringLiteral("folder"));
    EXPECT_EQ(iconOf("srv2"), FImages->Icon("folder").cacheKey()) << "the item's own image comes first";
}

TEST_F(ComputerListTreeViewTest, SortsGroupsFirstThenFavouritesOnlineAndNames)
{
    // By character code "E" (69) would come before "a" (97) and put Europe first.
    EXPECT_EQ(ChildNames(FTree.Model()->RootNode()), (QStringList{"asia", "Europe", "ws1", "ws2"}))
        << "groups first, their names ignoring ASCII case";
    // srv2 precedes srv10 because 2 < 10, although "1" sorts before "2" as a character. alpha is
    // last for being offline, not for its name.
    EXPECT_EQ(ChildNames(Node("Europe")), (QStringList{"Paris", "zeta", "10.0.0.5", "srv2", "srv10", "alpha"}))
        << "favourite, then online, then addresses before names in natural order";
    FView->SetOnlineFirst(false);
    // With the online rule off, alpha takes its place by name, but zeta keeps the lead as a
    // favourite.
    EXPECT_EQ(ChildNames(Node("Europe")), (QStringList{"Paris", "zeta", "10.0.0.5", "alpha", "srv2", "srv10"}));

    // A computer going offline moves only when online-first sorting is on.
    FView->SetOnlineFirst(true);
    static_cast<TComputerObject*>(Item("10.0.0.5"))->SetIsOnline(false);
    // The status is set on the model, then the view is told to update the node and sort it. Both
    // offline computers now stand at the end, the address again before the name.
    FView->UpdateAndSortItemNode(Item("10.0.0.5"));
    EXPECT_EQ(ChildNames(Node("Europe")), (QStringList{"Paris", "zeta", "srv2", "srv10", "10.0.0.5", "alpha"}));

    FTree.Header()->SetSortDirection(Qt::DescendingOrder);
    // Any top-level item serves here: sorting its parent sorts the root's children. Descending
    // order is the exact reverse, so the groups go to the bottom.
    FView->SortParentNode(Item("ws1"));
    EXPECT_EQ(ChildNames(FTree.Model()->RootNode()), (QStringList{"ws2", "ws1", "Europe", "asia"}))
        << "the tree applies the header's direction to the whole order";
}

TEST_F(ComputerListTreeViewTest, PlainClickChecksOneComputerAndTheGroupsFollow)
{
    ClickCheckBox(QStringLiteral("srv2"), Qt::NoModifier);
    EXPECT_EQ(FCheckingEvents, QStringList{"srv2"});
    EXPECT_EQ(FCheckedEvents, QStringList{"srv2+"});
    // One checked computer out of the six below Europe, counting p1 in Paris.
    EXPECT_EQ(Node("Europe")->CheckState(), TCheckState::csMixedNormal);

    // A group's box acts on every computer below it, each reporting its own change.
    FCheckedEvents.clear();
    ClickCheckBox(QStringLiteral("Europe"), Qt::NoModifier);
    // srv2 was checked already, so it reports nothing. The rest come in tree order, Paris's p1
    // first.
    EXPECT_EQ(FCheckedEvents, (QStringList{"p1+", "zeta+", "10.0.0.5+", "srv10+", "alpha+"}));
    EXPECT_EQ(Node("Europe")->CheckState(), TCheckState::csCheckedNormal);
    EXPECT_EQ(Node("Paris")->CheckState(), TCheckState::csCheckedNormal);

    // A refused change leaves the box and the group as they were.
    FView->OnItemChecking = [](TComputerListItem*, Qt::CheckState&, bool& allowed) { allowed = false; };
    FCheckedEvents.clear();
    // p1 is checked at this point, so an allowed click would uncheck it.
    ClickCheckBox(QStringLiteral("p1"), Qt::NoModifier);
    EXPECT_TRUE(FCheckedEvents.isEmpty());
    EXPECT_TRUE(Node("p1")->IsChecked());
}

struct TGestureCase
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* Name;
    Qt::KeyboardModifiers Modifiers;
    QStringList CheckedBefore;
    QString Clicked;
    QStringList CheckedAfter; // among Europe's direct computers
};

class ComputerListTreeViewGesture : public ComputerListTreeViewTest, public ::testing::WithParamInterface<TGestureCase>
{
};

TEST_P(ComputerListTreeViewGesture, ActsOnTheSiblingComputers)
{
    const TGestureCase& gesture = GetParam();
    for (const QString& name : gesture.CheckedBefore)
        FView->SetItemChecked(Item(name), true);
    // Preparing the boxes raises events too; dropping them leaves just those of the click.
    FCheckedEvents.clear();
    FCheckingEvents.clear();

    ClickCheckBox(gesture.Clicked, gesture.Modifiers);

    QStringList checked;
    for (const char* name : {"zeta", "10.0.0.5", "srv2", "srv10", "alpha"})
        if (Node(name)->IsChecked())
            checked << name;
    EXPECT_EQ(checked, gesture.CheckedAfter);
    for (const QString& name : checked)
        EXPECT_TRUE(Item(name)->Checked()) << "each change reached the owner: " << name.toStdString();
    EXPECT_FALSE(Node("p1")->IsChecked()) << "a subgroup's computers take no part";
    EXPECT_FALSE(Node("ws1")->IsChecked()) << "nor do computers of other groups";
    // Holds for gestures that both check and uncheck: Alt on srv10 with srv2 and zeta checked
    // gives three events in each list.
    EXPECT_EQ(FCheckingEvents.size(), FCheckedEvents.size()) << "every change is announced before and after";
}

INSTANTIATE_TEST_SUITE_P(
    Modifiers, ComputerListTreeViewGesture,
    ::testing::Values(
        TGestureCase{"CtrlWithOneCheckedUnchecksAll", Qt::ControlModifier, {"srv2"}, "srv10", {}},
        TGestureCase{"CtrlWithNoneCheckedChecksAll",
                     Qt::ControlModifier,
                     {},
                     "srv10",
                     {"zeta", "10.0.0.5", "srv2", "srv10", "alpha"}},
        TGestureCase{"CtrlOnACheckedBoxStillUnchecksAll", Qt::ControlModifier, {"srv2", "alpha"}, "srv2", {}},
        TGestureCase{"AltChecksOnlyTheClickedOne", Qt::AltModifier, {"srv2", "zeta"}, "srv10", {"srv10"}},
        TGestureCase{"AltBeatsShiftAndCtrl",
                     Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier,
                     {"srv2"},
                     "alpha",
                     {"alpha"}},
        TGestureCase{
            "ShiftInvertsTheSiblings", Qt::ShiftModifier, {"srv2", "zeta"}, "srv10", {"10.0.0.5", "srv10", "alpha"}},
        TGestureCase{"ShiftBeatsCtrl",
                     Qt::ShiftModifier | Qt::ControlModifier,
                     {"srv2"},
                     "srv2",
                     {"zeta", "10.0.0.5", "srv10", "alpha"}},
        TGestureCase{"PlainClickTogglesOnlyItsBox", Qt::NoModifier, {"srv2"}, "srv10", {"srv2", "srv10"}}),
    [](const ::testing::TestParamInfo<TGestureCase>& info) { return std::string(info.param.Name); });

TEST_F(ComputerListTreeViewTest, GesturesAtTheTopLevelTakeEveryTopLevelComputer)
{
    ClickCheckBox(QStringLiteral("ws1"), Qt::ControlModifier);
    // a1 is checked inside asia but doesn't count as a checked sibling; if it did, Ctrl would
    // uncheck instead of check.
    EXPECT_EQ(FCheckedEvents, (QStringList{"ws1+", "ws2+"}));
    EXPECT_EQ(Node("asia")->CheckState(), TCheckState::csCheckedNormal) << "groups are never part of a gesture";
    EXPECT_EQ(Node("Europe")->CheckState(), TCheckState::csUncheckedNormal);
}

TEST_F(ComputerListTreeViewTest, ModifierWithoutTheCursorOnTheBoxIsAPlainToggle)
{
    // Tells the two outcomes apart: a Ctrl gesture would find srv2 checked and uncheck it, a plain
    // toggle leaves it alone.
    FView->SetItemChecked(Item("srv2"), true);
    FCheckedEvents.clear();
    // The keyboard toggles the focused row's box while Ctrl is held and the mouse is elsewhere.
    FTree.setFocus();
    FTree.SetFocusedNode(Node("srv10"));
    FModifiers = Qt::ControlModifier;
    // The centre of another row, away from srv10's check box.
    FCursor = FTree.viewport()->mapToGlobal(RowCentre("ws2"));
    QTest::keyClick(&FTree, Qt::Key_Space, Qt::ControlModifier);
    FModifiers = {};
    EXPECT_EQ(FCheckedEvents, QStringList{"srv10+"});
    EXPECT_TRUE(Node("srv2")->IsChecked());
}

TEST_F(ComputerListTreeViewTest, SetItemCheckedWithTheSameStateRaisesNothing)
{
    FView->SetItemChecked(Item("a1"), true);
    // Not even the announcement before a change is made when there is nothing to change.
    EXPECT_TRUE(FCheckingEvents.isEmpty());
    EXPECT_TRUE(FCheckedEvents.isEmpty());
    FView->SetItemChecked(Item("a1"), false);
    EXPECT_EQ(FCheckedEvents, QStringList{"a1-"});
    EXPECT_EQ(Node("asia")->CheckState(), TCheckState::csUncheckedNormal);
}

TEST_F(ComputerListTreeViewTest, BulkCheckActionsReachEveryComputer)
{
    FView->CheckAll();
    // Nine computers less a1.
    EXPECT_EQ(FCheckedEvents.size(), 8) << "every computer but the one already checked";
    EXPECT_TRUE(FView->HasCheckedItems());
    FView->SetItemChecked(Item("srv2"), false);
    FCheckedEvents.clear();
    FView->InvertChecked();
    EXPECT_EQ(FCheckedEvents.size(), 9);
    // After CheckAll and the unchecking of srv2, eight were checked; inverting flips all nine, so
    // srv2 alone is checked and Europe is mixed. asia drops out of the filtered list because a1 is
    // now unchecked.
    EXPECT_EQ(States().filter(QRegularExpression(QStringLiteral("=[x~]"))), (QStringList{"Europe=~", "srv2=x"}));
    FView->Clear();
    // The inversion recorded "srv2+", so a final "srv2-" can come only from Clear.
    EXPECT_TRUE(FCheckedEvents.endsWith(QStringLiteral("srv2-"))) << "clearing unchecks before it removes";
    EXPECT_EQ(FTree.Model()->TotalCount(), 0);
}

TEST_F(ComputerListTreeViewTest, DropsMoveInsideTheTreeOnly)
{
    QList<QPair<QStringList, QString>> drops;
    // The view names the items and the target; moving them in the model is left to this handler.
    FView->OnDragDrop = [&](const QList<TComputerListItem*>& items, TGroupObject* target)
    {
        QStringList names;
        for (TComputerListItem* item : items)
        {
            names << item->Name();
            // ExtractChild gives up ownership to the caller, so the item survives between leaving
            // its old parent and joining the target.
            auto owned = static_cast<TGroupObject*>(item->Parent())->ExtractChild(item);
            target->AddChild(std::move(owned));
        }
        // The top level is the list object itself, recognised by address.
        drops.append({names, target == &FList ? QStringLiteral("<root>") : target->Name()});
    };
    bool dropped = false;

    // A group onto one of its own subgroups, or onto itself: refused.
    EXPECT_FALSE(DragAndDrop({"Europe"}, RowCentre("Paris"), dropped));
    EXPECT_FALSE(dropped);
    EXPECT_FALSE(DragAndDrop({"Europe"}, RowCentre("p1"), dropped)) << "p1 stands for its group Paris";
    EXPECT_FALSE(DragAndDrop({"srv2"}, RowCentre("srv10"), dropped)) << "already in that group";
    EXPECT_TRUE(drops.isEmpty());

    // A drag from elsewhere is refused, whatever it carries.
    QMimeData foreign;
    // The format is the tree's own, so a check of the MIME type alone would let it through.
    foreign.setData(TComputerListTreeView::MimeType, QByteArray("1234"));
    // Gives the view a selected row that it could wrongly move if it looked at the selection and
    // not at where the drag came from.
    FTree.SetSelected(Node("ws1"), true);
    EXPECT_FALSE(Deliver(&foreign, RowCentre("Paris"), dropped));
    EXPECT_FALSE(dropped);
    EXPECT_TRUE(drops.isEmpty());

    // A computer dropped on another computer goes into that computer's group.
    EXPECT_TRUE(DragAndDrop({"ws1", "ws2"}, RowCentre("p1"), dropped));
    EXPECT_TRUE(dropped);
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0].first, (QStringList{"ws1", "ws2"}));
    EXPECT_EQ(drops[0].second, QStringLiteral("Paris"));
    EXPECT_EQ(ChildNames(Node("Paris")), (QStringList{"p1", "ws1", "ws2"}));
    // The nodes are looked up again after the move, so this holds whether or not the view made new
    // ones.
    EXPECT_EQ(FTree.SelectedNodes(), (QList<TTreeNode*>{Node("ws1"), Node("ws2")})) << "the moved rows stay selected";

    // Empty space below the rows is the top level; a selected group takes its computers along.
    FView->SetItemChecked(Item("srv2"), true);
    // Four pixels above the lower edge, which must be below the last row; the tree's height in
    // SetUp leaves room for that.
    EXPECT_TRUE(DragAndDrop({"Paris", "p1", "srv2"}, QPoint(10, FTree.viewport()->height() - 4), dropped));
    ASSERT_EQ(drops.size(), 2);
    // Three rows are selected but two items reported. Were p1 handed over as well, the handler
    // would pull it out of Paris and put it at the top level.
    EXPECT_EQ(drops[1].first, (QStringList{"Paris", "srv2"})) << "p1 moves with its selected group";
    EXPECT_EQ(drops[1].second, QStringLiteral("<root>"));
    EXPECT_EQ(ChildNames(FTree.Model()->RootNode()), (QStringList{"asia", "Europe", "Paris", "srv2"}));
    EXPECT_EQ(ChildNames(Node("Paris")), (QStringList{"p1", "ws1", "ws2"}));
    EXPECT_TRUE(Node("srv2")->IsChecked());
    // srv2 was Europe's one checked computer, so the group was mixed until srv2 left.
    EXPECT_EQ(Node("Europe")->CheckState(), TCheckState::csUncheckedNormal) << "the groups follow their new children";
}

TEST_F(ComputerListTreeViewTest, FilterHidesNodesByCaptionButNotTheGroupsOfMatches)
{
    auto hidden = [this](const QString& name) { return !FTree.IsShown(Node(name)); };
    Item("ws1")->SetDescription(QStringLiteral("Mail server"));
    // Upper case on purpose: the match with "Mail server" ignores case.
    FView->SetFilterText(QStringLiteral("MAIL"));
    EXPECT_FALSE(hidden("ws1")) << "the caption holds the description";
    EXPECT_TRUE(hidden("ws2"));
    EXPECT_TRUE(hidden("Europe"));

    // The caption style is shared by the whole program, so it is put back below. EXPECT failures
    // don't leave the test, so that line is reached after one.
    const TCaptionStyle previous = GetComputerCaptionStyle();
    ComputerListManager().SetCaptionStyle(TCaptionStyle::csName);
    // Emptied first, so that the next text is applied as a new filter under the changed style.
    FView->SetFilterText(QString());
    FView->SetFilterText(QStringLiteral("mail"));
    EXPECT_TRUE(hidden("ws1")) << "a caption of the name only";
    ComputerListManager().SetCaptionStyle(previous);

    FView->SetFilterText(QStringLiteral("srv"));
    EXPECT_FALSE(hidden("srv2"));
    EXPECT_FALSE(hidden("Europe")) << "a group stays while a computer below it matches";
    EXPECT_TRUE(hidden("zeta"));
    // Paris lies inside a shown group, but neither its own caption nor p1's matches.
    EXPECT_TRUE(hidden("Paris"));
    EXPECT_TRUE(hidden("asia"));

    // Nodes added later follow the filter, and bring their group back.
    auto* added = static_cast<TComputerObject*>(FParis->AddChild(std::make_unique<TComputerObject>("srv7", "")));
    // The item joins the model first, then its node is added. Paris was hidden until now and
    // returns with srv7, while p1 remains filtered out.
    FView->AddItemNode(added, false);
    EXPECT_FALSE(hidden("srv7"));
    EXPECT_FALSE(hidden("Paris"));
    EXPECT_TRUE(hidden("p1"));

    FView->SetFilterText(QString());
    EXPECT_FALSE(hidden("zeta"));
    EXPECT_FALSE(hidden("asia"));
}

TEST_F(ComputerListTreeViewTest, NotesAreTheNodeHint)
{
    auto hintAt = [this](const QString& name)
    {
        const QPoint point = RowCentre(name);
        QHelpEvent help(QEvent::ToolTip, point, FTree.viewport()->mapToGlobal(point));
        // Sent directly, so the test needn't wait for the hover delay.
        QCoreApplication::sendEvent(FTree.viewport(), &help);
    };
    hintAt(QStringLiteral("ws2"));
    // Checked before any hint has been shown, because the tooltip is global and one left open
    // would make this fail.
    EXPECT_FALSE(QToolTip::isVisible()) << "no notes, no hint";

    Item("ws1")->SetNotes(QStringLiteral("Backup at 02:00\n<b>not bold</b>"));
    hintAt(QStringLiteral("ws1"));
    EXPECT_TRUE(QToolTip::isVisible());
    // The conversion escapes the angle brackets and turns the line break into markup, so the tags
    // appear as typed.
    EXPECT_EQ(QToolTip::text(), Qt::convertFromPlainText(Item("ws1")->Notes(), Qt::WhiteSpaceNormal))
        << "plain text on several lines";
    // Closes the global tooltip, so it isn't still visible in a later test.
    QToolTip::hideText();
}

TEST_F(ComputerListTreeViewTest, ExpansionChangesAreReported)
{
    QStringList events;
    FView->OnItemExpandedChange = [&](TComputerListItem* item, bool expanded)
    { events << item->Name() + (expanded ? QStringLiteral("+") : QStringLiteral("-")); };
    FView->CollapseAll();
    // asia is collapsed from the start and so reports nothing; ExpandAll then changes all three
    // groups.
    EXPECT_EQ(events, (QStringList{"Europe-", "Paris-"}));
    events.clear();
    FView->ExpandAll();
    EXPECT_EQ(events, (QStringList{"asia+", "Europe+", "Paris+"}));
}
} // namespace
