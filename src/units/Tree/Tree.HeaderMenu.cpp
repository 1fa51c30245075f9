/*
 * Builds the popup menu of a list's header and carries out its commands through the tree's
 * TTreeHeader. The menu has a fixed front part, made once in the constructor, and a tail of column
 * items that is thrown away and rebuilt on each opening and each mirroring. FFixedItemCount marks
 * the border between the two, so nothing may be added to the front part later. The tree is held by
 * a guarded pointer that turns null when the tree goes, and the handlers check it before using the
 * tree directly.
 */
#include "Tree.HeaderMenu.h"

#include "Common.EventBoundary.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

#include "Common.Menus.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "Tree.ListTree.h"
#include "Tree.TuneColumnDialog.h"
#include "Tree.Utils.h"

namespace TreeHeaderMenu
{
// The header carries its popup under this property, which lets HeaderPopupMenu find it without
// knowing the manager.
const char* const PopupProperty = "headerPopupMenu";
} // namespace TreeHeaderMenu

// The tree must exist here, as its header is used at once. The popup gets no parent, so the
// destructor deletes it.
TVTHeaderMenuManager::TVTHeaderMenuManager(TListTree* tree, bool showRestoreOrder, bool showSelectColumns)
    : FTree(tree), FPopupMenu(new QMenu), FShowSelectColumns(showSelectColumns), FShowRestoreOrder(showRestoreOrder)
{
    FPopupMenu->setObjectName(QStringLiteral("pmHeader"));
    FItemSizeColumnToFit = AddFixedItem("miSizeColumnToFit", &TVTHeaderMenuManager::SizeColumnToFit);
    FItemSizeAllColumnsToFit = AddFixedItem("miSizeAllColumnsToFit", &TVTHeaderMenuManager::SizeAllColumnsToFit);
    FSeparator1 = FPopupMenu->addSeparator();
    FItemFitToScreen = AddFixedItem("miFitToScreen", &TVTHeaderMenuManager::FitToScreen);
    if (FShowSelectColumns || FShowRestoreOrder)
        FSeparator2 = FPopupMenu->addSeparator();
    if (FShowSelectColumns)
        FItemSelectColumns = AddFixedItem("miSelectColumns", &TVTHeaderMenuManager::SelectColumns);
    if (FShowRestoreOrder)
        FItemRestoreOrder = AddFixedItem("miRestoreOrder", &TVTHeaderMenuManager::RestoreOrder);
    FSeparator3 = FPopupMenu->addSeparator();
    // Counts separators as well, so it must follow the last one: 8 with both optional items, 5
    // with neither.
    FFixedItemCount = int(FPopupMenu->actions().size());
    UpdateCaptions();
    connect(FPopupMenu, &QMenu::aboutToShow, this, &TVTHeaderMenuManager::RebuildColumnItems);

    QHeaderView* header = tree->Header()->View();
    // With this policy Qt emits customContextMenuRequested instead of handling the request itself.
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    header->setProperty(TreeHeaderMenu::PopupProperty, QVariant::fromValue<QObject*>(FPopupMenu));
    connect(header, &QWidget::customContextMenuRequested, this, &TVTHeaderMenuManager::ShowPopup);

    SubscribeLanguageChange(TLanguageChangeNotify(this, &TVTHeaderMenuManager::UpdateCaptions));
}

TVTHeaderMenuManager::~TVTHeaderMenuManager()
{
    // Needs the same object and method pair as the subscription in the constructor.
    UnsubscribeLanguageChange(TLanguageChangeNotify(this, &TVTHeaderMenuManager::UpdateCaptions));
    // Resets the header only while it still carries this popup; one installed later by another
    // manager stays.
    if (FTree && HeaderPopupMenu(FTree) == FPopupMenu)
    {
        QHeaderView* header = FTree->Header()->View();
        header->setProperty(TreeHeaderMenu::PopupProperty, QVariant());
        header->setContextMenuPolicy(Qt::DefaultContextMenu);
    }
    delete FPopupMenu;
}

QMenu* TVTHeaderMenuManager::HeaderPopupMenu(const TListTree* tree)
{
    if (!tree)
        return nullptr;
    // Without the property the value is a null pointer, and the cast passes that on.
    return qobject_cast<QMenu*>(tree->Header()->View()->property(TreeHeaderMenu::PopupProperty).value<QObject*>());
}

QAction* TVTHeaderMenuManager::AddFixedItem(const char* name, void (TVTHeaderMenuManager::*handler)())
{
    QAction* item = FPopupMenu->addAction(QString());
    item->setObjectName(QLatin1String(name));
    connect(item, &QAction::triggered, this, Guarded(this, [this, handler] { (this->*handler)(); }));
    return item;
}

