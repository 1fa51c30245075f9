// The categorized tree manager over one categories collection: builds the tree, shows texts and icons,
// moves with Up / Down and drag and drop, adds, renames, edits and removes, validates category names and
// asks before removing. Every command changes the collection at once; OK and Cancel only decide the result,
// so callers hand the dialog a working copy and apply it on OK.
//
// A flavour derives from it, supplies its words, the category-name prompt and the item editor, and calls
// UpdateAddItemCaption at the end of its constructor (its words cannot be asked before it exists).
#pragma once

#include "CategorizedItems.Dialogs.TreeManagerBase.h"
#include "CategorizedItems.Model.h"
#include "Common.Format.h"
#include "LangChanger.Core.h"

#include <QAction>

#include <memory>

// What a node shows: a category, or an item with the category that holds it. Never owns either.
template <typename TItem, typename TCategory> struct TCategorizedNodeData : TCategorizedNodeDataBase
{
    // Says which pointers count: a category node uses Category alone, an item node uses both.
    TCategorizedNodeKind Kind = TCategorizedNodeKind::nkCategory;
    // For an item this repeats what the parent node shows, so each move to another category has to
    // update it.
    TCategory* Category = nullptr;
    // Stays null in a category node.
    TItem* Item = nullptr;
};

// Looks at the kind and not at the pointers, which DoFreeNode can set to null; callers test the
// pointers they use.
template <typename TData> bool IsCategoryNode(const TData& data)
{
    return data.Kind == TCategorizedNodeKind::nkCategory;
}

template <typename TData> bool IsItemNode(const TData& data)
{
    return data.Kind == TCategorizedNodeKind::nkItem;
}

// Keeps two parallel orders, the one in the collection and the one of the nodes. Index tests read
// the collection while node moves work on siblings, so each operation that changes one has to
// change the other in the same way. The collection and its categories must offer the calls used
// below, with elements held by smart pointers whose objects stay at their address while they are
// moved.
template <typename TItem, typename TCategory, typename TCategories>
class TGenericCategorizedTreeManager : public TBaseCategorizedTreeManager
{
public:
    using TNodeData = TCategorizedNodeData<TItem, TCategory>;

    // Raises "Categories cannot be nil" for a null collection. The image list may be null (no icons).
    TGenericCategorizedTreeManager(QWidget* owner, TCategories* categories, QObject* imageList)
        : TBaseCategorizedTreeManager(owner)
    {
        // Throwing here leaves the constructor before a node exists; the base destructor then
        // finds an empty tree.
        if (!categories)
            CategorizedTreeManager::RaiseCategoriesNil();
        // Borrowed: the caller's collection has to outlive the dialog. It is set before FillTree,
        // whose selection of a node already runs the enabled tests against it.
        FCategories = categories;
        FImageList = imageList;
        // Virtual calls made during construction reach this class and not the flavour, so nothing
        // on this path may need one of the pure virtual methods below.
        FillTree();
        UpdateActions();
    }

    // At this point DoFreeNode still resolves to this class. A flavour's own override is already
    // out of reach, so its cleanup must not depend on being called from here.
    ~TGenericCategorizedTreeManager() override { ClearTree(); }

    TCategories* Categories() const { return FCategories; }
    // The node data of a node; null for a null node.
    TNodeData* NodeDataOf(QTreeWidgetItem* node) const
    {
        // A null node or one of another type gives null. The static_cast that follows is valid
        // because NewNode gives its nodes a TNodeData record.
        auto* categorized = dynamic_cast<TCategorizedTreeNode*>(node);
        return categorized ? static_cast<TNodeData*>(categorized->Data()) : nullptr;
    }

protected:
    // actAddItem's caption: "Add %s" with the item word.
    void UpdateAddItemCaption()
    {
        // Setting the text emits QAction::changed, which carries the new caption to the button and
        // into the help text.
        actAddItem->setText(Format(TLangChanger::T(QStringLiteral("Add %s")), {GetItemWord()}));
    }

    // The index of the image named like the item's image, -1 without image list, name or such an image.
    virtual int GetItemImageIndex(const TItem* item) const
    {
        if (!FImageList || !item || item->Name().isEmpty())
            return -1;
        return ImageIndexOf(item->ImageName());
    }

