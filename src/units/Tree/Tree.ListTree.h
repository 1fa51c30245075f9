// The one tree control behind every list of the program: a QTreeView with the header adapter
// TTreeHeader. By default it shows its own TTreeModel, whose owners fill it, answer its text
// callbacks and use the node helpers here for focus, selection, expansion and hit tests. It also
// shows any other model (SetListModel), with or without proxy models above it: every index is
// mapped through the proxies, and selections are read from the selection model.
//
// Flat rows (no root decoration, whole-row selection) are painted reading their selection from a
// row map rebuilt once per change, since a scattered selection of thousands of rows makes each
// QItemSelectionModel::isSelected walk every range.
#pragma once

#include <QSet>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>
#include <limits>
#include <vector>

#include "Tree.Header.h"
#include "Tree.Model.h"

// The delegate every list tree paints with. A list that paints its own cells derives from it, so
// that the tree's hit tests still see the option a cell is painted with.
class TTreeItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void InitOption(QStyleOptionViewItem* option, const QModelIndex& index) const { initStyleOption(option, index); }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Draws a row check box's frame again, in a colour of at least 3:1 contrast with the row: the style draws
    // it in a shade of the window colour, which all but vanishes on dark rows and is faint on light ones.
    static void DrawCheckFrame(QPainter& painter, const QStyleOptionViewItem& option);
    // The colour a row's cells are painted on, and the frame colour drawn on it.
    static QColor RowBackground(const QStyleOptionViewItem& option);
    static QColor CheckFrameColor(const QStyleOptionViewItem& option);
};

class QHelpEvent;
class TVisibleNodesProxy;

class TListTree : public QTreeView
{
    Q_OBJECT

public:
    explicit TListTree(QWidget* parent = nullptr);

    TTreeModel* Model() const { return FModel; }
    // The node of an index of the view's model (through its proxies); null when the view shows another model.
    TTreeNode* NodeOfViewIndex(const QModelIndex& viewIndex) const;
    // The view index of a node of the own model; invalid when the node is hidden (not visible, filtered, or
    // under a hidden node) or the view shows another model.
    QModelIndex ViewIndexOf(const TTreeNode* node, int modelColumn = 0) const;
    // The node's row is shown: neither it nor a node above it is invisible or filtered.
    bool IsShown(const TTreeNode* node) const { return ViewIndexOf(node).isValid(); }
    TTreeHeader* Header() const { return FHeader; }

    // Shows another model: viewModel (the model itself or a proxy above it) with the columns of
    // the model at the bottom. The own TTreeModel stays, unused.
    void SetListModel(QAbstractItemModel* viewModel, ITreeColumns* columns);
    // An index of the view's model mapped down through every proxy, and back up.
    QModelIndex ToSource(const QModelIndex& viewIndex) const;
    QModelIndex FromSource(const QModelIndex& sourceIndex) const;
    // Selected rows (column 0) as indexes of the model at the bottom, in view order.
    QModelIndexList SelectedSourceRows() const;
    // True while the view shows the own TTreeModel (through its visible-rows proxy).
    bool ShowsOwnModel() const;

    // The pixels per inch the tree's stored widths are scaled with: the program's (LogicalPixelsPerInch),
    // unless set for this tree. 0 goes back to the program's.
    int PixelsPerInch() const;
    void SetPixelsPerInch(int ppi) { FPixelsPerInch = ppi; }

    int ClientWidth() const;
    int ClientHeight() const;

    TTreeNode* FocusedNode() const;
    void SetFocusedNode(TTreeNode* node);
    bool IsSelected(const TTreeNode* node) const;
    void SetSelected(TTreeNode* node, bool selected);
    // Selected nodes in tree order.
    QList<TTreeNode*> SelectedNodes() const;
    int SelectedCount() const;
    bool IsExpanded(const TTreeNode* node) const;
    void SetExpanded(TTreeNode* node, bool expanded);
    void FullExpand();
    void FullCollapse();

    // Hit tests in viewport coordinates.
    TTreeNode* NodeAt(const QPoint& point) const;
    int ColumnAtPoint(const QPoint& point) const;
    // The cell as drawn (viewport coordinates); empty for a hidden node or column.
    QRect CellRect(const TTreeNode* node, int column) const;
    // The style's check indicator of the node in the main column; empty when it has no check box.
    QRect CheckBoxRect(const TTreeNode* node) const;
    // The area the cell's text is drawn in, before alignment (viewport coordinates).
    QRect CellTextRect(const TTreeNode* node, int column) const;
    QStyleOptionViewItem CellOption(const TTreeNode* node, int column) const;
    // The same for an index of the view's model, whatever model the view shows.
    QStyleOptionViewItem IndexOption(const QModelIndex& viewIndex) const;
    QRect IndexCheckBoxRect(const QModelIndex& viewIndex) const;

    // The whole text of a cell whose text does not fit its column (and is drawn elided), else empty. Such a
    // cell shows its whole text as its tooltip, above the tooltip the model gives the cell unless that holds it.
    QString TruncatedCellText(const QModelIndex& viewIndex) const;

    // Painted after the rows, on the viewport (for example a text in an empty list).
    std::function<void(QPainter& painter)> OnAfterPaint;

    void setModel(QAbstractItemModel* model) override;
    void setSelectionModel(QItemSelectionModel* selectionModel) override;

protected:
    // A change over many rows of a flat list (rows that never have children) with uniform rows
    // repaints the viewport once, and only when it reaches the rows painted last: Qt's own handling
    // walks every row of the range (and lays the list out first) to find what shows.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool viewportEvent(QEvent* event) override;

private:
    // Keeps the rows a paint showed (flat lists of uniform rows).
    void NotePaintedRows();
    bool ShowTruncatedCellText(QHelpEvent* event);
    void ApplyNodeFlags();
    void KeepSelectionOfHiddenRows(const QModelIndex& parent, int first, int last);
    void KeepSelectionOfRowsToHide();
    void ForgetRemovedNodes(const QModelIndex& sourceParent, int first, int last);
    void RestoreSelectionOfShownRows();
    void MarkSelectionDirty() { FSelectionDirty = true; }
    bool RowSelected(int row) const;

    TTreeModel* FModel;
    // The rows of the own model the view shows: invisible and filtered nodes are left out here, so
    // hiding a row costs no persistent index in the view.
    TVisibleNodesProxy* FVisibleRows;
    // Selected nodes the filter took out of the view: they stay selected (copied, counted) until they
    // come back, are deselected, or a new selection replaces the old one.
    QSet<const TTreeNode*> FHiddenSelection;
    bool FRestoringSelection = false;
    friend class TNodeSelectionModel;
    mutable std::vector<uint8_t> FSelectedRows;
    mutable bool FSelectionDirty = true;
    QMetaObject::Connection FSelectionConnection;
    QList<QMetaObject::Connection> FModelConnections;
    TTreeHeader* FHeader;
    int FPixelsPerInch = 0;
    // The rows on screen at the last paint; until the first paint, every row.
    int FPaintedFirstRow = 0;
    int FPaintedLastRow = std::numeric_limits<int>::max();
};
