/*
 * Items keep their own state and report changes to the rail through ItemChanged, while the
 * collection reports structural changes by laying the rail out. An item reaches its rail through
 * FCollection; without one its setters just store the value. A bound QAction feeds the item
 * through its changed signal, and the FLinked fields record what the action last supplied, which
 * decides whether a property still follows it. BeginUpdate and EndUpdate nest, and the
 * collection's layout waits for the outermost end.
 */
#include "FluentSidebar.Model.h"

#include "FluentSidebar.h"
#include "SVGIconImageCollection.h"

#include <QAction>

#include <algorithm>

// The caption without hotkey marks: "&&" shows one ampersand, a single one is dropped.
QString StripHotkey(const QString& caption)
{
    QString result;
    result.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i)
    {
        if (caption[i] == u'&')
        {
            // The second mark of a pair is skipped along with the first: "&Save && Exit" gives
            // "Save & Exit", and a lone mark at the end just disappears.
            if (i + 1 < caption.size() && caption[i + 1] == u'&')
                result += u'&', ++i;
            continue;
        }
        result += caption[i];
    }
    return result;
}

TFluentSidebarItem::TFluentSidebarItem(TFluentSidebarItems* collection) : FCollection(collection) {}

// The action's signals are connected to lambdas that capture this, with no receiver object, so Qt
// does not drop them when the item goes; left connected, they would call into a deleted item.
TFluentSidebarItem::~TFluentSidebarItem()
{
    QObject::disconnect(FActionChanged);
    QObject::disconnect(FActionDestroyed);
}

TFluentSidebar* TFluentSidebarItem::Rail() const
{
    return FCollection ? FCollection->Rail() : nullptr;
}

int TFluentSidebarItem::Index() const
{
    return FCollection ? FCollection->IndexOf(this) : -1;
}

// Commands, separators and group headers are never selectable, whatever their state.
bool TFluentSidebarItem::IsSelectable() const
{
    return FVisible && FEnabled &&
           (FKind == TFluentSidebarItemKind::sikSection || FKind == TFluentSidebarItemKind::sikFooter);
}

QString TFluentSidebarItem::DisplayName() const
{
    return FCaption.isEmpty() ? QStringLiteral("TFluentSidebarItem") : FCaption;
}

void TFluentSidebarItem::SetAccessoryText(const QString& value)
{
    if (FAccessoryText == value)
        return;
    // True when the text appears or disappears: from empty to "5" sets it, from "5" to "6" does
    // not.
    const bool emptiness = FAccessoryText.isEmpty() != value.isEmpty();
    FAccessoryText = value;
    if (TFluentSidebar* rail = Rail())
        rail->ItemChanged(this, emptiness, true);
}

void TFluentSidebarItem::SetBadge(const QString& value)
{
    if (FBadge == value)
        return;
    FBadge = value;
    if (TFluentSidebar* rail = Rail())
        rail->ItemChanged(this, false, false);
}

void TFluentSidebarItem::SetBadgeColor(const QColor& value)
{
    if (FBadgeColor == value)
        return;
    FBadgeColor = value;
    if (TFluentSidebar* rail = Rail())
        rail->ItemChanged(this, false, false);
}

void TFluentSidebarItem::SetBadgeKind(TFluentSidebarBadgeKind value)
{
    if (FBadgeKind == value)
        return;
    FBadgeKind = value;
    if (TFluentSidebar* rail = Rail())
        rail->ItemChanged(this, false, false);
}

void TFluentSidebarItem::SetCaption(const QString& value)
{
    if (FCaption == value)
        return;
    FCaption = value;
    if (TFluentSidebar* rail = Rail())
        rail->ItemChanged(this, true, true);
}

void TFluentSidebarItem::SetColor(const QColor& value)
{
    if (FColor == value)
        return;
    FColor = value;
    if (TFluentSidebar* rail = Rail())
        rail->ItemChanged(this, false, false);
}

void TFluentSidebarItem::SetEnabled(bool value)
{
    if (FEnabled == value)
        return;
    FEnabled = value;
    if (TFluentSidebar* rail = Rail())
        rail->ItemChanged(this, false, false);
}

// There is no early return for an equal index, so a repeated call reads the name again from the
// current collection. Without a collection the old name stays until SyncImageNameAndIndex pairs
// the two.
void TFluentSidebarItem::SetImageIndex(int value)
{
    FImageIndex = value;
    TFluentSidebar* rail = Rail();
    if (rail && rail->ImageCollection())
        FImageName = rail->ImageCollection()->NameAt(value);
    if (rail)
        rail->ItemChanged(this, false, false);
}