    // Ask for the name of a new category, or a new name of a category; true to go on.
    virtual bool PromptNewCategoryName(QString& name) = 0;
    // The name comes in holding the present one and goes out as the user's entry; DoEdit validates
    // it afterwards.
    virtual bool PromptEditCategoryName(TCategory* category, QString& name) = 0;
    // Let the user create an item, add it to the category and return it; null when cancelled.
    virtual TItem* CreateNewItem(TCategory* category) = 0;
    // Let the user edit the item in place; true when it changed.
    virtual bool EditItem(TItem* item) = 0;

    // A category "Tools" with three items reads "Tools (3)". As the count is part of the text,
    // adding, removing or moving items calls for a repaint of the category node.
    QString DoGetText(QTreeWidgetItem* node) const override
    {
        const TNodeData* data = NodeDataOf(node);
        if (!data)
            return {};
        if (IsCategoryNode(*data))
            return data->Category
                       ? QStringLiteral("%1 (%2)").arg(data->Category->Name()).arg(data->Category->ItemCount())
                       : QString();
        return data->Item ? data->Item->Name() : QString();
    }

    // Only the node's references are dropped. The category and the item belong to the collection,
    // so freeing nodes, as ClearTree does, leaves the model as it was.
    void DoFreeNode(QTreeWidgetItem* node) override
    {
        if (TNodeData* data = NodeDataOf(node))
        {
            data->Category = nullptr;
            data->Item = nullptr;
        }
    }

    int DoGetImageIndex(QTreeWidgetItem* node, TTreeImageKind kind) const override
    {
        // State and overlay images do not exist here, and a selected node gets the same image as a
        // normal one.
        if (kind != TTreeImageKind::ikNormal && kind != TTreeImageKind::ikSelected)
            return -1;
        const TNodeData* data = NodeDataOf(node);
        if (!FImageList || !data)
            return -1;
        if (IsCategoryNode(*data))
            return GetCategoryImageIndex(node, data->Category);
        return GetItemImageIndex(data->Item);
    }

    // The mark position plays no part in the answer; it is used at the drop. An item over its own
    // category is accepted here, and MoveItemToCategory then leaves it where it is.
    bool DoDragOver(QObject* source, const QPoint& point, TDropMarkPosition) override
    {
        if (source != vstTree)
            return false;
        QTreeWidgetItem* dragged = vstTree->currentItem();
        QTreeWidgetItem* target = vstTree->itemAt(point);
        if (!dragged || !target || dragged == target)
            return false;
        const TNodeData* draggedData = NodeDataOf(dragged);
        const TNodeData* targetData = NodeDataOf(target);
        if (!draggedData || !targetData)
            return false;
        // Category onto category, item onto item, item onto category; never a category onto an item.
        return IsItemNode(*draggedData) || IsCategoryNode(*targetData);
    }

    // Outside a drag any node may open. During a drag only an item opens what it hovers over: a
    // category cannot be dropped on the items inside, so opening would not help it.
    bool DoExpanding(QTreeWidgetItem*) override
    {
        if (!vstTree->IsDragging())
            return true;
        const TNodeData* dragged = NodeDataOf(vstTree->currentItem());
        return dragged && IsItemNode(*dragged);
    }

    void DoDragDrop(QObject* source, const QPoint& point, TDropMarkPosition mode) override
    {
        if (source != vstTree)
            return;
        // The drop brings its own point, so both nodes are looked up and tested again instead of
        // being kept from the last drag move.
        QTreeWidgetItem* dragged = vstTree->currentItem();
        QTreeWidgetItem* target = vstTree->itemAt(point);
        if (!dragged || !target || dragged == target)
            return;
        TNodeData* draggedData = NodeDataOf(dragged);
        TNodeData* targetData = NodeDataOf(target);
        if (!draggedData || !targetData)
            return;
        TTreeUpdateScope update(vstTree);
        if (IsCategoryNode(*draggedData) && IsCategoryNode(*targetData))
            ReorderCategory(dragged, target, mode);
        else if (IsItemNode(*draggedData) && IsItemNode(*targetData))
        {
            // Within one category the dragged item leaves a gap that shifts the indexes, which
            // ReorderIndex allows for. Between two categories there is no such gap in the
            // destination, and the item changes owner instead.
            if (dragged->parent() == target->parent())
                ReorderItem(dragged, target, mode);
            else
                MoveItemToItem(dragged, target, mode);
        }
        else if (IsItemNode(*draggedData) && IsCategoryNode(*targetData))
            MoveItemToCategory(dragged, target);
    }

