// Turns a collection of categorized items into menus: one submenu per category, one action-backed entry per
// item, then the management entries (import, export, reset to defaults, manage). The builder knows nothing
// of what an item does: choosing an entry, its enabled state and the management entries are reported through
// events, which the manager and its subclasses handle. Menus are rebuilt from scratch on every build.
#pragma once

#include "CategorizedItems.Model.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

// Every "&" doubled, so a name shows its ampersands instead of an accelerator mark.
QString EscapeMenuCaption(const QString& caption);

class TCategorizedMenuBuilderBase
{
public:
    using TManagementActionEvent = std::function<void(TCategorizedMenuBuilderBase* sender)>;

    TCategorizedMenuBuilderBase();
    virtual ~TCategorizedMenuBuilderBase();
    TCategorizedMenuBuilderBase(const TCategorizedMenuBuilderBase&) = delete;
    TCategorizedMenuBuilderBase& operator=(const TCategorizedMenuBuilderBase&) = delete;

    // The owner's image list (not owned); the builder gives no entry an image.
    QObject* ImageList() const { return FImageList; }
    void SetImageList(QObject* imageList) { FImageList = imageList; }

    TManagementActionEvent OnImportClick;
    TManagementActionEvent OnExportClick;
    TManagementActionEvent OnManageCategoriesClick;
    TManagementActionEvent OnResetToDefaultsClick;

    // Removes and frees every entry of the menu (submenus included); nothing for null.
    static void ClearPopupMenu(QMenu* popupMenu);
    static void ClearMenuItem(QMenu* menuItem);

    // A popup that rebuilds only one entry inside it: the root is remembered on the popup.
    static void SetPopupRoot(QMenu* popupMenu, QMenu* root);
    // The remembered root when it still lies inside the popup; else null.
    static QMenu* PopupRoot(QMenu* popupMenu);

    // The item actions of the menus built last that still exist.
    QList<QAction*> ItemActions() const;
    // Runs the enabled check of every live item action.
    void UpdateItemActions();

protected:
    virtual QString GetImportCaption() const = 0;
    virtual QString GetExportCaption() const = 0;
    virtual QString GetManageCaption() const = 0;
    virtual QString GetResetToDefaultsCaption() const = 0;

    // A separator when the parent has entries already, then import, export, reset to defaults and manage.
    void AddManagementItems(QMenu* parent);
    // The property of an item action that holds its item.
    static constexpr const char* ItemProperty = "CategorizedItem";
    // An action owned by the given menu and kept in the action list, carrying the item (its "Tag"), with its
    // choose and enable handlers; its enabled state is checked at once.
    QAction* RegisterItemAction(QMenu* owner, const QString& caption, const void* item,
                                std::function<void(QAction*)> onExecute, std::function<bool(QAction*)> onUpdate);
    // Re-checks the enabled state of the item actions inside a menu each time it is about to show.
    void UpdateOnShow(QMenu* menu);
    // The object every connection of the builder is bound to: gone with the builder, so no menu calls it after.
    QObject* Context() const { return FContext.get(); }

private:
    struct TItemAction
    {
        QPointer<QAction> Action;
        std::function<bool(QAction*)> OnUpdate;
    };
    void UpdateAction(const TItemAction& entry);

    QObject* FImageList = nullptr;
    std::unique_ptr<QObject> FContext;
    QList<TItemAction> FActions;
    // The size at which entries of freed actions are next dropped: pruning on every registration would make
    // building a menu of many items quadratic.
    qsizetype FPruneAt = 64;
};

template <typename TItem, typename TCategory, typename TCategories>
class TBaseCategorizedMenuBuilder : public TCategorizedMenuBuilderBase
{
public:
    using TItemClickEvent = std::function<void(TCategorizedMenuBuilderBase* sender, TItem* item)>;
    using TCheckItemEnabledEvent = std::function<bool(TCategorizedMenuBuilderBase* sender, TItem* item)>;
    using TItemFilter = std::function<bool(const TItem& item)>;

    TItemClickEvent OnItemClick;
    TCheckItemEnabledEvent OnCheckItemEnabled;

    // Rebuilds the popup: only its remembered root entry when it has one, else every valid category (sorted by
    // display order, which reorders the caller's collection) and the management entries, also when empty.
    void BuildPopupMenu(QMenu* popupMenu, TCategories* categories)
    {
        if (!popupMenu)
            throw EArgumentNilException(TLangChanger::T(QStringLiteral("PopupMenu cannot be nil")));
        if (QMenu* root = PopupRoot(popupMenu))
        {
            BuildMenuItem(root, categories);
            return;
        }
        ClearPopupMenu(popupMenu);
        if (!categories)
            return;
        FEagerLeft = EagerEntries;
        categories->SortByDisplayOrder();
        for (const auto& category : categories->Categories())
            if (category && category->IsValid())
                AddCategoryMenu(popupMenu, *category, {});
        AddManagementItems(popupMenu);
        UpdateOnShow(popupMenu);
    }

