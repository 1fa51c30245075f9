#include "FluentSidebar.h"

#include "Common.DateTime.h"
#include "Common.DpiUtils.h"
#include "Common.Math.h"
#include "SVGIconImageCollection.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace FluentSidebarUnit
{
constexpr int HeartbeatMs = 16;
constexpr uint64_t AnimationMs = 160;
constexpr uint64_t TipDelayMs = 500;
constexpr uint64_t ScrollExpandDelayMs = 400;
constexpr uint64_t ScrollContractDelayMs = 500;
constexpr int UseSystemWheelLines = INT_MIN;

// The caption without hotkey marks: "&&" shows one ampersand, a single one is dropped.
QString StripHotkey(const QString& caption)
{
    QString result;
    result.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i)
    {
        if (caption[i] == u'&')
        {
            if (i + 1 < caption.size() && caption[i + 1] == u'&')
                result += u'&', ++i;
            continue;
        }
        result += caption[i];
    }
    return result;
}

// 1 - (1 - t)^3 over 160 ms; 1 from then on.
double Eased(uint64_t elapsed)
{
    if (elapsed >= AnimationMs)
        return 1.0;
    const double t = double(elapsed) / double(AnimationMs);
    return 1.0 - std::pow(1.0 - t, 3.0);
}

bool IsBodyKind(TFluentSidebarItemKind kind)
{
    return kind == TFluentSidebarItemKind::sikSection || kind == TFluentSidebarItemKind::sikSeparator ||
           kind == TFluentSidebarItemKind::sikGroupHeader;
}

// A filled pill: a circle for a square, else a rounded rectangle with round ends.
void FillPill(QPainter& painter, const QRect& rect, const QColor& color)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const QRectF r(rect);
    if (rect.width() == rect.height())
        painter.drawEllipse(r);
    else
    {
        const qreal radius = std::min(r.width(), r.height()) / 2;
        painter.drawRoundedRect(r, radius, radius);
    }
    painter.restore();
}

void FillRoundRect(QPainter& painter, const QRect& rect, int radius, const QColor& color)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    if (radius <= 0)
    {
        painter.fillRect(rect, color);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const qreal r = std::min({qreal(rect.width()), qreal(rect.height()), qreal(2 * radius)}) / 2;
    painter.drawRoundedRect(QRectF(rect), r, r);
    painter.restore();
}
} // namespace FluentSidebarUnit

using namespace FluentSidebarUnit;

int TFluentSidebar::FWheelScrollLines = UseSystemWheelLines;

QColor BlendColor(const QColor& a, const QColor& b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    const auto channel = [t](int from, int to) { return int(RoundHalfEven(from + (to - from) * double(t))); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

// ---- items -------------------------------------------------------------------------------------

TFluentSidebarItem::TFluentSidebarItem(TFluentSidebarItems* collection) : FCollection(collection)
{
}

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

void TFluentSidebarItem::SetImageIndex(int value)
{
    FImageIndex = value;
    TFluentSidebar* rail = Rail();
    if (rail && rail->ImageCollection())
        FImageName = rail->ImageCollection()->NameAt(value);
    if (rail)
        rail->ItemChanged(this, false, false);
}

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
    const auto take = [checkDefaults](auto& field, const auto& linked, const auto& defaultValue, const auto& value,
                                      auto setter)
    {
        const bool isDefault = field == defaultValue;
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
    FLinkedCaption = caption;
    FLinkedHint = hint;
    FLinkedEnabled = FAction->isEnabled();
    FLinkedVisible = FAction->isVisible();
    if (FCollection)
        FCollection->EndUpdate();
}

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

TFluentSidebarItem* TFluentSidebarItems::Add()
{
    FItems.push_back(std::make_unique<TFluentSidebarItem>(this));
    Changed();
    return FItems.back().get();
}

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
    if (FUpdateCount == 0 || --FUpdateCount > 0)
        return;
    Changed();
}

void TFluentSidebarItems::Changed()
{
    if (FUpdateCount == 0 && FRail)
        FRail->Layout(true);
}

// ---- rail: construction, properties ------------------------------------------------------------

TFluentSidebar::TFluentSidebar(QWidget* parent) : QWidget(parent), FItems(this)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    FNormalImages.Opacity = 204;
    FDisabledImages.GrayScale = true;
    FHeartbeat = new QTimer(this);
    FHeartbeat->setInterval(HeartbeatMs);
    connect(FHeartbeat, &QTimer::timeout, this, [this] { Heartbeat(); });
    setFixedWidth(Scaled(FOpenedWidth));
    resize(Scaled(FOpenedWidth), 320);
}

TFluentSidebar::~TFluentSidebar()
{
    FDestroying = true;
    if (FImageCollection)
        FImageCollection->OnChange = nullptr;
    FImageCollection = nullptr;
    HideTip();
    delete FTipWindow;
    FItems.Clear();
}

int TFluentSidebar::Scaled(int value) const
{
    return ScaleFromDesign(value, logicalDpiX());
}

void TFluentSidebar::SetCompactWidth(int value)
{
    if (FCompactWidth == value)
        return;
    FCompactWidth = value;
    ApplyWidth(false);
    update();
}

void TFluentSidebar::SetOpenedWidth(int value)
{
    if (FOpenedWidth == value)
        return;
    FOpenedWidth = value;
    ApplyWidth(false);
    update();
}

void TFluentSidebar::SetIconLeft(int value)
{
    if (FIconLeft != value)
        FIconLeft = value, Layout(true);
}

void TFluentSidebar::SetRightPad(int value)
{
    if (FRightPad != value)
        FRightPad = value, Layout(true);
}

void TFluentSidebar::SetTextSpacing(int value)
{
    if (FTextSpacing != value)
        FTextSpacing = value, Layout(true);
}

void TFluentSidebar::SetIconSize(int value)
{
    if (FIconSize == value)
        return;
    FIconSize = value;
    ApplyIconTints();
    Layout(true);
}

void TFluentSidebar::SetAccentColorOverride(const QColor& value)
{
    SetAndRepaint(FAccentColorOverride, value);
}

void TFluentSidebar::SetDisabledColorOverride(const QColor& value)
{
    if (FDisabledColorOverride != value)
        FDisabledColorOverride = value, ApplyIconTints(), update();
}

void TFluentSidebar::SetForegroundColorOverride(const QColor& value)
{
    if (FForegroundColorOverride != value)
        FForegroundColorOverride = value, ApplyIconTints(), update();
}

void TFluentSidebar::SetSelectedColorOverride(const QColor& value)
{
    if (FSelectedColorOverride != value)
        FSelectedColorOverride = value, ApplyIconTints(), update();
}

void TFluentSidebar::SetUseSelectedIcon(bool value)
{
    if (FUseSelectedIcon != value)
        FUseSelectedIcon = value, ApplyIconTints(), update();
}

