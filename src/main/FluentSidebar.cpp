/*
 * Keeps the state of the rail widget and turns mouse, wheel and key input into selection, focus,
 * scrolling and handler calls. Row positions are not stored: Zones and ItemBand compute them from
 * the items, the height and the scroll offset, and painting and hit testing share them, so what is
 * seen and what is hit agree. One timer, Heartbeat, serves animations, tip delay and scroll bar;
 * whoever starts one of these calls EnsureHeartbeat, and the timer stops when none is left. Icon
 * work between BeginUpdate and EndUpdate is noted in FPendingRebuild and done once at the end.
 */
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
// About 60 ticks a second. The animations read the clock instead of counting ticks, so a late tick
// makes them less smooth but not longer.
constexpr int HeartbeatMs = 16;
constexpr uint64_t AnimationMs = 160;
constexpr uint64_t TipDelayMs = 500;
constexpr uint64_t ScrollExpandDelayMs = 400;
constexpr uint64_t ScrollContractDelayMs = 500;
// Marks "ask the system". Other negative line counts mean a page per notch in WheelStep, so this
// needs a value nobody would set for that.
constexpr int UseSystemWheelLines = INT_MIN;

// 1 - (1 - t)^3 over 160 ms; 1 from then on.
double Eased(uint64_t elapsed)
{
    if (elapsed >= AnimationMs)
        return 1.0;
    const double t = double(elapsed) / double(AnimationMs);
    // Fast at first, slow at the end: after 80 of 160 ms t is 0.5 and the result is 1 - 0.125 =
    // 0.875.
    return 1.0 - std::pow(1.0 - t, 3.0);
}

// The kinds that scroll in the middle of the rail. ItemBand stacks commands and footers from the
// bottom edge, where scrolling does not move them.
bool IsBodyKind(TFluentSidebarItemKind kind)
{
    return kind == TFluentSidebarItemKind::sikSection || kind == TFluentSidebarItemKind::sikSeparator ||
           kind == TFluentSidebarItemKind::sikGroupHeader;
}

} // namespace FluentSidebarUnit

using namespace FluentSidebarUnit;

// One value shared by the rails of the program, so changing it changes the wheel step of them all.
int TFluentSidebar::FWheelScrollLines = UseSystemWheelLines;

// ---- rail: construction, properties ------------------------------------------------------------

TFluentSidebar::TFluentSidebar(QWidget* parent) : QWidget(parent), FItems(this)
{
    // Qt no longer clears the background, so painting has to cover the whole widget, which Paint
    // does with its first fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events just while a button is down, and hover, tips and the
    // widening scroll bar would not work.
    setMouseTracking(true);
    FNormalImages.Opacity = 204;
    FDisabledImages.GrayScale = true;
    // The timer belongs to the rail and is freed with it. It is not started here; EnsureHeartbeat
    // does that when there is something to time.
    FHeartbeat = new QTimer(this);
    FHeartbeat->setInterval(HeartbeatMs);
    connect(FHeartbeat, &QTimer::timeout, this, [this] { Heartbeat(); });
    setFixedWidth(Scaled(FOpenedWidth));
    resize(Scaled(FOpenedWidth), 320);
}

TFluentSidebar::~TFluentSidebar()
{
    // Has to come first: Layout and CollectionChanged return at once when it is set, so changes
    // reported during the teardown below do no work on a half destroyed rail.
    FDestroying = true;
    // The collection can outlive the rail, and its callback holds a pointer to this rail.
    if (FImageCollection)
        FImageCollection->OnChange = nullptr;
    FImageCollection = nullptr;
    HideTip();
    delete FTipWindow;
    FItems.Clear();
}

// Turns a design length into pixels for the widget's dpi. Fields such as FOpenedWidth hold design
// lengths while width() and row bands are pixels, so the two must not be mixed without this.
int TFluentSidebar::Scaled(int value) const
{
    return ScaleFromDesign(value, logicalDpiX());
}

