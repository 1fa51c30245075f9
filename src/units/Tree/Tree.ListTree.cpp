/*
 * A tree or list view that shows its own node model through a filter proxy, or a foreign model
 * given to SetListModel. Node calls turn a node into a view index through the proxy chain and
 * back, after pending visibility changes have been settled. The selection lives in two places: the
 * selection model holds the shown rows, FHiddenSelection the nodes the filter keeps out, and
 * signal handlers move nodes between them as rows go and come. Flat lists get their own row
 * painting and change handling, resting on a cache of selected rows and the row range of the last
 * paint.
 */
#include "Tree.ListTree.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSortFilterProxyModel>
#include <QStyleOption>
#include <QToolTip>

#include <algorithm>
#include <limits>

#include "Common.DpiUtils.h"
#include "Common.Graphics.h"
#include "Common.RunOnMain.h"

// Leaves out the rows of invisible and filtered nodes (and with them their subtrees). The flags of a
// whole pass change node by node, so the rows are filtered again once, at the next turn of the event
// loop, or earlier when the tree is asked about them (Settle). A few changes move their rows out and
// in; many (a filter pass) re-filter every row in one layout change, as scattered rows would
// otherwise go one range at a time.
class TVisibleNodesProxy : public QSortFilterProxyModel
{
public:
    // Called before a layout change re-filters every row: the rows it drops leave no removal signal.
    std::function<void()> OnBeforeRefilterAll;

    TVisibleNodesProxy(TTreeModel* model, QObject* parent) : QSortFilterProxyModel(parent), FModel(model)
    {
        setDynamicSortFilter(true);
        setSourceModel(model);
        connect(model, &TTreeModel::NodeVisibilityChanged, this, [this] { ScheduleRefilter(); });
    }

    // Brings the rows in line with the node flags now. Calls without pending changes cost nothing,
    // so the query methods of the tree call it freely.
    void Settle()
    {
        if (FPendingChanges == 0)
            return;
        // Counts signals, not different nodes: 64 changes still go row by row, 65 re-filter
        // everything.
        const bool all = FPendingChanges > FewChanges;
        // Zeroed before the filter runs, because the row signals it sends reach
        // RestoreSelectionOfShownRows, whose ViewIndexOf calls Settle again; that inner call has
        // to find nothing to do.
        FPendingChanges = 0;
        if (!all)
            invalidateRowsFilter();
        else
        {
            if (OnBeforeRefilterAll)
                OnBeforeRefilterAll();
            invalidate();
        }
    }

    // The node's row passes the filter, and so do the rows above it.
    static bool IsShown(const TTreeNode* node)
    {
        // Climbs to the root, which has no parent and is not tested itself. A null node ends the
        // loop at once and counts as not shown. The flags are read directly, so the answer is
        // right even while the proxy still has the old rows.
        for (; node && node->Parent(); node = node->Parent())
            if (!node->IsVisible() || node->IsFiltered())
                return false;
        return node != nullptr;
    }

protected:
    // Tests the node's own flags only. The proxy does not offer the children of a rejected row, so
    // a hidden parent needs no check here, unlike in IsShown.
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override
    {
        const TTreeNode* node = FModel->NodeFromIndex(FModel->index(sourceRow, 0, sourceParent));
        return node && node->IsVisible() && !node->IsFiltered();
    }

private:
    static constexpr int FewChanges = 64;

    void ScheduleRefilter()
    {
        // Only the change that raises the count from 0 queues a call; later ones just add to it.
        // If a query settles earlier, the queued call finds 0 and returns.
        if (FPendingChanges++ == 0)
            RunOnMain(this, [this] { Settle(); });
    }

    TTreeModel* FModel;
    int FPendingChanges = 0;
};

