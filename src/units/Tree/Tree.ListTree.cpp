#include "Tree.ListTree.h"

#include <QHeaderView>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

#include "Common.DpiUtils.h"

TListTree::TListTree(QWidget* parent) : QTreeView(parent), FModel(new TTreeModel(this))
{
    setItemDelegate(new TTreeItemDelegate(this));
    setModel(FModel);
    FHeader = new TTreeHeader(this, FModel);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAllColumnsShowFocus(true);
    setExpandsOnDoubleClick(true);
    connect(FModel, &TTreeModel::NodeVisibilityChanged, this, &TListTree::ApplyRowVisibility);
    connect(FModel, &QAbstractItemModel::modelReset, this, &TListTree::ApplyNodeFlags);
    connect(FModel, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last)
            {
                const TTreeNode* owner = parent.isValid() ? FModel->NodeFromIndex(parent) : FModel->RootNode();
                for (int row = first; row <= last; ++row)
                    ApplyRowVisibility(owner->Child(row));
            });
    connect(this, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { FModel->SetExpandedFlag(FModel->NodeFromIndex(index), true); });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { FModel->SetExpandedFlag(FModel->NodeFromIndex(index), false); });
}

int TListTree::PixelsPerInch() const
{
    return FPixelsPerInch > 0 ? FPixelsPerInch : LogicalPixelsPerInch();
}

int TListTree::ClientWidth() const
{
    return viewport()->width();
}

int TListTree::ClientHeight() const
{
    return viewport()->height();
}

TTreeNode* TListTree::FocusedNode() const
{
    return FModel->NodeFromIndex(currentIndex());
}

void TListTree::SetFocusedNode(TTreeNode* node)
{
    selectionModel()->setCurrentIndex(FModel->IndexOf(node), QItemSelectionModel::NoUpdate);
}

bool TListTree::IsSelected(const TTreeNode* node) const
{
    return node && selectionModel()->isRowSelected(node->Index(), FModel->parent(FModel->IndexOf(node)));
}

void TListTree::SetSelected(TTreeNode* node, bool selected)
{
    if (!node)
        return;
    selectionModel()->select(FModel->IndexOf(node),
                             (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                 QItemSelectionModel::Rows);
}

QList<TTreeNode*> TListTree::SelectedNodes() const
{
    QList<TTreeNode*> nodes;
    for (TTreeNode* node = FModel->GetFirst(); node; node = FModel->GetNext(node))
        if (IsSelected(node))
            nodes.append(node);
    return nodes;
}

int TListTree::SelectedCount() const
{
    return int(selectionModel()->selectedRows().size());
}

bool TListTree::IsExpanded(const TTreeNode* node) const
{
    return node && isExpanded(FModel->IndexOf(node));
}

void TListTree::SetExpanded(TTreeNode* node, bool expanded)
{
    if (node)
        setExpanded(FModel->IndexOf(node), expanded);
}

void TListTree::FullExpand()
{
    expandAll();
}

void TListTree::FullCollapse()
{
    collapseAll();
}

TTreeNode* TListTree::NodeAt(const QPoint& point) const
{
    return FModel->NodeFromIndex(indexAt(point));
}

int TListTree::ColumnAtPoint(const QPoint& point) const
{
    const int column = header()->logicalIndexAt(point.x());
    return FModel->ColumnCount() == 0 ? -1 : column;
}

QRect TListTree::CellRect(const TTreeNode* node, int column) const
{
    return visualRect(FModel->IndexOf(node, FModel->ModelColumn(column)));
}

QStyleOptionViewItem TListTree::CellOption(const TTreeNode* node, int column) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex index = FModel->IndexOf(node, FModel->ModelColumn(column));
    option.rect = visualRect(index);
    if (const auto* delegate = dynamic_cast<const TTreeItemDelegate*>(itemDelegate()))
        delegate->InitOption(&option, index);
    else
        TTreeItemDelegate().InitOption(&option, index);
    return option;
}

QRect TListTree::CheckBoxRect(const TTreeNode* node) const
{
    if (!node || node->CheckType() == TCheckType::ctNone)
        return QRect();
    const QStyleOptionViewItem option = CellOption(node, FModel->MainColumn());
    if (option.rect.isEmpty() || !(option.features & QStyleOptionViewItem::HasCheckIndicator))
        return QRect();
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

QRect TListTree::CellTextRect(const TTreeNode* node, int column) const
{
    const QStyleOptionViewItem option = CellOption(node, column);
    if (option.rect.isEmpty())
        return QRect();
    return style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
}

void TListTree::ApplyRowVisibility(const TTreeNode* node)
{
    if (!node)
        return;
    const QModelIndex index = FModel->IndexOf(node);
    setRowHidden(node->Index(), index.parent(), !node->IsVisible() || node->IsFiltered());
}

void TListTree::ApplyNodeFlags()
{
    for (TTreeNode* node = FModel->GetFirst(); node; node = FModel->GetNext(node))
    {
        ApplyRowVisibility(node);
        if (node->IsExpanded())
            setExpanded(FModel->IndexOf(node), true);
    }
}

void TListTree::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    if (OnAfterPaint)
    {
        QPainter painter(viewport());
        OnAfterPaint(painter);
    }
}

bool TListTree::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize)
    {
        const auto* resize = static_cast<QResizeEvent*>(event);
        FHeader->ClientWidthChanged(resize->oldSize().width(), resize->size().width());
    }
    return QTreeView::viewportEvent(event);
}

#include "moc_Tree.ListTree.cpp"
