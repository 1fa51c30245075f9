/*
 * Tests the bulk engine without its dialog. A test builds a small list, lets a Collect method
 * gather the affected items, hands these to the method that applies them, and compares a text dump
 * of the tree, the log lines and the callbacks. The items point straight into the list, so after a
 * run that frees some of them they must be collected again. Masks, title case, group names and
 * description templates are free functions and are checked through tables. The last tests cover
 * the parallel collection of descriptions and its cancellation.
 */
#include <gtest/gtest.h>

#include "ComputerList.BulkOperations.h"
#include "TestSupport.h"

#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>

using namespace Qt::StringLiterals;

namespace
{
// Ownership passes to the parent, and the returned pointer is valid while the item stays in the
// list. The description is optional because most tests compare names alone.
TComputerObject* AddBulkComputer(TGroupObject& parent, const QString& name, const QString& description = {})
{
    return static_cast<TComputerObject*>(parent.AddChild(std::make_unique<TComputerObject>(name, description)));
}

TGroupObject* AddBulkGroup(TGroupObject& parent, const QString& name)
{
    return static_cast<TGroupObject*>(parent.AddChild(std::make_unique<TGroupObject>(name, QString())));
}

// One line per item, indented by depth: "G name" or "C name | description".
void DumpBulkTree(const TGroupObject& group, const QString& indent, QStringList& lines)
{
    // Walks depth first in child order, so the dump shows order and nesting as well as content.
    // Two spaces are added per level.
    for (int32_t i = 0; i < group.ChildCount(); ++i)
    {
        const TComputerListItem* child = group.GetChild(i);
        if (child->ItemType() == TComputerListItemType::itGroup)
        {
            lines.append(indent + u"G "_s + child->Name());
            DumpBulkTree(*static_cast<const TGroupObject*>(child), indent + u"  "_s, lines);
        }
        else
            lines.append(indent + u"C "_s + child->Name() + u" | "_s + child->Description());
    }
}

QStringList BulkTree(const TComputerList& list)
{
    QStringList lines;
    DumpBulkTree(list, QString(), lines);
    return lines;
}

// Puts the three parts of an item in one string, such as "srv1 [Duplicate] -> ". Nothing follows
// the arrow when an operation sets no new value, as with removals.
QStringList BulkNames(const TBulkAffectedItems& items)
{
    QStringList names;
    for (const TBulkAffectedItem& item : items)
        names.append(item.Item->Name() + u" [" + item.Info + u"] -> " + item.NewValue);
    return names;
}
} // namespace

TEST(ComputerListBulkOperations, NamesFollowTheDialogOrder)
{
    // Tests the two ends of the range, 0 and 8, and the first index beyond each; those give
    // "Unknown" instead of failing.
    EXPECT_EQ(BulkOperationName(0), u"Remove inactive computers"_s);
    EXPECT_EQ(BulkOperationName(8), u"Format descriptions"_s);
    EXPECT_EQ(BulkOperationName(9), u"Unknown"_s);
    EXPECT_EQ(BulkOperationName(-1), u"Unknown"_s);
}

TEST(ComputerListBulkOperations, DuplicatesKeepTheFirstCheckedAndRemoveTheRest)
{
    TComputerList list;
    TComputerObject* first = AddBulkComputer(list, u"srv1"_s);
    TGroupObject* group = AddBulkGroup(list, u"G"_s);
    AddBulkComputer(*group, u"SRV1"_s)->SetChecked(true);
    AddBulkComputer(list, u"Srv1"_s);
    AddBulkComputer(list, u"other"_s);
    // Added after Srv1 and other, but it sits inside G, which comes second in the root. A
    // depth-first walk meets it before SRV2, and so SRV2 is the copy to go.
    AddBulkComputer(*group, u"srv2"_s);
    AddBulkComputer(list, u"SRV2"_s);

    TBulkOperationsEngine engine(&list);
    const TBulkAffectedItems items = engine.CollectDuplicates();
    // srv1 first is taken as a duplicate because SRV1 is the checked one; srv2 has no checked copy.
    EXPECT_EQ(BulkNames(items),
              QStringList({u"srv1 [Duplicate] -> "_s, u"Srv1 [Duplicate] -> "_s, u"SRV2 [Duplicate] -> "_s}));
    // Compares the object and not just its name, since three computers here differ only in letter
    // case.
    EXPECT_EQ(items[0].Item, first);

    QStringList announced;
    // The name is read from the item in the callback, which works because the engine announces an
    // item before removing it.
    engine.SetOnBeforeRemoveItem([&](TComputerListItem* item) { announced.append(item->Name()); });
    TestSupport::TLogCapture log;
    engine.RemoveItems(items);
    EXPECT_EQ(log.Finish(), QStringList({u"INFO BulkOperations Removing 3 item(s)"_s,
                                         u"INFO BulkOperations Successfully removed 3 item(s)"_s}));
    EXPECT_EQ(announced, QStringList({u"SRV2"_s, u"Srv1"_s, u"srv1"_s})); // last to first
    EXPECT_EQ(BulkTree(list), QStringList({u"G G"_s, u"  C SRV1 | "_s, u"  C srv2 | "_s, u"C other | "_s}));
}