    bool DoUpdateMoveUp() override
    {
        const int index = FocusedIndex();
        // Excludes both the first element, at 0, and the -1 that stands for no focused element.
        return index > 0;
    }

    bool DoUpdateMoveDown() override
    {
        const int index = FocusedIndex();
        // With three elements, indexes 0 and 1 pass (3 - 2 = 1) and 2 does not. With a single
        // element the limit is -1, so index 0 fails.
        return index >= 0 && index <= FocusedListCount() - 2;
    }

    void DoMoveUp() override { MoveFocused(true); }
    void DoMoveDown() override { MoveFocused(false); }

    void DoAddCategory() override
    {
        QString name;
        for (;;)
        {
            // Each round starts empty, so a refused name is not offered again. Cancelling returns
            // before the collection is touched.
            name.clear();
            if (!PromptNewCategoryName(name))
                return;
            if (ValidateCategoryName(name, nullptr))
                break;
        }
        TCategory* category = FCategories->AddCategory(name);
        FCategories->UpdateCategoriesDisplayOrder();
        TTreeUpdateScope update(vstTree);
        QTreeWidgetItem* node = NewNode(TCategorizedNodeKind::nkCategory, category, nullptr);
        // Added as the last top-level node, which matches the collection as long as AddCategory
        // appends.
        vstTree->addTopLevelItem(node);
        CategorizedTreeManager::SelectNode(vstTree, node);
    }

    bool DoUpdateAddItem() override { return vstTree->currentItem() != nullptr; }

    void DoAddItem() override
    {
        QTreeWidgetItem* focused = vstTree->currentItem();
        const TNodeData* data = NodeDataOf(focused);
        if (!data || !data->Category)
            return;
        // With an item focused, the new one goes into that item's category.
        QTreeWidgetItem* categoryNode = IsCategoryNode(*data) ? focused : focused->parent();
        if (!categoryNode)
            return;
        // CreateNewItem has already put the item into the category, so only the node is missing.
        // Null means the user cancelled and nothing changes.
        if (TItem* item = CreateNewItem(data->Category))
        {
            TTreeUpdateScope update(vstTree);
            QTreeWidgetItem* node = NewNode(TCategorizedNodeKind::nkItem, data->Category, item);
            categoryNode->addChild(node);
            categoryNode->setExpanded(true);
            CategorizedTreeManager::SelectNode(vstTree, node);
            // The count in the category's text has grown by one.
            RepaintNode(categoryNode);
        }
        // Gives the keyboard back to the tree after the editor, also after a cancel.
        vstTree->setFocus();
    }

    bool DoUpdateEdit() override { return vstTree->currentItem() != nullptr; }

    void DoEdit() override
    {
        QTreeWidgetItem* node = vstTree->currentItem();
        const TNodeData* data = NodeDataOf(node);
        if (!data)
            return;
        if (IsCategoryNode(*data) && data->Category)
        {
            for (;;)
            {
                // Read again in each round, so after a refusal the prompt starts from the
                // category's present name and not from the refused one.
                QString name = data->Category->Name();
                if (!PromptEditCategoryName(data->Category, name))
                    break;
                // Passing the category itself allows its own name, so confirming without a change
                // is not reported as a duplicate.
                if (ValidateCategoryName(name, data->Category))
                {
                    data->Category->SetName(name);
                    RepaintNode(node);
                    break;
                }
            }
        }
        else if (IsItemNode(*data) && data->Item && EditItem(data->Item))
            RepaintNode(node);
        vstTree->setFocus();
    }

    bool DoUpdateRemove() override { return vstTree->currentItem() != nullptr; }