void TFluentSidebar::SetAutoFitWidth(bool value)
{
    if (FAutoFitWidth == value)
        return;
    FAutoFitWidth = value;
    if (value)
        AutoFitOpenedWidth();
}

void TFluentSidebar::SetShowToggleButton(bool value)
{
    if (FShowToggleButton != value)
        FShowToggleButton = value, Layout(false);
}

void TFluentSidebar::SetHeader(const QString& value)
{
    SetAndRepaint(FHeader, value);
}

void TFluentSidebar::SetImageIndexOf(TImageRef& ref, int index)
{
    ref.Index = index;
    ref.Name = FImageCollection ? FImageCollection->NameAt(index) : QString();
    update();
}

void TFluentSidebar::SetImageNameOf(TImageRef& ref, const QString& name)
{
    ref.Name = name;
    if (name.isEmpty())
        ref.Index = -1;
    else if (FImageCollection)
        if (const int index = FImageCollection->IndexOf(name); index >= 0)
            ref.Index = index;
    update();
}

void TFluentSidebar::SyncHeaderAndToggleImages()
{
    if (!FImageCollection)
        return;
    for (TImageRef* ref : {&FHeaderImage, &FToggleImage, &FToggleImageOpened})
        if (!ref->Name.isEmpty())
            ref->Index = FImageCollection->IndexOf(ref->Name);
        else
            ref->Name = FImageCollection->NameAt(ref->Index);
}

void TFluentSidebar::SyncItemImages()
{
    for (int i = 0; i < FItems.Count(); ++i)
        FItems.GetItem(i)->SyncImageNameAndIndex();
}

TSVGIconImageCollection* TFluentSidebar::ImageCollection() const
{
    return FImageCollection;
}

void TFluentSidebar::SetImageCollection(TSVGIconImageCollection* collection)
{
    if (FImageCollection == collection)
        return;
    if (FImageCollection)
    {
        FImageCollection->OnChange = nullptr;
        disconnect(FImageCollection, &QObject::destroyed, this, nullptr);
    }
    FImageCollection = collection;
    if (collection)
    {
        collection->OnChange = [this] { CollectionChanged(); };
        connect(collection, &QObject::destroyed, this,
                [this]
                {
                    // The lists forget the collection by themselves; the rail draws no icons from now on.
                    FImageCollection = nullptr;
                    update();
                });
    }
    BeginUpdate();
    for (TFluentTintedImageList* list : {&FNormalImages, &FSelectedImages, &FDisabledImages})
    {
        list->SuspendRebuild();
        list->SetImageCollection(collection);
        list->ResumeRebuild();
    }
    ApplyIconTints();
    SyncHeaderAndToggleImages();
    SyncItemImages();
    FPendingRebuild = true;
    EndUpdate();
    update();
}

void TFluentSidebar::CollectionChanged()
{
    if (FDestroying || !FImageCollection || FImageCollection->IsLoading())
        return;
    if (FUpdateCount > 0)
    {
        FPendingRebuild = true;
        return;
    }
    for (TFluentTintedImageList* list : {&FNormalImages, &FSelectedImages, &FDisabledImages})
        list->RebuildFromCollection();
    SyncItemImages();
    SyncHeaderAndToggleImages();
    update();
}

void TFluentSidebar::ApplyIconTints()
{
    if (!FImageCollection)
        return;
    if (FUpdateCount > 0)
    {
        FPendingRebuild = true;
        return;
    }
    FPendingRebuild = false;
    const TFluentSidebarPalette colors = Palette();
    const QColor normal = FForegroundColorOverride.isValid() ? FForegroundColorOverride : colors.Foreground;
    const QColor selected = FSelectedColorOverride.isValid() ? FSelectedColorOverride
                            : FUseSelectedIcon              ? colors.Accent
                                                            : normal;
    const QColor disabled = FDisabledColorOverride.isValid() ? FDisabledColorOverride : colors.DisabledText;
    const int size = Scaled(FIconSize);
    FTintedRatio = devicePixelRatioF();
    FNormalImages.ApplyTint(normal, size, FTintedRatio);
    FSelectedImages.ApplyTint(selected, size, FTintedRatio);
    FDisabledImages.ApplyTint(disabled, size, FTintedRatio);
}

void TFluentSidebar::BeginUpdate()
{
    if (FUpdateCount++ == 0)
        FItems.BeginUpdate();
}

void TFluentSidebar::EndUpdate()
{
    if (FUpdateCount == 0 || --FUpdateCount > 0)
        return;
    FItems.EndUpdate();
    if (std::exchange(FPendingRebuild, false) && FImageCollection)
    {
        for (TFluentTintedImageList* list : {&FNormalImages, &FSelectedImages, &FDisabledImages})
            list->SuspendRebuild();
        ApplyIconTints();
        for (TFluentTintedImageList* list : {&FNormalImages, &FSelectedImages, &FDisabledImages})
        {
            list->ResumeRebuild();
            list->RebuildFromCollection();
        }
        update();
    }
}

// ---- selection, focus, finders -----------------------------------------------------------------

void TFluentSidebar::SetSelectedIndex(int value)
{
    if (value < 0 || value >= FItems.Count() || !FItems.GetItem(value)->IsSelectable())
        value = -1;
    if (value == FSelectedIndex)
        return;
    const int old = FSelectedIndex;
    FSelectedIndex = value;
    if (old >= 0 && value >= 0)
        StartAccentAnimation(old, value);
    ScrollIntoView(value);
    update();
}

void TFluentSidebar::SetFocusedIndex(int value)
{
    if (value == FFocusedIndex)
        return;
    FFocusedIndex = value;
    ScrollIntoView(value);
    update();
}

void TFluentSidebar::SetSelectedItem(TFluentSidebarItem* item)
{
    if (!item)
        SetSelectedIndex(-1);
    else if (const int index = FItems.IndexOf(item); index >= 0)
        SetSelectedIndex(index);
}

void TFluentSidebar::SetFocusedItem(TFluentSidebarItem* item)
{
    if (!item)
        SetFocusedIndex(-1);
    else if (const int index = FItems.IndexOf(item); index >= 0)
        SetFocusedIndex(index);
}

TFluentSidebarItem* TFluentSidebar::FindItemByTag(int tag) const
{
    for (int i = 0; i < FItems.Count(); ++i)
        if (FItems.GetItem(i)->Tag() == tag)
            return FItems.GetItem(i);
    return nullptr;
}

TFluentSidebarItem* TFluentSidebar::FindItemByAction(const QAction* action) const
{
    if (!action)
        return nullptr;
    for (int i = 0; i < FItems.Count(); ++i)
        if (FItems.GetItem(i)->Action() == action)
            return FItems.GetItem(i);
    return nullptr;
}

