#include "ComputerList.TreeView.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QToolTip>

#include "Common.AsciiText.h"
#include "ComputerList.Utils.h"
#include "Logging.Logger.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"

namespace ComputerListTreeViewUnit
{
const QString LogCategory = QStringLiteral("ComputerListTreeView");

const QString ComputerImage = QStringLiteral("computer");
const QString OfflineImage = QStringLiteral("monitor-offline");
const QString FolderImage = QStringLiteral("folder");
const QString OpenedFolderImage = QStringLiteral("opened-folder");

// 16 x 16 drawings in one style: a dark outline, one fill colour, a lighter detail.
const char* const ComputerSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)"
    R"(<rect x="1.5" y="2.5" width="13" height="9" rx="1" fill="#2f6fd6" stroke="#1d3f7a"/>)"
    R"(<rect x="3" y="4" width="10" height="6" fill="#a9cdfb"/>)"
    R"(<path d="M8 11.5v2.5M5 14.5h6" fill="none" stroke="#374151" stroke-width="1.2"/></svg>)";
const char* const OfflineSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)"
    R"(<rect x="1.5" y="2.5" width="13" height="9" rx="1" fill="#8a9099" stroke="#4b5059"/>)"
    R"(<rect x="3" y="4" width="10" height="6" fill="#3c4149"/>)"
    R"(<path d="M8 11.5v2.5M5 14.5h6" fill="none" stroke="#4b5059" stroke-width="1.2"/>)"
    R"(<circle cx="12" cy="11.5" r="3.5" fill="#d93a32" stroke="#ffffff" stroke-width="0.8"/>)"
    R"(<path d="M10.6 10.1l2.8 2.8M13.4 10.1l-2.8 2.8" stroke="#ffffff" stroke-width="1.1"/></svg>)";
const char* const FolderSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)"
    R"(<path d="M1.5 3.5h5l1.5 1.5h6.5v8.5h-13z" fill="#f2b630" stroke="#a8741a" stroke-linejoin="round"/>)"
    R"(<path d="M1.5 6.5h13" fill="none" stroke="#fbd877"/></svg>)";
const char* const OpenedFolderSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)"
    R"(<path d="M1.5 3.5h5l1.5 1.5h5.5v2" fill="#e0a326" stroke="#a8741a" stroke-linejoin="round"/>)"
    R"(<path d="M1.5 3.5v10h11.5l2.5-6.5h-11.5l-2.5 6.5" fill="#f6c64e" stroke="#a8741a" )"
    R"(stroke-linejoin="round"/></svg>)";