void TVTHeaderMenuManager::UpdateCaptions()
{
    auto set = [](QAction* item, const char* caption)
    {
        // Optional items left out by the constructor are null and are skipped.
        if (item)
            item->setText(TLangChanger::T(QLatin1String(caption)));
    };
    set(FItemSizeColumnToFit, "Size column to fit");
    set(FItemSizeAllColumnsToFit, "Size all columns to fit");
    set(FItemFitToScreen, "Fit columns to screen");
    set(FItemSelectColumns, "Column settings...");
    set(FItemRestoreOrder, "Restore defaults");
}

void TVTHeaderMenuManager::RebuildColumnItems()
{
    // A copy of the list, so the indexes hold while actions are removed from the menu.
    const QList<QAction*> items = FPopupMenu->actions();
    for (int i = FFixedItemCount; i < items.size(); ++i)
    {
        FPopupMenu->removeAction(items[i]);
        delete items[i];
    }
    if (!FTree)
        return;
    TTreeHeader* header = FTree->Header();
    const int visibleCount = int(header->VisibleColumns().size());
    for (int position = 0; position < header->Count(); ++position)
    {
        const int column = header->ColumnAt(position);
        const bool visible = header->IsColumnVisible(column);
        // Items stand in display order but carry the column index, which ColumnItemClicked reads
        // back; a position would be wrong once columns were moved.
        QAction* item = AddCheckMenuItem(FPopupMenu, header->Caption(column), column,
                                         [this](QAction* sender) { ColumnItemClicked(sender); });
        item->setToolTip(header->Hint(column));
        item->setChecked(visible);
        // The main column and the last visible one cannot be unticked. With one column visible,
        // the hidden ones stay enabled so they can be brought back.
        item->setEnabled(column != header->MainColumn() && !(visible && visibleCount == 1));
    }
}

void TVTHeaderMenuManager::MirrorInto(QMenu* dest)
{
    // The copy may be made without this popup ever having opened, so its column items must be
    // brought up to date first.
    RebuildColumnItems();
    // This command works on the header pressed last, which has no meaning in a main menu.
    FItemSizeColumnToFit->setVisible(false);
    try
    {
        MirrorPopupMenu(dest, FPopupMenu);
    }
    catch (...)
    {
        // The popup must get its item back even when copying fails; the exception then goes on to
        // the caller.
        FItemSizeColumnToFit->setVisible(true);
        throw;
    }
    FItemSizeColumnToFit->setVisible(true);
}

void TVTHeaderMenuManager::ShowPopup(const QPoint& pos)
{
    if (FTree)
        FPopupMenu->popup(FTree->Header()->View()->mapToGlobal(pos));
}

void TVTHeaderMenuManager::SizeColumnToFit()
{
    if (!FTree)
        return;
    const int column = FTree->Header()->ClickIndex();
    // ClickIndex is set by the mouse press on the header, including the right click that opens
    // this menu. Without the test, -1 for both arguments would make AutoFitColumns fit every
    // column.
    if (column >= 0)
        FTree->Header()->AutoFitColumns(column, column);
}

void TVTHeaderMenuManager::SizeAllColumnsToFit()
{
    if (FTree)
        FTree->Header()->AutoFitColumns();
}

void TVTHeaderMenuManager::FitToScreen()
{
    FitColumnsToClientWidth(FTree);
}

void TVTHeaderMenuManager::SelectColumns()
{
    if (!FTree)
        return;
    if (OnSelectColumns)
        OnSelectColumns(this, FTree);
    else
        ShowColumnSettingsDialog(FTree, QString());
}

void TVTHeaderMenuManager::RestoreOrder()
{
    if (!FTree)
        return;
    if (OnRestoreColumns)
    {
        OnRestoreColumns(this, FTree);
        return;
    }
    TTreeHeader* header = FTree->Header();
    header->BeginUpdate();
    // The fallback restores only the order; widths and visibility stay as they are.
    header->ResetPositions();
    header->EndUpdate();
}

void TVTHeaderMenuManager::ColumnItemClicked(QAction* item)
{
    if (!FTree)
        return;
    TTreeHeader* header = FTree->Header();
    const int column = MenuItemTag(item);
    // The columns may have changed since the item was built.
    if (column < 0 || column >= header->Count())
        return;
    // Taken from the header, not from the item's tick, so the click toggles the real state.
    const bool visible = !header->IsColumnVisible(column);
    header->SetColumnVisible(column, visible);
    // Hiding the main column is undone at once, and no event is sent because nothing changed in
    // the end.
    if (column == header->MainColumn() && !visible)
    {
        header->SetColumnVisible(column, true);
        return;
    }
    if (OnColumnVisibilityChanged)
        OnColumnVisibilityChanged(this, FTree, column, visible);
}

#include "moc_Tree.HeaderMenu.cpp"
