// The program's navigation rail: a vertical strip of rows (an icon and a caption each) that switches
// between a compact form (icons only) and an opened form (icons and captions). Section rows scroll in
// the body; command and footer rows are pinned to the bottom. Lengths are design values at 96 DPI,
// converted at use; every colour is blended from the widget's palette at paint time. Timed behaviour
// (the two 160 ms animations, the tooltip delay and the scroll bar's hot delays) runs on the
// program's injectable clock, read by one 16 ms heartbeat while anything is pending. The rows are
// FluentSidebar.Model.h's, the painting FluentSidebar.Painter.h's; this widget holds the state, the geometry,
// the timing and the input.
#pragma once

#include "FluentSidebar.Model.h"
#include "FluentSidebar.Painter.h"
#include "FluentTintedImageList.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QTimer;
class TSVGIconImageCollection;

enum class TFluentScrollPhase
{
    spNone,
    spExpand,
    spContract,
};

class TFluentSidebar : public QWidget
{
    Q_OBJECT

public:
    explicit TFluentSidebar(QWidget* parent = nullptr);
    ~TFluentSidebar() override;

    // Design lengths (DIP).
    int AccentBarWidth() const { return FAccentBarWidth; }
    void SetAccentBarWidth(int value) { SetAndRepaint(FAccentBarWidth, value); }
    int CompactWidth() const { return FCompactWidth; }
    void SetCompactWidth(int value);
    int OpenedWidth() const { return FOpenedWidth; }
    void SetOpenedWidth(int value);
    int GroupHeaderHeight() const { return FGroupHeaderHeight; }
    void SetGroupHeaderHeight(int value) { SetAndRepaint(FGroupHeaderHeight, value); }
    int HeaderHeight() const { return FHeaderHeight; }
    void SetHeaderHeight(int value) { SetAndRepaint(FHeaderHeight, value); }
    int IconLeft() const { return FIconLeft; }
    void SetIconLeft(int value);
    int IconSize() const { return FIconSize; }
    void SetIconSize(int value);
    int RightPad() const { return FRightPad; }
    void SetRightPad(int value);
    int RowHeight() const { return FRowHeight; }
    void SetRowHeight(int value) { SetAndRepaint(FRowHeight, value); }
    int SeparatorHeight() const { return FSeparatorHeight; }
    void SetSeparatorHeight(int value) { SetAndRepaint(FSeparatorHeight, value); }
    int TextSpacing() const { return FTextSpacing; }
    void SetTextSpacing(int value);
    int ToggleHeight() const { return FToggleHeight; }
    void SetToggleHeight(int value) { SetAndRepaint(FToggleHeight, value); }

    // Colour overrides; invalid = from the palette.
    QColor AccentColorOverride() const { return FAccentColorOverride; }
    void SetAccentColorOverride(const QColor& value);
    QColor DisabledColorOverride() const { return FDisabledColorOverride; }
    void SetDisabledColorOverride(const QColor& value);
    QColor ForegroundColorOverride() const { return FForegroundColorOverride; }
    void SetForegroundColorOverride(const QColor& value);
    QColor SelectedColorOverride() const { return FSelectedColorOverride; }
    void SetSelectedColorOverride(const QColor& value);
    bool UseSelectedIcon() const { return FUseSelectedIcon; }
    void SetUseSelectedIcon(bool value);

    bool AutoFitWidth() const { return FAutoFitWidth; }
    void SetAutoFitWidth(bool value);
    bool ShowToggleButton() const { return FShowToggleButton; }
    void SetShowToggleButton(bool value);
    bool UseAnimation() const { return FUseAnimation; }
    void SetUseAnimation(bool value) { FUseAnimation = value; }
    const QString& Header() const { return FHeader; }
    void SetHeader(const QString& value);

    // Header and toggle icons by index or name (a non-empty name wins).
    int HeaderImageIndex() const { return FHeaderImage.Index; }
    void SetHeaderImageIndex(int value) { SetImageIndexOf(FHeaderImage, value); }
    QString HeaderImageName() const { return FHeaderImage.Name; }
    void SetHeaderImageName(const QString& value) { SetImageNameOf(FHeaderImage, value); }
    int ToggleImageIndex() const { return FToggleImage.Index; }
    void SetToggleImageIndex(int value) { SetImageIndexOf(FToggleImage, value); }
    QString ToggleImageName() const { return FToggleImage.Name; }
    void SetToggleImageName(const QString& value) { SetImageNameOf(FToggleImage, value); }
    int ToggleImageIndexOpened() const { return FToggleImageOpened.Index; }
    void SetToggleImageIndexOpened(int value) { SetImageIndexOf(FToggleImageOpened, value); }
    QString ToggleImageNameOpened() const { return FToggleImageOpened.Name; }
    void SetToggleImageNameOpened(const QString& value) { SetImageNameOf(FToggleImageOpened, value); }