void TFluentSidebar::SetCompactWidth(int value)
{
    if (FCompactWidth == value)
        return;
    FCompactWidth = value;
    // ApplyWidth picks the width for the current state, so this has no visible effect while the
    // rail is open. Passing false jumps there and ends a running width animation.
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

// The left edge, right pad, text spacing and icon size are all parts of the fitted width, so their
// setters ask for a layout with auto fit.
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
    // The tinted images are made for one pixel size, so they have to be made again before the rows
    // are laid out.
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

// ApplyIconTints reads this colour; Palette, where the caption colour comes from, does not.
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
    // Turning this on fits the width at once. Turning it off keeps the width that was fitted last.
    FAutoFitWidth = value;
    if (value)
        AutoFitOpenedWidth();
}

void TFluentSidebar::SetShowToggleButton(bool value)
{
    // The toggle row takes height but no width, so there is nothing to fit.
    if (FShowToggleButton != value)
        FShowToggleButton = value, Layout(false);
}

void TFluentSidebar::SetHeader(const QString& value)
{
    SetAndRepaint(FHeader, value);
}

void TFluentSidebar::SetImageIndexOf(TImageRef& ref, int index)
{
    // Index and name are kept as a pair. Without a collection the name stays empty here, and
    // SyncHeaderAndToggleImages fills it in once there is one.
    ref.Index = index;
    ref.Name = FImageCollection ? FImageCollection->NameAt(index) : QString();
    update();
}

void TFluentSidebar::SetImageNameOf(TImageRef& ref, const QString& name)
{
    // The name is kept even if the collection does not know it or is not set yet; the index then
    // stays as it was until a later sync finds the name. An empty name removes the image.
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
    // A name decides the index, so an image keeps its identity when the collection is reordered. A
    // reference without a name takes the one found at its index, which ties it down for the next
    // change.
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
        // The old collection lives on without this rail, so both its callback and the connection
        // to its end have to go before the pointer changes.
        FImageCollection->OnChange = nullptr;
        disconnect(FImageCollection, &QObject::destroyed, this, nullptr);
    }
    FImageCollection = collection;
    if (collection)
    {
        collection->OnChange = [this] { CollectionChanged(); };
        // Qt sends this signal from the base destructor, when the collection's own part is already
        // gone; the handler may reset the pointer but must not call the collection.
        connect(collection, &QObject::destroyed, this,
                [this]
                {
                    // The lists forget the collection by themselves; the rail draws no icons from now on.
                    FImageCollection = nullptr;
                    update();
                });
    }
    // Inside the update ApplyIconTints just sets FPendingRebuild, so the three lists are rebuilt
    // once in EndUpdate, after the names and indexes are in step. Within an outer update this
    // waits for the outer end.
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
    // A collection that is still loading is ignored, as its images are not complete yet.
    if (FDestroying || !FImageCollection || FImageCollection->IsLoading())
        return;
    // During an update the rebuild is left to EndUpdate, so a series of changes costs one rebuild.
    if (FUpdateCount > 0)
    {
        FPendingRebuild = true;
        return;
    }
    // The lists are rebuilt first, so the indexes synced after this refer to images that are
    // already there.
    for (TFluentTintedImageList* list : {&FNormalImages, &FSelectedImages, &FDisabledImages})
        list->RebuildFromCollection();
    SyncItemImages();
    SyncHeaderAndToggleImages();
    update();
}

// Works out the three icon colours and the pixel size and hands them to the lists. Changes to the
// palette, icon size, tint overrides or screen ratio have to end up here, because the lists keep
// finished images.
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
    // An override wins, then the accent if selected icons are wanted; otherwise a selected row
    // shows the same colour as the others.
    const QColor selected = FSelectedColorOverride.isValid() ? FSelectedColorOverride
                            : FUseSelectedIcon               ? colors.Accent
                                                             : normal;
    const QColor disabled = FDisabledColorOverride.isValid() ? FDisabledColorOverride : colors.DisabledText;
    const int size = Scaled(FIconSize);
    // Remembered so that paintEvent can notice a screen with another pixel ratio and tint again.
    FTintedRatio = devicePixelRatioF();
    FNormalImages.ApplyTint(normal, size, FTintedRatio);
    FSelectedImages.ApplyTint(selected, size, FTintedRatio);
    FDisabledImages.ApplyTint(disabled, size, FTintedRatio);
}