QIcon SvgIcon(const char* svg)
{
    QSvgRenderer renderer{QByteArray(svg)};
    QIcon icon;
    for (int size : {16, 20, 24, 32})
    {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

Qt::CheckState ToQtCheckState(TCheckState state)
{
    switch (state)
    {
    case TCheckState::csCheckedNormal:
        return Qt::Checked;
    case TCheckState::csMixedNormal:
        return Qt::PartiallyChecked;
    default:
        return Qt::Unchecked;
    }
}

TCheckState FromQtCheckState(Qt::CheckState state)
{
    switch (state)
    {
    case Qt::Checked:
        return TCheckState::csCheckedNormal;
    case Qt::PartiallyChecked:
        return TCheckState::csMixedNormal;
    default:
        return TCheckState::csUncheckedNormal;
    }
}

TCheckState CheckedState(bool checked)
{
    return checked ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal;
}

bool IsGroupItem(const TComputerListItem* item)
{
    return item && item->ItemType() == TComputerListItemType::itGroup;
}

bool IsComputerItem(const TComputerListItem* item)
{
    return item && item->ItemType() == TComputerListItemType::itComputer;
}

// A group's state from its direct children: mixed when both checked and unchecked ones are there.
TCheckState StateFromChildren(const TTreeNode* node)
{
    bool checked = false;
    bool unchecked = false;
    for (const TTreeNode* child = node->FirstChild(); child; child = child->NextSibling())
        switch (child->CheckState())
        {
        case TCheckState::csCheckedNormal:
            checked = true;
            break;
        case TCheckState::csUncheckedNormal:
            unchecked = true;
            break;
        case TCheckState::csMixedNormal:
            checked = unchecked = true;
            break;
        }
    if (checked && unchecked)
        return TCheckState::csMixedNormal;
    return checked ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal;
}
} // namespace ComputerListTreeViewUnit

std::unique_ptr<TNamedImageList> CreateComputerListImages()
{
    auto images = std::make_unique<TNamedImageList>();
    images->Add(ComputerListTreeViewUnit::ComputerImage,
                ComputerListTreeViewUnit::SvgIcon(ComputerListTreeViewUnit::ComputerSvg));
    images->Add(ComputerListTreeViewUnit::OfflineImage,
                ComputerListTreeViewUnit::SvgIcon(ComputerListTreeViewUnit::OfflineSvg));
    images->Add(ComputerListTreeViewUnit::FolderImage,
                ComputerListTreeViewUnit::SvgIcon(ComputerListTreeViewUnit::FolderSvg));
    images->Add(ComputerListTreeViewUnit::OpenedFolderImage,
                ComputerListTreeViewUnit::SvgIcon(ComputerListTreeViewUnit::OpenedFolderSvg));
    return images;
}

const QString TComputerListTreeView::MimeType = QStringLiteral("application/x-korvane-computer-list-items");

// The binding sets check states itself: no gestures; the groups are worked out once at the end.
class TComputerListTreeView::TBulkChecking
{
public:
    explicit TBulkChecking(TComputerListTreeView& view) : FView(view)
    {
        ++FView.FBulkChecking;
        ++FView.FSpreading;
    }
    ~TBulkChecking()
    {
        --FView.FBulkChecking;
        if (--FView.FSpreading == 0)
            FView.RecalcAllGroups();
    }
    TBulkChecking(const TBulkChecking&) = delete;
    TBulkChecking& operator=(const TBulkChecking&) = delete;

private:
    TComputerListTreeView& FView;
};

TComputerListTreeView::TComputerListTreeView(TListTree* tree, TComputerList* computerList,
                                             const TNamedImageList* imageList, bool onlineFirst, bool allowDragDrop)
    : FTree(tree), FModel(tree->Model()), FComputerList(computerList), FImageList(imageList),
      FAllowDragDrop(allowDragDrop), FOnlineFirst(onlineFirst)
{
    LogDebug(ComputerListTreeViewUnit::LogCategory, QStringLiteral("Creating ComputerList TreeView"));
    SetupTree();
    LogDebug(ComputerListTreeViewUnit::LogCategory, QStringLiteral("ComputerList TreeView created successfully"));
}

TComputerListTreeView::~TComputerListTreeView()
{
    FModel->OnGetText = nullptr;
    FModel->OnGetImage = nullptr;
    FModel->OnCompare = nullptr;
    FModel->OnChecking = nullptr;
    FModel->OnChecked = nullptr;
    FModel->OnGetExtraFlags = nullptr;
    FModel->OnMimeData = nullptr;
    FModel->DragMimeTypes.clear();
    FTree->viewport()->removeEventFilter(this);
    // The tree stays; its nodes would point into a list that is about to go.
    FModel->Clear();
}

void TComputerListTreeView::SetupTree()
{
    FTree->setHeaderHidden(true);
    // The list has no columns of its own: its one column fills the width.
    if (FModel->ColumnCount() == 0)
        FTree->header()->setStretchLastSection(true);
    FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->setDragEnabled(FAllowDragDrop);
    FTree->setAcceptDrops(FAllowDragDrop);
    FTree->viewport()->setAcceptDrops(FAllowDragDrop);
    FTree->viewport()->installEventFilter(this);

    FModel->OnGetText = [](const TTreeNode* node, int)
    {
        const TComputerListItem* item = GetNodeItem(node);
        return item ? item->Caption() : QString();
    };
    FModel->OnGetImage = [this](const TTreeNode* node, int) { return NodeImage(node); };
    FModel->OnCompare = [this](const TTreeNode* a, const TTreeNode* b, int) { return CompareNodes(a, b); };
    FModel->OnChecking = [this](TTreeNode* node, TCheckState& newState, bool& allowed)
    { TreeChecking(node, newState, allowed); };
    FModel->OnChecked = [this](TTreeNode* node) { TreeChecked(node); };
    FModel->OnGetExtraFlags = [this](const TTreeNode* node)
    { return FAllowDragDrop && GetNodeItem(node) ? Qt::ItemIsDragEnabled : Qt::NoItemFlags; };
    FModel->OnMimeData = [this](const QList<TTreeNode*>& nodes) { return CreateDragData(nodes); };
    FModel->DragMimeTypes = QStringList{MimeType};

    connect(FTree, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { TreeExpandedChanged(FTree->NodeOfViewIndex(index), true); });
    connect(FTree, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { TreeExpandedChanged(FTree->NodeOfViewIndex(index), false); });
}

TComputerListItem* TComputerListTreeView::GetNodeItem(const TTreeNode* node)
{
    return node ? node->DataAs<TComputerListItem>() : nullptr;
}

void TComputerListTreeView::InitNodeFromItem(TTreeNode* node, TComputerListItem* item)
{
    node->Data = item;
    if (ComputerListTreeViewUnit::IsComputerItem(item))
    {
        FModel->SetCheckType(node, TCheckType::ctCheckBox);
        FModel->SetCheckStateDirect(node, ComputerListTreeViewUnit::CheckedState(item->Checked()));
    }
    else
    {
        FModel->SetCheckType(node, TCheckType::ctTriStateCheckBox);
        FModel->SetCheckStateDirect(node, TCheckState::csUncheckedNormal);
    }
    FModel->SetFiltered(node, IsNodeFilteredOut(node));
}

TTreeNode* TComputerListTreeView::AddSubtree(TTreeNode* parentNode, TComputerListItem* item, int& count)
{
    TTreeNode* node = FModel->AddChild(parentNode, item);
    InitNodeFromItem(node, item);
    ++count;
    if (ComputerListTreeViewUnit::IsGroupItem(item))
    {
        const auto* group = static_cast<const TGroupObject*>(item);
        for (TComputerListItem* child : *group)
            AddSubtree(node, child, count);
        if (FModel->IsUpdating())
            FModel->SetExpandedFlag(node, group->Expanded());
        else
            FTree->SetExpanded(node, group->Expanded());
    }
    return node;
}

void TComputerListTreeView::LoadTree()
{
    LogDebug(ComputerListTreeViewUnit::LogCategory, QStringLiteral("Loading tree from model"));
    struct TLoading
    {
        TComputerListTreeView& View;
        explicit TLoading(TComputerListTreeView& view) : View(view)
        {
            View.FLoadingTree = true;
            View.FModel->BeginUpdate();
        }
        ~TLoading()
        {
            View.FModel->EndUpdate();
            View.FLoadingTree = false;
        }
    };
    int count = 0;
    {
        TLoading loading(*this);
        FModel->Clear();
        if (FComputerList)
            for (TComputerListItem* child : *FComputerList)
                AddSubtree(FModel->RootNode(), child, count);
        RecalcAllGroups();
        RefreshFilter();
        SortChildrenOf(FModel->RootNode(), true);
    }
    LogDebug(ComputerListTreeViewUnit::LogCategory, QStringLiteral("Tree loaded successfully. Items: %d"), {count});
}

void TComputerListTreeView::Clear()
{
    UncheckAll();
    FModel->Clear();
}

void TComputerListTreeView::SetLeafStates(const std::function<TCheckState(const TTreeNode*)>& newState)
{
    TBulkChecking bulk(*this);
    for (TTreeNode* node = FModel->GetFirst(); node; node = FModel->GetNext(node))
    {
        if (node->ChildCount() > 0)
            continue;
        if (ComputerListTreeViewUnit::IsComputerItem(GetNodeItem(node)))
            SetComputerState(node, newState(node));
        else
            FModel->SetCheckStateDirect(node, newState(node)); // an empty group
    }
}

void TComputerListTreeView::CheckAll()
{
    SetLeafStates([](const TTreeNode*) { return TCheckState::csCheckedNormal; });
}

void TComputerListTreeView::UncheckAll()
{
    SetLeafStates([](const TTreeNode*) { return TCheckState::csUncheckedNormal; });
}

void TComputerListTreeView::InvertChecked()
{
    SetLeafStates(
        [](const TTreeNode* node)
        {
            switch (node->CheckState())
            {
            case TCheckState::csCheckedNormal:
                return TCheckState::csUncheckedNormal;
            case TCheckState::csUncheckedNormal:
                return TCheckState::csCheckedNormal;
            default:
                return node->CheckState();
            }
        });
}

void TComputerListTreeView::SetItemChecked(TComputerListItem* item, bool checked)
{
    TTreeNode* node = FindNodeByItem(item);
    if (!node || node->CheckState() == ComputerListTreeViewUnit::CheckedState(checked))
        return;
    TBulkChecking bulk(*this);
    FModel->SetCheckState(node, ComputerListTreeViewUnit::CheckedState(checked));
}

bool TComputerListTreeView::HasCheckedItems() const
{
    for (const TTreeNode* node = FModel->GetFirst(); node; node = FModel->GetNext(node))
        if (node->IsChecked())
            return true;
    return false;
}

bool TComputerListTreeView::HasSelectedItems() const
{
    return FTree->SelectedCount() > 0;
}

TComputerListItem* TComputerListTreeView::GetFocusedItem() const
{
    TTreeNode* node = FTree->FocusedNode();
    return node && HasSelectedItems() ? GetNodeItem(node) : nullptr;
}

QList<TTreeNode*> TComputerListTreeView::SortedSelectedNodes() const
{
    const QList<TTreeNode*> selected = FTree->SelectedNodes();
    const QSet<const TTreeNode*> chosen(selected.cbegin(), selected.cend());
    QList<TTreeNode*> result;
    for (TTreeNode* node : selected)
    {
        bool insideChosen = false;
        for (const TTreeNode* parent = node->Parent(); parent && !insideChosen; parent = parent->Parent())
            insideChosen = chosen.contains(parent);
        if (!insideChosen)
            result.append(node);
    }
    return result;
}

QList<TComputerListItem*> TComputerListTreeView::GetSortedSelectedItems() const
{
    QList<TComputerListItem*> items;
    for (const TTreeNode* node : SortedSelectedNodes())
        if (TComputerListItem* item = GetNodeItem(node))
            items.append(item);
    return items;
}

TTreeNode* TComputerListTreeView::FindNodeByItem(const TComputerListItem* item) const
{
    if (!item || item == FComputerList)
        return nullptr;
    for (TTreeNode* node = FModel->GetFirst(); node; node = FModel->GetNext(node))
        if (node->Data == item)
            return node;
    return nullptr;
}

TTreeNode* TComputerListTreeView::AddItemNode(TComputerListItem* item, bool setFocus)
{
    if (!item)
        return nullptr;
    TTreeNode* parentNode = FModel->RootNode();
    if (item->Parent() && item->Parent() != FComputerList)
    {
        parentNode = FindNodeByItem(item->Parent());
        if (!parentNode)
            return nullptr; // the parent is not shown: the tree is not in step with the model
    }
    int count = 0;
    TTreeNode* node = AddSubtree(parentNode, item, count);
    RecalcGroupCheckState(node);
    RecalcChain(parentNode);
    RefreshFilter();
    SortChildrenOf(parentNode, false);
    if (setFocus)
    {
        FTree->clearSelection();
        FTree->SetFocusedNode(node);
        FTree->SetSelected(node, true);
        FTree->scrollTo(FModel->IndexOf(node));
    }
    return node;
}

void TComputerListTreeView::UpdateItemNode(TComputerListItem* item)
{
    TTreeNode* node = FindNodeByItem(item);
    if (!node)
        return;
    InitNodeFromItem(node, item);
    RecalcGroupCheckState(node);
    RecalcChain(node->Parent());
    RefreshFilter();
    FModel->InvalidateNode(node);
}

void TComputerListTreeView::UpdateAndSortItemNode(TComputerListItem* item)
{
    UpdateItemNode(item);
    if (!FOnlineFirst)
        return;
    if (TTreeNode* node = FindNodeByItem(item))
        SortChildrenOf(node->Parent(), false);
}

void TComputerListTreeView::UpdateItemStatuses(const QList<TComputerListItem*>& items)
{
    QSet<const TComputerListItem*> wanted(items.cbegin(), items.cend());
    QList<TTreeNode*> parents;
    QSet<TTreeNode*> seenParents;
    for (TTreeNode* node = FModel->GetFirst(); node && !wanted.isEmpty(); node = FModel->GetNext(node))
    {
        if (!wanted.remove(GetNodeItem(node)))
            continue;
        FModel->InvalidateNode(node);
        if (FOnlineFirst && !seenParents.contains(node->Parent()))
        {
            seenParents.insert(node->Parent());
            parents.append(node->Parent());
        }
    }
    for (TTreeNode* parent : parents)
        SortChildrenOf(parent, false);
}

void TComputerListTreeView::SortParentNode(TComputerListItem* item)
{
    if (TTreeNode* node = FindNodeByItem(item))
        SortChildrenOf(node->Parent(), false);
}

void TComputerListTreeView::DeleteItemNode(TComputerListItem* item)
{
    TTreeNode* node = FindNodeByItem(item);
    if (!node)
        return;
    TTreeNode* parentNode = node->Parent();
    FModel->DeleteNode(node);
    RecalcChain(parentNode);
    RefreshFilter();
}

void TComputerListTreeView::ExpandAll()
{
    for (TTreeNode* node = FModel->GetFirst(); node; node = FModel->GetNext(node))
        if (node->ChildCount() > 0)
            FTree->SetExpanded(node, true);
}

void TComputerListTreeView::CollapseAll()
{
    for (TTreeNode* node = FModel->GetFirst(); node; node = FModel->GetNext(node))
        if (node->ChildCount() > 0)
            FTree->SetExpanded(node, false);
}

void TComputerListTreeView::Refresh()
{
    FTree->viewport()->update();
}

void TComputerListTreeView::SetFilterText(const QString& value)
{
    if (value == FFilterText)
        return;
    FFilterText = value;
    ApplyFilter();
}

bool TComputerListTreeView::IsNodeFilteredOut(const TTreeNode* node) const
{
    const TComputerListItem* item = GetNodeItem(node);
    if (FFilterText.isEmpty() || !item)
        return false;
    return !item->Caption().contains(FFilterText, Qt::CaseInsensitive);
}

void TComputerListTreeView::ApplyFilter()
{
    for (TTreeNode* node = FModel->RootNode()->FirstChild(); node; node = node->NextSibling())
        FilterSubtree(node);
}

bool TComputerListTreeView::FilterSubtree(TTreeNode* node)
{
    // A group stays visible while something below it is: a match is never hidden by its group.
    bool childShown = false;
    for (TTreeNode* child = node->FirstChild(); child; child = child->NextSibling())
        childShown = FilterSubtree(child) || childShown;
    const bool filtered = IsNodeFilteredOut(node) && !childShown;
    FModel->SetFiltered(node, filtered);
    return !filtered;
}

void TComputerListTreeView::RefreshFilter()
{
    if (!FFilterText.isEmpty())
        ApplyFilter();
}

void TComputerListTreeView::SetOnlineFirst(bool value)
{
    if (value == FOnlineFirst)
        return;
    FOnlineFirst = value;
    SortChildrenOf(FModel->RootNode(), true);
}

void TComputerListTreeView::SortChildrenOf(TTreeNode* parentNode, bool recursive)
{
    const TTreeHeader* header = FTree->Header();
    FModel->Sort(parentNode, header->SortColumn(), header->SortDirection(), recursive);
}

int TComputerListTreeView::CompareNodes(const TTreeNode* a, const TTreeNode* b) const
{
    const TComputerListItem* itemA = GetNodeItem(a);
    const TComputerListItem* itemB = GetNodeItem(b);
    if (!itemA || !itemB)
        return 0;
    const bool groupA = ComputerListTreeViewUnit::IsGroupItem(itemA);
    const bool groupB = ComputerListTreeViewUnit::IsGroupItem(itemB);
    if (groupA != groupB)
        return groupA ? -1 : 1;
    if (groupA)
        return CompareTextAscii(itemA->Name(), itemB->Name());
    const auto* computerA = static_cast<const TComputerObject*>(itemA);
    const auto* computerB = static_cast<const TComputerObject*>(itemB);
    if (computerA->Favorite() != computerB->Favorite())
        return computerA->Favorite() ? -1 : 1;
    if (FOnlineFirst && computerA->IsOnline() != computerB->IsOnline())
        return computerA->IsOnline() ? -1 : 1;
    return CompareComputerNames(itemA->Name(), itemB->Name());
}

QIcon TComputerListTreeView::NodeImage(const TTreeNode* node) const
{
    const TComputerListItem* item = GetNodeItem(node);
    if (!item || !FImageList)
        return QIcon();
    QString name = item->ImageName();
    if (name.isEmpty())
    {
        if (ComputerListTreeViewUnit::IsGroupItem(item))
            name = node->IsExpanded() ? ComputerListTreeViewUnit::OpenedFolderImage
                                      : ComputerListTreeViewUnit::FolderImage;
        else
            name = static_cast<const TComputerObject*>(item)->IsOnline() ? ComputerListTreeViewUnit::ComputerImage
                                                                         : ComputerListTreeViewUnit::OfflineImage;
    }
    return FImageList->Icon(name);
}

QString TComputerListTreeView::NodeHint(const TTreeNode* node) const
{
    const TComputerListItem* item = GetNodeItem(node);
    return item ? item->Notes() : QString();
}

void TComputerListTreeView::RecalcGroupCheckState(TTreeNode* node)
{
    for (TTreeNode* child = node->FirstChild(); child; child = child->NextSibling())
        if (child->ChildCount() > 0)
            RecalcGroupCheckState(child);
    if (node->ChildCount() > 0)
        FModel->SetCheckStateDirect(node, ComputerListTreeViewUnit::StateFromChildren(node));
}

void TComputerListTreeView::RecalcChain(TTreeNode* group)
{
    for (TTreeNode* node = group; node && node != FModel->RootNode(); node = node->Parent())
        if (node->ChildCount() > 0)
            FModel->SetCheckStateDirect(node, ComputerListTreeViewUnit::StateFromChildren(node));
}

void TComputerListTreeView::RecalcAllGroups()
{
    for (TTreeNode* node = FModel->RootNode()->FirstChild(); node; node = node->NextSibling())
        if (node->ChildCount() > 0)
            RecalcGroupCheckState(node);
}

void TComputerListTreeView::TreeChecking(TTreeNode* node, TCheckState& newState, bool& allowed)
{
    TComputerListItem* item = GetNodeItem(node);
    if (!ComputerListTreeViewUnit::IsComputerItem(item))
        return;
    if (FBulkChecking == 0 &&
        (IsKeyDown(Qt::AltModifier) || IsKeyDown(Qt::ShiftModifier) || IsKeyDown(Qt::ControlModifier)) &&
        IsCheckBoxUnderCursor(FTree))
    {
        allowed = false;
        if (IsKeyDown(Qt::AltModifier))
            SoloInGroup(node);
        else if (IsKeyDown(Qt::ShiftModifier))
            InvertGroupChecks(node->Parent());
        else
            ToggleGroupChecks(node->Parent());
        return;
    }
    if (OnItemChecking)
    {
        Qt::CheckState state = ComputerListTreeViewUnit::ToQtCheckState(newState);
        OnItemChecking(item, state, allowed);
        newState = ComputerListTreeViewUnit::FromQtCheckState(state);
    }
}

void TComputerListTreeView::TreeChecked(TTreeNode* node)
{
    TComputerListItem* item = GetNodeItem(node);
    if (ComputerListTreeViewUnit::IsComputerItem(item))
    {
        if (!FLoadingTree && OnItemCheckedChange)
            OnItemCheckedChange(item, node->IsChecked());
        if (FSpreading == 0)
            RecalcChain(node->Parent());
        return;
    }
    if (!ComputerListTreeViewUnit::IsGroupItem(item))
        return;
    // A group's box acts on everything below it; each computer reports its own change.
    const TCheckState state = node->CheckState();
    TBulkChecking bulk(*this);
    std::function<void(TTreeNode*)> spread = [&](TTreeNode* parent)
    {
        for (TTreeNode* child = parent->FirstChild(); child; child = child->NextSibling())
        {
            if (ComputerListTreeViewUnit::IsComputerItem(GetNodeItem(child)))
                SetComputerState(child, state);
            else
            {
                FModel->SetCheckStateDirect(child, state);
                spread(child);
            }
        }
    };
    spread(node);
}

void TComputerListTreeView::SetComputerState(TTreeNode* node, TCheckState state)
{
    // Boxes that already show the state are left alone: they raise no events.
    if (node->CheckState() != state)
        FModel->SetCheckState(node, state);
}

void TComputerListTreeView::ForEachGroupCheckBox(TTreeNode* parentNode, const std::function<void(TTreeNode*)>& action)
{
    TBulkChecking bulk(*this);
    ForEachCheckBoxNode(FTree, parentNode, action);
}

void TComputerListTreeView::ToggleGroupChecks(TTreeNode* parentNode)
{
    const TCheckState state =
        HasCheckedNode(FTree, parentNode) ? TCheckState::csUncheckedNormal : TCheckState::csCheckedNormal;
    ForEachGroupCheckBox(parentNode, [this, state](TTreeNode* node) { SetComputerState(node, state); });
}

void TComputerListTreeView::InvertGroupChecks(TTreeNode* parentNode)
{
    ForEachGroupCheckBox(parentNode, [this](TTreeNode* node)
                         { SetComputerState(node, ComputerListTreeViewUnit::CheckedState(!node->IsChecked())); });
}

void TComputerListTreeView::SoloInGroup(TTreeNode* node)
{
    if (!node)
        return;
    ForEachGroupCheckBox(node->Parent(), [this, node](TTreeNode* sibling)
                         { SetComputerState(sibling, ComputerListTreeViewUnit::CheckedState(sibling == node)); });
}

void TComputerListTreeView::TreeExpandedChanged(TTreeNode* node, bool expanded)
{
    TComputerListItem* item = GetNodeItem(node);
    if (ComputerListTreeViewUnit::IsGroupItem(item) && OnItemExpandedChange)
        OnItemExpandedChange(item, expanded);
}

QMimeData* TComputerListTreeView::CreateDragData(const QList<TTreeNode*>& nodes) const
{
    if (!FAllowDragDrop || nodes.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(MimeType, QByteArray::number(quintptr(this), 16));
    return data;
}

bool TComputerListTreeView::IsOwnDrag(const QMimeData* data) const
{
    return data && data->hasFormat(MimeType) && data->data(MimeType) == QByteArray::number(quintptr(this), 16);
}

TTreeNode* TComputerListTreeView::GetDropTargetNode(const QPoint& point) const
{
    TTreeNode* node = FTree->NodeAt(point);
    if (!node)
        return FModel->RootNode();
    const TComputerListItem* item = GetNodeItem(node);
    if (!item)
        return nullptr;
    return ComputerListTreeViewUnit::IsComputerItem(item) ? node->Parent() : node;
}

bool TComputerListTreeView::CanMoveNodeTo(const TTreeNode* source, const TTreeNode* target) const
{
    if (!source || !target || source == target || source->Parent() == target)
        return false;
    const TComputerListItem* item = GetNodeItem(source);
    if (!item)
        return false;
    if (target != FModel->RootNode() && !ComputerListTreeViewUnit::IsGroupItem(GetNodeItem(target)))
        return false;
    if (ComputerListTreeViewUnit::IsGroupItem(item))
        for (const TTreeNode* node = target; node && node != FModel->RootNode(); node = node->Parent())
            if (node == source)
                return false;
    return true;
}

bool TComputerListTreeView::CanDropSelectionOn(const TTreeNode* target) const
{
    const QList<TTreeNode*> nodes = SortedSelectedNodes();
    if (!target || nodes.isEmpty())
        return false;
    for (const TTreeNode* node : nodes)
        if (!CanMoveNodeTo(node, target))
            return false;
    return true;
}

void TComputerListTreeView::DragOver(QDragMoveEvent* event)
{
    if (FAllowDragDrop && IsOwnDrag(event->mimeData()) &&
        CanDropSelectionOn(GetDropTargetNode(event->position().toPoint())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TComputerListTreeView::Drop(QDropEvent* event)
{
    event->ignore();
    if (!FAllowDragDrop || !IsOwnDrag(event->mimeData()) || !OnDragDrop)
        return;
    TTreeNode* target = GetDropTargetNode(event->position().toPoint());
    // Checked again here: a drop is refused even when no drag-over came before it.
    if (!CanDropSelectionOn(target))
        return;
    const QList<TTreeNode*> nodes = SortedSelectedNodes();
    QList<TComputerListItem*> items;
    for (const TTreeNode* node : nodes)
        items.append(GetNodeItem(node));

    TGroupObject* group = nullptr;
    if (target == FModel->RootNode())
    {
        group = FComputerList;
        LogDebug(ComputerListTreeViewUnit::LogCategory, QStringLiteral("Drag-drop: moving %d item(s) to root"),
                 {int(items.size())});
    }
    else
    {
        group = static_cast<TGroupObject*>(GetNodeItem(target));
        LogDebug(ComputerListTreeViewUnit::LogCategory, QStringLiteral("Drag-drop: moving %d item(s) to group \"%s\""),
                 {int(items.size()), group->Name()});
    }
    OnDragDrop(items, group);

    QList<TTreeNode*> moved;
    FModel->BeginUpdate();
    for (qsizetype i = nodes.size() - 1; i >= 0; --i)
    {
        // Only what the owner really moved changes place, so the tree stays a picture of the model.
        TComputerListItem* item = items[i];
        if (item->Parent() != group)
            continue;
        FModel->DeleteNode(nodes[i]);
        int count = 0;
        moved.append(AddSubtree(target, item, count));
    }
    if (target != FModel->RootNode())
        FModel->SetExpandedFlag(target, true);
    RecalcAllGroups();
    RefreshFilter();
    SortChildrenOf(target, true);
    FModel->EndUpdate();

    for (TTreeNode* node : moved)
        FTree->SetSelected(node, true);
    if (!moved.isEmpty())
        FTree->SetFocusedNode(moved.first());
    event->acceptProposedAction();
}

bool TComputerListTreeView::ShowHint(QHelpEvent* event)
{
    const TTreeNode* node = FTree->NodeAt(event->pos());
    const QString notes = NodeHint(node);
    if (notes.isEmpty())
    {
        QToolTip::hideText();
        return true;
    }
    // Plain text shown as is, line breaks kept.
    QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(notes, Qt::WhiteSpaceNormal), FTree->viewport(),
                       FTree->CellRect(node, FModel->ListColumn(0)));
    return true;
}

bool TComputerListTreeView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FTree->viewport())
        return false;
    switch (event->type())
    {
    case QEvent::ToolTip:
        return ShowHint(static_cast<QHelpEvent*>(event));
    case QEvent::DragEnter:
        if (FAllowDragDrop && IsOwnDrag(static_cast<QDragEnterEvent*>(event)->mimeData()))
            static_cast<QDragEnterEvent*>(event)->acceptProposedAction();
        else
            event->ignore();
        return true;
    case QEvent::DragMove:
        DragOver(static_cast<QDragMoveEvent*>(event));
        return true;
    case QEvent::Drop:
        Drop(static_cast<QDropEvent*>(event));
        return true;
    default:
        return false;
    }
}

#include "moc_ComputerList.TreeView.cpp"
