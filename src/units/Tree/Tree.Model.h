// The item model behind every list and tree of the program: nodes of our own (a data pointer, a check
// box, filter and visibility flags) whose cell texts come from the list's owner on demand, so a list
// of thousands of rows keeps no copies of its texts. Column 0..n-1 is the column index, fixed at
// creation; where a column is shown is the header's business (Tree.Header).
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// The check box a node carries in the main column.
enum class TCheckType
{
    ctNone,
    ctCheckBox,
    ctTriStateCheckBox
};
enum class TCheckState
{
    csUncheckedNormal,
    csCheckedNormal,
    csMixedNormal
};

class TTreeNode
{
public:
    TTreeNode* Parent() const { return FParent; }
    // The position among the parent's children.
    int Index() const { return FIndex; }
    int ChildCount() const { return int(FChildren.size()); }
    TTreeNode* Child(int index) const;
    TTreeNode* FirstChild() const { return Child(0); }
    TTreeNode* NextSibling() const;
    int Level() const; // 0 for a top-level node

    // The owner's data; the node does not own it.
    void* Data = nullptr;
    template <class T> T* DataAs() const { return static_cast<T*>(Data); }

    TCheckType CheckType() const { return FCheckType; }
    TCheckState CheckState() const { return FCheckState; }
    bool IsChecked() const { return FCheckState == TCheckState::csCheckedNormal; }
    // Hidden by a filter; the row is not shown.
    bool IsFiltered() const { return FFiltered; }
    // The node's own visibility flag (a filtered node may still be "visible").
    bool IsVisible() const { return FVisible; }
    bool IsExpanded() const { return FExpanded; }

private:
    friend class TTreeModel;

    TTreeNode* FParent = nullptr;
    int FIndex = 0;
    std::vector<std::unique_ptr<TTreeNode>> FChildren;
    TCheckType FCheckType = TCheckType::ctNone;
    TCheckState FCheckState = TCheckState::csUncheckedNormal;
    bool FFiltered = false;
    bool FVisible = true;
    bool FExpanded = false;
};

// One header column as the model holds it; widths, order and visibility live in the header.
struct TTreeColumn
{
    QString Caption;
    QString Hint;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// The columns of a list as its header edits them (captions, hints, alignment, count, the main
// column). Every model a list tree shows provides them.
class ITreeColumns
{
public:
    virtual ~ITreeColumns() = default;
    virtual int ColumnCount() const = 0;
    virtual const TTreeColumn& Column(int index) const = 0;
    virtual void SetColumn(int index, const TTreeColumn& column) = 0;
    virtual void SetColumnCount(int count) = 0;
    virtual int MainColumn() const = 0;
    virtual void SetMainColumn(int column) = 0;
};

class TTreeModel : public QAbstractItemModel, public ITreeColumns
{
    Q_OBJECT

public:
    // Column -1 means the list has no columns: one implicit text column.
    using TGetText = std::function<QString(const TTreeNode* node, int column)>;
    using TGetImage = std::function<QIcon(const TTreeNode* node, int column)>;
    // Return < 0, 0 or > 0 like a comparison; the sort order is applied by the caller of Sort.
    using TCompare = std::function<int(const TTreeNode* a, const TTreeNode* b, int column)>;
    using TChecking = std::function<void(TTreeNode* node, TCheckState& newState, bool& allowed)>;
    using TNodeEvent = std::function<void(TTreeNode* node)>;

    explicit TTreeModel(QObject* parent = nullptr);
    ~TTreeModel() override;

    TGetText OnGetText;
    TGetImage OnGetImage;
    TCompare OnCompare;
    // Before a check state changes through SetCheckState (clicks included); may change or refuse it.
    TChecking OnChecking;
    // After a check state changed through SetCheckState.
    TNodeEvent OnChecked;
    // Before a node (and each node below it) is freed.
    TNodeEvent OnFreeNode;
    // Drag support: flags added to a node's cells (Qt::ItemIsDragEnabled), the MIME types offered and
    // the data of the dragged nodes, in tree order. Without OnMimeData nothing is dragged; drops are
    // handled by the owner.
    std::function<Qt::ItemFlags(const TTreeNode* node)> OnGetExtraFlags;
    std::function<QMimeData*(const QList<TTreeNode*>& nodes)> OnMimeData;
    QStringList DragMimeTypes;

