// The form of the categorized tree manager: a two-level tree (categories, their items) with Up, Down, Add
// category, Add item, Edit and Remove on the right, a popup menu and OK / Cancel. The form holds no logic:
// every handler forwards to a virtual operation, which TGenericCategorizedTreeManager implements over a
// categories collection and a flavour completes with its words, prompts and item editor.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <cstdint>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class TBaseCategorizedTreeManager;

enum class TCategorizedNodeKind : uint8_t
{
    nkCategory = 0,
    nkItem = 1
};

// Where a drop lands relative to the node under the drop point.
enum class TDropMarkPosition
{
    dmNowhere,
    dmAbove,
    dmOnNode,
    dmBelow
};

// Which image of a node is asked for.
enum class TTreeImageKind
{
    ikNormal,
    ikSelected,
    ikState,
    ikOverlay
};

// What a node carries; the generic derives its typed record from it.
struct TCategorizedNodeDataBase
{
    virtual ~TCategorizedNodeDataBase() = default;
};

// A node of the tree. Its text and icon are asked from the dialog each time the view shows it; freeing it
// tells the dialog first. The node owns its data record, never the objects the record names.
class TCategorizedTreeNode : public QTreeWidgetItem
{
public:
    TCategorizedTreeNode(TBaseCategorizedTreeManager* owner, std::unique_ptr<TCategorizedNodeDataBase> data);
    ~TCategorizedTreeNode() override;

    TCategorizedNodeDataBase* Data() const { return FData.get(); }
    QVariant data(int column, int role) const override;
    // Shows the node's text and icon again (a count or a name changed).
    void Repaint() { emitDataChanged(); }

private:
    TBaseCategorizedTreeManager* FOwner;
    std::unique_ptr<TCategorizedNodeDataBase> FData;
};

// The tree control: drags start from the focused node and stay inside the tree; the drop handlers of the
// dialog move the nodes themselves. A node hovered during a drag opens after a short delay when the dialog
// allows it.
class TCategorizedTree : public QTreeWidget
{
public:
    // The format a drag of this tree carries; its data names the tree it started in.
    static const QString MimeType;

    explicit TCategorizedTree(TBaseCategorizedTreeManager* owner);

    // The data a drag of the focused node carries.
    QMimeData* CreateDragData() const;
    // True while a drag is over the tree.
    bool IsDragging() const { return state() == DraggingState; }
    // Milliseconds a drag hovers over a node before the node opens.
    int AutoExpandDelay() const { return FAutoExpandDelay; }
    void SetAutoExpandDelay(int value) { FAutoExpandDelay = value; }

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The tree the drag started in, or the drag's own source.
    QObject* DragSource(const QDropEvent* event) const;
    TDropMarkPosition DropPosition() const;
    void EndDrag();
    void AutoExpand();

    TBaseCategorizedTreeManager* FOwner;
    QTimer FAutoExpandTimer;
    QTreeWidgetItem* FHoverNode = nullptr;
    int FAutoExpandDelay = 600;
};

class TBaseCategorizedTreeManager : public QDialog
{
public:
    explicit TBaseCategorizedTreeManager(QWidget* owner = nullptr);
    ~TBaseCategorizedTreeManager() override;

    // Runs every action's enabled test again.
    void UpdateActions();

    // The handlers of the form, each forwarding to its operation.
    QString vstTreeGetText(QTreeWidgetItem* node) const;
    QIcon vstTreeGetImage(QTreeWidgetItem* node) const;
    void vstTreeFreeNode(QTreeWidgetItem* node);
    bool vstTreeDragOver(QObject* source, const QPoint& point, TDropMarkPosition mode);
    void vstTreeDragDrop(QObject* source, const QPoint& point, TDropMarkPosition mode);
    bool vstTreeExpanding(QTreeWidgetItem* node);

protected:
    // The flavour's words: the item word singular and capitalised ("Tool"), the category word, the item word
    // plural in lower case ("tools").
    virtual QString GetItemWord() const = 0;
    virtual QString GetCategoryWord() const = 0;
    virtual QString GetItemsWord() const = 0;

