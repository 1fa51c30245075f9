/*
 * Checks the in-memory tree of computers and groups: names, inherited credentials, paths, lookup,
 * change events, enumeration and cloning. The trees live on the stack of the test that builds
 * them, and the tests share no state. Children are mostly added through two helpers that hand
 * ownership to the parent and keep a raw pointer for later assertions. Such a pointer is good only
 * while its item is alive, so in the event test the order of removing, extracting and checking
 * matters.
 */
#include <gtest/gtest.h>

#include "ComputerList.Model.h"

namespace
{
// The parent owns the new computer from here on; the returned pointer is for looking only and must
// not be deleted. The downcast holds because the item handed to AddChild was made as this very
// type.
TComputerObject* AddComputer(TGroupObject& parent, const QString& name)
{
    return static_cast<TComputerObject*>(parent.AddChild(std::make_unique<TComputerObject>(name, QString())));
}

TGroupObject* AddGroup(TGroupObject& parent, const QString& name)
{
    return static_cast<TGroupObject*>(parent.AddChild(std::make_unique<TGroupObject>(name, QString())));
}

TEST(ComputerListModel, NewItemsHaveTheirDefaults)
{
    TComputerObject computer(QStringLiteral(" bad|name "), QStringLiteral("d"));
    EXPECT_EQ(computer.Name(), QStringLiteral(" bad|name ")); // the constructor does not check
    EXPECT_EQ(computer.ItemType(), TComputerListItemType::itComputer);
    EXPECT_TRUE(computer.IsOnline());
    EXPECT_FALSE(computer.IsConnected());
    EXPECT_FALSE(computer.Checked());
    EXPECT_EQ(computer.UserConnectAs(), TUserConnectAs::Inherited);
    TComputerList list;
    EXPECT_EQ(list.ItemType(), TComputerListItemType::itComputerList);
    // The root leaves itself out of a path, so its own path is empty.
    EXPECT_EQ(list.Path(), QString());
}

TEST(ComputerListModel, SetNameChecksNonEmptyNames)
{
    TComputerObject computer(QStringLiteral("srv1"), QString());
    // The check comes before the assignment, so a refused name leaves the old one in place, as the
    // next line confirms.
    EXPECT_THROW(computer.SetName(QStringLiteral("srv|2")), EComputerListArgumentError);
    EXPECT_EQ(computer.Name(), QStringLiteral("srv1"));
    // EXPECT_THROW does not hand over the exception, so the message is read in a catch block. It
    // repeats the refused name in full.
    try
    {
        computer.SetName(QStringLiteral("a:b"));
    }
    catch (const EComputerListArgumentError& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid item name: a:b"));
    }
    // 256 ordinary letters: the length alone is the reason for the refusal.
    EXPECT_THROW(computer.SetName(QString(256, u'x')), EComputerListArgumentError);
    computer.SetName(QStringLiteral(" srv2 "));
    EXPECT_EQ(computer.Name(), QStringLiteral(" srv2 ")); // stored untrimmed
    // An empty name skips the check and simply clears the old one.
    computer.SetName(QString());
    EXPECT_EQ(computer.Name(), QString());
}

TEST(ComputerListModel, EffectiveCredentialsComeFromTheNearestNonInheritedItem)
{
    TComputerList list;
    list.SetUserConnectAs(TUserConnectAs::Prompt);
    TGroupObject* group = AddGroup(list, QStringLiteral("Site"));
    group->SetUserConnectAs(TUserConnectAs::Specified);
    group->SetUserName(QStringLiteral("admin"));
    group->SetUserPassword(QStringLiteral("pw"));
    // The computer keeps the default mode Inherited throughout, so each change of mode further up
    // shows in its effective values.
    TComputerObject* computer = AddComputer(*group, QStringLiteral("srv1"));

    EXPECT_EQ(computer->GetCredentialSource(), group);
    EXPECT_EQ(computer->EffectiveUserName(), QStringLiteral("admin"));
    EXPECT_EQ(computer->EffectiveUserPassword(), QStringLiteral("pw"));

    group->SetUserConnectAs(TUserConnectAs::Current); // clears the stored credentials
    EXPECT_TRUE(group->UserName().isEmpty());
    EXPECT_TRUE(group->UserPassword().isEmpty());
    // Current is a mode of its own, not Inherited, so the climb still ends at the group. It then
    // yields no name, since names come from an item set to Specified.
    EXPECT_TRUE(computer->EffectiveUserName().isEmpty());
    group->SetUserConnectAs(TUserConnectAs::Specified);
    EXPECT_TRUE(computer->EffectiveUserName().isEmpty()); // not brought back

    group->SetUserConnectAs(TUserConnectAs::Inherited); // the root's Prompt gives no credentials
    // With computer and group both on Inherited, the climb reaches the root, which is the source
    // even though Prompt supplies no name or password.
    EXPECT_EQ(computer->GetCredentialSource(), &list);
    EXPECT_TRUE(computer->EffectiveUserPassword().isEmpty());
    list.SetUserConnectAs(TUserConnectAs::Specified);
    list.SetUserName(QStringLiteral("root-user"));
    EXPECT_EQ(computer->EffectiveUserName(), QStringLiteral("root-user"));
    // The cast makes a mode without an enumerator. It counts neither as Inherited nor as
    // Specified, so the "root-user" set just before is no longer handed out.
    list.SetUserConnectAs(TUserConnectAs(5)); // an unknown number from an old file
    EXPECT_TRUE(computer->EffectiveUserName().isEmpty());
}

TEST(ComputerListModel, PathJoinsNamesBelowTheRootUpTo100Levels)
{
    TComputerList list;
    TGroupObject* europe = AddGroup(list, QStringLiteral("Europe"));
    TGroupObject* site = AddGroup(*europe, QStringLiteral("Site"));
    EXPECT_EQ(AddComputer(*site, QStringLiteral("srv1"))->Path(), QStringLiteral("Europe\\Site\\srv1"));

    // A detached chain starts at its topmost item.
    TGroupObject detached(QStringLiteral("Top"), QString());
    EXPECT_EQ(AddComputer(detached, QStringLiteral("pc"))->Path(), QStringLiteral("Top\\pc"));

    // This chain hangs beside Europe, directly below the list. 99 groups plus the computer make
    // 100 names, joined by 99 backslashes, which is the longest path allowed.
    TGroupObject* deepest = &list;
    for (int level = 1; level <= 99; ++level)
        deepest = AddGroup(*deepest, QStringLiteral("g"));
    TComputerObject* at100 = AddComputer(*deepest, QStringLiteral("c"));
    EXPECT_EQ(at100->Path().count(u'\\'), 99);
    // One more group makes the next computer the 101st name, one past the limit.
    deepest = AddGroup(*deepest, QStringLiteral("g"));
    TComputerObject* at101 = AddComputer(*deepest, QStringLiteral("c"));
    EXPECT_THROW(at101->Path(), EComputerListPathError);

    // A circular parent chain ends in the same error instead of looping.
    TGroupObject a(QStringLiteral("a"), QString()), b(QStringLiteral("b"), QString());
    // The parents are set directly, without AddChild, so neither object is handed to the other for
    // ownership. The climb would go a, b, a, b without end if the level limit did not stop it.
    a.SetParent(&b);
    b.SetParent(&a);
    EXPECT_THROW(a.Path(), EComputerListPathError);
}

TEST(ComputerListModel, FindByNamePrefersDirectChildrenThenSearchesGroupsInOrder)
{
    TComputerList list;
    TGroupObject* first = AddGroup(list, QStringLiteral("First"));
    TGroupObject* nested = AddGroup(*first, QStringLiteral("Nested"));
    // This srv1 lies three levels down and the one in Second only two. That tells a search that
    // finishes First before it looks at Second from one that goes level by level.
    TComputerObject* deep = AddComputer(*nested, QStringLiteral("srv1"));
    TGroupObject* second = AddGroup(list, QStringLiteral("Second"));
    TComputerObject* shallow = AddComputer(*second, QStringLiteral("srv1"));
    AddGroup(*second, QStringLiteral("srv1")); // a group of that name is not a computer

    // The first child group is searched completely before the next one.
    EXPECT_EQ(list.FindComputerByName(QStringLiteral("SRV1"), nullptr, false, true), deep);
    // A true third argument asks for the exact case, and both computers are written in small
    // letters.
    EXPECT_EQ(list.FindComputerByName(QStringLiteral("SRV1"), nullptr, true, true), nullptr);
    // A false fourth argument keeps the search to direct children, and at this point the list
    // holds only groups.
    EXPECT_EQ(list.FindComputerByName(QStringLiteral("srv1"), nullptr, false, false), nullptr);
    // A given group replaces the list as the starting point, so the match below First is out of
    // reach.
    EXPECT_EQ(list.FindComputerByName(QStringLiteral("srv1"), second, false, true), shallow);
    EXPECT_EQ(list.FindComputerByName(QStringLiteral(" srv1"), nullptr, false, true), nullptr); // no trimming
    EXPECT_EQ(list.FindGroupByName(QStringLiteral("nested"), nullptr, false, true), nested);
    // The computer srv1 at index 0 of Second is passed over; the group of the same name sits at
    // index 1.
    EXPECT_EQ(list.FindGroupByName(QStringLiteral("SRV1"), nullptr, false, true), second->GetChild(1));

    // A direct child wins although it was added last and stands behind both groups.
    TComputerObject* direct = AddComputer(list, QStringLiteral("srv1"));
    EXPECT_EQ(list.FindComputerByName(QStringLiteral("Srv1"), nullptr, false, true), direct);
    EXPECT_TRUE(list.ComputerExists(QStringLiteral("SRV1")));
    EXPECT_FALSE(list.ComputerExists(QStringLiteral("srv\u0131"))); // dotless i does not fold
}

TEST(ComputerListModel, ChildrenRaiseEventsAndOwnTheirItems)
{
    TComputerList list;
    QStringList events;
    list.OnItemAdded = [&](TComputerListItem* sender, const TItemEventArgs& args)
    {
        events << QStringLiteral("added %1 at %2").arg(args.Item->Name()).arg(args.Index);
        EXPECT_EQ(sender, &list);
    };
    // The child count is logged while the handler runs: "removed g -1 2" shows that the group
    // still counts as a child then, and that the index passed on removal is -1.
    list.OnItemRemoved = [&](TComputerListItem*, const TItemEventArgs& args)
    { events << QStringLiteral("removed %1 %2 %3").arg(args.Item->Name()).arg(args.Index).arg(list.ChildCount()); };
    // These two bracket a Clear: the first still sees the children, the second sees none. The
    // expected log has no separate removal for the item that Clear drops.
    list.OnClearing = [&](TComputerListItem*) { events << QStringLiteral("clearing %1").arg(list.ChildCount()); };
    list.OnCleared = [&](TComputerListItem*) { events << QStringLiteral("cleared %1").arg(list.ChildCount()); };

    TComputerObject* a = AddComputer(list, QStringLiteral("a"));
    TGroupObject* g = AddGroup(list, QStringLiteral("g"));
    // Neither sub nor x appears in the log, because a handler hears only of changes to the direct
    // children of its own group.
    AddComputer(*AddGroup(*g, QStringLiteral("sub")), QStringLiteral("x"));
    EXPECT_EQ(a->Parent(), &list);

    QList<TGroupObject*> groups;
    list.GetGroupList(groups);
    // The result reaches below the direct children but leaves out the list itself: g and sub make
    // two, the parent first.
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0], g);

    list.RemoveChild(g); // frees the group with its descendants, one event
    EXPECT_EQ(list.ChildCount(), 1);
    // Extracting raises the removal event but passes ownership to the caller, so a stays alive and
    // its parent becomes null.
    std::unique_ptr<TComputerListItem> extracted = list.ExtractChild(a);
    ASSERT_EQ(extracted.get(), a);
    EXPECT_EQ(a->Parent(), nullptr);
    list.RemoveChild(a); // no longer a child: nothing
    list.AddChild(std::move(extracted));
    // A null child is ignored and raises no event.
    list.AddChild(nullptr);
    list.Clear();
    EXPECT_EQ(events,
              QStringList({QStringLiteral("added a at 0"), QStringLiteral("added g at 1"),
                           QStringLiteral("removed g -1 2"), QStringLiteral("removed a -1 1"),
                           QStringLiteral("added a at 0"), QStringLiteral("clearing 1"), QStringLiteral("cleared 0")}));
    // After Clear even index 0 is out of range, which is an error and not a null result.
    EXPECT_THROW(list.GetChild(0), EComputerListArgumentError);
}