    // Rebuilds a main-menu root; over an empty collection it stays empty, without management entries.
    void BuildMenuItem(QMenu* rootMenuItem, TCategories* categories)
    {
        if (!rootMenuItem)
            throw EArgumentNilException(TLangChanger::T(QStringLiteral("Root menu item cannot be nil")));
        ClearMenuItem(rootMenuItem);
        if (!categories)
            return;
        FEagerLeft = EagerEntries;
        PopulateMenu(rootMenuItem, *categories);
        if (categories->Count() > 0)
            AddManagementItems(rootMenuItem);
        UpdateOnShow(rootMenuItem);
    }

    // The item an action was built for; null for none.
    static TItem* ItemOfAction(const QAction* action)
    {
        if (!action)
            return nullptr;
        return static_cast<TItem*>(reinterpret_cast<void*>(action->property(ItemProperty).value<quintptr>()));
    }

protected:
    virtual void PopulateMenu(QMenu* rootMenuItem, TCategories& categories)
    {
        AddCategoryMenus(rootMenuItem, categories, {});
    }

    // One submenu per valid category in display order; true when anything was added under the root.
    bool AddCategoryMenus(QMenu* root, TCategories& categories, const TItemFilter& filter)
    {
        const qsizetype before = root->actions().size();
        categories.SortByDisplayOrder();
        for (const auto& category : categories.Categories())
            if (category && category->IsValid())
                AddCategoryMenu(root, *category, filter);
        return root->actions().size() > before;
    }

    // The category's submenu with its valid items in list order. With a filter a category without an
    // accepted valid item gets no submenu (null); without one an empty category gets an empty submenu. Once a
    // build has made EagerEntries entries, the submenus of the categories after it are filled when they open.
    QMenu* AddCategoryMenu(QMenu* parent, TCategory& category, const TItemFilter& filter)
    {
        const qsizetype count = std::count_if(category.Items().begin(), category.Items().end(),
                                              [&](const auto& item) { return Accepted(item.get(), filter); });
        if (filter && count == 0)
            return nullptr;
        auto* submenu = new QMenu(EscapeMenuCaption(category.DisplayName()), parent);
        parent->addMenu(submenu);
        if (count <= FEagerLeft)
        {
            FEagerLeft -= count;
            try
            {
                FillCategoryMenu(submenu, category, filter);
            }
            catch (...)
            {
                parent->removeAction(submenu->menuAction());
                delete submenu;
                throw;
            }
        }
        else
        {
            FEagerLeft = 0;
            // Connected before the enabled check below, so that it finds the entries. The category lives as long
            // as the menu: every change of the collection rebuilds its menus before they can open again.
            QObject::connect(submenu, &QMenu::aboutToShow, Context(),
                             [this, submenu, &category, filter]
                             {
                                 if (submenu->actions().isEmpty())
                                     FillCategoryMenu(submenu, category, filter);
                             });
        }
        UpdateOnShow(submenu);
        return submenu;
    }

    // Entries one build of a menu makes at once: a quarter of a million tools made into entries when the window
    // was built held its start for minutes, and nobody reads that many in a menu that is not open.
    static constexpr qsizetype EagerEntries = 2000;

    static bool Accepted(const TItem* item, const TItemFilter& filter)
    {
        return item && item->IsValid() && (!filter || filter(*item));
    }

    void FillCategoryMenu(QMenu* submenu, TCategory& category, const TItemFilter& filter)
    {
        for (const auto& item : category.Items())
            if (Accepted(item.get(), filter))
                AddItemMenu(submenu, *item, category);
    }

    QAction* AddItemMenu(QMenu* parent, TItem& item, TCategory& category)
    {
        QAction* action = CreateItemAction(parent, item);
        parent->addAction(action);
        return action;
    }

    // Caption: the item's name looked up in the translation, "&" doubled. The action carries the item.
    QAction* CreateItemAction(QMenu* menuItem, TItem& item)
    {
        QAction* action = RegisterItemAction(
            menuItem, EscapeMenuCaption(TLangChanger::T(item.Name())), &item,
            [this](QAction* sender)
            {
                if (TItem* target = ItemOfAction(sender); target && OnItemClick)
                    OnItemClick(this, target);
            },
            [this](QAction* sender)
            {
                TItem* target = ItemOfAction(sender);
                if (!target)
                    return false;
                return OnCheckItemEnabled ? OnCheckItemEnabled(this, target) : true;
            });
        return action;
    }

private:
    // What the current build may still make at once.
    qsizetype FEagerLeft = EagerEntries;
};