// The selection model of the own rows: a selection that replaces the old one (a plain click, select
// all, clear) also drops the selected nodes the filter holds out of the view.
class TNodeSelectionModel : public QItemSelectionModel
{
public:
    TNodeSelectionModel(QAbstractItemModel* model, TListTree* tree) : QItemSelectionModel(model, tree), FTree(tree) {}

    using QItemSelectionModel::select;
    // ClearAndSelect contains the Clear bit, so a plain click empties the hidden set, while a
    // toggle of one row leaves it alone. The set is emptied before the base call, so that
    // listeners to selectionChanged already see the new selection as a whole.
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override
    {
        if ((command & QItemSelectionModel::Clear) && !FTree->FRestoringSelection)
            FTree->FHiddenSelection.clear();
        QItemSelectionModel::select(selection, command);
    }
    void clear() override
    {
        FTree->FHiddenSelection.clear();
        QItemSelectionModel::clear();
    }
    void reset() override
    {
        // The base reset sends no selection signal, so the hidden half has to be emptied here to
        // stay in step.
        FTree->FHiddenSelection.clear();
        QItemSelectionModel::reset();
    }

private:
    TListTree* FTree;
};

TListTree::TListTree(QWidget* parent)
    : QTreeView(parent), FModel(new TTreeModel(this)), FVisibleRows(new TVisibleNodesProxy(FModel, this))
{
    setItemDelegate(new TTreeItemDelegate(this));
    // Before the selection model connects: it drops the selection of rows about to go, and the
    // selected ones have to be kept first.
    connect(FVisibleRows, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TListTree::KeepSelectionOfHiddenRows);
    setModel(FVisibleRows);
    // Replaces the plain selection model that the base setModel has just installed. It has to come
    // after setModel, which would otherwise put a plain one in its place.
    setSelectionModel(new TNodeSelectionModel(FVisibleRows, this));
    FHeader = new TTreeHeader(this, FModel);
    // dataChanged and NotePaintedRows take their short way only with uniform row heights.
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAllColumnsShowFocus(true);
    setExpandsOnDoubleClick(true);
    // A reset leaves the view collapsed, so the expanded nodes are opened again from their flags.
    // The proxy has passed the reset on to the view by then, as it connected to the model first.
    connect(FModel, &QAbstractItemModel::modelReset, this, &TListTree::ApplyNodeFlags);
    // The proxy follows the model first (it connected first), so a deleted selected node is kept by
    // KeepSelectionOfHiddenRows and then forgotten here.
    connect(FModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TListTree::ForgetRemovedNodes);
    // The set holds bare node pointers, so it is emptied before the reset begins.
    connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] { FHiddenSelection.clear(); });
    connect(FVisibleRows, &QAbstractItemModel::rowsInserted, this, &TListTree::RestoreSelectionOfShownRows);
    // The two ways in which Settle brings rows back: single insertions after a few changes, one
    // layout change after many.
    connect(FVisibleRows, &QAbstractItemModel::layoutChanged, this, &TListTree::RestoreSelectionOfShownRows);
    FVisibleRows->OnBeforeRefilterAll = [this] { KeepSelectionOfRowsToHide(); };
    // Copies what the user opens or closes in the view to the node; ApplyNodeFlags goes the other
    // way.
    connect(this, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { FModel->SetExpandedFlag(NodeOfViewIndex(index), true); });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { FModel->SetExpandedFlag(NodeOfViewIndex(index), false); });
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

// The connections are kept so that they can be cut when the model changes: the old model may live
// on, as the own proxy does after SetListModel, and would go on marking the cache dirty.
void TListTree::setModel(QAbstractItemModel* model)
{
    for (const QMetaObject::Connection& connection : FModelConnections)
        disconnect(connection);
    FModelConnections.clear();
    QTreeView::setModel(model);
    if (model)
    {
        const auto dirty = [this] { MarkSelectionDirty(); };
        // The cache of RowSelected is indexed by row number, so whatever shifts rows or changes
        // their count makes it stale even if the selection itself stays the same.
        FModelConnections = {connect(model, &QAbstractItemModel::layoutChanged, this, dirty),
                             connect(model, &QAbstractItemModel::rowsInserted, this, dirty),
                             connect(model, &QAbstractItemModel::rowsRemoved, this, dirty),
                             connect(model, &QAbstractItemModel::modelReset, this, dirty)};
    }
    MarkSelectionDirty();
}

