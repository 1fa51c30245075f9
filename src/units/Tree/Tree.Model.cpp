/*
 * Keeps a tree of heap nodes below one hidden root and presents it to Qt views as an item model.
 * Each parent owns its children, and a node stores its own row number, so an index is built from a
 * node without a search; code that inserts, removes or sorts children therefore has to renumber
 * them before views look again. Index pointers lead straight back to nodes, and cell texts and
 * images are fetched through owner callbacks when a view asks. Node changes announce themselves
 * with the matching Qt signal unless a bulk update is open, in which case the single model reset
 * at its end stands in for them.
 */
#include "Tree.Model.h"

#include <QSet>

#include <algorithm>

// An index out of range gives null rather than an error; FirstChild, NextSibling and index() rely
// on this to detect the end of a row list.
TTreeNode* TTreeNode::Child(int index) const
{
    return index >= 0 && index < int(FChildren.size()) ? FChildren[size_t(index)].get() : nullptr;
}

TTreeNode* TTreeNode::NextSibling() const
{
    return FParent ? FParent->Child(FIndex + 1) : nullptr;
}

// Counts the ancestors, starting at -1 to leave out the hidden root: a top-level node has only the
// root above it and gives 0, its child gives 1.
int TTreeNode::Level() const
{
    int level = -1;
    for (const TTreeNode* node = FParent; node; node = node->FParent)
        ++level;
    return level;
}

// The root exists from construction on, so a null parent can always be resolved to it. It has no
// index of its own: views see it as the invalid QModelIndex.
TTreeModel::TTreeModel(QObject* parent) : QAbstractItemModel(parent), FRoot(std::make_unique<TTreeNode>()) {}

TTreeModel::~TTreeModel()
{
    // The owner's OnFreeNode still has to run for the remaining nodes, because destroying the
    // unique_ptrs alone would not call it.
    for (auto& child : FRoot->FChildren)
        FreeSubtree(child.get());
}

void TTreeModel::SetColumn(int index, const TTreeColumn& column)
{
    if (index < 0 || index >= ColumnCount())
        return;
    FColumns[size_t(index)] = column;
    // The cells are announced as well as the header, since data() takes their alignment from the
    // column.
    emit headerDataChanged(Qt::Horizontal, index, index);
    if (RootNodeCount() > 0)
        emit dataChanged(this->index(0, index), this->index(RootNodeCount() - 1, index));
}

void TTreeModel::SetColumnCount(int count)
{
    count = std::max(0, count);
    // Views always see at least one column, so the counts compared are the visible ones. Going
    // from 0 to 3 columns inserts only 1 and 2, and going from 0 to 1 changes nothing in the
    // view's structure.
    const int before = std::max(1, ColumnCount());
    const int after = std::max(1, count);
    if (after > before)
    {
        beginInsertColumns(QModelIndex(), before, after - 1);
        FColumns.resize(size_t(count));
        endInsertColumns();
    }
    else if (after < before)
    {
        beginRemoveColumns(QModelIndex(), after, before - 1);
        FColumns.resize(size_t(count));
        endRemoveColumns();
    }
    else
        FColumns.resize(size_t(count));
    // A main column that was cut off falls back to column 0, which always exists, so the check
    // boxes stay on a column the view has.
    if (FMainColumn >= std::max(1, count))
        FMainColumn = 0;
    emit headerDataChanged(Qt::Horizontal, 0, after - 1);
}

void TTreeModel::SetMainColumn(int column)
{
    if (column < 0 || column == FMainColumn)
        return;
    FMainColumn = column;
    if (RootNodeCount() > 0)
        emit dataChanged(index(0, 0), index(RootNodeCount() - 1, columnCount() - 1));
}

