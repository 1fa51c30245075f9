/*
 * Draws one frame of the navigation rail from the state of the TFluentSidebar it refers to. Paint
 * is the entry: it takes the colours once from FRail.Palette(), fills the background, then paints
 * header, toggle row, body rows, bottom rows, scroll bar and last the moving accent, so that later
 * steps lie over earlier ones. Lengths are kept as design values and turned into pixels with
 * FRail.Scaled. The rail's width fitting calls MeasurePill too, so the arguments used there and in
 * PaintItem have to stay equal.
 */
#include "FluentSidebar.Painter.h"

#include "Common.Math.h"
#include "FluentSidebar.h"
#include "SVGIconImageCollection.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace FluentSidebarPainterUnit
{
// A filled pill: a circle for a square, else a rounded rectangle with round ends.
void FillPill(QPainter& painter, const QRect& rect, const QColor& color)
{
    // A rect without area draws nothing and leaves the painter untouched.
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // QRectF takes over the width and height of the integer rect, so the shape fills the same
    // pixels as fillRect would.
    const QRectF r(rect);
    if (rect.width() == rect.height())
        painter.drawEllipse(r);
    else
    {
        // Half the shorter side makes the ends full half circles: 30 x 16 gives a radius of 8.
        const qreal radius = std::min(r.width(), r.height()) / 2;
        painter.drawRoundedRect(r, radius, radius);
    }
    painter.restore();
}

// Fills rect with rounded corners. A radius of zero or less takes the plain fill without
// antialiasing, which keeps the edges sharp.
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
    // Limits the radius to half the shorter side, so that two corners cannot overlap: a rect 4
    // wide and 20 high with radius 4 gives min(4, 20, 8) / 2 = 2.
    const qreal r = std::min({qreal(rect.width()), qreal(rect.height()), qreal(2 * radius)}) / 2;
    painter.drawRoundedRect(QRectF(rect), r, r);
    painter.restore();
}
} // namespace FluentSidebarPainterUnit

using namespace FluentSidebarPainterUnit;

