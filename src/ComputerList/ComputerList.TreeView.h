// The binding between the computer-list tree of the main window (a TListTree) and the list model: one
// node per group and computer with caption, icon, hint and check box, kept sorted and filtered. It
// turns check, expand and drag-and-drop gestures into events for its owner and never changes the
// model itself. A group's check box is worked out here from its children (Qt's own tri-state
// propagation would skip the per-computer events the owner relies on).
#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "ComputerList.Model.h"
#include "Tree.Model.h"

class QMimeData;
class QDragMoveEvent;
class QDropEvent;
class QHelpEvent;
class TListTree;

// Icons looked up by name; the list's image collection.
class TNamedImageList
{
public:
    void Add(const QString& name, const QIcon& icon) { FIcons.insert(name, icon); }
    bool Contains(const QString& name) const { return FIcons.contains(name); }
    // A null icon for an unknown name.
    QIcon Icon(const QString& name) const { return FIcons.value(name); }

private:
    QHash<QString, QIcon> FIcons;
};

// "computer", "monitor-offline", "folder" and "opened-folder": the default node icons.
std::unique_ptr<TNamedImageList> CreateComputerListImages();

using TDragDropCallback = std::function<void(const QList<TComputerListItem*>& items, TGroupObject* target)>;

class TComputerListTreeView : public QObject
{
    Q_OBJECT

public:
    // The MIME type of a drag inside a computer-list tree; the data names the tree it started in.
    static const QString MimeType;

    // Nothing here is owned: the tree outlives the binding, the model and images outlive both.
    TComputerListTreeView(TListTree* tree, TComputerList* computerList, const TNamedImageList* imageList,
                          bool onlineFirst, bool allowDragDrop);
    ~TComputerListTreeView() override;

    TListTree* Tree() const { return FTree; }

    // Rebuilds every node from the model.
    void LoadTree();
    // Unchecks everything (each checked computer reports it), then removes all nodes.
    void Clear();
    void CheckAll();
    void UncheckAll();
    // Leaves (computers and empty groups) swap checked and unchecked; mixed states stay.
    void InvertChecked();
    // Sets one computer's box through the tree (events included) unless it already has that state.
    void SetItemChecked(TComputerListItem* item, bool checked);

    bool HasCheckedItems() const;
    bool HasSelectedItems() const;
    // The focused node's item when something is selected.
    TComputerListItem* GetFocusedItem() const;
    // The selected items in tree order, without those whose ancestor is selected too.
    QList<TComputerListItem*> GetSortedSelectedItems() const;

    // Null for null and for the model root; otherwise the first node showing the item (a linear walk).
    TTreeNode* FindNodeByItem(const TComputerListItem* item) const;
    TTreeNode* AddItemNode(TComputerListItem* item, bool setFocus);
    void UpdateItemNode(TComputerListItem* item);
    // As UpdateItemNode, then re-sorts the siblings when online-first sorting is on.
    void UpdateAndSortItemNode(TComputerListItem* item);
    // Shows new reachability marks of many computers at once: one walk finds their nodes, each is
    // repainted, and with online-first sorting each of their parents is re-sorted once. A mark changes
    // neither a caption nor a check box, so the filter and the group boxes stay as they are.
    void UpdateItemStatuses(const QList<TComputerListItem*>& items);
    void SortParentNode(TComputerListItem* item);
    void DeleteItemNode(TComputerListItem* item);
    void ExpandAll();
    void CollapseAll();
    void Refresh();

    QString FilterText() const { return FFilterText; }
    void SetFilterText(const QString& value);
    bool OnlineFirst() const { return FOnlineFirst; }
    void SetOnlineFirst(bool value);

    // The check gestures. A top-level computer's parent is the tree's root node.
    void ToggleGroupChecks(TTreeNode* parentNode);
    void InvertGroupChecks(TTreeNode* parentNode);
    void SoloInGroup(TTreeNode* node);

    static TComputerListItem* GetNodeItem(const TTreeNode* node);

    // After a computer's box changed (not while LoadTree runs).
    TItemCheckedChangeEvent OnItemCheckedChange;
    // Before a computer's box changes, except for the modifier gestures; may change or refuse it.
    TItemCheckingEvent OnItemChecking;
    // After a group was expanded or collapsed.
    TItemExpandedChangeEvent OnItemExpandedChange;
    // A drop inside the tree: the owner moves the items in the model; the tree then moves its nodes.
    TDragDropCallback OnDragDrop;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TBulkChecking;

    void SetupTree();
    void InitNodeFromItem(TTreeNode* node, TComputerListItem* item);
    TTreeNode* AddSubtree(TTreeNode* parentNode, TComputerListItem* item, int& count);
    bool IsNodeFilteredOut(const TTreeNode* node) const;
    void ApplyFilter();
    // Answers whether the node is shown.
    bool FilterSubtree(TTreeNode* node);
    // After nodes were added, changed or removed while a filter is set.
    void RefreshFilter();
    void SortChildrenOf(TTreeNode* parentNode, bool recursive);
    int CompareNodes(const TTreeNode* a, const TTreeNode* b) const;
    QIcon NodeImage(const TTreeNode* node) const;
    QString NodeHint(const TTreeNode* node) const;

    void RecalcGroupCheckState(TTreeNode* node);
    // The group and each group above it, from their direct children.
    void RecalcChain(TTreeNode* group);
    void RecalcAllGroups();
    void TreeChecking(TTreeNode* node, TCheckState& newState, bool& allowed);
    void TreeChecked(TTreeNode* node);
    // Computers and empty groups take the state; the groups above them follow.
    void SetLeafStates(const std::function<TCheckState(const TTreeNode* node)>& newState);
    // Through the tree (with its events) unless the box already has the state.
    void SetComputerState(TTreeNode* node, TCheckState state);
    void ForEachGroupCheckBox(TTreeNode* parentNode, const std::function<void(TTreeNode*)>& action);
    void TreeExpandedChanged(TTreeNode* node, bool expanded);

    QMimeData* CreateDragData(const QList<TTreeNode*>& nodes) const;
    bool IsOwnDrag(const QMimeData* data) const;
    TTreeNode* GetDropTargetNode(const QPoint& point) const;
    bool CanMoveNodeTo(const TTreeNode* source, const TTreeNode* target) const;
    QList<TTreeNode*> SortedSelectedNodes() const;
    bool CanDropSelectionOn(const TTreeNode* target) const;
    void DragOver(QDragMoveEvent* event);
    void Drop(QDropEvent* event);
    bool ShowHint(QHelpEvent* event);

    TListTree* FTree;
    TTreeModel* FModel;
    TComputerList* FComputerList;
    const TNamedImageList* FImageList;
    bool FAllowDragDrop;
    QString FFilterText;
    bool FOnlineFirst;
    bool FLoadingTree = false;
    int FBulkChecking = 0;
    // While a group's box spreads to its children, the group chain is worked out once at the end.
    int FSpreading = 0;
};