// The base setModel also comes through here with a fresh selection model, so the connection
// follows a change of model too.
void TListTree::setSelectionModel(QItemSelectionModel* selectionModel)
{
    disconnect(FSelectionConnection);
    QTreeView::setSelectionModel(selectionModel);
    if (selectionModel)
        FSelectionConnection =
            connect(selectionModel, &QItemSelectionModel::selectionChanged, this, [this] { MarkSelectionDirty(); });
    MarkSelectionDirty();
}

// Shows a foreign model in place of the node rows. Unless that model rests on FModel,
// ShowsOwnModel is false from then on, and the lookups between nodes and indexes give null or an
// invalid index. Without columns the header falls back to those of FModel.
void TListTree::SetListModel(QAbstractItemModel* viewModel, ITreeColumns* columns)
{
    setModel(viewModel);
    FHeader->SetColumns(columns ? columns : FModel);
}

// Peels off one proxy after another until the index belongs to a model that is not a proxy. An
// invalid index comes back invalid.
QModelIndex TListTree::ToSource(const QModelIndex& viewIndex) const
{
    QModelIndex index = viewIndex;
    while (index.isValid())
    {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model());
        if (!proxy)
            break;
        index = proxy->mapToSource(index);
    }
    return index;
}

// The way back from ToSource. The chain can only be walked from the view downwards, so the proxies
// are collected first and then applied in reverse: for a view on A over B over the source, proxies
// is {A, B} and the index is mapped by B, then by A. A row that one of them filters out ends the
// loop as invalid.
QModelIndex TListTree::FromSource(const QModelIndex& sourceIndex) const
{
    std::vector<const QAbstractProxyModel*> proxies;
    for (auto* proxy = qobject_cast<const QAbstractProxyModel*>(model()); proxy;
         proxy = qobject_cast<const QAbstractProxyModel*>(proxy->sourceModel()))
        proxies.push_back(proxy);
    QModelIndex index = sourceIndex;
    for (auto it = proxies.rbegin(); it != proxies.rend() && index.isValid(); ++it)
        index = (*it)->mapFromSource(index);
    return index.model() == model() ? index : QModelIndex();
}

QModelIndexList TListTree::SelectedSourceRows() const
{
    QModelIndexList rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(ToSource(index));
    return rows;
}

// Walks down to the lowest model. Node pointers mean something only when that is FModel, so the
// lookups between nodes and view indexes ask this first. Without a model the answer is false.
bool TListTree::ShowsOwnModel() const
{
    const QAbstractItemModel* bottom = model();
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(bottom))
        bottom = proxy->sourceModel();
    return bottom == FModel;
}

// The index is good only until the rows change again, so it should be used at once and not stored.
// A null node, one the filter holds out and a foreign model all give an invalid index.
QModelIndex TListTree::ViewIndexOf(const TTreeNode* node, int modelColumn) const
{
    // May re-filter and so send row signals from within a const call; callers must expect rows and
    // FHiddenSelection to change here.
    FVisibleRows->Settle();
    if (!node || !ShowsOwnModel())
        return QModelIndex();
    return FromSource(FModel->IndexOf(node, modelColumn));
}

// Does not settle: the index given belongs to the rows as they stand, and re-filtering first could
// shift them under it.
TTreeNode* TListTree::NodeOfViewIndex(const QModelIndex& viewIndex) const
{
    return ShowsOwnModel() ? FModel->NodeFromIndex(ToSource(viewIndex)) : nullptr;
}

TTreeNode* TListTree::FocusedNode() const
{
    return NodeOfViewIndex(currentIndex());
}

