// Building and mirroring menus: plain, check and radio items with a tag, and copying a popup menu
// into a submenu of the main menu (so a list's context menu is also offered in the menu bar).
#pragma once

#include <QString>

#include <functional>

class QAction;
class QMenu;

// A click handler; it receives the item that was clicked (a mirrored copy passes itself).
using TMenuClickHandler = std::function<void(QAction* sender)>;

// Replaces the target's items with copies of the source's visible items; separators are collapsed
// (none leading, none trailing, never two in a row). The target's menu item is visible exactly when it
// has items afterwards. A null source empties the target.
void MirrorMenuItems(QMenu* target, QMenu* source);
void MirrorPopupMenu(QMenu* target, QMenu* popup);

// Appends an item owned by the parent; null for a null parent.
QAction* AddMenuItem(QMenu* parent, const QString& caption, TMenuClickHandler onClick);
// A checkable item with a tag.
QAction* AddCheckMenuItem(QMenu* parent, const QString& caption, int tag, TMenuClickHandler onClick);
// A checkable item in the parent's exclusive group 1.
QAction* AddRadioMenuItem(QMenu* parent, const QString& caption, int tag, TMenuClickHandler onClick);
// Checks the radio items whose tag equals tag and unchecks the other radio items.
void CheckRadioItemByTag(QMenu* parent, int tag);

int MenuItemTag(const QAction* item);
void SetMenuItemTag(QAction* item, int tag);
// The radio group index of an item (0 = none).
int MenuItemGroupIndex(const QAction* item);
bool IsRadioMenuItem(const QAction* item);