TTreeNode* TTreeModel::AddChild(TTreeNode* parent, void* data)
{
    parent = Resolve(parent);
    auto node = std::make_unique<TTreeNode>();
    node->FParent = parent;
    node->FIndex = parent->ChildCount();
    node->Data = data;
    TTreeNode* added = node.get();
    const bool signal = FUpdateCount == 0;
    if (signal)
        beginInsertRows(parent == FRoot.get() ? QModelIndex() : IndexOf(parent), added->FIndex, added->FIndex);
    parent->FChildren.push_back(std::move(node));
    if (signal)
        endInsertRows();
    return added;
}

std::vector<TTreeNode*> TTreeModel::AddChildren(TTreeNode* parent, const std::vector<void*>& data, int at)
{
    parent = Resolve(parent);
    std::vector<TTreeNode*> added;
    if (data.empty())
        return added;
    // A negative position, or one past the end, appends.
    const int first = at < 0 || at > parent->ChildCount() ? parent->ChildCount() : at;
    std::vector<std::unique_ptr<TTreeNode>> block;
    block.reserve(data.size());
    added.reserve(data.size());
    for (void* item : data)
    {
        auto node = std::make_unique<TTreeNode>();
        node->FParent = parent;
        node->Data = item;
        added.push_back(node.get());
        block.push_back(std::move(node));
    }
    const bool signal = FUpdateCount == 0;
    if (signal)
        beginInsertRows(parent == FRoot.get() ? QModelIndex() : IndexOf(parent), first, first + int(data.size()) - 1);
    parent->FChildren.insert(parent->FChildren.begin() + first, std::make_move_iterator(block.begin()),
                             std::make_move_iterator(block.end()));
    // The new nodes still carry row 0 and the ones behind them their old rows, so both are
    // numbered here, before endInsertRows lets views ask for indexes. Three items put at row 2 of
    // five children take rows 2 to 4, and the old rows 2 to 4 become 5 to 7.
    Renumber(parent, first);
    if (signal)
        endInsertRows();
    return added;
}

void TTreeModel::DeleteNodes(std::vector<TTreeNode*> nodes)
{
    std::erase_if(nodes, [this](const TTreeNode* node) { return !node || node == FRoot.get(); });
    // Highest row first, so removing one run leaves the rows of the runs still to come unchanged.
    // With nodes of a single parent, equal rows mean the same node, which places duplicates side
    // by side for std::unique. Rows 4, 7, 3 and 5 become 7, 5, 4, 3 and are removed as the runs 7
    // to 7 and 3 to 5.
    std::sort(nodes.begin(), nodes.end(), [](const TTreeNode* a, const TTreeNode* b) { return a->FIndex > b->FIndex; });
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    const bool signal = FUpdateCount == 0;
    size_t i = 0;
    while (i < nodes.size())
    {
        // A run of rows, from its last row (nodes[i]) down to its first (nodes[j]), of one parent.
        TTreeNode* parent = nodes[i]->FParent;
        size_t j = i;
        while (j + 1 < nodes.size() && nodes[j + 1]->FParent == parent && nodes[j + 1]->FIndex == nodes[j]->FIndex - 1)
            ++j;
        const int first = nodes[j]->FIndex;
        const int last = nodes[i]->FIndex;
        if (signal)
            beginRemoveRows(parent == FRoot.get() ? QModelIndex() : IndexOf(parent), first, last);
        for (int row = first; row <= last; ++row)
            FreeSubtree(parent->FChildren[size_t(row)].get());
        // The nodes are destroyed here, so nodes[i] to nodes[j] must not be read after this point;
        // the parent and the row range were copied out before.
        parent->FChildren.erase(parent->FChildren.begin() + first, parent->FChildren.begin() + last + 1);
        Renumber(parent, first);
        if (signal)
            endRemoveRows();
        i = j + 1;
    }
}

// Releases no memory itself: it only tells the owner, children before their parent, while the
// nodes are still linked and their Data readable. The memory goes when the caller erases the
// owning pointers. OnFreeNode must not add or remove nodes in the subtree, as the child lists are
// being iterated.
void TTreeModel::FreeSubtree(TTreeNode* node)
{
    for (auto& child : node->FChildren)
        FreeSubtree(child.get());
    if (OnFreeNode)
        OnFreeNode(node);
}