void TListTree::SetFocusedNode(TTreeNode* node)
{
    // NoUpdate moves the focus without touching the selection.
    selectionModel()->setCurrentIndex(ViewIndexOf(node), QItemSelectionModel::NoUpdate);
}

bool TListTree::IsSelected(const TTreeNode* node) const
{
    // Has to come before the look into FHiddenSelection, as settling moves nodes between that set
    // and the selection model.
    FVisibleRows->Settle();
    if (FHiddenSelection.contains(node))
        return true;
    const QModelIndex index = ViewIndexOf(node);
    return index.isValid() && selectionModel()->isRowSelected(index.row(), index.parent());
}

void TListTree::SetSelected(TTreeNode* node, bool selected)
{
    const QModelIndex index = ViewIndexOf(node);
    if (!index.isValid())
    {
        // A node the filter holds out of the view is selected all the same, as a shown one.
        if (node && ShowsOwnModel())
        {
            if (selected)
                FHiddenSelection.insert(node);
            else
                FHiddenSelection.remove(node);
        }
        return;
    }
    // Without the Clear bit the other rows and the hidden set keep their state; Rows extends the
    // change to every column.
    selectionModel()->select(index, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                        QItemSelectionModel::Rows);
}

QList<TTreeNode*> TListTree::SelectedNodes() const
{
    FVisibleRows->Settle();
    // From the selection model's rows, then put in tree order: never a walk over every node.
    std::vector<std::pair<std::vector<int>, TTreeNode*>> found;
    if (ShowsOwnModel())
        for (const QModelIndex& index : SelectedSourceRows())
            if (TTreeNode* node = FModel->NodeFromIndex(index))
            {
                // The child indexes from the top level down to the node serve as sort key. The
                // climb yields them from the node upwards, hence the reverse.
                std::vector<int> path;
                for (const TTreeNode* at = node; at && at->Parent(); at = at->Parent())
                    path.push_back(at->Index());
                std::reverse(path.begin(), path.end());
                found.emplace_back(std::move(path), node);
            }
    for (const TTreeNode* hidden : FHiddenSelection)
    {
        std::vector<int> path;
        for (const TTreeNode* at = hidden; at && at->Parent(); at = at->Parent())
            path.push_back(at->Index());
        std::reverse(path.begin(), path.end());
        found.emplace_back(std::move(path), const_cast<TTreeNode*>(hidden));
    }
    // Comparing the paths element by element gives tree order: a parent {1} comes before its child
    // {1, 2}, being a prefix of it, and both come before {2}.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<TTreeNode*> nodes;
    nodes.reserve(qsizetype(found.size()));
    for (const auto& entry : found)
        nodes.append(entry.second);
    return nodes;
}

int TListTree::SelectedCount() const
{
    FVisibleRows->Settle();
    // One part counts shown rows and the other hidden nodes, so no node is counted twice.
    return (selectionModel() ? int(selectionModel()->selectedRows().size()) : 0) + int(FHiddenSelection.size());
}

// Asks the view, not the node's flag, so a node without a shown row counts as not expanded.
bool TListTree::IsExpanded(const TTreeNode* node) const
{
    const QModelIndex index = ViewIndexOf(node);
    return index.isValid() && isExpanded(index);
}

// Goes through the view, whose expanded or collapsed signal then updates the node's flag. A node
// without a shown row is left as it was.
void TListTree::SetExpanded(TTreeNode* node, bool expanded)
{
    const QModelIndex index = ViewIndexOf(node);
    if (index.isValid())
        setExpanded(index, expanded);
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
    return NodeOfViewIndex(indexAt(point));
}

int TListTree::ColumnAtPoint(const QPoint& point) const
{
    // Only x counts, so a point below the last row still finds its column.
    const int column = header()->logicalIndexAt(point.x());
    return FHeader->Count() == 0 ? -1 : column;
}

