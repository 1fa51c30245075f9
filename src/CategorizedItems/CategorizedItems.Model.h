// The in-memory model of categorized items: named items grouped into named, ordered categories, and an
// owning collection of categories. User tools and message presets plug in by deriving an item class from
// TBaseCategorizedItem, a category from TBaseCategory<TItem> and a collection from TBaseCategoryCollection.
//
// Positions: after every insert, remove, extract or move the element at index i has DisplayOrder i; AddItem
// and AddCategory append with DisplayOrder = the count before the add and renumber nothing else; sorting
// reorders without renumbering. Names compare with ASCII letters folded only (CompareTextAscii).
#pragma once

#include "Common.AsciiText.h"
#include "Common.Exception.h"
#include "LangChanger.Core.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What an import did; all counters start at 0.
struct TCategorizedImportStats
{
    int32_t ItemsAdded = 0;
    int32_t DuplicatesSkipped = 0;
    int32_t InvalidSkipped = 0;
    int32_t CategoriesAdded = 0;
    int32_t CategoriesReused = 0;
};

class TBaseCategorizedItem
{
public:
    TBaseCategorizedItem() = default;
    virtual ~TBaseCategorizedItem() = default;

    int ID() const { return FID; }
    const QString& Name() const { return FName; }
    int DisplayOrder() const { return FDisplayOrder; }
    QString ImageName() const { return GetImageName(); }

    virtual void SetID(int value) { FID = value; }
    virtual void SetName(const QString& value) { FName = value; }
    virtual void SetDisplayOrder(int value) { FDisplayOrder = value; }
    virtual void SetImageName(const QString& value) { FImageName = value; }
    virtual QString GetImageName() const { return FImageName; }

    // Copies another item's values. The base refuses every source; item classes copy their own kind.
    virtual void Assign(const TBaseCategorizedItem& source);
    // True when the name, trimmed of characters up to code 32, is not empty.
    virtual bool IsValid() const;
    // A new item of the same class carrying every field, the ID included.
    virtual std::unique_ptr<TBaseCategorizedItem> Clone() const;
    // The same name under ASCII case folding; item classes add their own fields. False for null.
    virtual bool Equals(const TBaseCategorizedItem* other) const;
    // A text that items which Equals each other share (the merge import's hash key): the folded name here;
    // item classes that compare more fields add them.
    virtual QString MergeKey() const;

protected:
    TBaseCategorizedItem(const TBaseCategorizedItem&) = default;
    TBaseCategorizedItem& operator=(const TBaseCategorizedItem&) = default;
    // Copies the four base fields.
    void CopyBaseFields(const TBaseCategorizedItem& source);

private:
    int FID = 0;
    QString FName;
    int FDisplayOrder = 0;
    QString FImageName;
};

namespace CategorizedItems
{
// True when the text, trimmed of characters up to code 32 at both ends, is not empty.
bool HasTrimmedText(const QString& text);
[[noreturn]] void RaiseItemNil();
[[noreturn]] void RaiseIndexOutOfRange(int index, int count);

// A list move (take out, re-insert at the target) followed by renumbering; callers check the indexes.
template <typename TElement> void MoveElement(std::vector<std::unique_ptr<TElement>>& list, int from, int to)
{
    auto element = std::move(list[size_t(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, std::move(element));
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->SetDisplayOrder(int(i));
}

template <typename TElement>
int IndexOfElement(const std::vector<std::unique_ptr<TElement>>& list, const TElement* element)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == element)
            return int(i);
    return -1;
}

// The item's clone as its own class; an item class whose Clone returns another class is a programming error.
template <typename TItem> std::unique_ptr<TItem> CloneItem(const TItem& item)
{
    std::unique_ptr<TBaseCategorizedItem> clone = item.Clone();
    if (!dynamic_cast<TItem*>(clone.get()))
        throw EConvertError(QStringLiteral("Clone of an item returned an object of another class"));
    return std::unique_ptr<TItem>(static_cast<TItem*>(clone.release()));
}
} // namespace CategorizedItems