void TFluentSidebar::RefreshFromActions()
{
    FItems.BeginUpdate();
    for (int i = 0; i < FItems.Count(); ++i)
        if (FItems.GetItem(i)->Action())
            FItems.GetItem(i)->RefreshFromAction();
    FItems.EndUpdate();
}

// ---- geometry ----------------------------------------------------------------------------------

int TFluentSidebar::RowHeightOf(const TFluentSidebarItem* item) const
{
    switch (item->Kind())
    {
    case TFluentSidebarItemKind::sikSeparator:
        return Scaled(FSeparatorHeight);
    case TFluentSidebarItemKind::sikGroupHeader:
        return Scaled(FGroupHeaderHeight);
    default:
        return Scaled(FRowHeight);
    }
}

bool TFluentSidebar::InBody(const TFluentSidebarItem* item) const
{
    return IsBodyKind(item->Kind());
}

TFluentSidebar::TZones TFluentSidebar::Zones() const
{
    TZones zones{};
    zones.HeaderBottom = Scaled(FHeaderHeight);
    zones.ToggleBottom = zones.HeaderBottom + (FShowToggleButton ? Scaled(FToggleHeight) : 0);
    zones.BodyTop = zones.ToggleBottom;
    int bottomZone = 0;
    zones.ContentHeight = 0;
    for (int i = 0; i < FItems.Count(); ++i)
    {
        const TFluentSidebarItem* item = FItems.GetItem(i);
        if (!item->Visible())
            continue;
        (InBody(item) ? zones.ContentHeight : bottomZone) += RowHeightOf(item);
    }
    zones.BodyBottom = std::max(height() - bottomZone, zones.BodyTop);
    return zones;
}

std::optional<QRect> TFluentSidebar::ItemBand(int index) const
{
    const TFluentSidebarItem* target = FItems.GetItem(index);
    if (!target || !target->Visible())
        return std::nullopt;
    const TZones zones = Zones();
    if (InBody(target))
    {
        int y = zones.BodyTop - FScrollOffset;
        for (int i = 0; i < index; ++i)
            if (const TFluentSidebarItem* item = FItems.GetItem(i); item->Visible() && InBody(item))
                y += RowHeightOf(item);
        return QRect(0, y, width(), RowHeightOf(target));
    }
    // Commands from the bottom edge up, then the footers above them, each in reverse item order.
    int y = height();
    for (TFluentSidebarItemKind kind : {TFluentSidebarItemKind::sikCommand, TFluentSidebarItemKind::sikFooter})
        for (int i = FItems.Count() - 1; i >= 0; --i)
        {
            const TFluentSidebarItem* item = FItems.GetItem(i);
            if (!item->Visible() || item->Kind() != kind)
                continue;
            y -= RowHeightOf(item);
            if (i == index)
                return QRect(0, y, width(), RowHeightOf(item));
        }
    return std::nullopt;
}

int TFluentSidebar::MaxScrollOffset() const
{
    const TZones zones = Zones();
    return std::max(0, zones.ContentHeight - (zones.BodyBottom - zones.BodyTop));
}

TFluentSidebar::THit TFluentSidebar::HitTest(const QPoint& point) const
{
    const TZones zones = Zones();
    if (FShowToggleButton && point.y() >= zones.HeaderBottom && point.y() < zones.ToggleBottom && point.x() >= 0 &&
        point.x() < width())
        return {-1, true};
    const bool inBody = point.y() >= zones.BodyTop && point.y() < zones.BodyBottom;
    for (int i = 0; i < FItems.Count(); ++i)
    {
        const TFluentSidebarItem* item = FItems.GetItem(i);
        if (InBody(item) != inBody)
            continue;
        if (const auto band = ItemBand(i); band && point.y() >= band->top() && point.y() < band->top() + band->height())
            return {i, false};
    }
    return {-1, false};
}

TFluentSidebarItem* TFluentSidebar::ItemAt(const QPoint& point) const
{
    const THit hit = HitTest(point);
    return hit.Toggle ? nullptr : FItems.GetItem(hit.Index);
}

bool TFluentSidebar::IsHamburgerAt(const QPoint& point) const
{
    const TZones zones = Zones();
    return FShowToggleButton && point.x() >= 0 && point.x() < width() && point.y() >= zones.HeaderBottom &&
           point.y() < zones.ToggleBottom;
}

void TFluentSidebar::ScrollIntoView(int index)
{
    const TFluentSidebarItem* item = FItems.GetItem(index);
    if (!item || !InBody(item))
        return;
    const auto band = ItemBand(index);
    if (!band)
        return;
    const TZones zones = Zones();
    if (band->top() < zones.BodyTop)
        SetScrollOffset(FScrollOffset + band->top() - zones.BodyTop);
    else if (band->top() + band->height() > zones.BodyBottom)
        SetScrollOffset(FScrollOffset + band->top() + band->height() - zones.BodyBottom);
}

void TFluentSidebar::SetScrollOffset(int value)
{
    value = std::clamp(value, 0, MaxScrollOffset());
    if (value == FScrollOffset)
        return;
    FScrollOffset = value;
    HideTip();
    const TZones zones = Zones();
    update(0, zones.BodyTop, width(), zones.BodyBottom - zones.BodyTop);
}

bool TFluentSidebar::ScrollTrack(QRect& track, QRect& thumb) const
{
    const int maxOffset = MaxScrollOffset();
    if (maxOffset <= 0)
        return false;
    const TZones zones = Zones();
    track = QRect(width() - Scaled(14), zones.BodyTop, Scaled(14), zones.BodyBottom - zones.BodyTop);
    if (zones.ContentHeight <= 0)
        return false;
    const int trackHeight = track.height();
    const int thumbHeight =
        std::clamp(MulDiv(trackHeight, trackHeight, zones.ContentHeight), std::min(Scaled(30), trackHeight), trackHeight);
    const int thumbTop = trackHeight > thumbHeight
                             ? track.top() + MulDiv(trackHeight - thumbHeight, FScrollOffset, maxOffset)
                             : track.top();
    thumb = QRect(track.left(), thumbTop, track.width(), thumbHeight);
    return true;
}

int TFluentSidebar::WheelStep() const
{
    const int lines = FWheelScrollLines == UseSystemWheelLines ? QApplication::wheelScrollLines() : FWheelScrollLines;
    if (lines < 0)
    {
        const TZones zones = Zones();
        return zones.BodyBottom - zones.BodyTop;
    }
    return (lines == 0 ? 3 : lines) * Scaled(FRowHeight);
}

void TFluentSidebar::SetWheelScrollLines(int lines)
{
    FWheelScrollLines = lines;
}

bool TFluentSidebar::ScrollAtPoint(const QPoint& globalPoint, int wheelDelta)
{
    if (!isVisible() || !rect().contains(mapFromGlobal(globalPoint)) || MaxScrollOffset() <= 0)
        return false;
    SetScrollOffset(FScrollOffset - MulDiv(wheelDelta, WheelStep(), 120));
    return true;
}