TEST(ComputerListModel, EnumeratorReadsTheCountAtEveryStep)
{
    TComputerList list;
    AddComputer(list, QStringLiteral("a"));
    AddComputer(list, QStringLiteral("b"));
    QStringList seen;
    for (TComputerListItem* child : list)
    {
        seen << child->Name();
        // Adds c once, during the first step. An end fixed when the loop began would stop after b;
        // without the size test each step would add another child and the loop would not end.
        if (seen.size() == 1)
            AddComputer(list, QStringLiteral("c"));
    }
    EXPECT_EQ(seen, QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST(ComputerListModel, CloneCopiesTheTreeWithoutHandlers)
{
    TComputerList list;
    list.SetUserConnectAs(TUserConnectAs::Specified);
    list.SetUserName(QStringLiteral("u"));
    TGroupObject* group = AddGroup(list, QStringLiteral("g"));
    group->SetExpanded(true);
    group->SetNotes(QStringLiteral("n"));
    TComputerObject* computer = AddComputer(*group, QStringLiteral("c"));
    computer->SetIsOnline(false);
    computer->SetFavorite(true);
    computer->SetChecked(true);
    // Set only after the tree is built, so that the adds above do not trip it. It fails the test
    // if cloning raises an add event on the source.
    list.OnItemAdded = [](TComputerListItem*, const TItemEventArgs&) { FAIL(); };

    // The return type is the base class, yet a cloned list must still be a list and not shrink to
    // a plain group.
    std::unique_ptr<TGroupObject> clone = list.Clone();
    ASSERT_EQ(clone->ItemType(), TComputerListItemType::itComputerList);
    EXPECT_FALSE(clone->OnItemAdded);
    EXPECT_EQ(clone->UserName(), QStringLiteral("u"));
    auto* clonedGroup = static_cast<TGroupObject*>(clone->GetChild(0));
    EXPECT_NE(clonedGroup, group);
    EXPECT_TRUE(clonedGroup->Expanded());
    EXPECT_EQ(clonedGroup->Notes(), QStringLiteral("n"));
    EXPECT_EQ(clonedGroup->Parent(), clone.get());
    auto* clonedComputer = static_cast<TComputerObject*>(clonedGroup->GetChild(0));
    EXPECT_FALSE(clonedComputer->IsOnline());
    EXPECT_TRUE(clonedComputer->Favorite());
    EXPECT_TRUE(clonedComputer->Checked());
    // The cloned computer finds its user name by climbing its own parents, which shows that the
    // copy is linked within itself.
    EXPECT_EQ(clonedComputer->EffectiveUserName(), QStringLiteral("u"));
    // A group cloned on its own starts out detached; it does not point back to the original's
    // parent.
    EXPECT_EQ(group->Clone()->Parent(), nullptr);
}
} // namespace