// Restores the rule that FIndex equals the position in FChildren. Rows before from are not
// touched, so the caller passes the first row that moved.
void TTreeModel::Renumber(TTreeNode* parent, int from)
{
    for (int i = from; i < parent->ChildCount(); ++i)
        parent->FChildren[size_t(i)]->FIndex = i;
}

void TTreeModel::DeleteNode(TTreeNode* node)
{
    if (!node || node == FRoot.get())
        return;
    // Copied first, because the erase below destroys the node.
    TTreeNode* parent = node->FParent;
    const int row = node->FIndex;
    const bool signal = FUpdateCount == 0;
    if (signal)
        beginRemoveRows(parent == FRoot.get() ? QModelIndex() : IndexOf(parent), row, row);
    FreeSubtree(node);
    parent->FChildren.erase(parent->FChildren.begin() + row);
    Renumber(parent, row);
    if (signal)
        endRemoveRows();
}

void TTreeModel::DeleteChildren(TTreeNode* parent)
{
    parent = Resolve(parent);
    // An empty list has no valid row range to announce: the last row would be -1.
    if (parent->ChildCount() == 0)
        return;
    const bool signal = FUpdateCount == 0;
    if (signal)
        beginRemoveRows(parent == FRoot.get() ? QModelIndex() : IndexOf(parent), 0, parent->ChildCount() - 1);
    for (auto& child : parent->FChildren)
        FreeSubtree(child.get());
    parent->FChildren.clear();
    if (signal)
        endRemoveRows();
}

void TTreeModel::Clear()
{
    DeleteChildren(nullptr);
}

int TTreeModel::TotalCount() const
{
    int count = 0;
    for (const TTreeNode* node = GetFirst(); node; node = GetNext(node))
        ++count;
    return count;
}

TTreeNode* TTreeModel::GetFirst() const
{
    return FRoot->FirstChild();
}

// Goes down to the first child, otherwise to the next sibling, otherwise to the next sibling of
// the nearest ancestor that has one. Reaching the root means the walk is over. Filtered and
// invisible nodes are visited too.
TTreeNode* TTreeModel::GetNext(const TTreeNode* node) const
{
    if (!node)
        return nullptr;
    if (node->ChildCount() > 0)
        return node->FirstChild();
    for (; node && node != FRoot.get(); node = node->FParent)
        if (TTreeNode* sibling = node->NextSibling())
            return sibling;
    return nullptr;
}

bool TTreeModel::SetCheckState(TTreeNode* node, TCheckState state)
{
    if (!node || node->FCheckType == TCheckType::ctNone)
        return false;
    bool allowed = true;
    // The callback receives the state by reference and may replace it, so the comparison with the
    // current state comes afterwards. If it turns a request into the state the node already has,
    // nothing is written and OnChecked does not run.
    if (OnChecking)
        OnChecking(node, state, allowed);
    if (!allowed || state == node->FCheckState)
        return false;
    SetCheckStateDirect(node, state);
    if (OnChecked)
        OnChecked(node);
    return true;
}

void TTreeModel::SetCheckType(TTreeNode* node, TCheckType type)
{
    if (!node || node->FCheckType == type)
        return;
    node->FCheckType = type;
    InvalidateNode(node);
}

void TTreeModel::SetCheckStateDirect(TTreeNode* node, TCheckState state)
{
    if (!node || node->FCheckState == state)
        return;
    node->FCheckState = state;
    if (FUpdateCount == 0)
    {
        // Only the main column shows the check box, so a single cell with a single role is
        // announced.
        const QModelIndex cell = IndexOf(node, FMainColumn);
        emit dataChanged(cell, cell, {Qt::CheckStateRole});
    }
}

void TTreeModel::SetFiltered(TTreeNode* node, bool filtered)
{
    if (!node || node->FFiltered == filtered)
        return;
    node->FFiltered = filtered;
    // Within a bulk update only the flag is stored; the reset at its end makes the views read
    // their rows anew.
    if (FUpdateCount == 0)
        emit NodeVisibilityChanged(node);
}