QRect TListTree::CellRect(const TTreeNode* node, int column) const
{
    return visualRect(ViewIndexOf(node, FModel->ModelColumn(column)));
}

QStyleOptionViewItem TListTree::CellOption(const TTreeNode* node, int column) const
{
    return IndexOption(ViewIndexOf(node, FModel->ModelColumn(column)));
}

// Builds the style option for a cell outside of painting, so that the check box and text
// rectangles asked of the style match the cell's real content and font. The rectangle is set
// before the delegate fills in the rest. An invalid index leaves it empty, which the callers test.
QStyleOptionViewItem TListTree::IndexOption(const QModelIndex& viewIndex) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(viewIndex);
    // Another delegate may have been set on the view; a temporary one of the tree's own kind then
    // fills the option.
    if (const auto* delegate = dynamic_cast<const TTreeItemDelegate*>(itemDelegate()))
        delegate->InitOption(&option, viewIndex);
    else
        TTreeItemDelegate().InitOption(&option, viewIndex);
    return option;
}

QRect TListTree::CheckBoxRect(const TTreeNode* node) const
{
    if (!node || node->CheckType() == TCheckType::ctNone)
        return QRect();
    // The check box belongs to the main column alone, whatever column the caller has in mind.
    return IndexCheckBoxRect(ViewIndexOf(node, FModel->ModelColumn(FModel->MainColumn())));
}