QColor BlendColor(const QColor& a, const QColor& b, float t)
{
    // Outside 0..1 a channel could leave the range between its two ends and make an invalid
    // colour.
    t = std::clamp(t, 0.0f, 1.0f);
    // From 255 to 0 at 0.18 this gives 255 - 45.9 = 209.1, rounded to 209.
    const auto channel = [t](int from, int to) { return int(RoundHalfEven(from + (to - from) * double(t))); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

QString CompactAccessoryText(const QString& text)
{
    // toLongLong does not accept group separators, so they are taken out of a copy first; "1,234"
    // then counts as 1234 where the locale groups with a comma.
    QString digits = text;
    digits.remove(QLocale().groupSeparator());
    bool number = false;
    const qlonglong value = digits.toLongLong(&number);
    // 99 stays as it is and 100 becomes "99+". Text that is no number, such as a shortcut, comes
    // back unchanged, and so does a smaller count with its separators.
    return number && value > 99 ? QStringLiteral("99+") : text;
}

// Point size of the rail's font. A font set in pixels reports no point size, so its pixels are
// converted: 12 pixels at 96 dpi are 12 * 72 / 96 = 9 points. Without a usable dpi the result is
// 9.
int TFluentSidebarPainter::FontPointSize() const
{
    const QFont& f = FRail.font();
    if (f.pointSize() > 0)
        return f.pointSize();
    const int ppi = FRail.logicalDpiY();
    return ppi > 0 ? std::abs(f.pixelSize() * 72 / ppi) : 9;
}

// The rail's font in bold, sizeDelta points larger or smaller. The floor of 6 keeps the size
// positive, which setPointSize needs: 7 points with a delta of -2 give 6, not 5.
QFont TFluentSidebarPainter::PillFont(int sizeDelta) const
{
    QFont f = FRail.font();
    f.setBold(true);
    f.setPointSize(std::max(6, FontPointSize() + sizeDelta));
    return f;
}

// Measures with PillFont(sizeDelta), so PaintPill has to get the matching size, max(6,
// FontPointSize() + sizeDelta), or the text will not fit the pill.
QSize TFluentSidebarPainter::MeasurePill(const QString& text, int sizeDelta, int padW, int padH, int minH) const
{
    const QFontMetrics metrics(PillFont(sizeDelta));
    const int h = std::max(FRail.Scaled(minH), metrics.height() + FRail.Scaled(padH));
    // The width is at least the height, so a single digit gets a square, which FillPill draws as a
    // circle.
    const int w = std::max(h, metrics.horizontalAdvance(text) + FRail.Scaled(padW));
    return {w, h};
}

// Fills the pill, then centres the text by its measured size. The pen stays changed afterwards, so
// whoever draws next has to set its own.
void TFluentSidebarPainter::PaintPill(QPainter& painter, const QRect& rect, const QString& text, int pointSize,
                                      const QColor& pill, const QColor& textColor) const
{
    FillPill(painter, rect, pill);
    if (text.isEmpty())
        return;
    QFont f = FRail.font();
    f.setBold(true);
    f.setPointSize(std::max(6, pointSize));
    painter.setFont(f);
    painter.setPen(textColor);
    const QFontMetrics metrics(f);
    const int x = rect.left() + (rect.width() - metrics.horizontalAdvance(text)) / 2;
    const int y = rect.top() + (rect.height() - metrics.height()) / 2;
    painter.drawText(QRect(x, y, metrics.horizontalAdvance(text) + 1, metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                     text);
    // Paint sets the rail's font once at the start; putting it back keeps the bold pill font out
    // of what is drawn next.
    painter.setFont(FRail.font());
}

// Draws the accent at the rail's left edge, centred in the row. PaintItem calls it for a resting
// selection and Paint for the sliding one, so both look the same.
void TFluentSidebarPainter::PaintAccentBar(QPainter& painter, int rowTop, int rowHeight, const QColor& color) const
{
    // At scale 1 a row 36 high gives an inset of 10 and a bar 16 high. In a row lower than the bar
    // the inset is 0 and the bar fills the row.
    const int inset = std::max(0, (rowHeight - FRail.Scaled(16)) / 2);
    // A QRect made from two points includes both of them, hence the -1 at the right and the
    // bottom.
    const QRect bar(QPoint(FRail.Scaled(4), rowTop + inset),
                    QPoint(FRail.Scaled(4) + FRail.Scaled(FRail.FAccentBarWidth) - 1, rowTop + rowHeight - inset - 1));
    FillRoundRect(painter, bar, FRail.Scaled(2), color);
}

// Draws the item's badge over the top-right corner of its icon, so it has to come after the icon.
void TFluentSidebarPainter::PaintBadge(QPainter& painter, const TFluentSidebarPalette& colors,
                                       const TFluentSidebarItem* item, const QRect& icon) const
{
    // An item without a valid badge colour of its own takes the accent.
    const QColor color = item->BadgeColor().isValid() ? item->BadgeColor() : colors.Accent;
    switch (item->BadgeKind())
    {
    case TFluentSidebarBadgeKind::sbkNone:
        return;
    case TFluentSidebarBadgeKind::sbkDot:
        // QRect::right() is the last column inside the rect, so +1 gives the outer edge. An icon
        // at 12 and 20 wide has right() 31; an 8 wide dot starts at 24 and ends with the icon.
        FillPill(painter, QRect(icon.right() + 1 - FRail.Scaled(8), icon.top(), FRail.Scaled(8), FRail.Scaled(8)),
                 color);
        return;
    case TFluentSidebarBadgeKind::sbkText:
        break;
    }
    if (item->Badge().isEmpty())
        return;
    // Must stay the font that PaintPill builds from the point size passed below, as the width is
    // measured with it.
    const QFont f = PillFont(-2);
    const QFontMetrics metrics(f);
    const int h = metrics.height() + 2 * FRail.Scaled(1);
    const int w = std::max(h, metrics.horizontalAdvance(item->Badge()) + 2 * FRail.Scaled(3));
    PaintPill(painter, QRect(icon.right() + 1 - w, icon.top(), w, h), item->Badge(), std::max(6, FontPointSize() - 2),
              color, colors.Background);
}

// Paints a section, footer or command row from back to front: background, highlight, focus frame,
// accent bar, icon, badge, caption and accessory. The caller works out selected, hover and
// pressed; a row that is pressed is not passed as hovered.
void TFluentSidebarPainter::PaintItem(QPainter& painter, const TFluentSidebarPalette& colors, int index,
                                      const QRect& band, bool selected, bool hover, bool pressed) const
{
    const TFluentSidebarItem* item = FRail.FItems.GetItem(index);
    painter.fillRect(band, colors.Background);
    const QRect highlight = band.adjusted(FRail.Scaled(4), FRail.Scaled(2), -FRail.Scaled(4), -FRail.Scaled(2));
    // Pressed wins over selected and selected over hover, so hovering the selected row does not
    // change its fill. Without any of the three this holds the hover colour, which is why later
    // code checks filled first.
    const QColor fill = pressed ? colors.PressedFill : selected ? colors.SelectedFill : colors.HoverFill;
    const bool filled = pressed || selected || hover;
    if (filled)
        FillRoundRect(painter, highlight, FRail.Scaled(4), fill);
    if (FRail.hasFocus() && index == FRail.FFocusedIndex)
    {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colors.Accent, 1));
        painter.setBrush(Qt::NoBrush);
        // Moving the frame in by half a pixel puts the one pixel wide pen on pixel centres; on
        // whole coordinates antialiasing would smear it over two pixels.
        painter.drawRoundedRect(QRectF(highlight).adjusted(0.5, 0.5, -0.5, -0.5), FRail.Scaled(4), FRail.Scaled(4));
        painter.restore();
    }
    const bool selectable =
        item->Kind() == TFluentSidebarItemKind::sikSection || item->Kind() == TFluentSidebarItemKind::sikFooter;
    // While the accent slides, Paint draws it at its place between the rows; drawing it here too
    // would show two bars.
    if (selectable && selected && !FRail.FAccentAnim.Running)
        PaintAccentBar(painter, band.top(), band.height(), colors.Accent);

    // A disabled item loses its own colour, so it still looks disabled.
    const QColor captionColor = !item->Enabled()          ? colors.DisabledText
                                : item->Color().isValid() ? item->Color()
                                                          : colors.Foreground;
    const int iconSize = FRail.Scaled(FRail.FIconSize);
    const QRect icon(band.left() + FRail.Scaled(FRail.FIconLeft), band.top() + (band.height() - iconSize) / 2, iconSize,
                     iconSize);
    if (FRail.FImageCollection && item->ImageIndex() >= 0)
    {
        // Disabled comes first here as well. The selected images are for sections and footers; a
        // command keeps the normal ones.
        const TFluentTintedImageList& list = !item->Enabled()         ? FRail.FDisabledImages
                                             : selectable && selected ? FRail.FSelectedImages
                                                                      : FRail.FNormalImages;
        list.Draw(painter, icon.left(), icon.top(), item->ImageIndex());
    }
    PaintBadge(painter, colors, item, icon);

    const QColor pillColor = !item->Enabled()               ? colors.DisabledText
                             : item->BadgeColor().isValid() ? item->BadgeColor()
                                                            : colors.Accent;
    // May run the rail's OnGetAccessoryText handler, so that handler is called during painting.
    const QString accessory = FRail.AccessoryTextOf(item);
    if (FRail.FOpened)
    {
        if (item->Caption().isEmpty())
            return;
        const QFontMetrics metrics(FRail.font());
        const int textLeft = icon.right() + 1 + FRail.Scaled(FRail.FTextSpacing);
        const int textTop = band.top() + (band.height() - metrics.height()) / 2;
        // Outer edge for caption and pill, measured from the highlight so that neither touches its
        // rounded end.
        const int rightLimit = highlight.right() + 1 - FRail.Scaled(FRail.FRightPad / 2);
        int textWidth = rightLimit - textLeft;
        QSize pill;
        if (!accessory.isEmpty())
        {
            pill = MeasurePill(accessory, -1, 8, 4, 16);
            // Room for the pill is taken off even while a width animation hides the pill, so the
            // shortened caption does not depend on whether the pill is shown.
            textWidth = std::max(0, textWidth - pill.width() - FRail.Scaled(FRail.FTextSpacing));
        }
        painter.save();
        painter.setClipRect(QRect(textLeft, band.top(), std::max(0, textWidth), band.height()));
        painter.setPen(captionColor);
        painter.setFont(FRail.font());
        // A caption that still does not fit ends in an ellipsis rather than being cut.
        painter.drawText(QRect(textLeft, textTop, std::max(0, textWidth) + metrics.maxWidth(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         metrics.elidedText(StripHotkey(item->Caption()), Qt::ElideRight, std::max(0, textWidth)));
        painter.restore();
        if (!accessory.isEmpty() && !FRail.FWidthAnim.Running)
        {
            const int top = band.top() + (band.height() - pill.height()) / 2;
            PaintPill(painter, QRect(rightLimit - pill.width(), top, pill.width(), pill.height()), accessory,
                      std::max(6, FontPointSize() - 1), pillColor, colors.Background);
        }
    }
    else if (!accessory.isEmpty() && !FRail.FWidthAnim.Running)
    {
        // On the icon's top-right corner only: a long count would cover the icon, so above 99 it reads
        // "99+" (the expanded rail shows the number).
        const QString shown = CompactAccessoryText(accessory);
        const QSize pill = MeasurePill(shown, -2, 4, 1, 11);
        // Starts just right of the icon's centre unless the pill would leave the rail. At scale 1,
        // in a band 48 wide with the icon at 14..33 and a pill 24 wide, this is min(23 + 2, 48 - 2
        // - 24) = 22.
        const int left =
            std::min(icon.center().x() + FRail.Scaled(2), band.right() + 1 - FRail.Scaled(2) - pill.width());
        const QRect rect(left, icon.top() - FRail.Scaled(4), pill.width(), pill.height());
        // A slightly larger pill in the colour behind it leaves a ring that separates the count
        // from the icon.
        FillPill(painter, rect.adjusted(-FRail.Scaled(2), -FRail.Scaled(2), FRail.Scaled(2), FRail.Scaled(2)),
                 filled ? fill : colors.Background);
        PaintPill(painter, rect, shown, std::max(6, FontPointSize() - 2), pillColor, colors.Background);
    }
}

void TFluentSidebarPainter::PaintSeparator(QPainter& painter, const TFluentSidebarPalette& colors,
                                           const QRect& band) const
{
    painter.fillRect(band, colors.Background);
    // The middle of the band, as in (101 + 101 + 9) / 2 = 105. Both points of the rect below share
    // this y, which makes a line one pixel high.
    const int y = (band.top() + band.top() + band.height()) / 2;
    painter.fillRect(QRect(QPoint(band.left() + FRail.Scaled(FRail.FIconLeft), y),
                           QPoint(band.right() - FRail.Scaled(FRail.FIconLeft), y)),
                     BlendColor(colors.Background, colors.Foreground, 0.18f));
}

void TFluentSidebarPainter::PaintGroupHeader(QPainter& painter, const TFluentSidebarPalette& colors,
                                             const TFluentSidebarItem* item, const QRect& band) const
{
    painter.fillRect(band, colors.Background);
    // A compact rail shows an empty band here; the row keeps its height, so the rows below do not
    // move when the rail opens.
    if (!FRail.FOpened || item->Caption().isEmpty())
        return;
    QFont f = FRail.font();
    f.setBold(true);
    const QFontMetrics metrics(f);
    painter.setFont(f);
    painter.setPen(colors.GroupHeaderText);
    painter.drawText(QRect(band.left() + FRail.Scaled(FRail.FIconLeft),
                           band.top() + (band.height() - metrics.height()) / 2, band.width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, item->Caption());
    painter.setFont(FRail.font());
}

// Paints the toggle row with an image from the tinted lists, or with three bars if there is none
// to draw.
void TFluentSidebarPainter::PaintToggle(QPainter& painter, const TFluentSidebarPalette& colors, const QRect& band) const
{
    const bool hover = FRail.FToggleHover && !FRail.FTogglePressed;
    painter.fillRect(band, colors.Background);
    if (FRail.FTogglePressed || hover)
        FillRoundRect(painter, band.adjusted(FRail.Scaled(4), FRail.Scaled(2), -FRail.Scaled(4), -FRail.Scaled(2)),
                      FRail.Scaled(4), FRail.FTogglePressed ? colors.PressedFill : colors.HoverFill);
    // Centred in the compact width rather than in the current one, so the icon stays in place
    // while the rail changes its width.
    const int cx = band.left() + FRail.Scaled(FRail.FCompactWidth) / 2;
    const int cy = band.top() + band.height() / 2;
    // The image for the opened state counts when it has an index or a name; otherwise the normal
    // toggle image serves both states.
    const bool opened =
        FRail.FOpened && (FRail.FToggleImageOpened.Index >= 0 || !FRail.FToggleImageOpened.Name.isEmpty());
    const int iconIndex = opened ? FRail.FToggleImageOpened.Index : FRail.FToggleImage.Index;
    const TFluentTintedImageList& list = FRail.isEnabled() ? FRail.FNormalImages : FRail.FDisabledImages;
    if (FRail.FImageCollection && iconIndex >= 0 && iconIndex < list.Count())
    {
        list.Draw(painter, cx - list.Width() / 2, cy - list.Height() / 2, iconIndex);
        return;
    }
    const QColor bars = BlendColor(colors.Background, colors.Foreground, 0.80f);
    const int barWidth = FRail.Scaled(16), thickness = FRail.Scaled(2), gap = FRail.Scaled(4);
    // At scale 1 the three bars and two gaps are 14 high, so the bars start at cy - 7, cy - 1 and
    // cy + 5.
    int top = cy - (2 * gap + 3 * thickness) / 2;
    for (int i = 0; i < 3; ++i, top += thickness + gap)
        painter.fillRect(QRect(cx - barWidth / 2, top, barWidth, thickness), bars);
}

void TFluentSidebarPainter::PaintHeader(QPainter& painter, const TFluentSidebarPalette& colors) const
{
    const int headerHeight = FRail.Scaled(FRail.FHeaderHeight);
    if (headerHeight <= 0)
        return;
    painter.fillRect(QRect(0, 0, FRail.width(), headerHeight), colors.Background);
    int x = FRail.Scaled(FRail.FIconLeft);
    if (FRail.FImageCollection)
    {
        // A name wins over the index, because the index can be out of date after the collection
        // has changed.
        const int index = !FRail.FHeaderImage.Name.isEmpty() ? FRail.FImageCollection->IndexOf(FRail.FHeaderImage.Name)
                                                             : FRail.FHeaderImage.Index;
        // The index comes from the collection but the picture from the tinted list, so the list's
        // own count is what limits it.
        if (index >= 0 && index < FRail.FNormalImages.Count())
        {
            FRail.FNormalImages.Draw(painter, x, (headerHeight - FRail.FNormalImages.Height()) / 2, index);
            x += FRail.FNormalImages.Width() + FRail.Scaled(FRail.FTextSpacing);
        }
    }
    if (FRail.FOpened && !FRail.FHeader.isEmpty())
    {
        const QFontMetrics metrics(FRail.font());
        painter.setPen(colors.Foreground);
        painter.drawText(QRect(x, (headerHeight - metrics.height()) / 2, FRail.width() - x, metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FRail.FHeader);
    }
}

// Draws a thin thumb, or a wider one with a track while the pointer rests on it. ScrollTrack gives
// 14 units of width for the mouse and 12 are used here, so the area that reacts is a little wider
// than what is seen.
void TFluentSidebarPainter::PaintScrollBar(QPainter& painter, const TFluentSidebarPalette& colors) const
{
    QRect track, thumb;
    if (!FRail.ScrollTrack(track, thumb))
        return;
    // Both thumb widths share this centre: in a rail 280 wide at scale 1 it is 274, the thin thumb
    // covers 273..274 and the wide one 271..276.
    const int centre = FRail.width() - FRail.Scaled(12) / 2;
    int w = FRail.Scaled(2);
    if (FRail.FScrollBarHot)
    {
        painter.fillRect(QRect(FRail.width() - FRail.Scaled(12), track.top(), FRail.Scaled(12), track.height()),
                         BlendColor(colors.Background, colors.Foreground, 0.06f));
        w = FRail.Scaled(6);
    }
    FillRoundRect(painter, QRect(centre - w / 2, thumb.top(), w, thumb.height()), w / 2,
                  BlendColor(colors.Background, colors.Foreground, FRail.FScrollBarHot ? 0.55f : 0.32f));
}

void TFluentSidebarPainter::Paint(QPainter& painter) const
{
    painter.setFont(FRail.font());
    const TFluentSidebarPalette colors = FRail.Palette();
    painter.fillRect(FRail.rect(), colors.Background);
    PaintHeader(painter, colors);
    const TFluentSidebar::TZones zones = FRail.Zones();
    if (FRail.FShowToggleButton && zones.ToggleBottom - zones.HeaderBottom >= 1)
        PaintToggle(painter, colors,
                    QRect(0, zones.HeaderBottom, FRail.width(), zones.ToggleBottom - zones.HeaderBottom));

    painter.save();
    // Rows that are partly scrolled out have bands that reach past the body; the clip keeps their
    // fills off the toggle row and the header.
    painter.setClipRect(QRect(0, zones.BodyTop, FRail.width(), zones.BodyBottom - zones.BodyTop));
    for (int i = 0; i < FRail.FItems.Count(); ++i)
    {
        const TFluentSidebarItem* item = FRail.FItems.GetItem(i);
        if (!item->Visible() || !FRail.InBody(item))
            continue;
        // ItemBand is empty for a hidden or unknown item; this one is visible and in the body, so
        // it has a value.
        const QRect band = *FRail.ItemBand(i);
        if (item->Kind() == TFluentSidebarItemKind::sikSeparator)
            PaintSeparator(painter, colors, band);
        else if (item->Kind() == TFluentSidebarItemKind::sikGroupHeader)
            PaintGroupHeader(painter, colors, item, band);
        else
            PaintItem(painter, colors, i, band, i == FRail.FSelectedIndex,
                      i == FRail.FHoverIndex && i != FRail.FPressedIndex, i == FRail.FPressedIndex);
    }
    painter.restore();

    bool footers = false;
    for (int i = FRail.FItems.Count() - 1; i >= 0; --i)
    {
        const TFluentSidebarItem* item = FRail.FItems.GetItem(i);
        if (!item->Visible() || FRail.InBody(item))
            continue;
        // Of the bottom rows a footer can be shown as selected; a command is a plain button.
        const bool footer = item->Kind() == TFluentSidebarItemKind::sikFooter;
        footers = footers || footer;
        PaintItem(painter, colors, i, *FRail.ItemBand(i), footer && i == FRail.FSelectedIndex,
                  i == FRail.FHoverIndex && i != FRail.FPressedIndex, i == FRail.FPressedIndex);
    }
    // Drawn after the bottom rows, because BodyBottom is the first line below the body and their
    // fills would cover it.
    if (footers || zones.ContentHeight > zones.BodyBottom - zones.BodyTop)
        painter.fillRect(QRect(FRail.Scaled(FRail.FIconLeft), zones.BodyBottom,
                               FRail.width() - 2 * FRail.Scaled(FRail.FIconLeft), 1),
                         BlendColor(colors.Background, colors.Foreground, 0.18f));
    PaintScrollBar(painter, colors);
    // Comes last so that no row fill hides the bar on its way from one row to the other.
    if (FRail.FAccentAnim.Running)
        PaintAccentBar(painter, FRail.AccentStripTop(), FRail.FAccentAnim.RowHeight, colors.Accent);
}
