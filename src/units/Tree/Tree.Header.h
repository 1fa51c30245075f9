// The header of a list tree in the program's terms. A column has an index (its creation order,
// Qt's logical index) and a position (where it is shown, Qt's visual index); every call here takes
// the index unless its name says position. Widths are device pixels. Each column has its own
// minimum width, enforced here (QHeaderView only knows one for all sections); a hidden column keeps
// its width for when it is shown again.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QHeaderView;
class QTreeView;
class ITreeColumns;

class TTreeHeader : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultMinWidth = 10;

    TTreeHeader(QTreeView* view, ITreeColumns* columns);
    // The columns of another model (the tree now shows it).
    void SetColumns(ITreeColumns* columns);

    QHeaderView* View() const;

    int Count() const;
    // Adds or removes columns at the end; the other columns keep their settings.
    void SetCount(int count);

    QString Caption(int column) const;
    void SetCaption(int column, const QString& caption);
    QString Hint(int column) const;
    void SetHint(int column, const QString& hint);
    Qt::Alignment Alignment(int column) const;
    void SetAlignment(int column, Qt::Alignment alignment);

    int Width(int column) const;
    // Never below the column's minimum width.
    void SetWidth(int column, int width);
    int MinWidth(int column) const;
    void SetMinWidth(int column, int minWidth);
    bool IsColumnVisible(int column) const;
    void SetColumnVisible(int column, bool visible);

    int Position(int column) const;
    // Moves the column to the position; the columns in between shift by one.
    void SetPosition(int column, int position);
    // The column shown at a position; -1 when there is none.
    int ColumnAt(int position) const;
    // Every column back to position = index.
    void ResetPositions();
    // Visible columns, in display order.
    QList<int> VisibleColumns() const;
    // Left and right edge of a column in viewport coordinates (scrolled).
    int ColumnLeft(int column) const;
    int ColumnRight(int column) const;

    // -1 when no column is sorted.
    int SortColumn() const { return FSortColumn; }
    void SetSortColumn(int column);
    Qt::SortOrder SortDirection() const { return FSortDirection; }
    void SetSortDirection(Qt::SortOrder direction);

    int MainColumn() const;
    void SetMainColumn(int column);
    // With AutoResize on, the auto-size column takes up every change of the client width.
    int AutoSizeIndex() const { return FAutoSizeIndex; }
    void SetAutoSizeIndex(int column) { FAutoSizeIndex = column; }
    bool AutoResize() const { return FAutoResize; }
    void SetAutoResize(bool value) { FAutoResize = value; }
    // The column whose header was last pressed with any mouse button; -1 when none.
    int ClickIndex() const { return FClickIndex; }
    void SetClickIndex(int column) { FClickIndex = column; }

    // Fits the visible columns from first to last (indexes; last -1 = the last column) to their content.
    void AutoFitColumns(int first = 0, int last = -1);
    // Widens the visible columns that cut their content, in display order, into the room the columns leave of the
    // client width (the auto-size column's width beyond its own content counts as room); narrows no column below
    // its content and leaves the layout as it is where there is no room.
    void WidenCutColumns(int clientWidth);

    // Brackets many column changes with one repaint.
    void BeginUpdate();
    void EndUpdate();

    // The user finished resizing a column.
    std::function<void(int column)> OnAfterColumnWidthTracking;
    // The user dragged a column to a new position.
    std::function<void(int column, int oldPosition, int newPosition)> OnHeaderDragged;
    // The user clicked a column's header (the sort column may have changed just before).
    std::function<void(int column)> OnHeaderClick;

    // Called by the tree when its client width changes.
    void ClientWidthChanged(int oldWidth, int newWidth);
    // Widens the auto-size column to the room the other columns leave of the client width; never narrows it.
    void FillClientWidth(int clientWidth);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Valid(int column) const { return column >= 0 && column < Count(); }
    void SectionResized(int column, int oldSize, int newSize);
    void SectionMoved(int column, int oldPosition, int newPosition);
    void SectionCountChanged();

    QTreeView* FView;
    ITreeColumns* FModel;
    std::vector<int> FMinWidths;
    std::vector<int> FHiddenWidths;
    int FSortColumn = -1;
    Qt::SortOrder FSortDirection = Qt::AscendingOrder;
    int FAutoSizeIndex = -1;
    bool FAutoResize = false;
    int FClickIndex = -1;
    int FUpdateCount = 0;
    int FInternal = 0; // changes made by this class, not by the user
    int FTrackedColumn = -1;
    int FHidingColumn = -1; // the section being hidden: Qt shrinks it to 0 before it counts as hidden
};