void TTreeModel::SetVisible(TTreeNode* node, bool visible)
{
    if (!node || node->FVisible == visible)
        return;
    node->FVisible = visible;
    if (FUpdateCount == 0)
        emit NodeVisibilityChanged(node);
}

void TTreeModel::SetExpandedFlag(TTreeNode* node, bool expanded)
{
    if (node)
        node->FExpanded = expanded;
}

QString TTreeModel::Text(const TTreeNode* node, int column) const
{
    return node && OnGetText ? OnGetText(node, column) : QString();
}

void TTreeModel::InvalidateNode(TTreeNode* node)
{
    if (!node || node == FRoot.get() || FUpdateCount > 0)
        return;
    emit dataChanged(IndexOf(node, 0), IndexOf(node, columnCount() - 1));
}

void TTreeModel::SortChildren(TTreeNode* parent, int column, Qt::SortOrder order, bool recursive)
{
    auto less = [this, column, order](const std::unique_ptr<TTreeNode>& a, const std::unique_ptr<TTreeNode>& b)
    {
        const int result =
            OnCompare ? OnCompare(a.get(), b.get(), column) : Text(a.get(), column).compare(Text(b.get(), column));
        // Equal rows give false in both directions, as a strict ordering requires. Together with
        // the stable sort they keep their previous order, for descending sorts too.
        return order == Qt::AscendingOrder ? result < 0 : result > 0;
    };
    std::stable_sort(parent->FChildren.begin(), parent->FChildren.end(), less);
    // The sort moves the owning pointers, not the nodes, so node addresses stay valid while each
    // FIndex is out of date until this call.
    Renumber(parent, 0);
    if (recursive)
        for (auto& child : parent->FChildren)
            SortChildren(child.get(), column, order, true);
}

