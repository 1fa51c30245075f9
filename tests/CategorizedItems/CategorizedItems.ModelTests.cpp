/*
 * Tests the in-memory model of notes, categories and collections, without a database. Tests build
 * small lists, change them and compare names and display orders. The central rule is that list
 * position and display order are separate values: some operations renumber the orders from 0 to
 * match the positions, while others leave them alone. The tests also fix how names compare, what
 * makes an entry valid, and which parts of an object's identity a copy takes over.
 */
#include "CategorizedItemsTestKind.h"

#include <gtest/gtest.h>

namespace
{
// Gives the stored orders in list sequence, so a result such as 5, 9, 2 shows that positions and
// orders have drifted apart.
std::vector<int> Orders(const TNoteCategory& category)
{
    std::vector<int> result;
    for (const auto& item : category.Items())
        result.push_back(item->DisplayOrder());
    return result;
}

QStringList Names(const TNoteCategory& category)
{
    QStringList result;
    for (const auto& item : category.Items())
        result << item->Name();
    return result;
}
} // namespace

TEST(CategorizedModel, AddAppendsWithoutRenumberingAndRemoveRenumbers)
{
    TNoteCategory category;
    category.AddNote(QStringLiteral("a"));
    TNote* middle = category.AddNote(QStringLiteral("b"));
    category.AddNote(QStringLiteral("c"));
    EXPECT_EQ(Orders(category), (std::vector<int>{0, 1, 2}));
    // Removing "b" closes the gap: "c" moves from order 2 to 1.
    EXPECT_TRUE(category.RemoveItem(middle));
    EXPECT_EQ(Orders(category), (std::vector<int>{0, 1}));

    // Stored positions 5 and 9 stay; the new item takes the count before the add.
    category.Item(0)->SetDisplayOrder(5);
    category.Item(1)->SetDisplayOrder(9);
    category.AddNote(QStringLiteral("d"));
    EXPECT_EQ(Orders(category), (std::vector<int>{5, 9, 2}));

    category.InsertItem(0, std::make_unique<TNote>(QStringLiteral("e"), QString()));
    // Inserting renumbers the whole list, so the orders 5, 9 and 2 are lost, unlike with an
    // append.
    EXPECT_EQ(Orders(category), (std::vector<int>{0, 1, 2, 3}));
    // With four items the end position is 4, so 5 is refused. Neither this call nor the null item
    // changes the list, as the count shows.
    EXPECT_THROW(category.InsertItem(5, std::make_unique<TNote>()), EArgumentOutOfRangeException);
    EXPECT_THROW(category.AddItem(nullptr), Exception);
    EXPECT_EQ(category.ItemCount(), 4);

    // Extracting hands ownership to the caller: the item lives on outside the list, and the
    // remaining ones are renumbered.
    std::unique_ptr<TNote> extracted = category.ExtractItem(category.Item(0));
    ASSERT_TRUE(extracted);
    EXPECT_EQ(extracted->Name(), QStringLiteral("e"));
    EXPECT_EQ(Orders(category), (std::vector<int>{0, 1, 2}));
}

