// The rows of the navigation rail: an item (section, command, separator, group header or footer; caption,
// image, badge, accessory text, an optional bound action whose texts and states it follows) and the ordered
// collection the rail owns. A change of an item tells the rail, which lays out or repaints.
#pragma once

#include <QColor>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class TFluentSidebar;
class TFluentSidebarItems;

enum class TFluentSidebarItemKind
{
    sikSection,
    sikCommand,
    sikSeparator,
    sikGroupHeader,
    sikFooter,
};

enum class TFluentSidebarBadgeKind
{
    sbkText,
    sbkDot,
    sbkNone,
};

class TFluentSidebarItem
{
public:
    explicit TFluentSidebarItem(TFluentSidebarItems* collection);
    ~TFluentSidebarItem();
    TFluentSidebarItem(const TFluentSidebarItem&) = delete;
    TFluentSidebarItem& operator=(const TFluentSidebarItem&) = delete;

    int Index() const;
    bool IsSelectable() const;
    // The caption, or a generic name when it is empty (for design tools and logs).
    QString DisplayName() const;

    const QString& AccessoryText() const { return FAccessoryText; }
    void SetAccessoryText(const QString& value);
    QAction* Action() const { return FAction; }
    void SetAction(QAction* action);
    const QString& Badge() const { return FBadge; }
    void SetBadge(const QString& value);
    QColor BadgeColor() const { return FBadgeColor; } // invalid = the accent colour
    void SetBadgeColor(const QColor& value);
    TFluentSidebarBadgeKind BadgeKind() const { return FBadgeKind; }
    void SetBadgeKind(TFluentSidebarBadgeKind value);
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    QColor Color() const { return FColor; } // invalid = the rail's foreground
    void SetColor(const QColor& value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& value) { FHint = value; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    const QString& ImageName() const { return FImageName; }
    void SetImageName(const QString& value);
    TFluentSidebarItemKind Kind() const { return FKind; }
    void SetKind(TFluentSidebarItemKind value);
    int Tag() const { return FTag; }
    void SetTag(int value) { FTag = value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);

    std::function<void(TFluentSidebarItem* item)> OnClick;

    // Takes caption, hint, image, enabled and visible from the bound action again.
    void RefreshFromAction() { TakeFromAction(false); }
    // Index wins over name when both are set and disagree.
    void SyncImageNameAndIndex();

private:
    friend class TFluentSidebar;
    friend class TFluentSidebarItems;

    TFluentSidebar* Rail() const;
    void TakeFromAction(bool checkDefaults);
    void ActionChanged();
    void ActionDestroyed();

    TFluentSidebarItems* FCollection;
    QString FAccessoryText;
    QPointer<QAction> FAction;
    QMetaObject::Connection FActionChanged;
    QMetaObject::Connection FActionDestroyed;
    // The values last taken from the action: a property is linked while the item still shows them.
    QString FLinkedCaption, FLinkedHint;
    bool FLinkedEnabled = true, FLinkedVisible = true;
    QString FBadge;
    QColor FBadgeColor;
    TFluentSidebarBadgeKind FBadgeKind = TFluentSidebarBadgeKind::sbkText;
    QString FCaption;
    QColor FColor;
    bool FEnabled = true;
    QString FHint;
    int FImageIndex = -1;
    QString FImageName;
    TFluentSidebarItemKind FKind = TFluentSidebarItemKind::sikSection;
    int FTag = 0;
    bool FVisible = true;
};

class TFluentSidebarItems
{
public:
    explicit TFluentSidebarItems(TFluentSidebar* rail) : FRail(rail) {}

    TFluentSidebar* Rail() const { return FRail; }
    int Count() const { return int(FItems.size()); }
    TFluentSidebarItem* GetItem(int index) const;
    TFluentSidebarItem* operator[](int index) const { return GetItem(index); }
    int IndexOf(const TFluentSidebarItem* item) const;

    TFluentSidebarItem* Add();
    TFluentSidebarItem* AddSection(const QString& caption, int imageIndex = -1, QAction* action = nullptr);
    TFluentSidebarItem* AddCommand(const QString& caption, int imageIndex = -1, QAction* action = nullptr);
    TFluentSidebarItem* AddFooter(const QString& caption, int imageIndex = -1, QAction* action = nullptr);
    TFluentSidebarItem* AddSeparator();
    TFluentSidebarItem* AddGroupHeader(const QString& caption);
    void Delete(int index);
    void Move(int from, int to);
    void Clear();

    // Structural changes inside the bracket lay the rail out once, at the outermost end.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }

private:
    TFluentSidebarItem* AddKind(TFluentSidebarItemKind kind, const QString& caption, int imageIndex, QAction* action);
    void Changed();

    TFluentSidebar* FRail;
    std::vector<std::unique_ptr<TFluentSidebarItem>> FItems;
    int FUpdateCount = 0;
};

// The caption without hotkey marks: "&&" shows one ampersand, a single one is dropped.
QString StripHotkey(const QString& caption);