template <typename TItem> class TBaseCategory
{
public:
    using TItemType = TItem;
    using TItemList = std::vector<std::unique_ptr<TItem>>;

    TBaseCategory() = default;
    virtual ~TBaseCategory() = default;
    TBaseCategory(const TBaseCategory&) = delete;
    TBaseCategory& operator=(const TBaseCategory&) = delete;

    int ID() const { return FID; }
    void SetID(int value) { FID = value; }
    const QString& Name() const { return FName; }
    void SetName(const QString& value) { FName = value; }
    int DisplayOrder() const { return FDisplayOrder; }
    void SetDisplayOrder(int value) { FDisplayOrder = value; }
    const QString& ImageName() const { return FImageName; }
    void SetImageName(const QString& value) { FImageName = value; }
    QString DisplayName() const { return GetDisplayName(); }

    const TItemList& Items() const { return FItems; }
    // The owned list itself, for loaders that append rows in stored order without renumbering.
    TItemList& MutableItems() { return FItems; }
    int ItemCount() const { return int(FItems.size()); }
    TItem* Item(int index) const { return FItems.at(size_t(index)).get(); }

    virtual QString GetDisplayName() const { return FName; }

    TItem* AddItem(std::unique_ptr<TItem> item)
    {
        if (!item)
            CategorizedItems::RaiseItemNil();
        item->SetDisplayOrder(ItemCount());
        FItems.push_back(std::move(item));
        return FItems.back().get();
    }

    TItem* InsertItem(int index, std::unique_ptr<TItem> item)
    {
        if (!item)
            CategorizedItems::RaiseItemNil();
        if (index < 0 || index > ItemCount())
            CategorizedItems::RaiseIndexOutOfRange(index, ItemCount());
        TItem* result = item.get();
        FItems.insert(FItems.begin() + index, std::move(item));
        UpdateItemsDisplayOrder();
        return result;
    }

    bool RemoveItem(const TItem* item)
    {
        const int index = CategorizedItems::IndexOfElement(FItems, item);
        if (index < 0)
            return false;
        FItems.erase(FItems.begin() + index);
        UpdateItemsDisplayOrder();
        return true;
    }

    // Removes the item without freeing it: the caller owns it. Renumbers in every case.
    std::unique_ptr<TItem> ExtractItem(const TItem* item)
    {
        std::unique_ptr<TItem> result;
        const int index = CategorizedItems::IndexOfElement(FItems, item);
        if (index >= 0)
        {
            result = std::move(FItems[size_t(index)]);
            FItems.erase(FItems.begin() + index);
        }
        UpdateItemsDisplayOrder();
        return result;
    }

    void ClearItems() { FItems.clear(); }

    TItem* FindItemByName(const QString& name) const
    {
        for (const auto& item : FItems)
            if (SameTextAscii(item->Name(), name))
                return item.get();
        return nullptr;
    }

    TItem* FindItemByID(int id) const
    {
        for (const auto& item : FItems)
            if (item->ID() == id)
                return item.get();
        return nullptr;
    }

    int IndexOfItem(const TItem* item) const { return CategorizedItems::IndexOfElement(FItems, item); }

    void MoveItemUp(const TItem* item) { MoveItemUp(IndexOfItem(item)); }
    void MoveItemDown(const TItem* item) { MoveItemDown(IndexOfItem(item)); }
    void MoveItemUp(int index)
    {
        if (index > 0 && index < ItemCount())
            CategorizedItems::MoveElement(FItems, index, index - 1);
    }
    void MoveItemDown(int index)
    {
        if (index >= 0 && index < ItemCount() - 1)
            CategorizedItems::MoveElement(FItems, index, index + 1);
    }
    void MoveItemToPosition(const TItem* item, int newIndex) { MoveItemToPosition(IndexOfItem(item), newIndex); }
    void MoveItemToPosition(int oldIndex, int newIndex)
    {
        if (oldIndex >= 0 && oldIndex < ItemCount() && newIndex >= 0 && newIndex < ItemCount())
            CategorizedItems::MoveElement(FItems, oldIndex, newIndex);
    }

    void SortItemsByDisplayOrder()
    {
        std::sort(FItems.begin(), FItems.end(),
                  [](const auto& a, const auto& b) { return a->DisplayOrder() < b->DisplayOrder(); });
    }
    void SortItemsByName()
    {
        std::sort(FItems.begin(), FItems.end(),
                  [](const auto& a, const auto& b) { return CompareTextAscii(a->Name(), b->Name()) < 0; });
    }

    void UpdateItemsDisplayOrder()
    {
        for (size_t i = 0; i < FItems.size(); ++i)
            FItems[i]->SetDisplayOrder(int(i));
    }

    // Copies name, display order and image name (not the ID: the target keeps its identity) and replaces
    // the items with clones of the source's, renumbered 0, 1, 2 ...
    virtual void AssignFrom(const TBaseCategory* source)
    {
        if (!source)
            throw Exception(TLangChanger::T(QStringLiteral("Source category cannot be nil")));
        if (source == this)
            return;
        FName = source->FName;
        FDisplayOrder = source->FDisplayOrder;
        FImageName = source->FImageName;
        FItems.clear();
        for (const auto& item : source->FItems)
            AddItem(CategorizedItems::CloneItem(*item));
    }

    // A copy of the category as the given class (a category class with a parameterless constructor),
    // the ID included; the item clones are renumbered in list order.
    template <typename TCategory = TBaseCategory> std::unique_ptr<TCategory> CloneAs() const
    {
        auto clone = std::make_unique<TCategory>();
        clone->AssignFrom(this);
        clone->SetDisplayOrder(FDisplayOrder);
        clone->SetID(FID);
        return clone;
    }
    virtual std::unique_ptr<TBaseCategory> Clone() const { return CloneAs<TBaseCategory>(); }

    // A trimmed name that is not empty and only valid items.
    virtual bool IsValid() const
    {
        if (!CategorizedItems::HasTrimmedText(FName))
            return false;
        return std::all_of(FItems.begin(), FItems.end(), [](const auto& item) { return item->IsValid(); });
    }

private:
    int FID = 0;
    QString FName;
    int FDisplayOrder = 0;
    QString FImageName;
    TItemList FItems;
};

