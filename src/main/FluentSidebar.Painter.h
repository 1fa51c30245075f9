// Paints the navigation rail: header, toggle row, the rows with their highlight, focus frame, accent bar,
// icon, badge, caption and accessory pill, the scroll bar and the sliding accent. It reads the rail's state and
// changes nothing of it; the colours of one paint are blended from the rail's palette.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;
class TFluentSidebar;
class TFluentSidebarItem;

// The colours of one paint, blended from the palette.
struct TFluentSidebarPalette
{
    QColor Background, Accent, Foreground, DisabledText, GroupHeaderText, HoverFill, SelectedFill, PressedFill;
};

// Fraction t of the way from a to b, per channel, rounded halves to even; opaque.
QColor BlendColor(const QColor& a, const QColor& b, float t);

// The accessory text the compact rail shows on an icon's corner: a count above 99 as "99+".
QString CompactAccessoryText(const QString& text);

class TFluentSidebarPainter
{
public:
    explicit TFluentSidebarPainter(const TFluentSidebar& rail) : FRail(rail) {}

    // The whole rail.
    void Paint(QPainter& painter) const;
    // The size of an accessory pill for text (design lengths), as the rail's width fitting needs it too.
    QSize MeasurePill(const QString& text, int sizeDelta, int padW, int padH, int minH) const;

private:
    void PaintItem(QPainter& painter, const TFluentSidebarPalette& colors, int index, const QRect& band, bool selected,
                   bool hover, bool pressed) const;
    void PaintSeparator(QPainter& painter, const TFluentSidebarPalette& colors, const QRect& band) const;
    void PaintGroupHeader(QPainter& painter, const TFluentSidebarPalette& colors, const TFluentSidebarItem* item,
                          const QRect& band) const;
    void PaintToggle(QPainter& painter, const TFluentSidebarPalette& colors, const QRect& band) const;
    void PaintHeader(QPainter& painter, const TFluentSidebarPalette& colors) const;
    void PaintScrollBar(QPainter& painter, const TFluentSidebarPalette& colors) const;
    void PaintBadge(QPainter& painter, const TFluentSidebarPalette& colors, const TFluentSidebarItem* item,
                    const QRect& icon) const;
    void PaintAccentBar(QPainter& painter, int rowTop, int rowHeight, const QColor& color) const;
    void PaintPill(QPainter& painter, const QRect& rect, const QString& text, int pointSize, const QColor& pill,
                   const QColor& textColor) const;
    QFont PillFont(int sizeDelta) const;
    int FontPointSize() const;

    const TFluentSidebar& FRail;
};
