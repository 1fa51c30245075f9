/*
 * Builds the manager dialog, its tree control and its nodes, and carries Qt's events to the
 * virtual operations of the derived dialog. Nodes store no text or icon: the view asks the node,
 * the node asks the dialog, and a node has to be repainted once the answer changes. Buttons, menu
 * entries and double clicks work through shared actions, whose enabled states are computed again
 * after each operation. Drags pass through the tree's own handlers, which work out the source and
 * the drop mark and leave the move to the dialog. The helpers at the end find, select and move
 * nodes without deleting them.
 */
#include "CategorizedItems.Dialogs.TreeManagerBase.h"

#include "Common.EventBoundary.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.Prompts.h"
#include "Common.VirtualImageList.h"
#include "LangChanger.Core.h"

#include <QAction>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

// ---- TCategorizedTreeNode ----

TCategorizedTreeNode::TCategorizedTreeNode(TBaseCategorizedTreeManager* owner,
                                           std::unique_ptr<TCategorizedNodeDataBase> data)
    : QTreeWidgetItem(QTreeWidgetItem::UserType), FOwner(owner), FData(std::move(data))
{
}

// The body runs before FData is destroyed, so the dialog can still read the record of the node it
// is told about. Deleting a category node deletes its child nodes as well, and each of them
// reports itself in the same way.
TCategorizedTreeNode::~TCategorizedTreeNode()
{
    if (FOwner)
        FOwner->vstTreeFreeNode(this);
}

QVariant TCategorizedTreeNode::data(int column, int role) const
{
    // The dialog's methods take a non-const node, hence the casts. Other columns and roles keep
    // what QTreeWidgetItem stores.
    if (FOwner && column == 0)
    {
        if (role == Qt::DisplayRole)
            return FOwner->vstTreeGetText(const_cast<TCategorizedTreeNode*>(this));
        if (role == Qt::DecorationRole)
            return FOwner->vstTreeGetImage(const_cast<TCategorizedTreeNode*>(this));
    }
    return QTreeWidgetItem::data(column, role);
}

// ---- TCategorizedTree ----

const QString TCategorizedTree::MimeType = QStringLiteral("application/x-korvane-categorized-node");

