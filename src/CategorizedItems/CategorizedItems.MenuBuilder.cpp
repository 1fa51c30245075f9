/*
 * Supplies the non-template half of the menu builder: clearing menus, tracking item actions and
 * wiring their signals. The templates in the header create the submenus and call
 * RegisterItemAction for an entry, which stores the action with its enable check in FActions.
 * UpdateOnShow later runs those checks for one menu as it opens, UpdateItemActions for the whole
 * list. Qt parents own the actions, so FActions holds guarded pointers and is pruned from time to
 * time.
 */
#include "CategorizedItems.MenuBuilder.h"

#include <algorithm>

QString EscapeMenuCaption(const QString& caption)
{
    QString result = caption;
    // "Cut & Paste" becomes "Cut && Paste". Apply this once per caption, since a second pass would
    // double the marks again.
    result.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return result;
}

namespace CategorizedMenuBuilderDetail
{
const char* const PopupRootProperty = "CategorizedRootMenu";
const char* const UpdateHookProperty = "CategorizedUpdateHook";

// Entries leave the menu at once and are freed by the event loop: a rebuild may run from inside the
// signal of an entry that is being removed.
void ClearMenuEntries(QMenu* menu)
{
    if (!menu)
        return;
    // The loop walks its own copy of the list, because removeAction changes the menu's list.
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions)
    {
        menu->removeAction(action);
        // A submenu owns its menu action, so the submenu is what gets freed and the action goes
        // with it. Entries whose owner is another object are only taken out of the menu.
        if (QMenu* submenu = action->menu(); submenu && submenu->parent() == menu)
        {
            // Without a parent the submenu is no longer found by PopupRoot while it waits for
            // deletion.
            submenu->setParent(nullptr);
            submenu->deleteLater();
        }
        else if (action->parent() == menu)
        {
            action->setParent(nullptr);
            action->deleteLater();
        }
    }
}
} // namespace CategorizedMenuBuilderDetail

TCategorizedMenuBuilderBase::TCategorizedMenuBuilderBase() : FContext(std::make_unique<QObject>()) {}

// Destroying FContext disconnects the handlers bound to it; the menus and actions stay with their
// Qt parents.
TCategorizedMenuBuilderBase::~TCategorizedMenuBuilderBase() = default;

void TCategorizedMenuBuilderBase::ClearPopupMenu(QMenu* popupMenu)
{
    CategorizedMenuBuilderDetail::ClearMenuEntries(popupMenu);
}

void TCategorizedMenuBuilderBase::ClearMenuItem(QMenu* menuItem)
{
    CategorizedMenuBuilderDetail::ClearMenuEntries(menuItem);
}

void TCategorizedMenuBuilderBase::SetPopupRoot(QMenu* popupMenu, QMenu* root)
{
    if (popupMenu)
        popupMenu->setProperty(CategorizedMenuBuilderDetail::PopupRootProperty,
                               QVariant::fromValue(reinterpret_cast<quintptr>(root)));
}

QMenu* TCategorizedMenuBuilderBase::PopupRoot(QMenu* popupMenu)
{
    if (!popupMenu)
        return nullptr;
    const auto wanted = popupMenu->property(CategorizedMenuBuilderDetail::PopupRootProperty).value<quintptr>();
    // An unset property also reads as 0, so a popup without a root and one whose root was set to
    // null are treated alike.
    if (wanted == 0)
        return nullptr;
    // Only a menu that still lies inside the popup counts: a freed root must not be touched.
    for (QMenu* candidate : popupMenu->findChildren<QMenu*>())
        if (reinterpret_cast<quintptr>(candidate) == wanted)
            return candidate;
    return nullptr;
}

QList<QAction*> TCategorizedMenuBuilderBase::ItemActions() const
{
    QList<QAction*> result;
    for (const TItemAction& entry : FActions)
        if (entry.Action)
            result.append(entry.Action);
    return result;
}

void TCategorizedMenuBuilderBase::UpdateAction(const TItemAction& entry)
{
    // An entry without a check keeps the enabled state it has.
    if (entry.Action && entry.OnUpdate)
        entry.Action->setEnabled(entry.OnUpdate(entry.Action));
}

void TCategorizedMenuBuilderBase::UpdateItemActions()
{
    // ClearMenuEntries strips the parent from an action it will free, so a missing parent marks an
    // entry as gone before its pointer turns null.
    FActions.removeIf([](const TItemAction& entry) { return entry.Action.isNull() || !entry.Action->parent(); });
    for (const TItemAction& entry : FActions)
        UpdateAction(entry);
}

QAction* TCategorizedMenuBuilderBase::RegisterItemAction(QMenu* owner, const QString& caption, const void* item,
                                                         std::function<void(QAction*)> onExecute,
                                                         std::function<bool(QAction*)> onUpdate)
{
    if (FActions.size() >= FPruneAt)
    {
        FActions.removeIf([](const TItemAction& entry) { return entry.Action.isNull() || !entry.Action->parent(); });
        // With 50 survivors the next scan comes at 100 entries, with 10 at the minimum of 64.
        FPruneAt = std::max<qsizetype>(64, 2 * FActions.size());
    }
    auto* action = new QAction(caption, owner);
    // Must be set before the check below, as the handlers read the item back from this property.
    action->setProperty(ItemProperty, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
    // onExecute is called without a test, so it must not be empty; onUpdate may be.
    QObject::connect(action, &QAction::triggered, FContext.get(),
                     [action, onExecute = std::move(onExecute)] { onExecute(action); });
    FActions.append({action, std::move(onUpdate)});
    // onUpdate has been moved into the list, so the check has to use the stored entry.
    UpdateAction(FActions.last());
    return action;
}

void TCategorizedMenuBuilderBase::UpdateOnShow(QMenu* menu)
{
    // A root menu outlives its rebuilds: hook it once per builder.
    const auto hook = QVariant::fromValue(reinterpret_cast<quintptr>(FContext.get()));
    if (menu->property(CategorizedMenuBuilderDetail::UpdateHookProperty) == hook)
        return;
    menu->setProperty(CategorizedMenuBuilderDetail::UpdateHookProperty, hook);
    QObject::connect(menu, &QMenu::aboutToShow, FContext.get(),
                     [this, menu]
                     {
                         for (const TItemAction& entry : FActions)
                             if (entry.Action && entry.Action->parent() == menu)
                                 UpdateAction(entry);
                     });
}

void TCategorizedMenuBuilderBase::AddManagementItems(QMenu* parent)
{
    if (!parent->actions().isEmpty())
        parent->addSeparator();
    // The event is passed as a member pointer and read on the click, so a handler assigned after
    // the build still runs and an unset one does nothing.
    const auto addEntry =
        [this, parent](const QString& caption, TManagementActionEvent TCategorizedMenuBuilderBase::*event)
    {
        QAction* entry = parent->addAction(caption);
        QObject::connect(entry, &QAction::triggered, FContext.get(),
                         [this, event]
                         {
                             if (this->*event)
                                 (this->*event)(this);
                         });
    };
    addEntry(GetImportCaption(), &TCategorizedMenuBuilderBase::OnImportClick);
    addEntry(GetExportCaption(), &TCategorizedMenuBuilderBase::OnExportClick);
    addEntry(GetResetToDefaultsCaption(), &TCategorizedMenuBuilderBase::OnResetToDefaultsClick);
    addEntry(GetManageCaption(), &TCategorizedMenuBuilderBase::OnManageCategoriesClick);
}