void TFluentSidebar::BeginUpdate()
{
    // Updates can be nested; the outermost one opens the update of the items, and Layout returns
    // early until it has ended.
    if (FUpdateCount++ == 0)
        FItems.BeginUpdate();
}

void TFluentSidebar::EndUpdate()
{
    // A call without a matching BeginUpdate is ignored, so the count cannot fall below zero.
    if (FUpdateCount == 0 || --FUpdateCount > 0)
        return;
    // The count is zero by now, so a Layout that results from ending the items' update is not
    // turned away by it.
    FItems.EndUpdate();
    // The flag is cleared before the work starts, so a request that arrives during the rebuild is
    // not lost. Without a collection it is dropped, as there is nothing to build.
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
    // An index out of range or an item that cannot be selected clears the selection instead of
    // leaving the old one.
    if (value < 0 || value >= FItems.Count() || !FItems.GetItem(value)->IsSelectable())
        value = -1;
    if (value == FSelectedIndex)
        return;
    const int old = FSelectedIndex;
    FSelectedIndex = value;
    // The bar slides between two rows. When the selection starts from nothing or ends in nothing,
    // it simply appears or disappears.
    if (old >= 0 && value >= 0)
        StartAccentAnimation(old, value);
    ScrollIntoView(value);
    update();
}

void TFluentSidebar::SetFocusedIndex(int value)
{
    if (value == FFocusedIndex)
        return;
    // The index is stored as given, without a check. Layout resets one that lies past the end, and
    // -1 means that no row has the focus.
    FFocusedIndex = value;
    ScrollIntoView(value);
    update();
}

void TFluentSidebar::SetSelectedItem(TFluentSidebarItem* item)
{
    // Null clears the selection; an item that is not in this rail changes nothing. SetFocusedItem
    // follows the same rule.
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
    // Layout does nothing while the items are updating, so refreshing many items does not lay out
    // the rail for each of them.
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
    // Sections, commands and footers share one height.
    default:
        return Scaled(FRowHeight);
    }
}

bool TFluentSidebar::InBody(const TFluentSidebarItem* item) const
{
    return IsBodyKind(item->Kind());
}

// Splits the height into header, toggle row, body and bottom rows. With 40 each for header and
// toggle, a widget 400 high and two footers of 36, the body runs from 80 to 400 - 72 = 328.
// ContentHeight is what the body rows need and may be more than that.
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
    // In a widget too low for its fixed rows the body becomes empty; a negative height would upset
    // the scroll range and the clip.
    zones.BodyBottom = std::max(height() - bottomZone, zones.BodyTop);
    return zones;
}

// Finds a row's place by adding up the heights of the visible rows that come before it, so the
// cost grows with the number of items. An unknown index or a hidden item gives no band.
std::optional<QRect> TFluentSidebar::ItemBand(int index) const
{
    const TFluentSidebarItem* target = FItems.GetItem(index);
    if (!target || !target->Visible())
        return std::nullopt;
    const TZones zones = Zones();
    if (InBody(target))
    {
        // With BodyTop 80, an offset of 20 and two rows of 36 before it, a row starts at 80 - 20 +
        // 72 = 132. The band may lie partly or wholly outside the body, so callers have to clip or
        // compare.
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
    // Content of 500 in a body of 248 can scroll by 252. Zero means that it fits, and then there
    // is no scroll bar.
    return std::max(0, zones.ContentHeight - (zones.BodyBottom - zones.BodyTop));
}

// Finds the toggle row first, then the item under the point; index -1 without Toggle means
// neither.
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
        // A body row scrolled past the edge has a band that overlaps the bottom rows. Comparing
        // zones first keeps such a hidden row from taking their clicks.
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

// Scrolls just as far as needed: a row above the body is brought to its top, one below to its
// bottom. Commands and footers do not scroll, so they are left alone, as is index -1.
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
    // Clamping here means that callers can pass unchecked values. Layout and resizeEvent pass the
    // current offset back in, to pull it into range after the content or the height has changed.
    value = std::clamp(value, 0, MaxScrollOffset());
    if (value == FScrollOffset)
        return;
    FScrollOffset = value;
    // The rows move away under the tip, which would then point at the wrong one.
    HideTip();
    const TZones zones = Zones();
    update(0, zones.BodyTop, width(), zones.BodyBottom - zones.BodyTop);
}