    // Defined beside the collection's full type, which QPointer needs.
    TSVGIconImageCollection* ImageCollection() const;
    // Not owned; the rail takes over the collection's change listener.
    void SetImageCollection(TSVGIconImageCollection* collection);

    TFluentSidebarItems& Items() { return FItems; }
    const TFluentSidebarItems& Items() const { return FItems; }

    bool Opened() const { return FOpened; }
    void SetOpened(bool value);
    void Open() { SetOpened(true); }
    void Close() { SetOpened(false); }
    void Toggle() { SetOpened(!FOpened); }

    int SelectedIndex() const { return FSelectedIndex; }
    // No event: the selection events fire on user activation only.
    void SetSelectedIndex(int value);
    int FocusedIndex() const { return FFocusedIndex; }
    void SetFocusedIndex(int value);
    TFluentSidebarItem* SelectedItem() const { return FItems.GetItem(FSelectedIndex); }
    void SetSelectedItem(TFluentSidebarItem* item);
    TFluentSidebarItem* FocusedItem() const { return FItems.GetItem(FFocusedIndex); }
    void SetFocusedItem(TFluentSidebarItem* item);

    TFluentSidebarItem* FindItemByTag(int tag) const;
    TFluentSidebarItem* FindItemByAction(const QAction* action) const;
    void RefreshFromActions();
    // The item under a client point: none over the toggle row, the header or empty space.
    TFluentSidebarItem* ItemAt(const QPoint& point) const;
    bool IsHamburgerAt(const QPoint& point) const;

    void BeginUpdate();
    void EndUpdate();

    // Scrolls the body by a wheel delta when the screen point is over a rail that can scroll.
    bool ScrollAtPoint(const QPoint& globalPoint, int wheelDelta);
    // For a window's own wheel handling: true when the rail took the turn.
    static bool RouteFormWheel(TFluentSidebar* rail, const QPoint& globalPoint, int wheelDelta);
    // Rows per wheel notch: negative = one body height, 0 = three rows (the system's setting in the
    // program; tests set it).
    static void SetWheelScrollLines(int lines);

    void AutoFitOpenedWidth();
    // Renders the three icon lists again with the current colours and size.
    void ApplyIconTints();

    // The accessory text as painted (the item's text, the handler's change, or the action's shortcut).
    QString AccessoryTextOf(const TFluentSidebarItem* item) const;
    // The tooltip text of an item (empty = no tooltip).
    QString TipText(int index) const;
    int ScrollOffset() const { return FScrollOffset; }
    int MaxScrollOffset() const;
    bool ScrollBarHot() const { return FScrollBarHot; }
    bool WidthAnimating() const { return FWidthAnim.Running; }
    bool AccentAnimating() const { return FAccentAnim.Running; }
    int HoverIndex() const { return FHoverIndex; }
    // The tooltip shown now, or null.
    QWidget* TipWindow() const;
    TFluentSidebarPalette Palette() const;
    // Device-independent length to pixels at the widget's pixels per inch.
    int Scaled(int value) const;
    // The band of a visible item (client pixels); none for an invisible item.
    std::optional<QRect> ItemBand(int index) const;
    const TFluentTintedImageList& NormalImages() const { return FNormalImages; }
    const TFluentTintedImageList& SelectedImages() const { return FSelectedImages; }
    const TFluentTintedImageList& DisabledImages() const { return FDisabledImages; }

    std::function<void(TFluentSidebar* sender, TFluentSidebarItem* item)> OnCommand;
    std::function<void(TFluentSidebar* sender, TFluentSidebarItem* item, QString& text)> OnGetAccessoryText;
    std::function<void(TFluentSidebar* sender, TFluentSidebarItem* item)> OnItemClick;
    std::function<void(TFluentSidebar* sender)> OnOpenedChanged;
    std::function<void(TFluentSidebar* sender, TFluentSidebarItem* item)> OnSelectSection;
    std::function<void(TFluentSidebar* sender, TFluentSidebarItem* item, bool& allow)> OnSelectionChanging;

protected:
    virtual void DoCommand(TFluentSidebarItem* item);
    virtual void DoItemClick(TFluentSidebarItem* item);
    virtual void DoSelectSection(TFluentSidebarItem* item);
    virtual bool DoSelectionChanging(TFluentSidebarItem* item);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class TFluentSidebarItem;
    friend class TFluentSidebarItems;
    friend class TFluentSidebarPainter; // reads the state it paints