TCategorizedTree::TCategorizedTree(TBaseCategorizedTreeManager* owner) : QTreeWidget(owner), FOwner(owner)
{
    setHeaderHidden(true);
    setColumnCount(1);
    // With one selectable node the focused node stands for the selection; drags and commands rely
    // on this by asking currentItem().
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setRootIsDecorated(true);
    setExpandsOnDoubleClick(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // Makes the view emit customContextMenuRequested, which the dialog connects to ShowPopup.
    setContextMenuPolicy(Qt::CustomContextMenu);
    // One opening per hovered node: dragMoveEvent starts the timer again when the drag reaches
    // another node.
    FAutoExpandTimer.setSingleShot(true);
    connect(&FAutoExpandTimer, &QTimer::timeout, this, Guarded(this, [this] { AutoExpand(); }));
}

QMimeData* TCategorizedTree::CreateDragData() const
{
    QModelIndexList indexes;
    if (currentItem())
        indexes << indexFromItem(currentItem());
    // The model's own format stays in the data, since the base drag handlers look for a format the
    // model can take before they place the drop mark. For an empty index list the model returns
    // null, so an empty object replaces it.
    QMimeData* data = model()->mimeData(indexes);
    if (!data)
        data = new QMimeData;
    // The tree's address as decimal text. It has a meaning only inside this process, and two open
    // managers carry different numbers.
    data->setData(MimeType, QByteArray::number(quintptr(this)));
    return data;
}

void TCategorizedTree::startDrag(Qt::DropActions)
{
    // The dragged node is the focused one; the drop handlers move it, so nothing is removed afterwards.
    if (!currentItem())
        return;
    // The drag owns its mime data and Qt disposes of the drag after exec, so neither is deleted
    // here.
    auto* drag = new QDrag(this);
    drag->setMimeData(CreateDragData());
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

QObject* TCategorizedTree::DragSource(const QDropEvent* event) const
{
    const QMimeData* data = event->mimeData();
    // A matching number identifies this tree as the start of the drag, whatever object Qt reports
    // as the source. The number is compared and not turned back into a pointer, so a drag from
    // another manager's tree simply fails to match.
    if (data && data->hasFormat(MimeType) && data->data(MimeType) == QByteArray::number(quintptr(this)))
        return const_cast<TCategorizedTree*>(this);
    return event->source();
}

TDropMarkPosition TCategorizedTree::DropPosition() const
{
    // Valid only after the base dragMoveEvent has placed the mark. The empty viewport maps to
    // dmNowhere, which a reorder treats as no move.
    switch (dropIndicatorPosition())
    {
    case AboveItem:
        return TDropMarkPosition::dmAbove;
    case BelowItem:
        return TDropMarkPosition::dmBelow;
    case OnItem:
        return TDropMarkPosition::dmOnNode;
    case OnViewport:
        break;
    }
    return TDropMarkPosition::dmNowhere;
}

void TCategorizedTree::dragEnterEvent(QDragEnterEvent* event)
{
    // The base call puts the view into its dragging state, which IsDragging reads; the answer to
    // the event is then replaced by the source test.
    QTreeWidget::dragEnterEvent(event);
    if (DragSource(event) == this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCategorizedTree::dragMoveEvent(QDragMoveEvent* event)
{
    // The base places the drop mark (above, on, below the node under the point); the dialog decides.
    QTreeWidget::dragMoveEvent(event);
    const QPoint point = event->position().toPoint();
    QTreeWidgetItem* hovered = itemAt(point);
    // The timer restarts only when the node under the pointer changes. With the default 600 ms, a
    // drag that leaves one closed node after 400 ms gives the next one its full 600 ms. Leaf nodes
    // and open nodes start no timer.
    if (hovered != FHoverNode)
    {
        FHoverNode = hovered;
        FAutoExpandTimer.stop();
        if (hovered && !hovered->isExpanded() && hovered->childCount() > 0)
            FAutoExpandTimer.start(FAutoExpandDelay);
    }
    // Stays false when the call yields no answer, so the move is then refused.
    bool accept = false;
    CallAtEventBoundary(this, [&] { accept = FOwner->vstTreeDragOver(DragSource(event), point, DropPosition()); });
    // Both branches set the answer explicitly, because the base call above may already have
    // accepted or refused the event by its own rules.
    if (accept)
    {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
    else
        event->ignore();
}

void TCategorizedTree::dragLeaveEvent(QDragLeaveEvent* event)
{
    QTreeWidget::dragLeaveEvent(event);
    EndDrag();
}

void TCategorizedTree::dropEvent(QDropEvent* event)
{
    // Not the base: it would insert a copy of the dragged rows.
    const QPoint point = event->position().toPoint();
    const TDropMarkPosition mode = DropPosition();
    QObject* source = DragSource(event);
    // Since the base drop handler is skipped, its cleanup is done here. It comes before the move
    // so that neither the timer nor FHoverNode outlives the drag while nodes change places.
    EndDrag();
    if (source != this)
    {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    CallAtEventBoundary(this, [&] { FOwner->vstTreeDragDrop(source, point, mode); });
    // A drop does not go through RunAction, and the moved node's index may now be first or last,
    // so the Up and Down states are computed here.
    FOwner->UpdateActions();
}

void TCategorizedTree::EndDrag()
{
    FAutoExpandTimer.stop();
    FHoverNode = nullptr;
    // Ends the state IsDragging tests; without it DoExpanding would go on applying the rules of a
    // drag. The viewport update wipes the drop mark.
    setState(NoState);
    viewport()->update();
}

void TCategorizedTree::AutoExpand()
{
    // The timer can fire after the situation it was started for has changed, so the drag, the node
    // and its state are tested again.
    if (!IsDragging() || !FHoverNode || FHoverNode->isExpanded())
        return;
    // The dialog may refuse, as the generic manager does while a category is being dragged.
    if (FOwner->vstTreeExpanding(FHoverNode))
        FHoverNode->setExpanded(true);
}

// ---- TBaseCategorizedTreeManager ----

TBaseCategorizedTreeManager::TBaseCategorizedTreeManager(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("BaseCategorizedTreeManager"));
    setWindowTitle(TLangChanger::T(QStringLiteral("Manage items - tree view")));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(600, 450);

    pnlContent = new QWidget(this);
    pnlContent->setObjectName(QStringLiteral("pnlContent"));
    lblInfo = new QLabel(pnlContent);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    // The tree takes the dialog as parent and as FOwner; moving it under the content panel changes
    // the parent alone.
    vstTree = new TCategorizedTree(this);
    vstTree->setObjectName(QStringLiteral("vstTree"));
    vstTree->setParent(pnlContent);

    // The caption is the translation key, so it has to stay the exact literal text.
    const auto newAction = [this](const char* name, const char* caption)
    {
        auto* action = new QAction(TLangChanger::T(QString::fromLatin1(caption)), this);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    // "Move ..." and not "Down": that text is also the failed-server state, and one key has one translation.
    actMoveUp = newAction("actMoveUp", "Move up");
    actMoveDown = newAction("actMoveDown", "Move down");
    actAddCategory = newAction("actAddCategory", "Add category");
    actAddItem = newAction("actAddItem", "Add item");
    actEdit = newAction("actEdit", "Edit");
    actRemove = newAction("actRemove", "Remove");
    actExpandAll = newAction("actExpandAll", "Expand all");
    actCollapseAll = newAction("actCollapseAll", "Collapse all");

    // Reads the captions of six actions, so it has to follow their creation.
    UpdateInfoText();
    // The item button takes the item's word once the dialog knows it: the help names it as it reads.
    connect(actAddItem, &QAction::changed, this, &TBaseCategorizedTreeManager::UpdateInfoText);

    btnMoveUp = ActionButton(actMoveUp, "btnMoveUp");
    btnMoveDown = ActionButton(actMoveDown, "btnMoveDown");
    btnAddCategory = ActionButton(actAddCategory, "btnAddCategory");
    btnAddItem = ActionButton(actAddItem, "btnAddItem");
    btnEdit = ActionButton(actEdit, "btnEdit");
    btnRemove = ActionButton(actRemove, "btnRemove");

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(actAddCategory);
    PopupMenu1->addAction(actAddItem);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(actEdit);
    PopupMenu1->addAction(actRemove);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(actExpandAll);
    PopupMenu1->addAction(actCollapseAll);

    pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    OKBtn = new QPushButton(TLangChanger::T(QStringLiteral("OK")), pnlButtons);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(TLangChanger::T(QStringLiteral("Cancel")), pnlButtons);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* commands = new QVBoxLayout;
    for (QPushButton* button : {btnMoveUp, btnMoveDown, btnAddCategory, btnAddItem, btnEdit, btnRemove})
        commands->addWidget(button);
    commands->addStretch(1);
    auto* treeRow = new QHBoxLayout;
    treeRow->setContentsMargins(0, 0, 0, 0);
    treeRow->addWidget(vstTree, 1);
    treeRow->addLayout(commands);
    auto* content = new QVBoxLayout(pnlContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(lblInfo);
    content->addLayout(treeRow, 1);
    auto* buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlContent, 1);
    layout->addWidget(pnlButtons);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    RunAction(actMoveUp, &TBaseCategorizedTreeManager::DoMoveUp);
    RunAction(actMoveDown, &TBaseCategorizedTreeManager::DoMoveDown);
    RunAction(actAddCategory, &TBaseCategorizedTreeManager::DoAddCategory);
    RunAction(actAddItem, &TBaseCategorizedTreeManager::DoAddItem);
    RunAction(actEdit, &TBaseCategorizedTreeManager::DoEdit);
    RunAction(actRemove, &TBaseCategorizedTreeManager::DoRemove);
    connect(actExpandAll, &QAction::triggered, vstTree, &QTreeView::expandAll);
    connect(actCollapseAll, &QAction::triggered, vstTree, &QTreeView::collapseAll);
    // Triggering the action instead of calling DoEdit keeps the enabled test: a disabled action
    // ignores the trigger.
    connect(vstTree, &QTreeWidget::itemDoubleClicked, this, [this] { actEdit->trigger(); });
    connect(vstTree, &QWidget::customContextMenuRequested, this,
            Guarded(this, [this](const QPoint& position) { ShowPopup(position); }));
    connect(vstTree, &QTreeWidget::currentItemChanged, this, Guarded(this, [this] { UpdateActions(); }));
    // A category's icon follows its expanded state.
    const auto repaint = [](QTreeWidgetItem* node)
    {
        if (auto* categorized = dynamic_cast<TCategorizedTreeNode*>(node))
            categorized->Repaint();
    };
    connect(vstTree, &QTreeWidget::itemExpanded, this, repaint);
    connect(vstTree, &QTreeWidget::itemCollapsed, this, repaint);
    // The flag starts as true and the destructor sets it back to true. Nodes freed between these
    // two points are reported through DoFreeNode.
    FFreeingNodes = false;
}

TBaseCategorizedTreeManager::~TBaseCategorizedTreeManager()
{
    // The derived dialog is gone: nodes freed from here on no longer report to it.
    FFreeingNodes = true;
    // Each node's destructor reads FFreeingNodes through its owner. Left to the destruction of the
    // child widgets, that would happen after this object's members are gone, so the remaining
    // nodes are freed here.
    vstTree->clear();
}

void TBaseCategorizedTreeManager::UpdateInfoText()
{
    const QString text = Format(
        TLangChanger::T(QStringLiteral(
            "Categories and items are displayed as a tree. Use drag and drop to reorder and move items. You can "
            "drag items between categories. Use '%s' and '%s' buttons to add new items. Use '%s' and '%s' buttons "
            "to manage items. Use '%s' and '%s' buttons to reorder.")),
        {actAddCategory->text(), actAddItem->text(), actEdit->text(), actRemove->text(), actMoveUp->text(),
         actMoveDown->text()});
    // QAction::changed is also emitted when only the enabled state changes, so an equal text is
    // not set again.
    if (lblInfo->text() != text)
        lblInfo->setText(text);
}

QPushButton* TBaseCategorizedTreeManager::ActionButton(QAction* action, const char* name)
{
    auto* button = new QPushButton(action->text(), pnlContent);
    button->setObjectName(QString::fromLatin1(name));
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    // QPushButton does not follow a QAction by itself. This copies caption and enabled state on
    // each change, so code sets them on the action and leaves the button alone.
    connect(action, &QAction::changed, button,
            [button, action]
            {
                button->setText(action->text());
                button->setEnabled(action->isEnabled());
            });
    return button;
}

// The pointer names a virtual method, so passing the base's DoMoveUp still runs the derived
// override. The enabled states are computed after the operation because it may have moved, added
// or removed the focused node.
void TBaseCategorizedTreeManager::RunAction(QAction* action, void (TBaseCategorizedTreeManager::*operation)())
{
    connect(action, &QAction::triggered, this,
            [this, operation]
            {
                CallAtEventBoundary(this, [&] { (this->*operation)(); });
                UpdateActions();
            });
}

void TBaseCategorizedTreeManager::ShowPopup(const QPoint& position)
{
    // A click on empty space keeps the current node, and the menu then acts on that one.
    if (QTreeWidgetItem* node = vstTree->itemAt(position))
        CategorizedTreeManager::SelectNode(vstTree, node);
    // SelectNode triggers this through currentItemChanged only when the current node changes; the
    // direct call covers the other cases before the menu shows.
    UpdateActions();
    PopupMenu1->popup(vstTree->viewport()->mapToGlobal(position));
}

void TBaseCategorizedTreeManager::UpdateActions()
{
    // Each setEnabled that changes a state also reaches the button through QAction::changed.
    // Adding a category needs no focused node, so it stays possible in an empty tree.
    actMoveUp->setEnabled(DoUpdateMoveUp());
    actMoveDown->setEnabled(DoUpdateMoveDown());
    actAddCategory->setEnabled(true);
    actAddItem->setEnabled(DoUpdateAddItem());
    actEdit->setEnabled(DoUpdateEdit());
    actRemove->setEnabled(DoUpdateRemove());
    actExpandAll->setEnabled(true);
    actCollapseAll->setEnabled(true);
}

QString TBaseCategorizedTreeManager::vstTreeGetText(QTreeWidgetItem* node) const
{
    return DoGetText(node);
}

QIcon TBaseCategorizedTreeManager::vstTreeGetImage(QTreeWidgetItem* node) const
{
    // FImageList is a QPointer, so a list its owner has deleted reads as null and the node simply
    // has no icon.
    const auto* images = qobject_cast<TVirtualImageList*>(FImageList.data());
    if (!images)
        return {};
    const int index = DoGetImageIndex(node, node->isSelected() ? TTreeImageKind::ikSelected : TTreeImageKind::ikNormal);
    return images->Icon(index);
}

void TBaseCategorizedTreeManager::vstTreeFreeNode(QTreeWidgetItem* node)
{
    // DoFreeNode is pure virtual here, so it must not be called once the derived part is
    // destroyed.
    if (!FFreeingNodes)
        DoFreeNode(node);
}

bool TBaseCategorizedTreeManager::vstTreeDragOver(QObject* source, const QPoint& point, TDropMarkPosition mode)
{
    return DoDragOver(source, point, mode);
}

void TBaseCategorizedTreeManager::vstTreeDragDrop(QObject* source, const QPoint& point, TDropMarkPosition mode)
{
    DoDragDrop(source, point, mode);
}

bool TBaseCategorizedTreeManager::vstTreeExpanding(QTreeWidgetItem* node)
{
    return DoExpanding(node);
}

int TBaseCategorizedTreeManager::ImageIndexOf(const QString& imageName) const
{
    const auto* images = qobject_cast<TVirtualImageList*>(FImageList.data());
    return images ? images->IndexOf(imageName) : -1;
}

void TBaseCategorizedTreeManager::ClearTree()
{
    vstTree->clear();
}

// ---- TTreeUpdateScope ----

TTreeUpdateScope::TTreeUpdateScope(QTreeWidget* tree) : FTree(tree), FWasEnabled(tree->updatesEnabled())
{
    // The former state was saved first, so scopes can nest: an inner scope finds updates off and
    // leaves them off, and the outermost one turns them on again.
    FTree->setUpdatesEnabled(false);
}

TTreeUpdateScope::~TTreeUpdateScope()
{
    FTree->setUpdatesEnabled(FWasEnabled);
}

// ---- helpers ----

namespace CategorizedTreeManager
{
namespace
{
// A top-level node has no parent item, so its position comes from the tree instead. An index
// outside the list gives null: for the first node, 0 - 1 = -1; for the last of three, 2 + 1 = 3.
QTreeWidgetItem* SiblingAt(QTreeWidgetItem* node, int offset)
{
    if (!node)
        return nullptr;
    if (QTreeWidgetItem* parent = node->parent())
    {
        const int index = parent->indexOfChild(node) + offset;
        return index >= 0 && index < parent->childCount() ? parent->child(index) : nullptr;
    }
    QTreeWidget* tree = node->treeWidget();
    if (!tree)
        return nullptr;
    const int index = tree->indexOfTopLevelItem(node) + offset;
    return index >= 0 && index < tree->topLevelItemCount() ? tree->topLevelItem(index) : nullptr;
}

// The take calls hand the node over without deleting it, so its record survives and the caller has
// to insert it again.
void Detach(QTreeWidgetItem* node)
{
    if (QTreeWidgetItem* parent = node->parent())
        parent->takeChild(parent->indexOfChild(node));
    else if (QTreeWidget* tree = node->treeWidget())
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(node));
}

// Saves the expanded state of a node and of its children, which a detach loses.
struct TExpandedState
{
    explicit TExpandedState(QTreeWidgetItem* node) : Node(node), Expanded(node->isExpanded())
    {
        // One level is enough for a tree of categories and items; deeper levels are not saved.
        for (int i = 0; i < node->childCount(); ++i)
            Children.push_back(node->child(i)->isExpanded());
    }
    void Restore() const
    {
        // Has to run after the node is back in a tree, since an item outside a tree ignores
        // setExpanded.
        Node->setExpanded(Expanded);
        for (int i = 0; i < Node->childCount() && i < int(Children.size()); ++i)
            Node->child(i)->setExpanded(Children[size_t(i)]);
    }
    QTreeWidgetItem* Node;
    bool Expanded;
    std::vector<bool> Children;
};
} // namespace

QTreeWidgetItem* NextSibling(QTreeWidgetItem* node)
{
    return SiblingAt(node, 1);
}

QTreeWidgetItem* PreviousSibling(QTreeWidgetItem* node)
{
    return SiblingAt(node, -1);
}

void MoveNode(QTreeWidgetItem* node, QTreeWidgetItem* target, TNodeAttachMode mode)
{
    if (!node || !target || node == target)
        return;
    // Tree, focus and expanded state are read before the detach, because a detached node no longer
    // knows its tree.
    QTreeWidget* tree = node->treeWidget();
    const bool focused = tree && tree->currentItem() == node;
    const TExpandedState expanded(node);
    // The target's index is looked up after this step, so it already allows for the gap. Moving A
    // after C in A, B, C: C is now at 1, A goes in at 2, and the order is B, C, A.
    Detach(node);
    if (mode == TNodeAttachMode::amAddChildLast)
        target->addChild(node);
    else if (QTreeWidgetItem* parent = target->parent())
        parent->insertChild(parent->indexOfChild(target) + (mode == TNodeAttachMode::amInsertAfter ? 1 : 0), node);
    else if (QTreeWidget* targetTree = target->treeWidget())
        targetTree->insertTopLevelItem(
            targetTree->indexOfTopLevelItem(target) + (mode == TNodeAttachMode::amInsertAfter ? 1 : 0), node);
    expanded.Restore();
    // Taking the current node out makes the view choose another one, so the focus is given back.
    if (focused)
        SelectNode(tree, node);
}

void SelectNode(QTreeWidget* tree, QTreeWidgetItem* node)
{
    if (!tree || !node)
        return;
    tree->clearSelection();
    // When the current node changes, this emits currentItemChanged, on which the dialog updates
    // its actions.
    tree->setCurrentItem(node);
    node->setSelected(true);
    tree->scrollToItem(node, QAbstractItemView::EnsureVisible);
}

void ShowNameError(const QString& text)
{
    ShowMessagePrompt(TMessageKind::mkError, QString(), text, pbOK);
}

bool ConfirmRemove(const QString& text)
{
    // No is passed as the last argument, and any result other than Yes counts as a refusal.
    return ShowMessagePrompt(TMessageKind::mkWarning, QString(), text, pbYes | pbNo, mrNo) == mrYes;
}

void RaiseCategoriesNil()
{
    throw Exception(TLangChanger::T(QStringLiteral("Categories cannot be nil")));
}
} // namespace CategorizedTreeManager