    // Columns.
    int ColumnCount() const override { return int(FColumns.size()); }
    const TTreeColumn& Column(int index) const override { return FColumns[index]; }
    void SetColumn(int index, const TTreeColumn& column) override;
    // Adds or removes columns at the end; nodes and their states stay.
    void SetColumnCount(int count) override;
    // The column that carries the check boxes (and the tree lines).
    int MainColumn() const override { return FMainColumn; }
    void SetMainColumn(int column) override;
    // Model column (0-based) to list column (-1 when the list has no columns), and back.
    int ListColumn(int modelColumn) const { return FColumns.empty() ? -1 : modelColumn; }
    int ModelColumn(int listColumn) const { return listColumn < 0 ? 0 : listColumn; }

    // Nodes. A null parent is the invisible root.
    TTreeNode* RootNode() const { return FRoot.get(); }
    int RootNodeCount() const { return FRoot->ChildCount(); }
    TTreeNode* AddChild(TTreeNode* parent, void* data = nullptr);
    // Adds one child per data item as one block of rows from row at (-1: after the last child),
    // in one insertion; returns the new nodes in order.
    std::vector<TTreeNode*> AddChildren(TTreeNode* parent, const std::vector<void*>& data, int at = -1);
    void DeleteNode(TTreeNode* node);
    // Deletes the nodes (children of one parent) with one removal per contiguous run of rows.
    void DeleteNodes(std::vector<TTreeNode*> nodes);
    void DeleteChildren(TTreeNode* parent);
    void Clear();
    int TotalCount() const;

    // Tree order over every level, whether expanded or not.
    TTreeNode* GetFirst() const;
    TTreeNode* GetNext(const TTreeNode* node) const;

    // Raises OnChecking and OnChecked; false when the change was refused or nothing changed.
    bool SetCheckState(TTreeNode* node, TCheckState state);
    // Writes type and state directly, without events.
    void SetCheckType(TTreeNode* node, TCheckType type);
    void SetCheckStateDirect(TTreeNode* node, TCheckState state);
    void SetFiltered(TTreeNode* node, bool filtered);
    void SetVisible(TTreeNode* node, bool visible);
    // Kept in step by the view; read back after a model reset.
    void SetExpandedFlag(TTreeNode* node, bool expanded);

    QString Text(const TTreeNode* node, int column) const;
    // Repaints one node (all columns).
    void InvalidateNode(TTreeNode* node);

    // Sorts the children of parent (all levels below when recursive) with OnCompare, or by text.
    void Sort(TTreeNode* parent, int column, Qt::SortOrder order, bool recursive = true);

    // Brackets a bulk change: the view is reset once at the outermost end. Expansion and row
    // visibility come back from the node flags; the selection does not survive.
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return FUpdateCount > 0; }

    TTreeNode* NodeFromIndex(const QModelIndex& index) const;
    QModelIndex IndexOf(const TTreeNode* node, int modelColumn = 0) const;

    // QAbstractItemModel.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

signals:
    // A node's filtered or visible flag changed: the views above re-filter their rows.
    void NodeVisibilityChanged(TTreeNode* node);

private:
    TTreeNode* Resolve(TTreeNode* parent) const { return parent ? parent : FRoot.get(); }
    void Renumber(TTreeNode* parent, int from);
    void FreeSubtree(TTreeNode* node);
    void SortChildren(TTreeNode* parent, int column, Qt::SortOrder order, bool recursive);

    std::unique_ptr<TTreeNode> FRoot;
    std::vector<TTreeColumn> FColumns;
    int FMainColumn = 0;
    int FUpdateCount = 0;
};