    virtual QString DoGetText(QTreeWidgetItem* node) const = 0;
    virtual void DoFreeNode(QTreeWidgetItem* node) = 0;
    // The node's image index in FImageList for that kind; -1 for none.
    virtual int DoGetImageIndex(QTreeWidgetItem* node, TTreeImageKind kind) const = 0;
    // True when the drop is accepted at the point.
    virtual bool DoDragOver(QObject* source, const QPoint& point, TDropMarkPosition mode) = 0;
    virtual void DoDragDrop(QObject* source, const QPoint& point, TDropMarkPosition mode) = 0;
    // True when the node may open now.
    virtual bool DoExpanding(QTreeWidgetItem* node) = 0;
    virtual void DoMoveUp() = 0;
    virtual bool DoUpdateMoveUp() = 0;
    virtual void DoMoveDown() = 0;
    virtual bool DoUpdateMoveDown() = 0;
    virtual void DoAddCategory() = 0;
    virtual void DoAddItem() = 0;
    virtual bool DoUpdateAddItem() = 0;
    virtual void DoEdit() = 0;
    virtual bool DoUpdateEdit() = 0;
    virtual void DoRemove() = 0;
    virtual bool DoUpdateRemove() = 0;

    // The image list's index of the image of that name; -1 without a list or such an image.
    int ImageIndexOf(const QString& imageName) const;
    // Frees every node while the derived dialog can still answer for them; its destructor calls it.
    void ClearTree();

    // The icons of the tree and of the item editor; borrowed, the caller owns it. May be null.
    QPointer<QObject> FImageList;

    QWidget* pnlContent;
    QLabel* lblInfo;
    TCategorizedTree* vstTree;
    QPushButton* btnMoveUp;
    QPushButton* btnMoveDown;
    QPushButton* btnAddCategory;
    QPushButton* btnAddItem;
    QPushButton* btnEdit;
    QPushButton* btnRemove;
    QWidget* pnlButtons;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QMenu* PopupMenu1;
    QAction* actMoveUp;
    QAction* actMoveDown;
    QAction* actAddCategory;
    QAction* actAddItem;
    QAction* actEdit;
    QAction* actRemove;
    QAction* actExpandAll;
    QAction* actCollapseAll;

private:
    QPushButton* ActionButton(QAction* action, const char* name);
    // The help above the tree, naming the buttons with their captions.
    void UpdateInfoText();
    void ShowPopup(const QPoint& position);
    // Runs an action's operation behind the event boundary and updates the actions after it.
    void RunAction(QAction* action, void (TBaseCategorizedTreeManager::*operation)());

    bool FFreeingNodes = true;
};

// Brackets a batch of tree changes: painting is off until the bracket ends, also when a step throws.
class TTreeUpdateScope
{
public:
    explicit TTreeUpdateScope(QTreeWidget* tree);
    ~TTreeUpdateScope();
    TTreeUpdateScope(const TTreeUpdateScope&) = delete;
    TTreeUpdateScope& operator=(const TTreeUpdateScope&) = delete;

private:
    QTreeWidget* FTree;
    bool FWasEnabled;
};

namespace CategorizedTreeManager
{
// Where a node goes when moved.
enum class TNodeAttachMode
{
    amInsertBefore,
    amInsertAfter,
    amAddChildLast
};

// Moves the node before or after the target, or to the end of the target's children, keeping its expanded
// state and its focus.
void MoveNode(QTreeWidgetItem* node, QTreeWidgetItem* target, TNodeAttachMode mode);
// Clears the selection, selects and focuses the node and scrolls it into view without centring.
void SelectNode(QTreeWidget* tree, QTreeWidgetItem* node);
// The sibling after the node, else the one before it; null when it has none.
QTreeWidgetItem* NextSibling(QTreeWidgetItem* node);
QTreeWidgetItem* PreviousSibling(QTreeWidgetItem* node);
// Shows the translated error box, centred on the screen.
void ShowNameError(const QString& text);
// Asks the translated Yes / No warning; true for Yes.
bool ConfirmRemove(const QString& text);
[[noreturn]] void RaiseCategoriesNil();
} // namespace CategorizedTreeManager