bool TFluentSidebar::RouteFormWheel(TFluentSidebar* rail, const QPoint& globalPoint, int wheelDelta)
{
    return rail && rail->ScrollAtPoint(globalPoint, wheelDelta);
}

// ---- layout and width --------------------------------------------------------------------------

void TFluentSidebar::Layout(bool autoFit)
{
    if (FDestroying || FUpdateCount > 0 || FItems.Updating())
        return;
    if (FSelectedIndex >= FItems.Count() ||
        (FSelectedIndex >= 0 && !FItems.GetItem(FSelectedIndex)->IsSelectable()))
        FSelectedIndex = -1;
    if (FFocusedIndex >= FItems.Count())
        FFocusedIndex = -1;
    if (autoFit && FAutoFitWidth)
        AutoFitOpenedWidth();
    SetScrollOffset(FScrollOffset);
    update();
}

void TFluentSidebar::ItemChanged(TFluentSidebarItem* item, bool layout, bool autoFit)
{
    if (layout)
        Layout(autoFit);
    else
        RepaintRow(item->Index());
}

void TFluentSidebar::RepaintRow(int index)
{
    const auto band = ItemBand(index);
    if (!band || !isVisible())
        update();
    else
        update(QRect(0, band->top(), width(), band->height()));
}

void TFluentSidebar::AutoFitOpenedWidth()
{
    if (FItems.Count() == 0)
        return;
    const int base = FIconLeft + FIconSize + FTextSpacing + FRightPad;
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int i = 0; i < FItems.Count(); ++i)
    {
        const TFluentSidebarItem* item = FItems.GetItem(i);
        if (!item->Visible() || item->Kind() == TFluentSidebarItemKind::sikSeparator || item->Caption().isEmpty())
            continue;
        int extra = 0;
        if (const QString accessory = AccessoryTextOf(item); !accessory.isEmpty())
            // Room for a count of five digits too, which live counts reach after the width was fitted.
            extra = std::max(MeasurePill(accessory, -1, 8, 4, 16).width(),
                             MeasurePill(QLocale().toString(99999), -1, 8, 4, 16).width()) +
                    Scaled(FTextSpacing) + Scaled(2);
        widest = std::max(widest, metrics.horizontalAdvance(item->Caption()) + extra);
    }
    const int ppi = logicalDpiX();
    const int widestDip = widest == 0 || ppi <= 0 ? 0 : MulDiv(widest, DesignPixelsPerInch, ppi);
    const int fitted = std::max(base + widestDip, 140);
    if (fitted == FOpenedWidth)
        return;
    FOpenedWidth = fitted;
    if (FOpened && !FWidthAnim.Running)
        SetControlWidth(Scaled(fitted));
}

void TFluentSidebar::SetOpened(bool value)
{
    if (FOpened == value)
        return;
    FOpened = value;
    HideTip();
    ApplyWidth(true);
    update();
    if (OnOpenedChanged)
        OnOpenedChanged(this);
}

void TFluentSidebar::ApplyWidth(bool animate)
{
    const int target = Scaled(FOpened ? FOpenedWidth : FCompactWidth);
    if (width() == target && !FWidthAnim.Running)
        return;
    if (animate && FUseAnimation && isVisible())
    {
        FWidthAnim = {true, TickCount(), width(), target};
        EnsureHeartbeat();
        return;
    }
    FWidthAnim.Running = false;
    SetControlWidth(target);
}

void TFluentSidebar::SetControlWidth(int width)
{
    setFixedWidth(width);
}

// ---- timing ------------------------------------------------------------------------------------

void TFluentSidebar::EnsureHeartbeat()
{
    if (!FHeartbeat->isActive())
        FHeartbeat->start();
}

void TFluentSidebar::Heartbeat()
{
    const uint64_t now = TickCount();
    if (FWidthAnim.Running)
    {
        const uint64_t elapsed = now - FWidthAnim.Start;
        if (elapsed >= AnimationMs)
        {
            FWidthAnim.Running = false;
            SetControlWidth(FWidthAnim.To);
            update();
        }
        else
            SetControlWidth(FWidthAnim.From + int(RoundHalfEven((FWidthAnim.To - FWidthAnim.From) * Eased(elapsed))));
    }
    if (FAccentAnim.Running)
    {
        if (now - FAccentAnim.Start > AnimationMs - 1)
            FAccentAnim.Running = false;
        const int top = std::min(FAccentAnim.FromY, FAccentAnim.ToY);
        const int bottom = std::max(FAccentAnim.FromY, FAccentAnim.ToY) + FAccentAnim.RowHeight;
        update(0, top, Scaled(4) + Scaled(FAccentBarWidth) + Scaled(2), bottom - top);
        if (!FAccentAnim.Running)
            update();
    }
    if (FTipScheduled && now >= FTipDue)
    {
        FTipScheduled = false;
        if (FTipPending.Index >= 0 && FTipPending.Index == FHoverIndex && FTipPending.Toggle == FToggleHover)
            ShowTip();
    }
    if (FScrollPhase != TFluentScrollPhase::spNone && now >= FScrollPhaseDue)
    {
        FScrollBarHot = FScrollPhase == TFluentScrollPhase::spExpand;
        FScrollPhase = TFluentScrollPhase::spNone;
        const TZones zones = Zones();
        update(0, zones.BodyTop, width(), zones.BodyBottom - zones.BodyTop);
    }
    if (!FWidthAnim.Running && !FAccentAnim.Running && !FTipScheduled && FScrollPhase == TFluentScrollPhase::spNone)
        FHeartbeat->stop();
}

void TFluentSidebar::StartAccentAnimation(int fromIndex, int toIndex)
{
    if (!isVisible() || !FUseAnimation || fromIndex < 0 || toIndex < 0)
        return;
    const auto from = ItemBand(fromIndex);
    const auto to = ItemBand(toIndex);
    if (!from || !to)
        return;
    FAccentAnim = {true, TickCount(), from->top(), to->top(), to->height()};
    EnsureHeartbeat();
}

int TFluentSidebar::AccentStripTop() const
{
    return FAccentAnim.FromY +
           int(RoundHalfEven((FAccentAnim.ToY - FAccentAnim.FromY) * Eased(TickCount() - FAccentAnim.Start)));
}

QString TFluentSidebar::TipText(int index) const
{
    const TFluentSidebarItem* item = FItems.GetItem(index);
    if (!item || !(item->IsSelectable() || item->Kind() == TFluentSidebarItemKind::sikCommand))
        return {};
    const QString shortHint = item->Hint().section(u'|', 0, 0);
    if (!FOpened)
    {
        const QString caption = StripHotkey(item->Caption());
        return !shortHint.isEmpty() && shortHint != caption ? caption + u'\n' + shortHint : caption;
    }
    return shortHint;
}

