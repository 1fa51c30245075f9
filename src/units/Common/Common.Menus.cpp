/*
 * Builds menu items and copies whole menus, keeping what a copy needs on the item itself: the tag
 * and group index as dynamic properties, the click handler in a named child object.
 * MirrorMenuItems copies each visible item through CopyItem, which calls it again for a submenu.
 * The copies are a snapshot, so a later change to the source's captions or check marks shows only
 * after another mirroring.
 */
#include "Common.Menus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace CommonMenus
{
const char* const TagProperty = "menuTag";
const char* const GroupIndexProperty = "menuGroupIndex";
const char* const HandlerName = "menuClickHandler";

// Keeps an item's click handler with the item, so a mirrored copy can call the same handler.
class TClickBinding : public QObject
{
public:
    // The item is the parent, so the binding goes when the item does. BindingOf finds it by the
    // object name set here.
    TClickBinding(QAction* item, TMenuClickHandler handler) : QObject(item), Handler(std::move(handler))
    {
        setObjectName(QLatin1String(HandlerName));
        QObject::connect(item, &QAction::triggered, this,
                         [this, item]
                         {
                             if (Handler)
                                 Handler(item);
                         });
    }
    TMenuClickHandler Handler;
};

TClickBinding* BindingOf(const QAction* item)
{
    return dynamic_cast<TClickBinding*>(
        item->findChild<QObject*>(QLatin1String(HandlerName), Qt::FindDirectChildrenOnly));
}

// The exclusive group of a menu for one group index; created on first use.
QActionGroup* RadioGroup(QMenu* menu, int groupIndex)
{
    const QString name = QStringLiteral("menuRadioGroup%1").arg(groupIndex);
    for (QActionGroup* group : menu->findChildren<QActionGroup*>(name, Qt::FindDirectChildrenOnly))
        return group;
    auto* group = new QActionGroup(menu);
    group->setObjectName(name);
    group->setExclusive(true);
    return group;
}

void SetRadio(QMenu* menu, QAction* item, int groupIndex)
{
    item->setProperty(GroupIndexProperty, groupIndex);
    RadioGroup(menu, groupIndex)->addAction(item);
}

QAction* CopyItem(QMenu* target, QAction* source)
{
    auto* copy = new QAction(source->text(), target);
    copy->setProperty(TagProperty, source->property(TagProperty));
    copy->setCheckable(source->isCheckable());
    copy->setEnabled(source->isEnabled());
    copy->setVisible(source->isVisible());
    copy->setIcon(source->icon());
    // The copy joins a group of the target menu, not the source's, so checking it leaves the
    // source item's check mark alone.
    if (IsRadioMenuItem(source))
        SetRadio(target, copy, MenuItemGroupIndex(source));
    else if (source->property(GroupIndexProperty).isValid())
        copy->setProperty(GroupIndexProperty, source->property(GroupIndexProperty));
    // Comes after setCheckable and the group, so exclusivity applies. It emits toggled but not
    // triggered, so no click handler runs.
    copy->setChecked(source->isChecked());
    if (TClickBinding* binding = BindingOf(source))
        new TClickBinding(copy, binding->Handler);
    else
        // An item wired elsewhere: clicking the copy clicks the original while it exists.
        QObject::connect(copy, &QAction::triggered, source, [source] { source->trigger(); });
    if (QMenu* sourceMenu = source->menu())
    {
        // The submenu belongs to target, not to copy, so deleting the copy alone would leave it
        // behind; MirrorMenuItems deletes it separately.
        auto* submenu = new QMenu(source->text(), target);
        copy->setMenu(submenu);
        MirrorMenuItems(submenu, sourceMenu);
    }
    return copy;
}
} // namespace CommonMenus

void MirrorMenuItems(QMenu* target, QMenu* source)
{
    if (!target)
        return;
    const QList<QAction*> old = target->actions();
    bool pendingSeparator = false;
    bool added = false;
    if (source)
        for (QAction* item : source->actions())
        {
            if (!item->isVisible())
                continue;
            if (item->isSeparator())
            {
                // A separator is only remembered here and added before the next visible item. From
                // A, separator, separator, B, separator the target gets A, separator, B; one
                // before the first item is dropped because added is still false.
                pendingSeparator = pendingSeparator || added;
                continue;
            }
            if (pendingSeparator)
                target->addSeparator();
            target->addAction(CommonMenus::CopyItem(target, item));
            pendingSeparator = false;
            added = true;
        }
    // The new items are in place before the old ones go.
    for (QAction* item : old)
    {
        target->removeAction(item);
        // Actions that belong to another object are only taken out of the menu. The submenu goes
        // first, because the item is needed to find it.
        if (item->parent() == target)
        {
            if (QMenu* submenu = item->menu(); submenu && submenu->parent() == target)
                delete submenu;
            delete item;
        }
    }
    // Deleted items leave their groups by themselves; a group that new copies joined is kept, and
    // RadioGroup finds it again.
    for (QActionGroup* group : target->findChildren<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly))
        if (group->actions().isEmpty())
            delete group;
    target->menuAction()->setVisible(!target->actions().isEmpty());
}

void MirrorPopupMenu(QMenu* target, QMenu* popup)
{
    MirrorMenuItems(target, popup);
}

QAction* AddMenuItem(QMenu* parent, const QString& caption, TMenuClickHandler onClick)
{
    if (!parent)
        return nullptr;
    auto* item = new QAction(caption, parent);
    new CommonMenus::TClickBinding(item, std::move(onClick));
    parent->addAction(item);
    return item;
}

QAction* AddCheckMenuItem(QMenu* parent, const QString& caption, int tag, TMenuClickHandler onClick)
{
    QAction* item = AddMenuItem(parent, caption, std::move(onClick));
    if (!item)
        return nullptr;
    SetMenuItemTag(item, tag);
    item->setCheckable(true);
    return item;
}

QAction* AddRadioMenuItem(QMenu* parent, const QString& caption, int tag, TMenuClickHandler onClick)
{
    QAction* item = AddCheckMenuItem(parent, caption, tag, std::move(onClick));
    // The fixed index 1 puts the radio items added to one menu into the same group, so checking
    // one unchecks the others.
    if (item)
        CommonMenus::SetRadio(parent, item, 1);
    return item;
}

void CheckRadioItemByTag(QMenu* parent, int tag)
{
    if (!parent)
        return;
    // Looks at the menu's own items, not at those of submenus. When no tag matches, its radio
    // items all end unchecked.
    for (QAction* item : parent->actions())
        if (IsRadioMenuItem(item))
            item->setChecked(MenuItemTag(item) == tag);
}

int MenuItemTag(const QAction* item)
{
    return item ? item->property(CommonMenus::TagProperty).toInt() : 0;
}

void SetMenuItemTag(QAction* item, int tag)
{
    if (item)
        item->setProperty(CommonMenus::TagProperty, tag);
}

int MenuItemGroupIndex(const QAction* item)
{
    return item ? item->property(CommonMenus::GroupIndexProperty).toInt() : 0;
}

bool IsRadioMenuItem(const QAction* item)
{
    // Goes by the group, not the index property: an item put into an exclusive group elsewhere
    // counts too.
    return item && item->actionGroup() && item->actionGroup()->isExclusive();
}