QRect TListTree::IndexCheckBoxRect(const QModelIndex& viewIndex) const
{
    if (!viewIndex.isValid())
        return QRect();
    const QStyleOptionViewItem option = IndexOption(viewIndex);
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

// Runs while the rows are still there, both for filtered and for deleted nodes. Selected rows
// below a vanishing row go with it, so each one is followed upwards: when rows 2 to 4 of a parent
// go, a selected grandchild under row 3 is kept as well.
void TListTree::KeepSelectionOfHiddenRows(const QModelIndex& parent, int first, int last)
{
    if (!selectionModel())
        return;
    for (const QModelIndex& selected : selectionModel()->selectedRows())
        for (QModelIndex at = selected; at.isValid(); at = at.parent())
            if (at.parent() == parent && at.row() >= first && at.row() <= last)
            {
                if (const TTreeNode* node = NodeOfViewIndex(selected))
                    FHiddenSelection.insert(node);
                // No row further up can lie under the same parent, so the search for this one is
                // over.
                break;
            }
}

// The counterpart of KeepSelectionOfHiddenRows for a full re-filter. A layout change names no row
// range, so the node flags, which have already changed, tell which selected rows are about to go.
void TListTree::KeepSelectionOfRowsToHide()
{
    if (!selectionModel())
        return;
    for (const QModelIndex& selected : selectionModel()->selectedRows())
        if (const TTreeNode* node = NodeOfViewIndex(selected); node && !TVisibleNodesProxy::IsShown(node))
            FHiddenSelection.insert(node);
}

// Drops deleted nodes, and those below them, from the set before their pointers go stale. The
// signal comes ahead of the removal, so Parent() and Index() can still be followed.
void TListTree::ForgetRemovedNodes(const QModelIndex& sourceParent, int first, int last)
{
    const TTreeNode* parent = sourceParent.isValid() ? FModel->NodeFromIndex(sourceParent) : FModel->RootNode();
    for (auto it = FHiddenSelection.begin(); it != FHiddenSelection.end();)
    {
        bool removed = false;
        // Climbs to the ancestor directly under the changed parent; its index decides for the
        // whole branch. A node that is not below that parent reaches the root and stays in the
        // set.
        for (const TTreeNode* at = *it; at && at->Parent(); at = at->Parent())
            if (at->Parent() == parent)
            {
                removed = at->Index() >= first && at->Index() <= last;
                break;
            }
        it = removed ? FHiddenSelection.erase(it) : std::next(it);
    }
}

void TListTree::RestoreSelectionOfShownRows()
{
    if (FHiddenSelection.isEmpty())
        return;
    // The loop runs over a copy, because the body removes entries and ViewIndexOf may settle and
    // change the set as well.
    const QSet<const TTreeNode*> hidden = FHiddenSelection;
    // Keeps TNodeSelectionModel::select from emptying the set while nodes still wait in it.
    FRestoringSelection = true;
    for (const TTreeNode* node : hidden)
        if (const QModelIndex index = ViewIndexOf(node); index.isValid())
        {
            // Taken out before the row is selected, so that a listener to selectionChanged does
            // not count the node twice. Nodes that still have no row stay for a later call.
            FHiddenSelection.remove(node);
            selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    FRestoringSelection = false;
}

void TListTree::ApplyNodeFlags()
{
    if (!ShowsOwnModel())
        return;
    // Only opens nodes and never closes one, which is enough after a reset, when all are closed.
    for (TTreeNode* node = FModel->GetFirst(); node; node = FModel->GetNext(node))
        if (node->IsExpanded())
            setExpanded(ViewIndexOf(node), true);
}

// Answers from one byte per top-level row, rebuilt at the first question after a change, so
// painting a screen of rows does not search the selection ranges for each of them. With ranges 2
// to 4 and 7 to 7 in a list of ten, bytes 2, 3, 4 and 7 are set. Rows under a parent are left out,
// as drawRow sends those to the base class. A row out of range is not selected.
bool TListTree::RowSelected(int row) const
{
    if (FSelectionDirty)
    {
        FSelectedRows.assign(size_t(std::max(model() ? model()->rowCount() : 0, 0)), 0);
        if (selectionModel())
            for (const QItemSelectionRange& range : selectionModel()->selection())
                if (range.isValid() && !range.parent().isValid())
                    for (int r = std::max(range.top(), 0); r <= range.bottom() && size_t(r) < FSelectedRows.size(); ++r)
                        FSelectedRows[size_t(r)] = 1;
        FSelectionDirty = false;
    }
    return row >= 0 && size_t(row) < FSelectedRows.size() && FSelectedRows[size_t(row)];
}

void TListTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Rows of a tree, or selections of single cells, take the view's own way.
    if (rootIsDecorated() || index.parent().isValid() || selectionBehavior() != QAbstractItemView::SelectRows ||
        isFirstColumnSpanned(index.row(), index.parent()))
    {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    QStyleOptionViewItem row = option;
    // The selected state is set once for the row and copied to the cells below.
    row.state.setFlag(QStyle::State_Selected, RowSelected(index.row()));
    const bool current = currentIndex().isValid() && currentIndex().row() == index.row();
    const QHeaderView* head = header();
    const int viewportWidth = viewport()->width();
    std::vector<int> columns;
    // Goes by visual order, since the user can move columns, and collects the columns on screen
    // before drawing: the position of a cell within its row depends on how many there are.
    for (int visual = 0; visual < head->count(); ++visual)
    {
        const int logical = head->logicalIndex(visual);
        if (head->isSectionHidden(logical))
            continue;
        const int left = head->sectionViewportPosition(logical);
        // Columns scrolled out of view are skipped: one at -50 with a width of 40 ends at -10 and
        // needs no painting.
        if (left + head->sectionSize(logical) <= 0 || left >= viewportWidth)
            continue;
        columns.push_back(logical);
    }
    for (size_t i = 0; i < columns.size(); ++i)
    {
        const int logical = columns[i];
        const QModelIndex cell = model()->index(index.row(), logical, index.parent());
        if (!cell.isValid())
            continue;
        QStyleOptionViewItem cellOption = row;
        cellOption.rect = QRect(head->sectionViewportPosition(logical), option.rect.y(), head->sectionSize(logical),
                                option.rect.height());
        // Beginning and End mean the outermost columns collected above, not those of the whole
        // model.
        cellOption.viewItemPosition = columns.size() == 1       ? QStyleOptionViewItem::OnlyOne
                                      : i == 0                  ? QStyleOptionViewItem::Beginning
                                      : i + 1 == columns.size() ? QStyleOptionViewItem::End
                                                                : QStyleOptionViewItem::Middle;
        // The focus frame is drawn once around the whole row further down, so the cells must not
        // draw their own.
        cellOption.state.setFlag(QStyle::State_HasFocus, false);
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &cellOption, painter, this);
        itemDelegateForIndex(cell)->paint(painter, cellOption, cell);
    }
    if (current && hasFocus())
    {
        QStyleOptionFocusRect focus;
        // Copies just the part common to all style options, such as state and palette; the rest of
        // a view item option has no place in a focus option.
        focus.QStyleOption::operator=(row);
        focus.rect = option.rect;
        // Some styles draw the focus frame only when this flag is set.
        focus.state |= QStyle::State_KeyboardFocusChange;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
    }
}

void TListTree::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    // The base class has closed its painter by now; a second one could not be opened on the
    // viewport while the first was active. The braces end this one before the rows are noted.
    if (OnAfterPaint)
    {
        QPainter painter(viewport());
        OnAfterPaint(painter);
    }
    if (uniformRowHeights())
        NotePaintedRows();
}