    struct TImageRef
    {
        int Index = -1;
        QString Name;
    };
    struct TWidthAnimation
    {
        bool Running = false;
        uint64_t Start = 0;
        int From = 0, To = 0;
    };
    struct TAccentAnimation
    {
        bool Running = false;
        uint64_t Start = 0;
        int FromY = 0, ToY = 0, RowHeight = 0;
    };
    struct TZones
    {
        int HeaderBottom, ToggleBottom, BodyTop, BodyBottom, ContentHeight;
    };
    // The target of a hit test: an item index, or the toggle row.
    struct THit
    {
        int Index = -1;
        bool Toggle = false;
    };

    template <typename T> void SetAndRepaint(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        update();
    }
    void SetImageIndexOf(TImageRef& ref, int index);
    void SetImageNameOf(TImageRef& ref, const QString& name);
    void SyncHeaderAndToggleImages();
    void SyncItemImages();
    void CollectionChanged();

    int RowHeightOf(const TFluentSidebarItem* item) const;
    TZones Zones() const;
    bool InBody(const TFluentSidebarItem* item) const;
    THit HitTest(const QPoint& point) const;
    void ScrollIntoView(int index);
    void SetScrollOffset(int value);
    bool ScrollTrack(QRect& track, QRect& thumb) const;
    int WheelStep() const;

    void Layout(bool autoFit);
    void ItemChanged(TFluentSidebarItem* item, bool layout, bool autoFit);
    void RepaintRow(int index);
    void ApplyWidth(bool animate);
    void SetControlWidth(int width);
    void MoveFocus(int step);
    int FirstSelectable() const;
    int LastSelectable() const;
    void ActivateItem(int index, bool fromKeyboard);
    void ExecuteAction(TFluentSidebarItem* item);

    // Timing on the injectable clock.
    void EnsureHeartbeat();
    void Heartbeat();
    void StartAccentAnimation(int fromIndex, int toIndex);
    int AccentStripTop() const;
    void ScheduleTip(THit target);
    void ShowTip();
    void HideTip();
    void TrackScrollHot(const QPoint& point);

    TFluentSidebarItems FItems;
    QPointer<TSVGIconImageCollection> FImageCollection;
    TFluentTintedImageList FNormalImages, FSelectedImages, FDisabledImages;

    int FAccentBarWidth = 3, FCompactWidth = 48, FGroupHeaderHeight = 28, FHeaderHeight = 0, FIconLeft = 12,
        FIconSize = 24, FOpenedWidth = 220, FRightPad = 16, FRowHeight = 40, FSeparatorHeight = 8, FTextSpacing = 12,
        FToggleHeight = 40;
    QColor FAccentColorOverride, FDisabledColorOverride, FForegroundColorOverride, FSelectedColorOverride;
    bool FAutoFitWidth = true, FOpened = true, FShowToggleButton = true, FUseAnimation = true, FUseSelectedIcon = true;
    QString FHeader;
    TImageRef FHeaderImage, FToggleImage, FToggleImageOpened;
    int FSelectedIndex = -1, FFocusedIndex = -1;

    int FHoverIndex = -1, FPressedIndex = -1;
    bool FToggleHover = false, FTogglePressed = false;
    int FScrollOffset = 0;
    bool FScrollBarHot = false, FDragging = false;
    int FDragAnchor = 0;
    TFluentScrollPhase FScrollPhase = TFluentScrollPhase::spNone;
    uint64_t FScrollPhaseDue = 0;
    int FUpdateCount = 0;
    bool FPendingRebuild = false;
    bool FDestroying = false;

    THit FTipShown{-1, false}, FTipPending{-1, false};
    bool FTipVisible = false, FTipScheduled = false;
    uint64_t FTipDue = 0;
    QPointer<QLabel> FTipWindow;

    TWidthAnimation FWidthAnim;
    TAccentAnimation FAccentAnim;
    QTimer* FHeartbeat;
    qreal FTintedRatio = 0;

    static int FWheelScrollLines;
};