TEST(ComputerListBulkOperations, EmptyGroupsComeDeepestFirstOneLevelPerRun)
{
    TComputerList list;
    TGroupObject* outer = AddBulkGroup(list, u"outer"_s);
    // While inner exists, outer has a child and doesn't count as empty.
    AddBulkGroup(*outer, u"inner"_s);
    AddBulkComputer(*AddBulkGroup(list, u"full"_s), u"pc"_s);

    TBulkOperationsEngine engine(&list);
    TBulkAffectedItems items = engine.CollectEmptyGroups();
    EXPECT_EQ(BulkNames(items), QStringList({u"inner [Empty] -> "_s}));
    engine.RemoveItems(items);
    // Collected anew for two reasons: the old item points to the freed inner group, and outer
    // became empty only through that removal.
    items = engine.CollectEmptyGroups();
    EXPECT_EQ(BulkNames(items), QStringList({u"outer [Empty] -> "_s}));
    engine.RemoveItems(items);
    EXPECT_TRUE(engine.CollectEmptyGroups().isEmpty());
    EXPECT_EQ(BulkTree(list), QStringList({u"G full"_s, u"  C pc | "_s}));
}

TEST(ComputerListBulkOperations, InactiveComputersAreCollectedAndRemoved)
{
    TComputerList list;
    AddBulkComputer(list, u"up"_s);
    TGroupObject* group = AddBulkGroup(list, u"G"_s);
    // Offline has to be set explicitly. "up" is left as created and isn't collected, so a new
    // computer counts as online.
    AddBulkComputer(*group, u"down1"_s)->SetIsOnline(false);
    AddBulkComputer(list, u"down2"_s)->SetIsOnline(false);

    TBulkOperationsEngine engine(&list);
    const TBulkAffectedItems items = engine.CollectInactive();
    EXPECT_EQ(BulkNames(items), QStringList({u"down1 [Offline] -> "_s, u"down2 [Offline] -> "_s}));
    engine.RemoveItems(items);
    // G has lost its only computer and still stays, because this operation removes computers and
    // leaves emptied groups alone.
    EXPECT_EQ(BulkTree(list), QStringList({u"C up | "_s, u"G G"_s}));
}

TEST(ComputerListBulkOperations, RemovingSkipsItemsFreedEarlierInTheRun)
{
    // A list that names a group after one of its computers: the group goes first (last to first) and
    // frees the computer, which must then be skipped rather than touched.
    TComputerList list;
    TGroupObject* group = AddBulkGroup(list, u"G"_s);
    TComputerObject* inside = AddBulkComputer(*group, u"inside"_s);
    AddBulkComputer(list, u"keep"_s);
    TBulkOperationsEngine engine(&list);
    int announced = 0;
    engine.SetOnBeforeRemoveItem([&](TComputerListItem*) { ++announced; });
    TestSupport::TLogCapture log;
    // Worked from the end: the null entry is passed over, G is removed and takes "inside" with it,
    // and then the entry for "inside" is skipped. That leaves one removal and one announcement.
    engine.RemoveItems({{inside, {}, {}}, {group, {}, {}}, {nullptr, {}, {}}});
    EXPECT_EQ(log.Finish().last(), u"INFO BulkOperations Successfully removed 1 item(s)"_s);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(BulkTree(list), QStringList({u"C keep | "_s}));
}

