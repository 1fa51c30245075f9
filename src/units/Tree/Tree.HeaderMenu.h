// The popup menu of a list's column header: fit one or all columns, fit the columns to the window,
// open the column settings dialog, restore the default order, and one check item per column to show
// or hide it. The column items are rebuilt every time the menu opens, and the menu can be mirrored
// into a submenu of the main menu.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class TListTree;

// Not a child of the tree: its owner frees it (before or after the tree).
class TVTHeaderMenuManager : public QObject
{
    Q_OBJECT

public:
    using TColumnVisibilityEvent =
        std::function<void(TVTHeaderMenuManager* sender, TListTree* tree, int column, bool visible)>;
    using TTreeEvent = std::function<void(TVTHeaderMenuManager* sender, TListTree* tree)>;

    TVTHeaderMenuManager(TListTree* tree, bool showRestoreOrder, bool showSelectColumns);
    ~TVTHeaderMenuManager() override;

    TListTree* Tree() const { return FTree; }
    QMenu* PopupMenu() const { return FPopupMenu; }
    bool ShowSelectColumns() const { return FShowSelectColumns; }
    bool ShowRestoreOrder() const { return FShowRestoreOrder; }
    int FixedItemCount() const { return FFixedItemCount; }

    // A column was shown or hidden from the menu.
    TColumnVisibilityEvent OnColumnVisibilityChanged;
    // "Restore defaults"; without a handler the columns go back to their index order.
    TTreeEvent OnRestoreColumns;
    // "Column settings..."; without a handler the column settings dialog opens.
    TTreeEvent OnSelectColumns;

    void UpdateCaptions();
    // Replaces the column items with the tree's current columns, in display order.
    void RebuildColumnItems();
    // Copies the menu, without "Size column to fit", into dest.
    void MirrorInto(QMenu* dest);

    // The popup installed on a tree's header (null when none).
    static QMenu* HeaderPopupMenu(const TListTree* tree);

private:
    QAction* AddFixedItem(const char* name, void (TVTHeaderMenuManager::*handler)());
    void SizeColumnToFit();
    void SizeAllColumnsToFit();
    void FitToScreen();
    void SelectColumns();
    void RestoreOrder();
    void ColumnItemClicked(QAction* item);
    void ShowPopup(const QPoint& pos);

    QPointer<TListTree> FTree;
    QMenu* FPopupMenu;
    bool FShowSelectColumns;
    bool FShowRestoreOrder;
    QAction* FItemSizeColumnToFit = nullptr;
    QAction* FItemSizeAllColumnsToFit = nullptr;
    QAction* FItemFitToScreen = nullptr;
    QAction* FItemRestoreOrder = nullptr;
    QAction* FItemSelectColumns = nullptr;
    QAction* FSeparator1 = nullptr;
    QAction* FSeparator2 = nullptr;
    QAction* FSeparator3 = nullptr;
    int FFixedItemCount = 0;
};