// An empty name clears the index to -1, while a name the collection does not have leaves the index
// as it was. Without a collection only the name is stored.
void TFluentSidebarItem::SetImageName(const QString& value)
{
    FImageName = value;
    TFluentSidebar* rail = Rail();
    if (rail && rail->ImageCollection())
    {
        if (value.isEmpty())
            FImageIndex = -1;
        else if (const int index = rail->ImageCollection()->IndexOf(value); index >= 0)
            FImageIndex = index;
    }
    if (rail)
        rail->ItemChanged(this, false, false);
}

// With both values set the name is read again from the index: index 2 with the name "logging"
// becomes "updates" if the collection holds that at 2. With one value set, the other is looked up
// from it.
void TFluentSidebarItem::SyncImageNameAndIndex()
{
    TFluentSidebar* rail = Rail();
    TSVGIconImageCollection* collection = rail ? rail->ImageCollection() : nullptr;
    if (!collection)
        return;
    if (FImageIndex >= 0 && !FImageName.isEmpty())
    {
        if (collection->NameAt(FImageIndex) != FImageName)
            FImageName = collection->NameAt(FImageIndex);
    }
    else if (!FImageName.isEmpty())
    {
        if (const int index = collection->IndexOf(FImageName); index >= 0)
            FImageIndex = index;
    }
    else if (FImageIndex >= 0)
        FImageName = collection->NameAt(FImageIndex);
}

void TFluentSidebarItem::SetKind(TFluentSidebarItemKind value)
{
    if (FKind == value)
        return;
    FKind = value;
    if (TFluentSidebar* rail = Rail())
        rail->ItemChanged(this, true, false);
}

void TFluentSidebarItem::SetVisible(bool value)
{
    if (FVisible == value)
        return;
    FVisible = value;
    if (TFluentSidebar* rail = Rail())
        rail->ItemChanged(this, true, true);
}

// The old connections go first, so the previous action can no longer reach the item. Passing null
// unbinds and leaves the item with the texts and states it shows.
void TFluentSidebarItem::SetAction(QAction* action)
{
    if (FAction == action)
        return;
    QObject::disconnect(FActionChanged);
    QObject::disconnect(FActionDestroyed);
    FAction = action;
    if (!action)
        return;
    FActionChanged = QObject::connect(action, &QAction::changed, [this] { ActionChanged(); });
    FActionDestroyed = QObject::connect(action, &QObject::destroyed, [this] { ActionDestroyed(); });
    // Reset to the defaults, so nothing taken from an earlier action counts as linked to the new
    // one. A caption "Network" set beforehand then survives an action named "Net", while an empty
    // hint takes the tooltip.
    FLinkedCaption.clear();
    FLinkedHint.clear();
    FLinkedEnabled = FLinkedVisible = true;
    TakeFromAction(true);
}

void TFluentSidebarItem::TakeFromAction(bool checkDefaults)
{
    if (!FAction)
        return;
    // A property follows the action while it is still at its default or shows what was taken last.
    const auto take =
        [checkDefaults](auto& field, const auto& linked, const auto& defaultValue, const auto& value, auto setter)
    {
        const bool isDefault = field == defaultValue;
        // With checkDefaults only a default value is replaced. Without it a value equal to the
        // last one taken is replaced too: "Save" taken earlier becomes "Save as", but a caption
        // since set to "Store" stays.
        if ((!checkDefaults || isDefault) && (field == linked || isDefault))
            setter(value);
    };
    if (FCollection)
        FCollection->BeginUpdate();
    const QString caption = FAction->text();
    const QString hint = FAction->toolTip();
    take(FCaption, FLinkedCaption, QString(), caption, [this](const QString& v) { SetCaption(v); });
    take(FHint, FLinkedHint, QString(), hint, [this](const QString& v) { SetHint(v); });
    take(FEnabled, FLinkedEnabled, true, FAction->isEnabled(), [this](bool v) { SetEnabled(v); });
    take(FVisible, FLinkedVisible, true, FAction->isVisible(), [this](bool v) { SetVisible(v); });
    // Recorded after the four comparisons, which need the previous values.
    FLinkedCaption = caption;
    FLinkedHint = hint;
    FLinkedEnabled = FAction->isEnabled();
    FLinkedVisible = FAction->isVisible();
    if (FCollection)
        FCollection->EndUpdate();
}