void TFluentSidebar::ScheduleTip(THit target)
{
    if (target.Toggle || TipText(target.Index).isEmpty())
    {
        HideTip();
        return;
    }
    if (FTipVisible && FTipShown.Index == target.Index && FTipShown.Toggle == target.Toggle)
        return;
    HideTip();
    FTipPending = target;
    FTipScheduled = true;
    FTipDue = TickCount() + TipDelayMs;
    EnsureHeartbeat();
}

void TFluentSidebar::ShowTip()
{
    const QString text = TipText(FTipPending.Index);
    if (text.isEmpty())
        return;
    if (!FTipWindow)
    {
        FTipWindow = new QLabel(this, Qt::ToolTip);
        FTipWindow->setObjectName(QStringLiteral("FluentSidebarTip"));
        FTipWindow->setForegroundRole(QPalette::ToolTipText);
        FTipWindow->setBackgroundRole(QPalette::ToolTipBase);
        FTipWindow->setAutoFillBackground(true);
        FTipWindow->setMargin(Scaled(4));
        FTipWindow->setFrameShape(QFrame::Box);
    }
    FTipWindow->setText(text);
    const QScreen* screen = this->screen();
    FTipWindow->setMaximumWidth(screen ? screen->availableGeometry().width() : 4096);
    FTipWindow->adjustSize();
    QPoint at;
    if (const auto band = ItemBand(FTipPending.Index); !band)
        at = QCursor::pos() + QPoint(0, 16);
    else if (FOpened)
        at = mapToGlobal(QPoint(8, band->top() + band->height()));
    else
        at = mapToGlobal(QPoint(width() + 8, band->top() + (band->height() - FTipWindow->height()) / 2));
    FTipWindow->move(at);
    FTipWindow->show();
    FTipShown = FTipPending;
    FTipVisible = true;
}

void TFluentSidebar::HideTip()
{
    FTipScheduled = false;
    FTipPending = {-1, false};
    if (FTipWindow)
        FTipWindow->hide();
    FTipVisible = false;
    FTipShown = {-1, false};
}

QWidget* TFluentSidebar::TipWindow() const
{
    return FTipVisible ? FTipWindow.data() : nullptr;
}

void TFluentSidebar::TrackScrollHot(const QPoint& point)
{
    QRect track, thumb;
    const bool inTrack = ScrollTrack(track, thumb) && track.contains(point);
    const uint64_t now = TickCount();
    if (inTrack && !FScrollBarHot && FScrollPhase != TFluentScrollPhase::spExpand)
    {
        FScrollPhase = TFluentScrollPhase::spExpand;
        FScrollPhaseDue = now + ScrollExpandDelayMs;
        EnsureHeartbeat();
    }
    else if (!inTrack && FScrollBarHot && FScrollPhase != TFluentScrollPhase::spContract)
    {
        FScrollPhase = TFluentScrollPhase::spContract;
        FScrollPhaseDue = now + ScrollContractDelayMs;
        EnsureHeartbeat();
    }
    else if (!inTrack && !FScrollBarHot && FScrollPhase == TFluentScrollPhase::spExpand)
        FScrollPhase = TFluentScrollPhase::spNone;
}

// ---- input -------------------------------------------------------------------------------------

void TFluentSidebar::DoCommand(TFluentSidebarItem* item)
{
    if (OnCommand)
        OnCommand(this, item);
}

void TFluentSidebar::DoItemClick(TFluentSidebarItem* item)
{
    if (OnItemClick)
        OnItemClick(this, item);
}

void TFluentSidebar::DoSelectSection(TFluentSidebarItem* item)
{
    if (OnSelectSection)
        OnSelectSection(this, item);
}

bool TFluentSidebar::DoSelectionChanging(TFluentSidebarItem* item)
{
    bool allow = true;
    if (OnSelectionChanging)
        OnSelectionChanging(this, item, allow);
    return allow;
}

void TFluentSidebar::ExecuteAction(TFluentSidebarItem* item)
{
    if (QAction* action = item->Action())
        action->trigger();
}

void TFluentSidebar::ActivateItem(int index, bool fromKeyboard)
{
    // Each call may free the rail's items (a handler rebuilding the rail); re-read the item every time.
    QPointer<TFluentSidebar> alive(this);
    TFluentSidebarItem* item = FItems.GetItem(index);
    if (!item)
        return;
    if (fromKeyboard)
    {
        if (!item->IsSelectable() || !DoSelectionChanging(item))
            return;
        SetSelectedIndex(index);
        DoItemClick(item);
        DoSelectSection(item);
    }
    else
    {
        DoItemClick(item);
        if (!alive || FItems.GetItem(index) != item)
            return;
        if (item->Kind() == TFluentSidebarItemKind::sikCommand)
            DoCommand(item);
        else
        {
            if (!DoSelectionChanging(item))
                return;
            SetSelectedIndex(index);
            SetFocusedIndex(index);
            DoSelectSection(item);
        }
    }
    if (!alive || FItems.GetItem(index) != item)
        return;
    if (item->OnClick)
        item->OnClick(item);
    if (alive && FItems.GetItem(index) == item)
        ExecuteAction(item);
}

void TFluentSidebar::mousePressEvent(QMouseEvent* event)
{
    HideTip();
    if (focusPolicy() != Qt::NoFocus && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    QRect track, thumb;
    if (ScrollTrack(track, thumb) && track.contains(point))
    {
        FDragging = true;
        if (thumb.contains(point))
            FDragAnchor = point.y() - thumb.top();
        else
        {
            FDragAnchor = thumb.height() / 2;
            const int divisor = track.height() - thumb.height();
            if (divisor > 0)
                SetScrollOffset(MulDiv(point.y() - FDragAnchor - track.top(), MaxScrollOffset(), divisor));
        }
        update();
        return;
    }
    const THit hit = HitTest(point);
    if (hit.Toggle)
        FTogglePressed = true;
    else if (const TFluentSidebarItem* item = FItems.GetItem(hit.Index);
             item && item->Enabled() && item->Visible() &&
             (item->Kind() == TFluentSidebarItemKind::sikSection || item->Kind() == TFluentSidebarItemKind::sikCommand ||
              item->Kind() == TFluentSidebarItemKind::sikFooter))
        FPressedIndex = hit.Index;
    update();
}

void TFluentSidebar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (FDragging)
    {
        QRect track, thumb;
        if (ScrollTrack(track, thumb) && track.height() - thumb.height() > 0)
            SetScrollOffset(MulDiv(point.y() - FDragAnchor - track.top(), MaxScrollOffset(), track.height() - thumb.height()));
        return;
    }
    const THit hit = HitTest(point);
    int hover = hit.Toggle ? -1 : hit.Index;
    if (const TFluentSidebarItem* item = FItems.GetItem(hover);
        item && (!item->Enabled() || !item->Visible() || item->Kind() == TFluentSidebarItemKind::sikSeparator ||
                 item->Kind() == TFluentSidebarItemKind::sikGroupHeader))
        hover = -1;
    TrackScrollHot(point);
    if (hover == FHoverIndex && hit.Toggle == FToggleHover)
        return;
    FHoverIndex = hover;
    FToggleHover = hit.Toggle;
    update();
    if (hover >= 0 || hit.Toggle)
        ScheduleTip({hover, hit.Toggle});
    else
        HideTip();
}