    void DoRemove() override
    {
        using namespace CategorizedTreeManager;
        QTreeWidgetItem* node = vstTree->currentItem();
        const TNodeData* data = NodeDataOf(node);
        if (!data)
            return;
        if (IsCategoryNode(*data) && data->Category)
        {
            // Copied because deleting the node also frees the record data points to.
            TCategory* category = data->Category;
            if (ConfirmRemove(Format(TLangChanger::T(QStringLiteral(
                                         "Do you really want to remove category \"%s\" and all its items (%d)?")),
                                     {category->Name(), category->ItemCount()})))
            {
                TTreeUpdateScope update(vstTree);
                // The neighbour has to be found while the node still has a place among its
                // siblings. The next one is preferred, then the previous one; removing the last
                // category leaves nothing to select.
                QTreeWidgetItem* neighbour = NextSibling(node);
                if (!neighbour)
                    neighbour = PreviousSibling(node);
                // The node goes before the category, so no node refers to a category that is
                // already removed. Its item nodes are deleted along with it.
                delete node;
                FCategories->RemoveCategory(category);
                if (neighbour)
                    SelectNode(vstTree, neighbour);
            }
        }
        else if (IsItemNode(*data) && data->Item && data->Category && node->parent())
        {
            TItem* item = data->Item;
            TCategory* category = data->Category;
            if (ConfirmRemove(Format(TLangChanger::T(QStringLiteral("Do you really want to remove %s \"%s\"?")),
                                     {GetItemWord(), item->Name()})))
            {
                TTreeUpdateScope update(vstTree);
                QTreeWidgetItem* parent = node->parent();
                QTreeWidgetItem* neighbour = NextSibling(node);
                if (!neighbour)
                    neighbour = PreviousSibling(node);
                // After the last item of a category, the category itself takes the focus.
                if (!neighbour)
                    neighbour = parent;
                delete node;
                // Runs once the node is gone, and before the repaint, which has to show the
                // reduced count.
                category->RemoveItem(item);
                RepaintNode(parent);
                SelectNode(vstTree, neighbour);
            }
        }
        vstTree->setFocus();
    }

    // False with an error box for an empty name or one another category has (ASCII case folded).
    virtual bool ValidateCategoryName(const QString& name, const TCategory* editedCategory)
    {
        if (name.isEmpty())
        {
            CategorizedTreeManager::ShowNameError(TLangChanger::T(QStringLiteral("The category name can't be empty.")));
            return false;
        }
        const TCategory* existing = FCategories->FindCategoryByName(name);
        // For a new category editedCategory is null, so any match is a duplicate. When renaming
        // "Tools" to "tools", the match is the edited category itself and the name passes.
        if (existing && existing != editedCategory)
        {
            CategorizedTreeManager::ShowNameError(
                Format(TLangChanger::T(QStringLiteral("The name \"%s\" is already in use.")), {name}));
            return false;
        }
        return true;
    }

private:
    // Sorting comes before the nodes are made, at both levels, so that a node's place equals its
    // element's index in the collection. The later index tests and moves depend on this equality.
    void FillTree()
    {
        TTreeUpdateScope update(vstTree);
        ClearTree();
        FCategories->SortByDisplayOrder();
        for (const auto& category : FCategories->Categories())
        {
            QTreeWidgetItem* categoryNode = NewNode(TCategorizedNodeKind::nkCategory, category.get(), nullptr);
            vstTree->addTopLevelItem(categoryNode);
            category->SortItemsByDisplayOrder();
            for (const auto& item : category->Items())
                categoryNode->addChild(NewNode(TCategorizedNodeKind::nkItem, category.get(), item.get()));
        }
        vstTree->collapseAll();
        // An empty collection gives a null node here, which SelectNode ignores.
        CategorizedTreeManager::SelectNode(vstTree, vstTree->topLevelItem(0));
    }

    // The node is returned unattached; the caller has to add it to the tree, which then owns it.
    QTreeWidgetItem* NewNode(TCategorizedNodeKind kind, TCategory* category, TItem* item)
    {
        auto data = std::make_unique<TNodeData>();
        data->Kind = kind;
        data->Category = category;
        data->Item = item;
        return new TCategorizedTreeNode(this, std::move(data));
    }

    static void RepaintNode(QTreeWidgetItem* node)
    {
        if (auto* categorized = dynamic_cast<TCategorizedTreeNode*>(node))
            categorized->Repaint();
    }

    // The category's own image; else "opened-folder" while expanded, "folder" while collapsed.
    int GetCategoryImageIndex(QTreeWidgetItem* node, const TCategory* category) const
    {
        int index = -1;
        if (category && !category->Name().isEmpty())
            index = ImageIndexOf(category->ImageName());
        // Asked anew for each display, so an expanded category without an image of its own changes
        // its icon once it is repainted.
        if (index < 0)
            index = ImageIndexOf(node->isExpanded() ? QStringLiteral("opened-folder") : QStringLiteral("folder"));
        return index;
    }