template <typename TItem, typename TCategory> class TBaseCategoryCollection
{
public:
    using TItemType = TItem;
    using TCategoryType = TCategory;
    using TCategoryList = std::vector<std::unique_ptr<TCategory>>;

    TBaseCategoryCollection() = default;
    virtual ~TBaseCategoryCollection() = default;
    TBaseCategoryCollection(const TBaseCategoryCollection&) = delete;
    TBaseCategoryCollection& operator=(const TBaseCategoryCollection&) = delete;

    // The plain list operations: none of them renumbers.
    int Count() const { return int(FCategories.size()); }
    TCategory* operator[](int index) const { return FCategories.at(size_t(index)).get(); }
    TCategory* Add(std::unique_ptr<TCategory> category)
    {
        FCategories.push_back(std::move(category));
        return FCategories.back().get();
    }
    void Clear() { FCategories.clear(); }
    // Appends every category of the source as it stands (IDs and display orders kept); the source is left empty.
    void TakeAllFrom(TBaseCategoryCollection& source)
    {
        for (auto& category : source.FCategories)
            FCategories.push_back(std::move(category));
        source.FCategories.clear();
    }
    const TCategoryList& Categories() const { return FCategories; }
    typename TCategoryList::const_iterator begin() const { return FCategories.begin(); }
    typename TCategoryList::const_iterator end() const { return FCategories.end(); }

    TCategory* AddCategory(const QString& name)
    {
        auto category = std::make_unique<TCategory>();
        category->SetName(name);
        TCategory* result = Add(std::move(category));
        result->SetDisplayOrder(Count() - 1);
        return result;
    }

    TCategory* InsertCategory(int index, const QString& name)
    {
        if (index < 0 || index > Count())
            CategorizedItems::RaiseIndexOutOfRange(index, Count());
        auto category = std::make_unique<TCategory>();
        category->SetName(name);
        TCategory* result = category.get();
        FCategories.insert(FCategories.begin() + index, std::move(category));
        UpdateCategoriesDisplayOrder();
        return result;
    }

    bool RemoveCategory(const TCategory* category)
    {
        const int index = IndexOfCategory(category);
        if (index < 0)
            return false;
        FCategories.erase(FCategories.begin() + index);
        UpdateCategoriesDisplayOrder();
        return true;
    }
    bool RemoveCategory(const QString& name)
    {
        const TCategory* category = FindCategoryByName(name);
        return category && RemoveCategory(category);
    }

    TCategory* FindCategoryByName(const QString& name) const
    {
        for (const auto& category : FCategories)
            if (SameTextAscii(category->Name(), name))
                return category.get();
        return nullptr;
    }
    TCategory* FindCategoryByID(int id) const
    {
        for (const auto& category : FCategories)
            if (category->ID() == id)
                return category.get();
        return nullptr;
    }
    TItem* FindItemByName(const QString& name) const
    {
        for (const auto& category : FCategories)
            if (TItem* item = category->FindItemByName(name))
                return item;
        return nullptr;
    }
    TItem* FindItemByID(int id) const
    {
        for (const auto& category : FCategories)
            if (TItem* item = category->FindItemByID(id))
                return item;
        return nullptr;
    }

    int IndexOfCategory(const TCategory* category) const
    {
        return CategorizedItems::IndexOfElement(FCategories, category);
    }

    void MoveCategoryUp(const TCategory* category) { MoveCategoryUp(IndexOfCategory(category)); }
    void MoveCategoryDown(const TCategory* category) { MoveCategoryDown(IndexOfCategory(category)); }
    void MoveCategoryUp(int index)
    {
        if (index > 0 && index < Count())
            CategorizedItems::MoveElement(FCategories, index, index - 1);
    }
    void MoveCategoryDown(int index)
    {
        if (index >= 0 && index < Count() - 1)
            CategorizedItems::MoveElement(FCategories, index, index + 1);
    }
    void MoveCategoryToPosition(const TCategory* category, int newIndex)
    {
        MoveCategoryToPosition(IndexOfCategory(category), newIndex);
    }
    void MoveCategoryToPosition(int oldIndex, int newIndex)
    {
        if (oldIndex >= 0 && oldIndex < Count() && newIndex >= 0 && newIndex < Count())
            CategorizedItems::MoveElement(FCategories, oldIndex, newIndex);
    }

    void SortByDisplayOrder()
    {
        std::sort(FCategories.begin(), FCategories.end(),
                  [](const auto& a, const auto& b) { return a->DisplayOrder() < b->DisplayOrder(); });
    }
    void SortByName()
    {
        std::sort(FCategories.begin(), FCategories.end(),
                  [](const auto& a, const auto& b) { return CompareTextAscii(a->Name(), b->Name()) < 0; });
    }
    void UpdateCategoriesDisplayOrder()
    {
        for (size_t i = 0; i < FCategories.size(); ++i)
            FCategories[i]->SetDisplayOrder(int(i));
    }

    virtual bool IsValid() const
    {
        return std::all_of(FCategories.begin(), FCategories.end(), [](const auto& c) { return c->IsValid(); });
    }

    // Appends a clone of every category of the source, each keeping its ID and DisplayOrder.
    void AppendClonesOf(const TBaseCategoryCollection& source)
    {
        for (const auto& category : source.FCategories)
            Add(category->template CloneAs<TCategory>());
    }

    // A copy of the collection: a clone of every category in list order, each keeping its DisplayOrder.
    // Clones take the collection's category class, so its overrides (a translated display name) still apply.
    virtual std::unique_ptr<TBaseCategoryCollection> Clone() const
    {
        auto clone = std::make_unique<TBaseCategoryCollection>();
        clone->AppendClonesOf(*this);
        return clone;
    }

private:
    TCategoryList FCategories;
};