// Gives the mouse area of the scroll bar and its thumb, or false when there is nothing to scroll.
// Painting, pressing and dragging all use it, so the thumb is grabbed where it is drawn.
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
    // The thumb is to the track as the body is to the content: a track of 200 for content of 800
    // gives 50. The lower limit is itself cut to the track height, because std::clamp needs its
    // low bound not to exceed the high one.
    const int thumbHeight = std::clamp(MulDiv(trackHeight, trackHeight, zones.ContentHeight),
                                       std::min(Scaled(30), trackHeight), trackHeight);
    // Spreads the offset over the free part of the track: with 150 free, offset 300 of 600 puts
    // the thumb 75 below the top.
    const int thumbTop = trackHeight > thumbHeight
                             ? track.top() + MulDiv(trackHeight - thumbHeight, FScrollOffset, maxOffset)
                             : track.top();
    thumb = QRect(track.left(), thumbTop, track.width(), thumbHeight);
    return true;
}

int TFluentSidebar::WheelStep() const
{
    const int lines = FWheelScrollLines == UseSystemWheelLines ? QApplication::wheelScrollLines() : FWheelScrollLines;
    // A negative count scrolls by one page, the height of the body.
    if (lines < 0)
    {
        const TZones zones = Zones();
        return zones.BodyBottom - zones.BodyTop;
    }
    // A count of zero is treated as 3, so the wheel still moves: with rows of 36 pixels that is
    // 108 per notch.
    return (lines == 0 ? 3 : lines) * Scaled(FRowHeight);
}

void TFluentSidebar::SetWheelScrollLines(int lines)
{
    FWheelScrollLines = lines;
}

bool TFluentSidebar::ScrollAtPoint(const QPoint& globalPoint, int wheelDelta)
{
    // False tells the caller that the wheel was not used here, and wheelEvent then moves the focus
    // instead.
    if (!isVisible() || !rect().contains(mapFromGlobal(globalPoint)) || MaxScrollOffset() <= 0)
        return false;
    // One wheel notch is 120 units and positive when turned away from the user, which scrolls up.
    // Half a notch of 60 with a step of 108 moves by 54.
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
    // During an update or the teardown nothing is laid out; the call is dropped rather than
    // remembered.
    if (FDestroying || FUpdateCount > 0 || FItems.Updating())
        return;
    // Rows may have gone or become unselectable since the last layout. The field is reset
    // directly, since there is no row left for the accent to slide to.
    if (FSelectedIndex >= FItems.Count() || (FSelectedIndex >= 0 && !FItems.GetItem(FSelectedIndex)->IsSelectable()))
        FSelectedIndex = -1;
    if (FFocusedIndex >= FItems.Count())
        FFocusedIndex = -1;
    if (autoFit && FAutoFitWidth)
        AutoFitOpenedWidth();
    // Pulls the offset back into range if the content got shorter. It returns early when nothing
    // changes, so the repaint below is needed as well.
    SetScrollOffset(FScrollOffset);
    update();
}

void TFluentSidebar::ItemChanged(TFluentSidebarItem* item, bool layout, bool autoFit)
{
    // A change that can move other rows needs a layout; one that affects the look of a single row
    // repaints just that row.
    if (layout)
        Layout(autoFit);
    else
        RepaintRow(item->Index());
}