void TListTree::NotePaintedRows()
{
    // The paint laid the list out, so looking up its rows costs no layout here.
    const int column = header()->logicalIndexAt(0);
    const int x = column >= 0 ? std::max(header()->sectionViewportPosition(column), 0) : 0;
    const QModelIndex first = indexAt(QPoint(x, 0));
    if (!first.isValid())
    {
        // No row on screen: rows come by insertions, which lay the list out and paint it again.
        FPaintedFirstRow = 0;
        // An empty range: no row is <= -1, so dataChanged asks for no repaint.
        FPaintedLastRow = -1;
        return;
    }
    const QModelIndex last = indexAt(QPoint(x, viewport()->height() - 1));
    FPaintedFirstRow = first.row();
    // No row at the bottom edge means the list ends above it, so the range is left open and covers
    // whatever follows the first row.
    FPaintedLastRow = last.isValid() ? last.row() : std::numeric_limits<int>::max();
}

void TListTree::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    const bool flat = uniformRowHeights() && topLeft.isValid() && !topLeft.parent().isValid() &&
                      (topLeft.flags() & Qt::ItemNeverHasChildren);
    // During editing the base class has to see the change, as it also refreshes the open editor.
    // Otherwise the two ranges are tested for overlap: with rows 10 to 30 painted, a change of 5
    // to 9 is ignored and one of 30 to 40 repaints.
    if (flat && state() != QAbstractItemView::EditingState)
    {
        // A flat list of uniform rows: a change repaints the viewport once when it touches the rows of the
        // last paint and nothing otherwise. Those rows are still the rows on screen unless the list was
        // scrolled, resized or laid out since, and each of those paints it again anyway. Asking the view
        // where its rows are would lay it out first (after rows came or went), and the tree view itself
        // would look up every changed row in its item list: a live list sends many changes a second.
        if (isVisible() && bottomRight.row() >= FPaintedFirstRow && topLeft.row() <= FPaintedLastRow)
            viewport()->update();
        return;
    }
    QTreeView::dataChanged(topLeft, bottomRight, roles);
}

bool TListTree::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize)
    {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // The header gets both widths before the base class handles the resize.
        FHeader->ClientWidthChanged(resize->oldSize().width(), resize->size().width());
    }
    if (event->type() == QEvent::ToolTip && ShowTruncatedCellText(static_cast<QHelpEvent*>(event)))
        return true;
    return QTreeView::viewportEvent(event);
}