TEST(CategorizedModel, MovesIgnoreOutOfRangeAndRenumberOtherwise)
{
    TNoteCategory category;
    for (const char* name : {"a", "b", "c"})
        category.AddNote(QString::fromLatin1(name));
    // The 7 is a marker: a renumbering would turn it into 0, so its survival proves that the
    // ignored moves touched nothing.
    category.Item(0)->SetDisplayOrder(7);

    category.MoveItemUp(0);                  // first: nothing, not even renumbering
    category.MoveItemDown(category.Item(2)); // last: nothing
    category.MoveItemToPosition(0, 3);       // target out of range
    EXPECT_EQ(Orders(category), (std::vector<int>{7, 1, 2}));

    category.MoveItemToPosition(1, 1); // same place still renumbers
    EXPECT_EQ(Orders(category), (std::vector<int>{0, 1, 2}));
    // The target is the final index: "a" leaves position 0 and ends up at 2, after "b" and "c".
    category.MoveItemToPosition(category.Item(0), 2);
    EXPECT_EQ(Names(category), (QStringList{"b", "c", "a"}));
    category.MoveItemUp(category.Item(2));
    EXPECT_EQ(Names(category), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(Orders(category), (std::vector<int>{0, 1, 2}));
}

TEST(CategorizedModel, NamesCompareWithAsciiFoldingOnly)
{
    TNoteCategory category;
    category.AddNote(QStringLiteral("NOTEPAD"));
    category.AddNote(QStringLiteral("\u00C9t\u00E9"));
    EXPECT_NE(category.FindItemByName(QStringLiteral("notepad")), nullptr);
    // The stored name starts with a capital accented letter. Just A to Z are folded, so the
    // lower-case spelling does not find it.
    EXPECT_EQ(category.FindItemByName(QStringLiteral("\u00E9t\u00E9")), nullptr);

    TNoteCategory sorted;
    for (const char* name : {"abc", "B", "ab", "a"})
        sorted.AddNote(QString::fromLatin1(name));
    sorted.SortItemsByName();
    // "B" sorts after "abc" because case is folded; by plain character codes the capital would
    // come first.
    EXPECT_EQ(Names(sorted), (QStringList{"a", "ab", "abc", "B"}));
    // Each item keeps the order from when it was added: "a" was fourth and has 3, "abc" was first
    // and has 0.
    EXPECT_EQ(Orders(sorted), (std::vector<int>{3, 2, 0, 1})); // sorting does not renumber

    TNote upper(QStringLiteral("Mail"), QStringLiteral("x"));
    TNote lower(QStringLiteral("mail"), QStringLiteral("x"));
    TBaseCategorizedItem plain;
    plain.SetName(QStringLiteral("MAIL"));
    EXPECT_TRUE(upper.Equals(&lower));
    // The plain item has no body to compare, so a matching name is enough even though the note's
    // body is "x".
    EXPECT_TRUE(plain.Equals(&upper));
    EXPECT_FALSE(upper.Equals(nullptr));
}

TEST(CategorizedModel, ValidityOfItemsCategoriesAndCollections)
{
    TNoteCategories collection;
    // An empty collection counts as valid, as does a named category without items.
    EXPECT_TRUE(collection.IsValid());
    TNoteCategory* category = collection.AddCategory(QStringLiteral("Tools"));
    EXPECT_TRUE(category->IsValid()); // a named empty category
    // Spaces, tabs and control characters do not make a name. The one invalid note makes its
    // category invalid, and that in turn the collection.
    category->AddNote(QStringLiteral(" \t\x01 "));
    EXPECT_FALSE(category->Item(0)->IsValid());
    EXPECT_FALSE(category->IsValid());
    EXPECT_FALSE(collection.IsValid());
    TNoteCategory blank;
    blank.SetName(QStringLiteral("  "));
    EXPECT_FALSE(blank.IsValid());
}

TEST(CategorizedModel, CloneKeepsIdentityAssignFromKeepsTargetIdentity)
{
    TNoteCategory source;
    source.SetID(7);
    source.SetName(QStringLiteral("Src"));
    source.SetDisplayOrder(4);
    source.SetImageName(QStringLiteral("icon"));
    source.AddNote(QStringLiteral("a"), QStringLiteral("body a"))->SetID(11);
    // Leaves a gap in the source's orders, 0 and 9, to show below that the clone numbers its items
    // anew as 0 and 1, while the category's own order 4 is kept.
    source.AddNote(QStringLiteral("b"))->SetDisplayOrder(9);

    std::unique_ptr<TNoteCategory> clone = source.CloneAs<TNoteCategory>();
    EXPECT_EQ(clone->ID(), 7);
    EXPECT_EQ(clone->DisplayOrder(), 4);
    EXPECT_EQ(clone->ImageName(), QStringLiteral("icon"));
    EXPECT_EQ(Orders(*clone), (std::vector<int>{0, 1}));
    EXPECT_EQ(clone->Item(0)->ID(), 11);
    EXPECT_EQ(clone->Item(0)->Body(), QStringLiteral("body a"));
    // The items are copied, not shared, so a change to the clone does not reach the source.
    EXPECT_NE(clone->Item(0), source.Item(0));

    TNoteCategory target;
    target.SetID(3);
    target.AddNote(QStringLiteral("old"));
    target.AssignFrom(&source);
    // Assigning replaces the name and the old items but not the id, so the target still stands for
    // its own stored row.
    EXPECT_EQ(target.ID(), 3);
    EXPECT_EQ(target.Name(), QStringLiteral("Src"));
    EXPECT_EQ(Names(target), (QStringList{"a", "b"}));
    EXPECT_THROW(target.AssignFrom(nullptr), Exception);

    TNoteCategories collection;
    collection.AddCategory(QStringLiteral("x"))->SetDisplayOrder(5);
    auto copy = collection.Clone();
    // Cloning a collection keeps the order of its categories; a renumbering would have given 0.
    EXPECT_EQ((*copy)[0]->DisplayOrder(), 5);

    TBaseCategorizedItem plain;
    TNote note;
    // Assigning between the plain item and the note fails in both directions, so no item is left
    // half copied.
    EXPECT_THROW(note.Assign(plain), EConvertError);
    EXPECT_THROW(plain.Assign(note), EConvertError);
}

TEST(CategorizedModel, CollectionOperations)
{
    TNoteCategories collection;
    collection.AddCategory(QStringLiteral("a"));
    collection.AddCategory(QStringLiteral("b"));
    collection.InsertCategory(0, QStringLiteral("c"));
    EXPECT_THROW(collection.InsertCategory(4, QStringLiteral("d")), EArgumentOutOfRangeException);
    ASSERT_EQ(collection.Count(), 3);
    EXPECT_EQ(collection[0]->Name(), QStringLiteral("c"));
    // Inserting "c" in front renumbers the categories, so "b" moves from 1 to 2.
    EXPECT_EQ(collection[2]->DisplayOrder(), 2);

    EXPECT_FALSE(collection.RemoveCategory(QStringLiteral("none")));
    EXPECT_EQ(collection.Count(), 3);
    // The name is matched without regard to case and removes "a"; "b" then closes up to position 1
    // and order 1.
    EXPECT_TRUE(collection.RemoveCategory(QStringLiteral("A")));
    EXPECT_EQ(collection[1]->Name(), QStringLiteral("b"));
    EXPECT_EQ(collection[1]->DisplayOrder(), 1);

    collection[1]->AddNote(QStringLiteral("n"))->SetID(42);
    // The collection searches the items of its categories, so the caller need not know that the
    // note is in "b".
    EXPECT_EQ(collection.FindItemByID(42)->Name(), QStringLiteral("n"));
    EXPECT_EQ(collection.FindItemByName(QStringLiteral("N"))->ID(), 42);

    collection.MoveCategoryDown(0);
    EXPECT_EQ(collection[0]->Name(), QStringLiteral("b"));
    // After the move "b" is first; the order 9 puts it behind "c" again once the list is sorted,
    // which shows that the sort goes by the stored orders and not by position.
    collection[0]->SetDisplayOrder(9);
    collection.SortByDisplayOrder();
    EXPECT_EQ(collection[1]->Name(), QStringLiteral("b"));
}