TEST(ComputerListBulkOperations, FileMasksIgnoreCaseAndSupportSets)
{
    struct TCase
    {
        QString Name;
        QString Mask;
        bool Matches;
    };
    // A mask has to cover the whole name: "*b*c" fits abc, where the first star stands for "a",
    // but not abcd with its extra letter. A star may match nothing and a question mark needs
    // exactly one character. "[!" negates a set, an unclosed "[" is an ordinary character, and an
    // empty mask doesn't match "x".
    const TCase cases[] = {
        {u"WEB01"_s, u"web*"_s, true},  {u"web-02"_s, u"web*"_s, true}, {u"myweb"_s, u"web*"_s, false},
        {u"srv1"_s, u"srv?"_s, true},   {u"srv12"_s, u"srv?"_s, false}, {u"srv"_s, u"srv*"_s, true},
        {u"a-b-c"_s, u"*-*-*"_s, true}, {u"abc"_s, u"*b*c"_s, true},    {u"abcd"_s, u"*b*c"_s, false},
        {u"Bx"_s, u"[a-c]x"_s, true},   {u"dx"_s, u"[a-c]x"_s, false},  {u"dx"_s, u"[!a-c]x"_s, true},
        {u"ax"_s, u"[!a-c]x"_s, false}, {u"qx"_s, u"[pq]x"_s, true},    {u"[x"_s, u"[x"_s, true},
        {u""_s, u"*"_s, true},          {u"x"_s, u""_s, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MatchesFileMask(c.Name, c.Mask), c.Matches) << c.Name.toStdString() << " " << c.Mask.toStdString();
}

TEST(ComputerListBulkOperations, ByPatternCollectsMatchingComputersOnly)
{
    TComputerList list;
    AddBulkComputer(list, u"WEB01"_s);
    AddBulkComputer(*AddBulkGroup(list, u"web-group"_s), u"web-02"_s);
    AddBulkComputer(list, u"myweb"_s);
    TBulkOperationsEngine engine(&list);
    // The group web-group fits the mask as well, but only computers are collected. The one inside
    // it is found because the search goes into groups.
    EXPECT_EQ(BulkNames(engine.CollectByPattern(u"web*"_s)),
              QStringList({u"WEB01 [web*] -> "_s, u"web-02 [web*] -> "_s}));
    // A blank pattern selects nothing, which keeps a removal from covering the entire list by
    // accident.
    EXPECT_TRUE(engine.CollectByPattern(u"   "_s).isEmpty());
}

TEST(ComputerListBulkOperations, FlattenMovesComputersToTheRootAndFreesEveryGroup)
{
    TComputerList list;
    AddBulkComputer(list, u"a"_s);
    TGroupObject* g1 = AddBulkGroup(list, u"G1"_s);
    AddBulkComputer(*g1, u"b"_s);
    AddBulkComputer(*AddBulkGroup(*g1, u"G2"_s), u"c"_s);
    AddBulkGroup(list, u"G3"_s);

    TBulkOperationsEngine engine(&list);
    int changed = 0;
    engine.SetOnItemChanged([&](TComputerListItem*) { ++changed; });
    // Computers come first in tree order, with their old path as info, and then the groups,
    // deepest first. G2 must precede G1, because removing G1 would free G2 with it. Computer a is
    // already at the root and isn't listed.
    const TBulkAffectedItems items = engine.CollectForFlatten();
    EXPECT_EQ(BulkNames(items), QStringList({u"b [G1\\b] -> "_s, u"c [G1\\G2\\c] -> "_s, u"G2 [Group] -> "_s,
                                             u"G1 [Group] -> "_s, u"G3 [Group] -> "_s}));
    TestSupport::TLogCapture log;
    // The five items are two computers to move and three groups to remove, which the closing log
    // line counts separately.
    engine.Flatten(items);
    EXPECT_EQ(log.Finish(),
              QStringList({u"INFO BulkOperations Flattening structure. Affected items: 5"_s,
                           u"INFO BulkOperations Flatten completed. Computers moved: 2, Groups removed: 3"_s}));
    EXPECT_EQ(BulkTree(list), QStringList({u"C a | "_s, u"C b | "_s, u"C c | "_s}));
    // Moving a computer to the root doesn't count as a change of the item, so this callback stays
    // silent.
    EXPECT_EQ(changed, 0);
}

TEST(ComputerListBulkOperations, TitleCaseTable)
{
    // A word starts after a separator such as a dash, underscore, dot or space. A digit belongs to
    // the word, so "1ABC" becomes "1abc" and not "1Abc". An accented letter belongs to it too: the
    // T after it turns lower case while the letter itself stays as it is.
    const std::pair<QString, QString> cases[] = {
        {u"web-SERVER_01.corp"_s, u"Web-Server_01.Corp"_s},
        {u"1ABC def"_s, u"1abc Def"_s},
        {u"--x"_s, u"--X"_s},
        {u"\u00e9T\u00c9"_s, u"\u00e9t\u00c9"_s}, // only ASCII letters change
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(TitleCase(name), expected) << name.toStdString();
}

TEST(ComputerListBulkOperations, NormalizeCollectsChangedNamesAndAppliesThem)
{
    TComputerList list;
    AddBulkComputer(list, u"web-SERVER_01.corp"_s);
    AddBulkComputer(list, u"Done"_s);
    TBulkOperationsEngine engine(&list);
    // Both names differ from their upper-case form, so both are collected. Info holds the name as
    // it is now, and the tree isn't touched yet.
    EXPECT_EQ(
        BulkNames(engine.CollectForNormalize(TNormalizeStyle::nsUpperCase)),
        QStringList({u"web-SERVER_01.corp [web-SERVER_01.corp] -> WEB-SERVER_01.CORP"_s, u"Done [Done] -> DONE"_s}));
    EXPECT_EQ(BulkNames(engine.CollectForNormalize(TNormalizeStyle::nsLowerCase)).size(), 2);
    // A value outside the enum collects nothing, rather than falling back to one of the styles.
    EXPECT_TRUE(engine.CollectForNormalize(TNormalizeStyle(7)).isEmpty());

    // "Done" is already in title case, so one item is left of the two.
    const TBulkAffectedItems items = engine.CollectForNormalize(TNormalizeStyle::nsTitleCase);
    ASSERT_EQ(items.size(), 1);
    QList<TComputerListItem*> changed;
    engine.SetOnItemChanged([&](TComputerListItem* item) { changed.append(item); });
    // The lines for the single renames are logged at debug level; the default capture used in
    // other tests expects none of them.
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    engine.Normalize(items);
    EXPECT_EQ(log.Finish(),
              QStringList({u"INFO BulkOperations Normalizing 1 computer name(s)"_s,
                           u"DEBUG BulkOperations Renaming \"web-SERVER_01.corp\" to \"Web-Server_01.Corp\""_s,
                           u"INFO BulkOperations Normalize completed. Names changed: 1"_s}));
    EXPECT_EQ(changed, QList<TComputerListItem*>({items[0].Item}));
    EXPECT_EQ(BulkTree(list), QStringList({u"C Web-Server_01.Corp | "_s, u"C Done | "_s}));
}

TEST(ComputerListBulkOperations, RenameModesTable)
{
    struct TCase
    {
        TRenameMode Mode;
        QString Value;
        QString ReplaceTo;
        QStringList Expected;
    };
    // Prefix, suffix and search text are compared without regard to case: "lab-" is cut from
    // LAB-pc1, and "C1" from its end gives LAB-p. Names that would stay the same are left out, so
    // replacing "pc" by "pc" yields an empty list. A value of blanks yields one too.
    const TCase cases[] = {
        {TRenameMode::rmAddPrefix, u"x-"_s, {}, {u"LAB-pc1 -> x-LAB-pc1"_s, u"pc2 -> x-pc2"_s, u"lab- -> x-lab-"_s}},
        {TRenameMode::rmAddSuffix,
         u".corp"_s,
         {},
         {u"LAB-pc1 -> LAB-pc1.corp"_s, u"pc2 -> pc2.corp"_s, u"lab- -> lab-.corp"_s}},
        {TRenameMode::rmRemovePrefix, u"lab-"_s, {}, {u"LAB-pc1 -> pc1"_s}}, // "lab-" alone would become empty
        {TRenameMode::rmRemoveSuffix, u"C1"_s, {}, {u"LAB-pc1 -> LAB-p"_s}},
        {TRenameMode::rmReplace, u"PC"_s, u"srv"_s, {u"LAB-pc1 -> LAB-srv1"_s, u"pc2 -> srv2"_s}},
        {TRenameMode::rmReplace, u"pc"_s, u"pc"_s, {}},
        {TRenameMode::rmAddPrefix, u"  "_s, {}, {}},
    };
    TComputerList list;
    AddBulkComputer(list, u"LAB-pc1"_s);
    AddBulkComputer(list, u"pc2"_s);
    AddBulkComputer(list, u"lab-"_s);
    TBulkOperationsEngine engine(&list);
    for (const TCase& c : cases)
    {
        QStringList got;
        // Collecting doesn't rename anything, so every row of the table starts from the same three
        // names and one engine serves them all.
        for (const TBulkAffectedItem& item : engine.CollectForRename(c.Mode, c.Value, c.ReplaceTo))
            got.append(item.Info + u" -> " + item.NewValue);
        EXPECT_EQ(got, c.Expected) << int(c.Mode) << " " << c.Value.toStdString();
    }
}

TEST(ComputerListBulkOperations, RenameStopsAtAnInvalidNameAndKeepsEarlierChanges)
{
    TComputerList list;
    TComputerObject* a = AddBulkComputer(list, u"a"_s);
    TComputerObject* b = AddBulkComputer(list, u"b"_s);
    TComputerObject* c = AddBulkComputer(list, u"c"_s);
    TBulkOperationsEngine engine(&list);
    // Built by hand, so that a name with a bar, which the list refuses, sits between two good
    // ones.
    const TBulkAffectedItems items = {{a, u"a"_s, u"a2"_s}, {b, u"b"_s, u"b|2"_s}, {c, u"c"_s, u"c2"_s}};
    EXPECT_THROW(engine.Rename(items), EComputerListArgumentError);
    // The items are applied in order and there is no rollback: a is already a2 when b fails, and c
    // is never reached.
    EXPECT_EQ(BulkTree(list), QStringList({u"C a2 | "_s, u"C b | "_s, u"C c | "_s}));
}

TEST(ComputerListBulkOperations, PrefixAndSubnetGroupNames)
{
    // Depth 0 or less takes the letters ahead of the number: web01 and web-01 both give web, while
    // server has no number and 01web no letters in front, so neither gets a group. A positive
    // depth keeps that many parts between dashes: a-b-c at 2 gives a-b. A name without a dash has
    // no such prefix, and "-ab" comes back whole.
    const std::tuple<QString, int32_t, QString> prefixes[] = {
        {u"web01"_s, 0, u"web"_s}, {u"web-01"_s, 0, u"web"_s},  {u"server"_s, 0, QString()}, {u"01web"_s, 0, QString()},
        {u"a-b-c"_s, 2, u"a-b"_s}, {u"a-b-c"_s, 3, u"a-b-c"_s}, {u"a-b-c"_s, 1, u"a"_s},     {u"-ab"_s, 1, u"-ab"_s},
        {u"abc"_s, 2, QString()},  {u"ab1-x"_s, -1, u"ab"_s},
    };
    for (const auto& [name, depth, expected] : prefixes)
        EXPECT_EQ(PrefixGroupName(name, depth), expected) << name.toStdString() << " " << depth;

    const std::tuple<QString, int32_t, TSubnetFormat, QString> subnets[] = {
        {u"10.1.2.3"_s, 0, TSubnetFormat::sfCIDR, u"10.1.2.0/24"_s},
        {u"10.1.2.3"_s, 0, TSubnetFormat::sfWildcard, u"10.1.2.x"_s},
        {u"10.1.2.3"_s, 1, TSubnetFormat::sfCIDR, u"10.1.0.0/16"_s},
        {u"10.1.2.3"_s, 1, TSubnetFormat::sfWildcard, u"10.1.x.x"_s},
        {u"10.1.2.3"_s, 2, TSubnetFormat::sfCIDR, u"10.0.0.0/8"_s},
        {u"10.1.2.3"_s, 2, TSubnetFormat::sfWildcard, u"10.x.x.x"_s},
        {u"10.1.2.3"_s, 9, TSubnetFormat::sfCIDR, u"10.1.2.0/24"_s},
        {u"10.1.2.3"_s, 0, TSubnetFormat(5), QString()},
        {u"web01"_s, 0, TSubnetFormat::sfCIDR, QString()},
        {u"10.1.2.300"_s, 0, TSubnetFormat::sfCIDR, QString()},
    };
    for (const auto& [name, choice, format, expected] : subnets)
        EXPECT_EQ(SubnetGroupName(name, choice, format), expected) << name.toStdString() << " " << choice;
}

TEST(ComputerListBulkOperations, GroupByReusesExistingGroupsAndIsStableAfterwards)
{
    TComputerList list;
    TGroupObject* existing = AddBulkGroup(list, u"10.1.2.0/24"_s);
    AddBulkComputer(list, u"10.1.2.3"_s);
    AddBulkComputer(list, u"10.9.9.9"_s);
    AddBulkComputer(*AddBulkGroup(list, u"old"_s), u"10.9.9.8"_s);
    AddBulkComputer(list, u"web01"_s); // no address: no target group
    TBulkOperationsEngine engine(&list);

    const TBulkAffectedItems items = engine.CollectForGroupBy(TGroupByCriteria::gbcSubnet, 0, TSubnetFormat::sfCIDR);
    EXPECT_EQ(BulkNames(items),
              QStringList({u"10.1.2.3 [10.1.2.3] -> 10.1.2.0/24"_s, u"10.9.9.9 [10.9.9.9] -> 10.9.9.0/24"_s,
                           u"10.9.9.8 [old\\10.9.9.8] -> 10.9.9.0/24"_s}));
    TestSupport::TLogCapture log;
    engine.GroupBy(items);
    EXPECT_EQ(log.Finish().last(), u"INFO BulkOperations GroupBy completed. Computers moved: 3, Groups created: 1"_s);
    // The new group goes to the end of the root, and "old" stays behind although it is now empty.
    EXPECT_EQ(BulkTree(list), QStringList({u"G 10.1.2.0/24"_s, u"  C 10.1.2.3 | "_s, u"G old"_s, u"C web01 | "_s,
                                           u"G 10.9.9.0/24"_s, u"  C 10.9.9.9 | "_s, u"  C 10.9.9.8 | "_s}));
    EXPECT_EQ(existing->ChildCount(), 1);
    // Running it again finds nothing, as every computer with an address is now in its target
    // group.
    EXPECT_TRUE(engine.CollectForGroupBy(TGroupByCriteria::gbcSubnet, 0, TSubnetFormat::sfCIDR).isEmpty());

    // A group of the target name in another letter case counts as the target.
    existing->SetName(u"10.1.2.X"_s);
    EXPECT_EQ(BulkNames(engine.CollectForGroupBy(TGroupByCriteria::gbcSubnet, 0, TSubnetFormat::sfWildcard)),
              QStringList({u"10.9.9.9 [10.9.9.0/24\\10.9.9.9] -> 10.9.9.x"_s,
                           u"10.9.9.8 [10.9.9.0/24\\10.9.9.8] -> 10.9.9.x"_s}));
}

TEST(ComputerListBulkOperations, GroupByDomainAndPrefix)
{
    TComputerList list;
    AddBulkComputer(list, u"pc1.corp.example"_s);
    AddBulkComputer(list, u"standalone"_s);
    AddBulkComputer(list, u"web01"_s);
    TBulkOperationsEngine engine(&list);
    // The domain is what follows the first dot, so pc1.corp.example goes to corp.example. The two
    // names without a dot have no domain and are left out.
    EXPECT_EQ(BulkNames(engine.CollectForGroupBy(TGroupByCriteria::gbcDomain, 0, TSubnetFormat::sfWildcard)),
              QStringList({u"pc1.corp.example [pc1.corp.example] -> corp.example"_s}));
    // By prefix, pc1 gives pc and web01 gives web; "standalone" has no number and therefore no
    // prefix group.
    EXPECT_EQ(BulkNames(engine.CollectForGroupBy(TGroupByCriteria::gbcPrefix, 0, TSubnetFormat::sfWildcard)),
              QStringList({u"pc1.corp.example [pc1.corp.example] -> pc"_s, u"web01 [web01] -> web"_s}));
}

TEST(ComputerListBulkDescriptions, FilterModesAndPlaceholders)
{
    // Without wildcards the filter is a search inside the name, so "eb0" finds WEB01. With one it
    // becomes a mask for the whole name, and "web?" fails because two characters follow "web". An
    // empty filter lets everything through.
    const std::tuple<QString, QString, bool> filters[] = {
        {u"WEB01"_s, QString(), true}, {u"WEB01"_s, u"eb0"_s, true},  {u"WEB01"_s, u"web?"_s, false},
        {u"WEB01"_s, u"web*"_s, true}, {u"WEB01"_s, u"xyz"_s, false},
    };
    for (const auto& [name, pattern, expected] : filters)
        EXPECT_EQ(DescriptionFilterMatches(name, pattern), expected) << pattern.toStdString();

    TComputerList list;
    TComputerObject* top = AddBulkComputer(list, u"web-01"_s, u"Old"_s);
    TComputerObject* nested = AddBulkComputer(*AddBulkGroup(list, u"Farm"_s), u"a-b-c"_s);
    // Placeholder names ignore case. {name}, {ip} and {mac} take the values passed in, so {name}
    // gives "n" and not web-01. {GROUP} is empty for a computer at the root.
    EXPECT_EQ(ExpandDescriptionTemplate(u"{GROUP}|{prefix}|{suffix}|{Desc}|{upper}|{lower}|{name}|{ip}|{mac}"_s, *top,
                                        u"n"_s, u"1.2.3.4"_s, u"m"_s),
              u"|web|01|Old|WEB-01|web-01|n|1.2.3.4|m"_s);
    // With several dashes the last one separates prefix from suffix: a-b and c. {prefix1} and
    // {prefix2} count parts from the front: a, then a-b.
    EXPECT_EQ(ExpandDescriptionTemplate(u"{group}:{prefix}:{prefix1}:{prefix2}:{suffix}"_s, *nested, {}, {}, {}),
              u"Farm:a-b:a:a-b:c"_s);
    // Without a dash, prefix and suffix are both the whole name, while {prefix1} is empty. The
    // computer has no parent here.
    TComputerObject plain(u"server"_s, QString());
    EXPECT_EQ(ExpandDescriptionTemplate(u"{prefix}/{suffix}/{prefix1}"_s, plain, {}, {}, {}), u"server/server/"_s);

    // Each mode is applied to the description "Old". Clear and copy ignore the value "x", replace
    // finds "OLD" regardless of case, and a mode outside the enum returns the description
    // unchanged.
    const std::tuple<TDescriptionMode, QString, QString, QString> modes[] = {
        {TDescriptionMode::dmSetFromTemplate, u"[{desc}]"_s, {}, u"[Old]"_s},
        {TDescriptionMode::dmClear, u"x"_s, {}, QString()},
        {TDescriptionMode::dmCopyFromName, u"x"_s, {}, u"web-01"_s},
        {TDescriptionMode::dmAddPrefix, u"P "_s, {}, u"P Old"_s},
        {TDescriptionMode::dmAddSuffix, u" S"_s, {}, u"Old S"_s},
        {TDescriptionMode::dmReplace, u"OLD"_s, u"New"_s, u"New"_s},
        {TDescriptionMode(9), u"x"_s, {}, u"Old"_s},
    };
    for (const auto& [mode, value, replaceWith, expected] : modes)
        EXPECT_EQ(ApplyDescriptionMode(mode, *top, value, replaceWith, top->Name(), {}), expected) << int(mode);
    // On an empty description, prefix and suffix give just the added text, with its space kept.
    EXPECT_EQ(ApplyDescriptionMode(TDescriptionMode::dmAddSuffix, *nested, u" S"_s, {}, {}, {}), u" S"_s);
    EXPECT_EQ(ApplyDescriptionMode(TDescriptionMode::dmAddPrefix, *nested, u"P "_s, {}, {}, {}), u"P "_s);
}

TEST(ComputerListBulkDescriptions, CollectWithoutLookupsRunsInOrderWithoutCallbacks)
{
    TComputerList list;
    AddBulkComputer(list, u"web1"_s, u"has"_s);
    AddBulkComputer(list, u"web2"_s);
    AddBulkComputer(list, u"db1"_s, u"db"_s);
    TBulkOperationsEngine engine(&list);
    int calls = 0;
    // Both callbacks raise the same counter, so the check for 0 further down covers progress and
    // item reports together. A collection that needs no lookup hands back its result without
    // reporting on the way.
    auto progress = [&](int32_t, int32_t) { ++calls; };
    auto itemCallback = [&](const TBulkAffectedItem&) { ++calls; };

    // "WEB" without wildcards matches inside the name and ignores case, which selects web1 and
    // web2 but not db1.
    EXPECT_EQ(BulkNames(engine.CollectForFormatDescriptions(TDescriptionMode::dmSetFromTemplate, u"WEB"_s, u"{upper}"_s,
                                                            {}, false, nullptr, progress, itemCallback)),
              QStringList({u"web1 [has] -> WEB1"_s, u"web2 [] -> WEB2"_s}));
    // The flag set to true limits the run to computers without a description. web1 and db1 have
    // one, so web2 remains.
    EXPECT_EQ(BulkNames(engine.CollectForFormatDescriptions(TDescriptionMode::dmSetFromTemplate, {}, u"{upper}"_s, {},
                                                            true, nullptr, progress, itemCallback)),
              QStringList({u"web2 [] -> WEB2"_s}));
    EXPECT_EQ(calls, 0);

    // web2 has no description to clear. Its value wouldn't change, so it isn't collected.
    const TBulkAffectedItems cleared =
        engine.CollectForFormatDescriptions(TDescriptionMode::dmClear, {}, {}, {}, false, nullptr, {}, {});
    EXPECT_EQ(BulkNames(cleared), QStringList({u"web1 [has] -> "_s, u"db1 [db] -> "_s}));
    int changed = 0;
    engine.SetOnItemChanged([&](TComputerListItem*) { ++changed; });
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    engine.FormatDescriptions(cleared);
    EXPECT_EQ(log.Finish(),
              QStringList({u"INFO BulkOperations Formatting 2 description(s)"_s,
                           u"DEBUG BulkOperations Updated description for \"web1\": \"has\" -> \"\""_s,
                           u"DEBUG BulkOperations Updated description for \"db1\": \"db\" -> \"\""_s,
                           u"INFO BulkOperations Format descriptions completed. Descriptions updated: 2"_s}));
    // The callback comes once for each description written, matching the count in the last log
    // line.
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(BulkTree(list), QStringList({u"C web1 | "_s, u"C web2 | "_s, u"C db1 | "_s}));

    TCancellationTokenSource source;
    // Cancelled before the start: even the run without lookups checks the token and returns
    // nothing, although all three computers would qualify.
    source.Cancel();
    EXPECT_TRUE(engine
                    .CollectForFormatDescriptions(TDescriptionMode::dmCopyFromName, {}, {}, {}, false,
                                                  source.GetToken(), {}, {})
                    .isEmpty());
}

// Addresses with "{ip}" take the parallel path without any network lookup: the address is the name.
TEST(ComputerListBulkDescriptions, ParallelCollectReportsEveryItemAndProgress)
{
    TComputerList list;
    for (int i = 1; i <= 40; ++i)
        AddBulkComputer(list, u"127.0.0."_s + QString::number(i));
    AddBulkComputer(list, u"127.0.0.99"_s, u"at 127.0.0.99"_s); // unchanged: not collected
    TBulkOperationsEngine engine(&list);
    // Guards the progress list, since reports can come from several worker threads at once. The
    // set of reported items needs no lock of its own here, because the engine calls the item
    // callback under the lock of its run.
    std::mutex lock;
    QSet<TComputerListItem*> reported;
    QList<int32_t> progress;
    const TBulkAffectedItems items = engine.CollectForFormatDescriptions(
        TDescriptionMode::dmSetFromTemplate, {}, u"at {IP}"_s, {}, false, nullptr,
        [&](int32_t processed, int32_t total)
        {
            std::lock_guard guard(lock);
            // The total counts the computers looked at, 40 plus the unchanged one, and not the
            // items collected.
            EXPECT_EQ(total, 41);
            progress.append(processed);
        },
        [&](const TBulkAffectedItem& item) { reported.insert(item.Item); });
    ASSERT_EQ(items.size(), 40);
    // Compared as sets, because parallel workers finish in no fixed order.
    QSet<TComputerListItem*> collected;
    for (const TBulkAffectedItem& item : items)
    {
        EXPECT_EQ(item.NewValue, u"at "_s + item.Item->Name());
        collected.insert(item.Item);
    }
    EXPECT_EQ(collected, reported);
    // Reports may arrive out of order, so they are sorted first. There must be 41 of them, one per
    // computer, with 41 as the highest.
    std::sort(progress.begin(), progress.end());
    ASSERT_EQ(progress.size(), 41);
    EXPECT_EQ(progress.last(), 41);
}

TEST(ComputerListBulkDescriptions, CancellingAPreviewKeepsExactlyTheReportedItems)
{
    TComputerList list;
    for (int i = 1; i <= 200; ++i)
        AddBulkComputer(list, u"127.0.1."_s + QString::number(i));
    TBulkOperationsEngine engine(&list);
    TCancellationTokenSource source;
    QList<TComputerListItem*> reported;
    // The preview runs on a pool task as the dialog runs it; the item callback cancels after three items.
    QFuture<TBulkAffectedItems> preview = QtConcurrent::run(
        [&]
        {
            return engine.CollectForFormatDescriptions(TDescriptionMode::dmSetFromTemplate, {}, u"{ip}"_s, {}, false,
                                                       source.GetToken(), {},
                                                       [&](const TBulkAffectedItem& item)
                                                       {
                                                           reported.append(item.Item); // called under the run's lock
                                                           if (reported.size() == 3)
                                                               source.Cancel();
                                                       });
        });
    // Blocks until the task is done; after that, "reported" can be read here without a lock.
    const TBulkAffectedItems items = preview.result();
    // With 200 computers, other workers may well be busy when the third item cancels the run. What
    // they finish afterwards must be neither reported nor returned, so the dialog's rows and the
    // result agree.
    ASSERT_EQ(items.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(items[i].Item, reported[i]);
}