// Stricter than TakeFromAction: a default value is not enough, the property must equal the
// recorded one. The record moves on even for properties that did not follow, so one is linked
// again once it coincides with the action's value.
void TFluentSidebarItem::ActionChanged()
{
    if (!FAction)
        return;
    // Only linked properties follow: those that still show the action's previous value.
    if (FCollection)
        FCollection->BeginUpdate();
    if (FCaption == FLinkedCaption)
        SetCaption(FAction->text());
    if (FHint == FLinkedHint)
        SetHint(FAction->toolTip());
    if (FEnabled == FLinkedEnabled)
        SetEnabled(FAction->isEnabled());
    if (FVisible == FLinkedVisible)
        SetVisible(FAction->isVisible());
    FLinkedCaption = FAction->text();
    FLinkedHint = FAction->toolTip();
    FLinkedEnabled = FAction->isEnabled();
    FLinkedVisible = FAction->isVisible();
    if (FCollection)
        FCollection->EndUpdate();
    if (TFluentSidebar* rail = Rail())
        rail->RepaintRow(Index());
}

// The item outlives its action and keeps the last caption, hint and states as its own values.
void TFluentSidebarItem::ActionDestroyed()
{
    QObject::disconnect(FActionChanged);
    QObject::disconnect(FActionDestroyed);
    FAction = nullptr;
}

TFluentSidebarItem* TFluentSidebarItems::GetItem(int index) const
{
    return index >= 0 && index < Count() ? FItems[size_t(index)].get() : nullptr;
}

int TFluentSidebarItems::IndexOf(const TFluentSidebarItem* item) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == item)
            return int(i);
    return -1;
}

// The collection owns the item. The pointer stays valid while others are added or moved, because
// the vector holds pointers, and ends with Delete or Clear.
TFluentSidebarItem* TFluentSidebarItems::Add()
{
    FItems.push_back(std::make_unique<TFluentSidebarItem>(this));
    Changed();
    return FItems.back().get();
}

// The action comes last, so a caption passed in wins over the action's text and an empty one is
// filled from it. Without the bracket, Add would already lay out a row of the default kind;
// SetAction's inner bracket only takes the count from 1 to 2 and back.
TFluentSidebarItem* TFluentSidebarItems::AddKind(TFluentSidebarItemKind kind, const QString& caption, int imageIndex,
                                                 QAction* action)
{
    BeginUpdate();
    TFluentSidebarItem* item = Add();
    item->SetKind(kind);
    item->SetCaption(caption);
    item->SetImageIndex(imageIndex);
    item->SetAction(action);
    EndUpdate();
    return item;
}

TFluentSidebarItem* TFluentSidebarItems::AddSection(const QString& caption, int imageIndex, QAction* action)
{
    return AddKind(TFluentSidebarItemKind::sikSection, caption, imageIndex, action);
}

TFluentSidebarItem* TFluentSidebarItems::AddCommand(const QString& caption, int imageIndex, QAction* action)
{
    return AddKind(TFluentSidebarItemKind::sikCommand, caption, imageIndex, action);
}

TFluentSidebarItem* TFluentSidebarItems::AddFooter(const QString& caption, int imageIndex, QAction* action)
{
    return AddKind(TFluentSidebarItemKind::sikFooter, caption, imageIndex, action);
}

TFluentSidebarItem* TFluentSidebarItems::AddSeparator()
{
    BeginUpdate();
    TFluentSidebarItem* item = Add();
    item->SetKind(TFluentSidebarItemKind::sikSeparator);
    EndUpdate();
    return item;
}

TFluentSidebarItem* TFluentSidebarItems::AddGroupHeader(const QString& caption)
{
    BeginUpdate();
    TFluentSidebarItem* item = Add();
    item->SetKind(TFluentSidebarItemKind::sikGroupHeader);
    item->SetCaption(caption);
    EndUpdate();
    return item;
}

void TFluentSidebarItems::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    FItems.erase(FItems.begin() + index);
    Changed();
}

void TFluentSidebarItems::Move(int from, int to)
{
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
        return;
    // The target is a position in the finished list: moving 0 to 2 in A B C D leaves B C D after
    // the erase, and the insert at 2 gives B C A D.
    auto item = std::move(FItems[size_t(from)]);
    FItems.erase(FItems.begin() + from);
    FItems.insert(FItems.begin() + to, std::move(item));
    Changed();
}

void TFluentSidebarItems::Clear()
{
    FItems.clear();
    Changed();
}

void TFluentSidebarItems::EndUpdate()
{
    // A surplus call at zero is ignored, and an inner end from 2 to 1 returns early. Only the step
    // from 1 to 0 lays out, even if nothing changed inside the bracket.
    if (FUpdateCount == 0 || --FUpdateCount > 0)
        return;
    Changed();
}

void TFluentSidebarItems::Changed()
{
    // A change inside a bracket needs no record, because the outermost EndUpdate comes here again
    // regardless.
    if (FUpdateCount == 0 && FRail)
        FRail->Layout(true);
}