// Returns the whole text if at least one of its lines is wider than the room for it, otherwise an
// empty string. Only the width counts, not lines cut off at the bottom. With a text rectangle of
// 100 and a margin of 3 the room is 94, so a line of 95 is cut.
QString TListTree::TruncatedCellText(const QModelIndex& viewIndex) const
{
    if (!viewIndex.isValid())
        return QString();
    const QStyleOptionViewItem option = IndexOption(viewIndex);
    if (option.text.isEmpty() || option.rect.isEmpty())
        return QString();
    // The style takes a margin off each side of the text rectangle before it draws (and elides) the text.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, this) + 1;
    const int room = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this).width() - 2 * margin;
    const QFontMetrics metrics(option.font);
    const QStringList lines = option.text.split(u'\n');
    for (const QString& line : lines)
        if (metrics.horizontalAdvance(line) > room)
            return option.text;
    return QString();
}

// True means the event is dealt with; false hands it on to the base class and so to the delegate,
// which shows the cell's own hint.
bool TListTree::ShowTruncatedCellText(QHelpEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return false;
    const QString hint = index.data(Qt::ToolTipRole).toString();
    const QString text = TruncatedCellText(index);
    // A cell's own hint that holds the whole text (or has nothing to add to it) is shown by the delegate.
    if (!hint.isEmpty() && (text.isEmpty() || hint.contains(text)))
        return false;
    // With a hint but no cut text the method has returned above, so here both are empty. A tip
    // left from another cell has to go.
    if (text.isEmpty())
    {
        QToolTip::hideText();
        return true;
    }
    // The whole text of the cut cell, above the cell's own hint.
    QToolTip::showText(event->globalPos(), hint.isEmpty() ? text : QString(text + u'\n' + hint), viewport(),
                       visualRect(index));
    return true;
}

// ---------------------------------------------------------------------------------------------------------------------
// Check boxes

void TTreeItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // The base class fills in a copy of its own, so the option is initialised again to learn
    // whether and where the cell has a check box. The frame goes on top of the finished cell.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    DrawCheckFrame(*painter, cell);
}

// The colour that lies behind the check box, in order of precedence: the selection, then the
// cell's own brush, then the alternate or normal base. A brush with a pattern or gradient counts
// with its plain colour.
QColor TTreeItemDelegate::RowBackground(const QStyleOptionViewItem& option)
{
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                                               : QPalette::Inactive;
    if (option.state & QStyle::State_Selected)
        return option.palette.color(group, QPalette::Highlight);
    if (option.backgroundBrush.style() != Qt::NoBrush)
        return option.backgroundBrush.color();
    return option.palette.color(group, (option.features & QStyleOptionViewItem::Alternate) ? QPalette::AlternateBase
                                                                                           : QPalette::Base);
}

// Starts from the text colour that goes with the row's state and adjusts it against the background
// really used, so selected, coloured and alternate rows can each get a frame of their own.
QColor TTreeItemDelegate::CheckFrameColor(const QStyleOptionViewItem& option)
{
    const bool selected = option.state & QStyle::State_Selected;
    const QColor ink = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    return ColorWithContrast(ink, RowBackground(option), 3.0);
}

void TTreeItemDelegate::DrawCheckFrame(QPainter& painter, const QStyleOptionViewItem& option)
{
    if (!(option.features & QStyleOptionViewItem::HasCheckIndicator))
        return;
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, widget);
    // A one-pixel frame takes two pixels of each dimension, so a smaller box would have no inside
    // left for the mark.
    if (box.width() < 3 || box.height() < 3)
        return;
    // The style's own frame: the box less its last pixel, on pixel centres.
    painter.save();
    // Smoothing would blur the thin line over neighbouring pixels; save and restore give the
    // painter back its old hints.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(CheckFrameColor(option), 1));
    painter.setBrush(Qt::NoBrush);
    // An outline with a one-pixel pen covers one pixel more than the rectangle's size: a box 13
    // wide is passed as 12 and fills exactly 13.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.restore();
}

#include "moc_Tree.ListTree.cpp"