void TFluentSidebar::RepaintRow(int index)
{
    const auto band = ItemBand(index);
    // A row without a band, such as index -1 or a hidden item, falls back to repainting the whole
    // rail.
    if (!band || !isVisible())
        update();
    else
        update(QRect(0, band->top(), width(), band->height()));
}

void TFluentSidebar::AutoFitOpenedWidth()
{
    if (FItems.Count() == 0)
        return;
    // The parts that do not depend on text, in design lengths. The texts below are measured in
    // pixels and are converted before the two are added.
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
            extra =
                std::max(TFluentSidebarPainter(*this).MeasurePill(accessory, -1, 8, 4, 16).width(),
                         TFluentSidebarPainter(*this).MeasurePill(QLocale().toString(99999), -1, 8, 4, 16).width()) +
                Scaled(FTextSpacing) + Scaled(2);
        widest = std::max(widest, metrics.horizontalAdvance(item->Caption()) + extra);
    }
    const int ppi = logicalDpiX();
    const int widestDip = widest == 0 || ppi <= 0 ? 0 : MulDiv(widest, DesignPixelsPerInch, ppi);
    // Never narrower than 140: a base of 80 with 100 for the widest text gives 180, with 40 it
    // gives 120 and so 140.
    const int fitted = std::max(base + widestDip, 140);
    if (fitted == FOpenedWidth)
        return;
    FOpenedWidth = fitted;
    // A compact rail keeps its present width; the new value is used the next time it opens.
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
    // The handler sees the new FOpened, but an animated width may still be on its way.
    if (OnOpenedChanged)
        OnOpenedChanged(this);
}

void TFluentSidebar::ApplyWidth(bool animate)
{
    const int target = Scaled(FOpened ? FOpenedWidth : FCompactWidth);
    // Matching widths are not enough to stop here: a running animation may just be passing this
    // width and would go on to its old target.
    if (width() == target && !FWidthAnim.Running)
        return;
    if (animate && FUseAnimation && isVisible())
    {
        // Starts at the width of this moment, so reversing in the middle of an animation goes on
        // from there without a jump.
        FWidthAnim = {true, TickCount(), width(), target};
        EnsureHeartbeat();
        return;
    }
    FWidthAnim.Running = false;
    SetControlWidth(target);
}