namespace CategorizedItems
{
// The merge import of a loaded collection into the target: categories matched by name (ASCII case folded) or
// appended (with the loaded image name); invalid items counted and skipped; an item equal to one already in
// its category skipped as a duplicate; a taken name becomes "name (n)" with the first free n; every added item
// is a clone with ID 0. Categories and items are looked up by hash, so a file of many items merges in linear
// time. step runs before each loaded item with the number of items merged so far; what it throws stops the
// merge (the target then holds what was merged before).
template <typename TCategories>
void MergeCategories(TCategories& target, const TCategories& loaded, TCategorizedImportStats& stats,
                     const std::function<void(int merged)>& step = {})
{
    using TCategory = typename TCategories::TCategoryType;
    using TItem = typename TCategories::TItemType;
    // The first category of each folded name, as FindCategoryByName would find it.
    QHash<QString, TCategory*> categoriesByName;
    for (const auto& category : target.Categories())
        if (!categoriesByName.contains(LowerAscii(category->Name())))
            categoriesByName.insert(LowerAscii(category->Name()), category.get());
    struct TIndex
    {
        QHash<QString, QList<const TItem*>> ByKey;
        QSet<QString> Names;
        QHash<QString, int> NextSuffix; // names are only added, so a search for a free number goes on from here
    };
    QHash<TCategory*, TIndex> indexes;
    int merged = 0;
    for (const auto& source : loaded.Categories())
    {
        if (!source)
            continue;
        const QString categoryKey = LowerAscii(source->Name());
        TCategory* category = categoriesByName.value(categoryKey);
        if (category)
            ++stats.CategoriesReused;
        else
        {
            category = target.AddCategory(source->Name());
            category->SetImageName(source->ImageName());
            categoriesByName.insert(categoryKey, category);
            ++stats.CategoriesAdded;
        }
        auto found = indexes.find(category);
        if (found == indexes.end())
        {
            found = indexes.insert(category, TIndex());
            for (const auto& existing : category->Items())
            {
                found->ByKey[existing->MergeKey()] << existing.get();
                found->Names.insert(LowerAscii(existing->Name()));
            }
        }
        TIndex& index = *found;
        for (const auto& item : source->Items())
        {
            if (step)
                step(merged);
            ++merged;
            if (!item->IsValid())
            {
                ++stats.InvalidSkipped;
                continue;
            }
            const QList<const TItem*> sameKey = index.ByKey.value(item->MergeKey());
            if (std::any_of(sameKey.begin(), sameKey.end(),
                            [&](const TItem* existing) { return item->Equals(existing); }))
            {
                ++stats.DuplicatesSkipped;
                continue;
            }
            std::unique_ptr<TItem> clone = CloneItem(*item);
            const QString nameKey = LowerAscii(item->Name());
            if (index.Names.contains(nameKey))
            {
                int& n = index.NextSuffix[nameKey];
                QString name;
                do
                    name = item->Name() + QStringLiteral(" (") + QString::number(++n) + u')';
                while (index.Names.contains(LowerAscii(name)));
                clone->SetName(name);
            }
            clone->SetID(0);
            const TItem* added = category->AddItem(std::move(clone));
            index.ByKey[added->MergeKey()] << added;
            index.Names.insert(LowerAscii(added->Name()));
            ++stats.ItemsAdded;
        }
    }
}

// The number of items of every category.
template <typename TCategories> int CountItems(const TCategories& categories)
{
    int count = 0;
    for (const auto& category : categories.Categories())
        if (category)
            count += category->ItemCount();
    return count;
}
} // namespace CategorizedItems