void TFluentSidebar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (FDragging)
    {
        FDragging = false;
        update();
        return;
    }
    const bool togglePressed = std::exchange(FTogglePressed, false);
    const int pressed = std::exchange(FPressedIndex, -1);
    const THit hit = HitTest(event->position().toPoint());
    if (togglePressed && hit.Toggle)
        Toggle();
    else if (!hit.Toggle && pressed >= 0 && pressed == hit.Index)
    {
        const TFluentSidebarItem* item = FItems.GetItem(pressed);
        if (item && item->Enabled() && item->Visible())
            ActivateItem(pressed, false);
    }
    update();
}

int TFluentSidebar::FirstSelectable() const
{
    for (int i = 0; i < FItems.Count(); ++i)
        if (FItems.GetItem(i)->IsSelectable())
            return i;
    return -1;
}

int TFluentSidebar::LastSelectable() const
{
    for (int i = FItems.Count() - 1; i >= 0; --i)
        if (FItems.GetItem(i)->IsSelectable())
            return i;
    return -1;
}

void TFluentSidebar::MoveFocus(int step)
{
    const int count = FItems.Count();
    if (count == 0)
        return;
    int i = FFocusedIndex;
    if (i < 0)
        i = step > 0 ? -1 : count;
    for (int n = 0; n < count; ++n)
    {
        i += step;
        if (i < 0)
            i = count - 1;
        else if (i >= count)
            i = 0;
        if (FItems.GetItem(i)->IsSelectable())
        {
            SetFocusedIndex(i);
            return;
        }
    }
}

void TFluentSidebar::keyPressEvent(QKeyEvent* event)
{
    switch (event->key())
    {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (const TFluentSidebarItem* item = FItems.GetItem(FFocusedIndex); item && item->IsSelectable())
            ActivateItem(FFocusedIndex, true);
        break;
    case Qt::Key_Home:
        if (const int first = FirstSelectable(); first >= 0)
            SetFocusedIndex(first);
        break;
    case Qt::Key_End:
        if (const int last = LastSelectable(); last >= 0)
            SetFocusedIndex(last);
        break;
    case Qt::Key_Up:
        MoveFocus(-1);
        break;
    case Qt::Key_Down:
        MoveFocus(+1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TFluentSidebar::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (ScrollAtPoint(event->globalPosition().toPoint(), delta))
    {
        event->accept();
        return;
    }
    for (int steps = std::abs(delta) / 120; steps > 0; --steps)
        MoveFocus(delta > 0 ? -1 : +1);
    event->accept();
}

void TFluentSidebar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    SetScrollOffset(FScrollOffset);
}

void TFluentSidebar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type())
    {
    case QEvent::EnabledChange:
        FHoverIndex = FPressedIndex = -1;
        FToggleHover = FTogglePressed = false;
        update();
        break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        ApplyIconTints();
        update();
        break;
    case QEvent::FontChange:
        Layout(true);
        break;
    default:
        break;
    }
}

bool TFluentSidebar::event(QEvent* event)
{
    // The rail shows its own tips after its own delay.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QWidget::event(event);
}

void TFluentSidebar::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    RepaintRow(FFocusedIndex);
}

void TFluentSidebar::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    RepaintRow(FFocusedIndex);
    HideTip();
}

void TFluentSidebar::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    HideTip();
    if (FHoverIndex >= 0 || FToggleHover || FTogglePressed || FPressedIndex >= 0 || FScrollBarHot)
    {
        FHoverIndex = FPressedIndex = -1;
        FToggleHover = FTogglePressed = false;
        FScrollBarHot = false;
        FScrollPhase = TFluentScrollPhase::spNone;
        update();
    }
}

QString CompactAccessoryText(const QString& text)
{
    QString digits = text;
    digits.remove(QLocale().groupSeparator());
    bool number = false;
    const qlonglong value = digits.toLongLong(&number);
    return number && value > 99 ? QStringLiteral("99+") : text;
}

QString TFluentSidebar::AccessoryTextOf(const TFluentSidebarItem* item) const
{
    QString text = item->AccessoryText();
    if (OnGetAccessoryText)
        OnGetAccessoryText(const_cast<TFluentSidebar*>(this), const_cast<TFluentSidebarItem*>(item), text);
    if (text.isEmpty() && item->Action() && !item->Action()->shortcut().isEmpty())
        text = item->Action()->shortcut().toString(QKeySequence::NativeText);
    return text;
}

// ---- painting ----------------------------------------------------------------------------------

TFluentSidebarPalette TFluentSidebar::Palette() const
{
    TFluentSidebarPalette colors;
    const QPalette& pal = palette();
    colors.Background = pal.color(QPalette::Active, QPalette::Base);
    colors.Accent = FAccentColorOverride.isValid() ? FAccentColorOverride : pal.color(QPalette::Active, QPalette::Highlight);
    colors.Foreground = pal.color(QPalette::Active, QPalette::WindowText);
    colors.DisabledText = BlendColor(colors.Background, colors.Foreground, 0.45f);
    colors.GroupHeaderText = BlendColor(colors.Background, colors.Foreground, 0.60f);
    colors.HoverFill = BlendColor(colors.Background, colors.Accent, 0.08f);
    colors.SelectedFill = BlendColor(colors.Background, colors.Accent, 0.15f);
    colors.PressedFill = BlendColor(colors.Background, colors.Accent, 0.22f);
    return colors;
}

int TFluentSidebar::FontPointSize() const
{
    const QFont& f = font();
    if (f.pointSize() > 0)
        return f.pointSize();
    const int ppi = logicalDpiY();
    return ppi > 0 ? std::abs(f.pixelSize() * 72 / ppi) : 9;
}

QFont TFluentSidebar::PillFont(int sizeDelta) const
{
    QFont f = font();
    f.setBold(true);
    f.setPointSize(std::max(6, FontPointSize() + sizeDelta));
    return f;
}

QSize TFluentSidebar::MeasurePill(const QString& text, int sizeDelta, int padW, int padH, int minH) const
{
    const QFontMetrics metrics(PillFont(sizeDelta));
    const int h = std::max(Scaled(minH), metrics.height() + Scaled(padH));
    const int w = std::max(h, metrics.horizontalAdvance(text) + Scaled(padW));
    return {w, h};
}