void TFluentSidebar::SetControlWidth(int width)
{
    // Sets minimum and maximum to the same value, so a surrounding layout has to follow the rail
    // and cannot stretch it.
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
    // Read once, so the timers below are judged by the same moment.
    const uint64_t now = TickCount();
    if (FWidthAnim.Running)
    {
        const uint64_t elapsed = now - FWidthAnim.Start;
        if (elapsed >= AnimationMs)
        {
            FWidthAnim.Running = false;
            // The last step sets the target itself, free of rounding. The repaint after it brings
            // back the accessory pills, which are left out while the width is moving.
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
        // Repaints the narrow strip between the two rows that the bar can cross, in either
        // direction, instead of the whole rail.
        const int top = std::min(FAccentAnim.FromY, FAccentAnim.ToY);
        const int bottom = std::max(FAccentAnim.FromY, FAccentAnim.ToY) + FAccentAnim.RowHeight;
        update(0, top, Scaled(4) + Scaled(FAccentBarWidth) + Scaled(2), bottom - top);
        // With the animation over, the selected row draws the bar itself, and this repaint makes
        // it do so.
        if (!FAccentAnim.Running)
            update();
    }
    if (FTipScheduled && now >= FTipDue)
    {
        FTipScheduled = false;
        // The pointer may have moved on during the delay; the tip appears if it is still over the
        // row that was scheduled.
        if (FTipPending.Index >= 0 && FTipPending.Index == FHoverIndex && FTipPending.Toggle == FToggleHover)
            ShowTip();
    }
    if (FScrollPhase != TFluentScrollPhase::spNone && now >= FScrollPhaseDue)
    {
        // The delay has passed: a pending expansion makes the bar wide, a pending contraction
        // makes it thin.
        FScrollBarHot = FScrollPhase == TFluentScrollPhase::spExpand;
        FScrollPhase = TFluentScrollPhase::spNone;
        const TZones zones = Zones();
        update(0, zones.BodyTop, width(), zones.BodyBottom - zones.BodyTop);
    }
    // An idle rail runs no timer. A new kind of timed work has to be added to this condition, or
    // the timer stops before it is done.
    if (!FWidthAnim.Running && !FAccentAnim.Running && !FTipScheduled && FScrollPhase == TFluentScrollPhase::spNone)
        FHeartbeat->stop();
}

void TFluentSidebar::StartAccentAnimation(int fromIndex, int toIndex)
{
    // Without an animation the selected row simply paints the bar at its new place.
    if (!isVisible() || !FUseAnimation || fromIndex < 0 || toIndex < 0)
        return;
    const auto from = ItemBand(fromIndex);
    const auto to = ItemBand(toIndex);
    if (!from || !to)
        return;
    // Starts from the old row's band, not from where a bar still in motion has got to, and uses
    // the height of the row it goes to.
    FAccentAnim = {true, TickCount(), from->top(), to->top(), to->height()};
    EnsureHeartbeat();
}

int TFluentSidebar::AccentStripTop() const
{
    // Reads the clock at the time of painting. From 80 to 188, halfway through the time, this is
    // 80 + 108 * 0.875 = 174.5 before rounding; the part added, 94.5, rounds to the even 94, so
    // the result is 174.
    return FAccentAnim.FromY +
           int(RoundHalfEven((FAccentAnim.ToY - FAccentAnim.FromY) * Eased(TickCount() - FAccentAnim.Start)));
}

QString TFluentSidebar::TipText(int index) const
{
    const TFluentSidebarItem* item = FItems.GetItem(index);
    if (!item || !(item->IsSelectable() || item->Kind() == TFluentSidebarItemKind::sikCommand))
        return {};
    // Just the part of the hint before the first bar character is shown.
    QString shortHint = item->Hint().section(u'|', 0, 0);
    if (!FOpened)
    {
        // The compact rail hides captions, so the tip starts with the caption and adds the hint on
        // a second line if it says something else. "Open" with the hint "Open a file" gives both
        // lines.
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
    // A tip that already shows for this row stays, so small movements within the row do not make
    // it flicker.
    if (FTipVisible && FTipShown.Index == target.Index && FTipShown.Toggle == target.Toggle)
        return;
    // Has to come before the next lines, as it clears the pending target and the schedule that
    // they set.
    HideTip();
    FTipPending = target;
    FTipScheduled = true;
    FTipDue = TickCount() + TipDelayMs;
    EnsureHeartbeat();
}

void TFluentSidebar::ShowTip()
{
    // Worked out again at this point, because the item may have changed or gone during the delay.
    const QString text = TipText(FTipPending.Index);
    if (text.isEmpty())
        return;
    if (!FTipWindow)
    {
        // Made on first use and then kept. The ToolTip flag makes it a window of its own, so it
        // can reach beyond the rail although the rail owns it.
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
    // The size must fit the new text before the placement below, which uses the label's height to
    // centre it.
    FTipWindow->adjustSize();
    QPoint at;
    // With the caption visible the tip goes below the row; on a compact rail it goes to the right,
    // centred on the row. Without a band the pointer's place is used.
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
    // Cancels a tip that is still waiting as well as hiding a visible one, so it can be called at
    // any time. The window itself is kept for the next tip.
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

// Decides whether the scroll bar should widen or narrow and sets the time for it; Heartbeat
// carries it out. The delays keep the bar from changing when the pointer merely crosses it.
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
    // Without a handler a change of selection is allowed.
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

// Runs the handlers for an activated row. With the mouse the item click comes first and a refused
// selection stops the rest; with the keyboard the question comes first, so a refusal stops the
// item click too. Both ways end with the item's own OnClick and then its action.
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
        // The focus is not set here, because the keyboard activates the row that already has it.
        SetSelectedIndex(index);
        DoItemClick(item);
        DoSelectSection(item);
    }
    else
    {
        DoItemClick(item);
        // alive has to be tested first, since FItems belongs to the rail. The item is then
        // compared as a pointer and not read, which works even if it has been freed.
        if (!alive || FItems.GetItem(index) != item)
            return;
        // A command has no lasting state: it runs and leaves selection and focus as they were.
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
    // The scroll bar lies over the right end of the body rows, so it is tested before them.
    if (ScrollTrack(track, thumb) && track.contains(point))
    {
        FDragging = true;
        // Remembers how far below its top the thumb was grabbed, so that it does not jump to the
        // pointer on the first move.
        if (thumb.contains(point))
            FDragAnchor = point.y() - thumb.top();
        else
        {
            // A press beside the thumb centres the thumb there and carries on as a drag. For a
            // track from 80 with height 200, a thumb of 50 and a press at 180 this is 180 - 25 -
            // 80 = 75 of 150 free, so half of the scroll range.
            FDragAnchor = thumb.height() / 2;
            const int divisor = track.height() - thumb.height();
            if (divisor > 0)
                SetScrollOffset(MulDiv(point.y() - FDragAnchor - track.top(), MaxScrollOffset(), divisor));
        }
        update();
        return;
    }
    const THit hit = HitTest(point);
    // A press is just remembered here; the release decides whether it becomes a click.
    if (hit.Toggle)
        FTogglePressed = true;
    else if (const TFluentSidebarItem* item = FItems.GetItem(hit.Index);
             item && item->Enabled() && item->Visible() &&
             (item->Kind() == TFluentSidebarItemKind::sikSection ||
              item->Kind() == TFluentSidebarItemKind::sikCommand || item->Kind() == TFluentSidebarItemKind::sikFooter))
        FPressedIndex = hit.Index;
    update();
}

void TFluentSidebar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // While the thumb is dragged, hover and tips stay as they are, even if the pointer leaves the
    // track.
    if (FDragging)
    {
        QRect track, thumb;
        // The free height is the divisor below, so a thumb as tall as its track must not get that
        // far.
        if (ScrollTrack(track, thumb) && track.height() - thumb.height() > 0)
            SetScrollOffset(
                MulDiv(point.y() - FDragAnchor - track.top(), MaxScrollOffset(), track.height() - thumb.height()));
        return;
    }
    const THit hit = HitTest(point);
    int hover = hit.Toggle ? -1 : hit.Index;
    // Separators, group headers and disabled rows do nothing when clicked, so they get no
    // highlight and no tip.
    if (const TFluentSidebarItem* item = FItems.GetItem(hover);
        item && (!item->Enabled() || !item->Visible() || item->Kind() == TFluentSidebarItemKind::sikSeparator ||
                 item->Kind() == TFluentSidebarItemKind::sikGroupHeader))
        hover = -1;
    // Comes before the early return, because the pointer can enter or leave the track without
    // changing rows.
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
    // Both marks are taken and cleared before a handler can run, so a repaint from inside it shows
    // nothing as pressed.
    const bool togglePressed = std::exchange(FTogglePressed, false);
    const int pressed = std::exchange(FPressedIndex, -1);
    const THit hit = HitTest(event->position().toPoint());
    if (togglePressed && hit.Toggle)
        Toggle();
    else if (!hit.Toggle && pressed >= 0 && pressed == hit.Index)
    {
        const TFluentSidebarItem* item = FItems.GetItem(pressed);
        // Tested again, as the item may have been disabled or hidden between press and release.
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
    // Without a focused row the search starts just outside the list: with 5 items a step of +1
    // goes from -1 to 0 and a step of -1 from 5 to 4.
    if (i < 0)
        i = step > 0 ? -1 : count;
    // Looks at no more rows than there are, so a list without a selectable item ends the search
    // and leaves the focus alone.
    for (int n = 0; n < count; ++n)
    {
        i += step;
        // Wraps from one end of the list to the other.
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
        // Arrow keys, Home and End move the focus alone; the selection changes here. A focus of -1
        // finds no item and does nothing.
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
        // Keys not used here go to the base class, which lets the parent widget have them.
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
    // With nothing to scroll the wheel moves the focus, one row per full notch: 240 units give two
    // steps, 60 give none.
    for (int steps = std::abs(delta) / 120; steps > 0; --steps)
        MoveFocus(delta > 0 ? -1 : +1);
    event->accept();
}

void TFluentSidebar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A taller widget has less to scroll, so the old offset may now be too large.
    SetScrollOffset(FScrollOffset);
}

void TFluentSidebar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type())
    {
    case QEvent::EnabledChange:
        // A disabled widget gets no mouse events, so a highlight left on now would not be cleared
        // by a move or a release.
        FHoverIndex = FPressedIndex = -1;
        FToggleHover = FTogglePressed = false;
        update();
        break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        // The icons are tinted with colours from the palette, so a repaint alone would leave them
        // in the old ones.
        ApplyIconTints();
        update();
        break;
    case QEvent::FontChange:
        // Caption widths depend on the font, so the fitted width has to be worked out again.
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
    // The focus frame is painted just while the widget has the keyboard focus, so that row has to
    // be drawn again here and in focusOutEvent.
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
        // The bar turns thin at once when the pointer leaves the rail, without the delay used
        // inside it.
        FScrollBarHot = false;
        FScrollPhase = TFluentScrollPhase::spNone;
        update();
    }
}

QString TFluentSidebar::AccessoryTextOf(const TFluentSidebarItem* item) const
{
    QString text = item->AccessoryText();
    // The handler gets the item's text and may replace it. It is called from painting and from
    // fitting the width, and the casts are there because both work on a const rail.
    if (OnGetAccessoryText)
        OnGetAccessoryText(const_cast<TFluentSidebar*>(this), const_cast<TFluentSidebarItem*>(item), text);
    // The shortcut of the action fills in when the text is still empty, so a handler that empties
    // the text gets the shortcut shown if there is one.
    if (text.isEmpty() && item->Action() && !item->Action()->shortcut().isEmpty())
        text = item->Action()->shortcut().toString(QKeySequence::NativeText);
    return text;
}

// ---- painting ----------------------------------------------------------------------------------

TFluentSidebarPalette TFluentSidebar::Palette() const
{
    TFluentSidebarPalette colors;
    const QPalette& pal = palette();
    // Reads the Active group whatever state the window is in, so the rail keeps its colours when
    // the window loses the focus.
    colors.Background = pal.color(QPalette::Active, QPalette::Base);
    colors.Accent =
        FAccentColorOverride.isValid() ? FAccentColorOverride : pal.color(QPalette::Active, QPalette::Highlight);
    colors.Foreground = pal.color(QPalette::Active, QPalette::WindowText);
    // Derived colours are mixed towards the background, so they suit light and dark palettes:
    // black on white at 0.45 gives a grey of 140.
    colors.DisabledText = BlendColor(colors.Background, colors.Foreground, 0.45f);
    colors.GroupHeaderText = BlendColor(colors.Background, colors.Foreground, 0.60f);
    // The share of accent rises from hover to selected to pressed, which keeps the three states
    // apart.
    colors.HoverFill = BlendColor(colors.Background, colors.Accent, 0.08f);
    colors.SelectedFill = BlendColor(colors.Background, colors.Accent, 0.15f);
    colors.PressedFill = BlendColor(colors.Background, colors.Accent, 0.22f);
    return colors;
}

void TFluentSidebar::paintEvent(QPaintEvent*)
{
    // The rail may have moved to a screen with another pixel ratio; the images are made again
    // before they are drawn, or they would be scaled.
    if (FImageCollection && devicePixelRatioF() != FTintedRatio)
        ApplyIconTints();
    QPainter painter(this);
    TFluentSidebarPainter(*this).Paint(painter);
}

#include "moc_FluentSidebar.cpp"