    // The focused element's index in its list (the collection, or its category's items); -1 for none.
    int FocusedIndex() const
    {
        // The position is taken from the collection and not from the tree, since the collection is
        // what the Up and Down operations change.
        const TNodeData* data = NodeDataOf(vstTree->currentItem());
        if (!data)
            return -1;
        if (IsCategoryNode(*data))
            return data->Category ? FCategories->IndexOfCategory(data->Category) : -1;
        return data->Category && data->Item ? data->Category->IndexOfItem(data->Item) : -1;
    }

    // Counts the same list FocusedIndex searches, so the two can be compared: all categories for a
    // category, the items of its own category for an item.
    int FocusedListCount() const
    {
        const TNodeData* data = NodeDataOf(vstTree->currentItem());
        if (!data)
            return 0;
        if (IsCategoryNode(*data))
            return FCategories->Count();
        return data->Category ? data->Category->ItemCount() : 0;
    }

    void MoveFocused(bool up)
    {
        using namespace CategorizedTreeManager;
        QTreeWidgetItem* node = vstTree->currentItem();
        const TNodeData* data = NodeDataOf(node);
        if (!data)
            return;
        // Declared before the update scope and therefore destroyed after it: painting is on again
        // when the tree takes the focus. It also covers the early return below.
        struct TFinish
        {
            QTreeWidget* Tree;
            ~TFinish() { Tree->setFocus(); }
        } finish{vstTree};
        TTreeUpdateScope update(vstTree);
        if (IsCategoryNode(*data))
        {
            if (up)
                FCategories->MoveCategoryUp(data->Category);
            else
                FCategories->MoveCategoryDown(data->Category);
        }
        else
        {
            if (!data->Category || !data->Item)
                return;
            if (up)
                data->Category->MoveItemUp(data->Item);
            else
                data->Category->MoveItemDown(data->Item);
        }
        // The model has moved by one place and the node follows by one sibling. In A, B, C, moving
        // B up puts its node before A. At the end of a list there is no sibling and the node
        // stays.
        if (QTreeWidgetItem* sibling = up ? PreviousSibling(node) : NextSibling(node))
            MoveNode(node, sibling, up ? TNodeAttachMode::amInsertBefore : TNodeAttachMode::amInsertAfter);
    }

    // Dropped above a node the element lands right before it, below right after it, on it after it when
    // coming from above and before it when coming from below.
    static int ReorderIndex(int oldIndex, int targetIndex, TDropMarkPosition& mode)
    {
        if (mode == TDropMarkPosition::dmOnNode)
            mode = oldIndex < targetIndex ? TDropMarkPosition::dmBelow : TDropMarkPosition::dmAbove;
        if (mode == TDropMarkPosition::dmAbove)
            return oldIndex < targetIndex ? targetIndex - 1 : targetIndex;
        return oldIndex > targetIndex ? targetIndex + 1 : targetIndex;
    }

    // Moves within one list: the model through the given move to the new index, then the node.
    template <typename TMove>
    static void Reorder(QTreeWidgetItem* dragged, QTreeWidgetItem* target, int oldIndex, int targetIndex,
                        TDropMarkPosition mode, TMove moveModel)
    {
        using CategorizedTreeManager::TNodeAttachMode;
        // A -1 means the element is not in the list. Nothing has changed yet at this point, so
        // leaving keeps model and tree equal.
        if (oldIndex < 0 || targetIndex < 0 || oldIndex == targetIndex || mode == TDropMarkPosition::dmNowhere)
            return;
        // Has to come before MoveNode, because this call replaces dmOnNode by the side that the
        // node move then uses.
        moveModel(ReorderIndex(oldIndex, targetIndex, mode));
        CategorizedTreeManager::MoveNode(dragged, target,
                                         mode == TDropMarkPosition::dmAbove ? TNodeAttachMode::amInsertBefore
                                                                            : TNodeAttachMode::amInsertAfter);
    }