void TTreeModel::Sort(TTreeNode* parent, int column, Qt::SortOrder order, bool recursive)
{
    parent = Resolve(parent);
    if (FUpdateCount > 0)
    {
        SortChildren(parent, column, order, recursive);
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes, which views hold for things like selection and the current row, must
    // follow their nodes. They are collected before the sort; afterwards the node pointer inside
    // each old index still identifies its node, and IndexOf reads the new row from it. A node
    // sorted from row 4 to row 0 thus takes its index along. Both lists must have the same order
    // and length.
    const QModelIndexList before = persistentIndexList();
    SortChildren(parent, column, order, recursive);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(IndexOf(NodeFromIndex(old), old.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TTreeModel::BeginUpdate()
{
    // Calls may be nested: two begins count to 2, and only the end that brings the count back to 0
    // finishes the reset. Each begin needs its own end, or the model stays in reset and node
    // changes remain unannounced.
    if (FUpdateCount++ == 0)
        beginResetModel();
}

void TTreeModel::EndUpdate()
{
    // An end without a begin is ignored, so the count cannot become negative.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        endResetModel();
}

// The index must belong to this model. An index of a proxy above it carries a different internal
// pointer and has to be mapped down first.
TTreeNode* TTreeModel::NodeFromIndex(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TTreeModel::IndexOf(const TTreeNode* node, int modelColumn) const
{
    if (!node || node == FRoot.get())
        return QModelIndex();
    return createIndex(node->FIndex, modelColumn, const_cast<TTreeNode*>(node));
}

QModelIndex TTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const TTreeNode* owner = parent.isValid() ? NodeFromIndex(parent) : FRoot.get();
    TTreeNode* node = owner ? owner->Child(row) : nullptr;
    if (!node || column < 0 || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column, node);
}

QModelIndex TTreeModel::parent(const QModelIndex& child) const
{
    const TTreeNode* node = NodeFromIndex(child);
    if (!node || !node->FParent || node->FParent == FRoot.get())
        return QModelIndex();
    // Parents are always given in column 0, matching rowCount, which reports children for that
    // column only.
    return IndexOf(node->FParent, 0);
}

int TTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const TTreeNode* node = parent.isValid() ? NodeFromIndex(parent) : FRoot.get();
    return node ? node->ChildCount() : 0;
}

int TTreeModel::columnCount(const QModelIndex&) const
{
    return std::max(1, ColumnCount());
}

QVariant TTreeModel::data(const QModelIndex& index, int role) const
{
    const TTreeNode* node = NodeFromIndex(index);
    if (!node)
        return QVariant();
    // The callbacks get the list column, which is -1 for a list without columns, while FColumns
    // and FMainColumn are compared with the model column.
    const int column = ListColumn(index.column());
    switch (role)
    {
    case Qt::DisplayRole:
        return Text(node, column);
    case Qt::DecorationRole:
        return OnGetImage ? QVariant(OnGetImage(node, column)) : QVariant();
    case Qt::TextAlignmentRole:
        return ColumnCount() > 0 ? QVariant(int(FColumns[size_t(index.column())].Alignment)) : QVariant();
    case Qt::CheckStateRole:
        if (index.column() != FMainColumn || node->FCheckType == TCheckType::ctNone)
            return QVariant();
        switch (node->FCheckState)
        {
        case TCheckState::csCheckedNormal:
            return int(Qt::Checked);
        case TCheckState::csMixedNormal:
            return int(Qt::PartiallyChecked);
        default:
            return int(Qt::Unchecked);
        }
    default:
        return QVariant();
    }
}

// The way a click on a check box reaches the node. It goes through SetCheckState, so the owner can
// refuse it, and the false result tells the view that nothing changed.
bool TTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TTreeNode* node = NodeFromIndex(index);
    if (!node || role != Qt::CheckStateRole || index.column() != FMainColumn)
        return false;
    const auto state = Qt::CheckState(value.toInt());
    return SetCheckState(node, state == Qt::Checked            ? TCheckState::csCheckedNormal
                               : state == Qt::PartiallyChecked ? TCheckState::csMixedNormal
                                                               : TCheckState::csUncheckedNormal);
}

Qt::ItemFlags TTreeModel::flags(const QModelIndex& index) const
{
    const TTreeNode* node = NodeFromIndex(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == FMainColumn && node->FCheckType != TCheckType::ctNone)
        result |= Qt::ItemIsUserCheckable;
    // The owner can add flags but not take away the ones set above, and they apply to the node's
    // cells in every column.
    if (OnGetExtraFlags)
        result |= OnGetExtraFlags(node);
    return result;
}

QVariant TTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A list without columns ends here for every section and has no header data, although
    // columnCount reports one column.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount())
        return QVariant();
    const TTreeColumn& column = FColumns[size_t(section)];
    switch (role)
    {
    case Qt::DisplayRole:
        return column.Caption;
    case Qt::ToolTipRole:
        return column.Hint.isEmpty() ? QVariant() : QVariant(column.Hint);
    case Qt::TextAlignmentRole:
        return int(column.Alignment);
    default:
        return QVariant();
    }
}

QStringList TTreeModel::mimeTypes() const
{
    return DragMimeTypes;
}

QMimeData* TTreeModel::mimeData(const QModelIndexList& indexes) const
{
    if (!OnMimeData)
        return nullptr;
    // Views pass one index per cell, so two selected rows of three columns arrive as six indexes;
    // the set reduces them to two nodes.
    QSet<TTreeNode*> nodes;
    for (const QModelIndex& index : indexes)
        if (TTreeNode* node = NodeFromIndex(index))
            nodes.insert(node);
    QList<TTreeNode*> ordered;
    // The set has no order, so the tree is walked to give the nodes in tree order, stopping once
    // all of them are found.
    for (TTreeNode* node = GetFirst(); node && ordered.size() < nodes.size(); node = GetNext(node))
        if (nodes.contains(node))
            ordered.append(node);
    return OnMimeData(ordered);
}

#include "moc_Tree.Model.cpp"