void TFluentSidebar::PaintPill(QPainter& painter, const QRect& rect, const QString& text, int pointSize,
                               const QColor& pill, const QColor& textColor)
{
    FillPill(painter, rect, pill);
    if (text.isEmpty())
        return;
    QFont f = font();
    f.setBold(true);
    f.setPointSize(std::max(6, pointSize));
    painter.setFont(f);
    painter.setPen(textColor);
    const QFontMetrics metrics(f);
    const int x = rect.left() + (rect.width() - metrics.horizontalAdvance(text)) / 2;
    const int y = rect.top() + (rect.height() - metrics.height()) / 2;
    painter.drawText(QRect(x, y, metrics.horizontalAdvance(text) + 1, metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                     text);
    painter.setFont(font());
}

void TFluentSidebar::PaintAccentBar(QPainter& painter, int rowTop, int rowHeight, const QColor& color)
{
    const int inset = std::max(0, (rowHeight - Scaled(16)) / 2);
    const QRect bar(QPoint(Scaled(4), rowTop + inset),
                    QPoint(Scaled(4) + Scaled(FAccentBarWidth) - 1, rowTop + rowHeight - inset - 1));
    FillRoundRect(painter, bar, Scaled(2), color);
}

void TFluentSidebar::PaintBadge(QPainter& painter, const TFluentSidebarPalette& colors, const TFluentSidebarItem* item,
                                const QRect& icon)
{
    const QColor color = item->BadgeColor().isValid() ? item->BadgeColor() : colors.Accent;
    switch (item->BadgeKind())
    {
    case TFluentSidebarBadgeKind::sbkNone:
        return;
    case TFluentSidebarBadgeKind::sbkDot:
        FillPill(painter, QRect(icon.right() + 1 - Scaled(8), icon.top(), Scaled(8), Scaled(8)), color);
        return;
    case TFluentSidebarBadgeKind::sbkText:
        break;
    }
    if (item->Badge().isEmpty())
        return;
    const QFont f = PillFont(-2);
    const QFontMetrics metrics(f);
    const int h = metrics.height() + 2 * Scaled(1);
    const int w = std::max(h, metrics.horizontalAdvance(item->Badge()) + 2 * Scaled(3));
    PaintPill(painter, QRect(icon.right() + 1 - w, icon.top(), w, h), item->Badge(), std::max(6, FontPointSize() - 2),
              color, colors.Background);
}

void TFluentSidebar::PaintItem(QPainter& painter, const TFluentSidebarPalette& colors, int index, const QRect& band,
                               bool selected, bool hover, bool pressed)
{
    const TFluentSidebarItem* item = FItems.GetItem(index);
    painter.fillRect(band, colors.Background);
    const QRect highlight = band.adjusted(Scaled(4), Scaled(2), -Scaled(4), -Scaled(2));
    const QColor fill = pressed ? colors.PressedFill : selected ? colors.SelectedFill : colors.HoverFill;
    const bool filled = pressed || selected || hover;
    if (filled)
        FillRoundRect(painter, highlight, Scaled(4), fill);
    if (hasFocus() && index == FFocusedIndex)
    {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colors.Accent, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(highlight).adjusted(0.5, 0.5, -0.5, -0.5), Scaled(4), Scaled(4));
        painter.restore();
    }
    const bool selectable = item->Kind() == TFluentSidebarItemKind::sikSection ||
                            item->Kind() == TFluentSidebarItemKind::sikFooter;
    if (selectable && selected && !FAccentAnim.Running)
        PaintAccentBar(painter, band.top(), band.height(), colors.Accent);

    const QColor captionColor = !item->Enabled() ? colors.DisabledText
                                : item->Color().isValid() ? item->Color()
                                                          : colors.Foreground;
    const int iconSize = Scaled(FIconSize);
    const QRect icon(band.left() + Scaled(FIconLeft), band.top() + (band.height() - iconSize) / 2, iconSize, iconSize);
    if (FImageCollection && item->ImageIndex() >= 0)
    {
        const TFluentTintedImageList& list = !item->Enabled()          ? FDisabledImages
                                             : selectable && selected ? FSelectedImages
                                                                      : FNormalImages;
        list.Draw(painter, icon.left(), icon.top(), item->ImageIndex());
    }
    PaintBadge(painter, colors, item, icon);

    const QColor pillColor = !item->Enabled()              ? colors.DisabledText
                             : item->BadgeColor().isValid() ? item->BadgeColor()
                                                            : colors.Accent;
    const QString accessory = AccessoryTextOf(item);
    if (FOpened)
    {
        if (item->Caption().isEmpty())
            return;
        const QFontMetrics metrics(font());
        const int textLeft = icon.right() + 1 + Scaled(FTextSpacing);
        const int textTop = band.top() + (band.height() - metrics.height()) / 2;
        const int rightLimit = highlight.right() + 1 - Scaled(FRightPad / 2);
        int textWidth = rightLimit - textLeft;
        QSize pill;
        if (!accessory.isEmpty())
        {
            pill = MeasurePill(accessory, -1, 8, 4, 16);
            textWidth = std::max(0, textWidth - pill.width() - Scaled(FTextSpacing));
        }
        painter.save();
        painter.setClipRect(QRect(textLeft, band.top(), std::max(0, textWidth), band.height()));
        painter.setPen(captionColor);
        painter.setFont(font());
        // A caption that still does not fit ends in an ellipsis rather than being cut.
        painter.drawText(QRect(textLeft, textTop, std::max(0, textWidth) + metrics.maxWidth(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         metrics.elidedText(StripHotkey(item->Caption()), Qt::ElideRight, std::max(0, textWidth)));
        painter.restore();
        if (!accessory.isEmpty() && !FWidthAnim.Running)
        {
            const int top = band.top() + (band.height() - pill.height()) / 2;
            PaintPill(painter, QRect(rightLimit - pill.width(), top, pill.width(), pill.height()), accessory,
                      std::max(6, FontPointSize() - 1), pillColor, colors.Background);
        }
    }
    else if (!accessory.isEmpty() && !FWidthAnim.Running)
    {
        // On the icon's top-right corner only: a long count would cover the icon, so above 99 it reads
        // "99+" (the expanded rail shows the number).
        const QString shown = CompactAccessoryText(accessory);
        const QSize pill = MeasurePill(shown, -2, 4, 1, 11);
        const int left = std::min(icon.center().x() + Scaled(2), band.right() + 1 - Scaled(2) - pill.width());
        const QRect rect(left, icon.top() - Scaled(4), pill.width(), pill.height());
        FillPill(painter, rect.adjusted(-Scaled(2), -Scaled(2), Scaled(2), Scaled(2)),
                 filled ? fill : colors.Background);
        PaintPill(painter, rect, shown, std::max(6, FontPointSize() - 2), pillColor, colors.Background);
    }
}

void TFluentSidebar::PaintSeparator(QPainter& painter, const TFluentSidebarPalette& colors, const QRect& band)
{
    painter.fillRect(band, colors.Background);
    const int y = (band.top() + band.top() + band.height()) / 2;
    painter.fillRect(QRect(QPoint(band.left() + Scaled(FIconLeft), y), QPoint(band.right() - Scaled(FIconLeft), y)),
                     BlendColor(colors.Background, colors.Foreground, 0.18f));
}

void TFluentSidebar::PaintGroupHeader(QPainter& painter, const TFluentSidebarPalette& colors,
                                      const TFluentSidebarItem* item, const QRect& band)
{
    painter.fillRect(band, colors.Background);
    if (!FOpened || item->Caption().isEmpty())
        return;
    QFont f = font();
    f.setBold(true);
    const QFontMetrics metrics(f);
    painter.setFont(f);
    painter.setPen(colors.GroupHeaderText);
    painter.drawText(QRect(band.left() + Scaled(FIconLeft), band.top() + (band.height() - metrics.height()) / 2,
                           band.width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, item->Caption());
    painter.setFont(font());
}

void TFluentSidebar::PaintToggle(QPainter& painter, const TFluentSidebarPalette& colors, const QRect& band)
{
    const bool hover = FToggleHover && !FTogglePressed;
    painter.fillRect(band, colors.Background);
    if (FTogglePressed || hover)
        FillRoundRect(painter, band.adjusted(Scaled(4), Scaled(2), -Scaled(4), -Scaled(2)), Scaled(4),
                      FTogglePressed ? colors.PressedFill : colors.HoverFill);
    const int cx = band.left() + Scaled(FCompactWidth) / 2;
    const int cy = band.top() + band.height() / 2;
    const bool opened = FOpened && (FToggleImageOpened.Index >= 0 || !FToggleImageOpened.Name.isEmpty());
    const int iconIndex = opened ? FToggleImageOpened.Index : FToggleImage.Index;
    const TFluentTintedImageList& list = isEnabled() ? FNormalImages : FDisabledImages;
    if (FImageCollection && iconIndex >= 0 && iconIndex < list.Count())
    {
        list.Draw(painter, cx - list.Width() / 2, cy - list.Height() / 2, iconIndex);
        return;
    }
    const QColor bars = BlendColor(colors.Background, colors.Foreground, 0.80f);
    const int barWidth = Scaled(16), thickness = Scaled(2), gap = Scaled(4);
    int top = cy - (2 * gap + 3 * thickness) / 2;
    for (int i = 0; i < 3; ++i, top += thickness + gap)
        painter.fillRect(QRect(cx - barWidth / 2, top, barWidth, thickness), bars);
}

void TFluentSidebar::PaintHeader(QPainter& painter, const TFluentSidebarPalette& colors)
{
    const int headerHeight = Scaled(FHeaderHeight);
    if (headerHeight <= 0)
        return;
    painter.fillRect(QRect(0, 0, width(), headerHeight), colors.Background);
    int x = Scaled(FIconLeft);
    if (FImageCollection)
    {
        const int index = !FHeaderImage.Name.isEmpty() ? FImageCollection->IndexOf(FHeaderImage.Name) : FHeaderImage.Index;
        if (index >= 0 && index < FNormalImages.Count())
        {
            FNormalImages.Draw(painter, x, (headerHeight - FNormalImages.Height()) / 2, index);
            x += FNormalImages.Width() + Scaled(FTextSpacing);
        }
    }
    if (FOpened && !FHeader.isEmpty())
    {
        const QFontMetrics metrics(font());
        painter.setPen(colors.Foreground);
        painter.drawText(QRect(x, (headerHeight - metrics.height()) / 2, width() - x, metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FHeader);
    }
}

void TFluentSidebar::PaintScrollBar(QPainter& painter, const TFluentSidebarPalette& colors)
{
    QRect track, thumb;
    if (!ScrollTrack(track, thumb))
        return;
    const int centre = width() - Scaled(12) / 2;
    int w = Scaled(2);
    if (FScrollBarHot)
    {
        painter.fillRect(QRect(width() - Scaled(12), track.top(), Scaled(12), track.height()),
                         BlendColor(colors.Background, colors.Foreground, 0.06f));
        w = Scaled(6);
    }
    FillRoundRect(painter, QRect(centre - w / 2, thumb.top(), w, thumb.height()), w / 2,
                  BlendColor(colors.Background, colors.Foreground, FScrollBarHot ? 0.55f : 0.32f));
}

void TFluentSidebar::paintEvent(QPaintEvent*)
{
    if (FImageCollection && devicePixelRatioF() != FTintedRatio)
        ApplyIconTints();
    QPainter painter(this);
    painter.setFont(font());
    const TFluentSidebarPalette colors = Palette();
    painter.fillRect(rect(), colors.Background);
    PaintHeader(painter, colors);
    const TZones zones = Zones();
    if (FShowToggleButton && zones.ToggleBottom - zones.HeaderBottom >= 1)
        PaintToggle(painter, colors, QRect(0, zones.HeaderBottom, width(), zones.ToggleBottom - zones.HeaderBottom));

    painter.save();
    painter.setClipRect(QRect(0, zones.BodyTop, width(), zones.BodyBottom - zones.BodyTop));
    for (int i = 0; i < FItems.Count(); ++i)
    {
        const TFluentSidebarItem* item = FItems.GetItem(i);
        if (!item->Visible() || !InBody(item))
            continue;
        const QRect band = *ItemBand(i);
        if (item->Kind() == TFluentSidebarItemKind::sikSeparator)
            PaintSeparator(painter, colors, band);
        else if (item->Kind() == TFluentSidebarItemKind::sikGroupHeader)
            PaintGroupHeader(painter, colors, item, band);
        else
            PaintItem(painter, colors, i, band, i == FSelectedIndex, i == FHoverIndex && i != FPressedIndex,
                      i == FPressedIndex);
    }
    painter.restore();

    bool footers = false;
    for (int i = FItems.Count() - 1; i >= 0; --i)
    {
        const TFluentSidebarItem* item = FItems.GetItem(i);
        if (!item->Visible() || InBody(item))
            continue;
        const bool footer = item->Kind() == TFluentSidebarItemKind::sikFooter;
        footers = footers || footer;
        PaintItem(painter, colors, i, *ItemBand(i), footer && i == FSelectedIndex,
                  i == FHoverIndex && i != FPressedIndex, i == FPressedIndex);
    }
    if (footers || zones.ContentHeight > zones.BodyBottom - zones.BodyTop)
        painter.fillRect(QRect(Scaled(FIconLeft), zones.BodyBottom, width() - 2 * Scaled(FIconLeft), 1),
                         BlendColor(colors.Background, colors.Foreground, 0.18f));
    PaintScrollBar(painter, colors);
    if (FAccentAnim.Running)
        PaintAccentBar(painter, AccentStripTop(), FAccentAnim.RowHeight, colors.Accent);
}

#include "moc_FluentSidebar.cpp"