    void ReorderCategory(QTreeWidgetItem* dragged, QTreeWidgetItem* target, TDropMarkPosition mode)
    {
        const int oldIndex = FCategories->IndexOfCategory(NodeDataOf(dragged)->Category);
        // The new index is a final position, so MoveCategoryToPosition has to read it that way for
        // the categories and their nodes to keep the same order.
        Reorder(dragged, target, oldIndex, FCategories->IndexOfCategory(NodeDataOf(target)->Category), mode,
                [&](int newIndex) { FCategories->MoveCategoryToPosition(oldIndex, newIndex); });
    }

    void ReorderItem(QTreeWidgetItem* dragged, QTreeWidgetItem* target, TDropMarkPosition mode)
    {
        TCategory* category = NodeDataOf(dragged)->Category;
        TItem* item = NodeDataOf(dragged)->Item;
        if (!category || !item)
            return;
        // Both indexes come from the same category, as the caller has checked that the two nodes
        // share a parent.
        Reorder(dragged, target, category->IndexOfItem(item), category->IndexOfItem(NodeDataOf(target)->Item), mode,
                [&](int newIndex) { category->MoveItemToPosition(item, newIndex); });
    }

    void MoveItemToItem(QTreeWidgetItem* dragged, QTreeWidgetItem* target, TDropMarkPosition mode)
    {
        using namespace CategorizedTreeManager;
        TNodeData* data = NodeDataOf(dragged);
        TItem* item = data->Item;
        TItem* targetItem = NodeDataOf(target)->Item;
        TCategory* source = data->Category;
        TCategory* destination = NodeDataOf(target)->Category;
        // Kept from before the move, since the dragged node has another parent afterwards and both
        // category nodes need a repaint.
        QTreeWidgetItem* sourceNode = dragged->parent();
        QTreeWidgetItem* destinationNode = target->parent();
        if (!item || !targetItem || !source || !destination || !sourceNode || !destinationNode || source == destination)
            return;
        const int targetIndex = destination->IndexOfItem(targetItem);
        // Takes the item out of its category without destroying it. The object stays at its
        // address, so the pointer in the node's record remains valid under the new owner.
        std::unique_ptr<TItem> extracted = source->ExtractItem(item);
        if (!extracted)
            return;
        // Anything but a drop below counts as above, so an item dropped on another one lands
        // before it.
        const bool below = mode == TDropMarkPosition::dmBelow;
        // With three items in the destination and a target at 1, above inserts at 1 and below at
        // 2. Below the last one gives 2 + 1 = 3, which is past the end, so the item is appended.
        const int insertAt = below ? targetIndex + 1 : targetIndex;
        if (targetIndex >= 0 && insertAt < destination->ItemCount())
            destination->InsertItem(insertAt, std::move(extracted));
        else
            destination->AddItem(std::move(extracted));
        // The record moves along with the node. Without this step, later commands would look for
        // the item in its former category.
        data->Category = destination;
        MoveNode(dragged, target, below ? TNodeAttachMode::amInsertAfter : TNodeAttachMode::amInsertBefore);
        // Opens the destination so that the moved item can be seen.
        destinationNode->setExpanded(true);
        RepaintNode(sourceNode);
        RepaintNode(destinationNode);
    }

    void MoveItemToCategory(QTreeWidgetItem* dragged, QTreeWidgetItem* target)
    {
        using namespace CategorizedTreeManager;
        TNodeData* data = NodeDataOf(dragged);
        TItem* item = data->Item;
        TCategory* source = data->Category;
        TCategory* destination = NodeDataOf(target)->Category;
        QTreeWidgetItem* sourceNode = dragged->parent();
        // A drop on the item's own category ends here, leaving its position unchanged.
        if (!item || !source || !destination || source == destination || !sourceNode)
            return;
        std::unique_ptr<TItem> extracted = source->ExtractItem(item);
        if (!extracted)
            return;
        destination->AddItem(std::move(extracted));
        data->Category = destination;
        // The node goes to the end of the target's children, as AddItem is expected to do with the
        // item.
        MoveNode(dragged, target, TNodeAttachMode::amAddChildLast);
        target->setExpanded(true);
        // Both counts have changed, one down and one up.
        RepaintNode(sourceNode);
        RepaintNode(target);
    }

    // Not null once the constructor has finished, so the methods use it without a test.
    TCategories* FCategories = nullptr;
};
