/*
 * Paints a percent value as a bar in a list cell, in one of several styles. ApplyOptions copies
 * the look into the renderer. Both Draw overloads go through DrawStyled, which clamps the value,
 * settles the style and sets the opacity, and then DrawBarStyle works out the geometry and either
 * fills it directly or calls DrawFramed or DrawGradient. DrawPreview enters at DrawBarStyle with a
 * style of the caller's choice. The drawing helpers change pen, brush and render hints freely,
 * because the two callers of DrawBarStyle save and restore the painter.
 */
#include "ProgressBar.Renderer.h"

#include "Common.Math.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace ProgressBarRenderer
{
// The same red, yellow and green that HeatColorForPercent returns, so both scales agree at their
// ends.
const QColor GradientLow(0xEF, 0x44, 0x44);
const QColor GradientMiddle(0xEA, 0xB3, 0x08);
const QColor GradientHigh(0x22, 0xC5, 0x5E);

int Scaled(int value, int pixelsPerInch)
{
    // Sizes are given for 96 ppi: 3 becomes 6 at 192 ppi. A zero or negative resolution counts as
    // 96.
    return MulDiv(value, pixelsPerInch > 0 ? pixelsPerInch : 96, 96);
}

int RoundEven(double value)
{
    return int(RoundHalfEven(value));
}

QColor ButtonFace()
{
    // This and the two colours below are read from the palette on each call, so a changed palette
    // shows on the next paint.
    return QGuiApplication::palette().color(QPalette::Button);
}

QColor ButtonShadow()
{
    return QGuiApplication::palette().color(QPalette::Dark);
}

QColor Highlight()
{
    return QGuiApplication::palette().color(QPalette::Highlight);
}

// The rounded branch leaves its pen and brush set on the painter, so callers choose their own
// before drawing an outline.
void FillShape(QPainter& painter, const QRect& rect, int radius, const QColor& colour)
{
    if (radius > 0)
    {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(rect), radius, radius);
    }
    else
        painter.fillRect(rect, colour);
}
} // namespace ProgressBarRenderer

using namespace ProgressBarRenderer;

// Each limit belongs to the upper band: 75 is green, 74.9 yellow, 50 yellow, 25 orange, and
// anything lower red.
QColor HeatColorForPercent(double percent)
{
    if (percent >= 75)
        return QColor(0x22, 0xC5, 0x5E);
    if (percent >= 50)
        return QColor(0xEA, 0xB3, 0x08);
    if (percent >= 25)
        return QColor(0xF9, 0x73, 0x16);
    return QColor(0xEF, 0x44, 0x44);
}

// Splits a cell between bar and text, with the text on the right when reserveRight is set. For a
// cell 100 wide at 0, margin 3 and text 30, the bar runs from 3 up to 64, or from 36 up to 97 with
// the text on the left; it is 61 wide both ways. A bar narrower than two margins gives an empty
// rectangle.
QRect CellBarRect(const QRect& cell, int margin, int textWidth, bool reserveRight)
{
    int left = cell.left();
    int right = cell.left() + cell.width(); // exclusive
    if (reserveRight)
    {
        left = cell.left() + margin;
        right = cell.left() + cell.width() - 2 * margin - textWidth;
    }
    else
    {
        left = cell.left() + 2 * margin + textWidth;
        right = cell.left() + cell.width() - margin;
    }
    if (right - left < 2 * margin)
        return QRect();
    return QRect(left, cell.top(), right - left, cell.height());
}

void TCellBarRenderer::ApplyOptions(const TProgressBarOptions& options)
{
    Style = options.Style;
    Colored = options.Colored;
    Rounded = options.Rounded;
    Opacity = options.Opacity;
}

bool TCellBarRenderer::TakesWholeCell() const
{
    // Asks for the effective style, so a heat map with Colored off counts as classic and returns
    // false.
    const TCellBarStyle style = EffectiveBarStyle(Style);
    return style == TCellBarStyle::cbsFlat || style == TCellBarStyle::cbsHeatMap || style == TCellBarStyle::cbsFilled ||
           style == TCellBarStyle::cbsNone;
}

TCellBarStyle TCellBarRenderer::EffectiveBarStyle(TCellBarStyle style, TCellBarFill fill) const
{
    // Gradient and heat map carry their meaning in the value colours. With colouring off, or a
    // muted or custom fill, those colours are not wanted and the classic bar stands in.
    if ((style == TCellBarStyle::cbsGradient || style == TCellBarStyle::cbsHeatMap) &&
        !(Colored && fill == TCellBarFill::cbfAuto))
        return TCellBarStyle::cbsClassic;
    return style;
}

QColor TCellBarRenderer::BarColor(double percent, bool invert, TCellBarFill fill, QRgb fillColor) const
{
    // The order of the tests is the priority: muted wins over everything, and with Colored off
    // even a custom colour gives way to the highlight colour. Inverting mirrors the scale, so 65
    // is coloured as 35, which is orange.
    if (fill == TCellBarFill::cbfMuted)
        return ButtonShadow();
    if (!Colored)
        return Highlight();
    if (fill == TCellBarFill::cbfCustom)
        return QColor::fromRgba(fillColor);
    return HeatColorForPercent(invert ? 100 - percent : percent);
}

int TCellBarRenderer::BarCornerRadius(int height, int pixelsPerInch) const
{
    // Limited to half the height so the corners fit: a bar 4 high at 96 ppi gets radius 2, not 3.
    return Rounded ? std::min(Scaled(3, pixelsPerInch), height / 2) : 0;
}

// Fits up to ten equal blocks into the width. For width 100 at 96 ppi the gap is 2, the blocks are
// 8 wide, and the 2 pixels left over give an offset of 1; at 42 % four blocks are lit. Width 20
// holds seven blocks of 1 pixel.
TCellBarSegments TCellBarRenderer::Segments(int width, double percent, int pixelsPerInch)
{
    TCellBarSegments segments;
    segments.Gap = Scaled(2, pixelsPerInch);
    // The largest count that still leaves each block at least one pixel wide, gaps included.
    const int count = std::min((width + segments.Gap) / (segments.Gap + 1), 10);
    if (count <= 0)
        return segments;
    const int block = (width - (count - 1) * segments.Gap) / count;
    if (block <= 0)
        return segments;
    segments.Count = count;
    segments.Width = block;
    segments.Offset = (width - (count - 1) * segments.Gap - block * count) / 2;
    segments.Lit = RoundEven(percent / 100 * count);
    // A small value such as 1 % would round to no block; one is lit so that it differs from zero.
    if (percent > 0)
        segments.Lit = std::max(segments.Lit, 1);
    return segments;
}

int TCellBarRenderer::HeatMapAlpha() const
{
    // At full opacity the tint has alpha 64 of 255, so the text stays readable; 80 % gives 51.
    return MulDiv(64, Opacity, 100);
}

void TCellBarRenderer::Draw(QPainter& painter, const QRect& cell, float percent, int pixelsPerInch, bool invertColors,
                            int textInset) const
{
    // The fill colour 0 is unused here, as BarColor reads it only for a custom fill.
    DrawStyled(painter, cell, percent, pixelsPerInch, invertColors, textInset, TCellBarFill::cbfAuto, 0, true);
}

void TCellBarRenderer::Draw(QPainter& painter, const QRect& cell, float percent, int pixelsPerInch, TCellBarFill fill,
                            QRgb fillColor, int textInset) const
{
    DrawStyled(painter, cell, percent, pixelsPerInch, false, textInset, fill, fillColor, true);
}

void TCellBarRenderer::DrawPreview(QPainter& painter, const QRect& cell, float percent, int pixelsPerInch,
                                   TCellBarStyle style, bool invertColors) const
{
    painter.save();
    // The style still passes through EffectiveBarStyle, so with Colored off the gradient preview
    // looks classic. Painter opacity is not applied, but the heat map's tint follows the Opacity
    // option.
    DrawBarStyle(painter, cell, std::clamp(double(percent), 0.0, 100.0), pixelsPerInch, EffectiveBarStyle(style),
                 invertColors, 0, TCellBarFill::cbfAuto, 0);
    painter.restore();
}

void TCellBarRenderer::DrawStyled(QPainter& painter, const QRect& cell, float percent, int pixelsPerInch,
                                  bool invertColors, int textInset, TCellBarFill fill, QRgb fillColor,
                                  bool withOpacity) const
{
    if (cell.width() <= 0 || cell.height() <= 0)
        return;
    // Keeps the filled width within the bar: 130 is drawn as 100 and -5 as 0.
    const double p = std::clamp(double(percent), 0.0, 100.0);
    const TCellBarStyle style = EffectiveBarStyle(Style, fill);
    painter.save();
    // The heat map has its own transparency; the others are blended at the chosen opacity.
    if (withOpacity && Opacity < 100 && style != TCellBarStyle::cbsHeatMap)
        painter.setOpacity(std::lround(std::clamp(Opacity, 0, 100) * 2.55) / 255.0);
    DrawBarStyle(painter, cell, p, pixelsPerInch, style, invertColors, textInset, fill, fillColor);
    painter.restore();
}

// Paints three layers: the empty bar, the filled part, and the outline on top so that it covers
// the edges of both.
void TCellBarRenderer::DrawFramed(QPainter& painter, const QRect& bar, int filled, int radius,
                                  const QColor& colour) const
{
    painter.setRenderHint(QPainter::Antialiasing, radius > 0);
    FillShape(painter, bar, radius, ButtonFace());
    if (filled > 0)
    {
        // A fill narrower than both corners would hardly show, so with radius 2 a fill of 1 pixel
        // is widened to 4.
        if (radius > 0 && filled <= 2 * radius)
            filled = 2 * radius;
        // The filled part keeps the rounded left end and is cut straight at the value.
        painter.save();
        painter.setClipRect(QRect(bar.left(), bar.top(), filled, bar.height()), Qt::IntersectClip);
        FillShape(painter, bar, radius >= 1 ? radius : 0, colour);
        painter.restore();
    }
    painter.setPen(ButtonShadow());
    painter.setBrush(Qt::NoBrush);
    // Moved in by half a pixel, so a one-pixel pen runs through pixel centres and stays inside the
    // bar.
    const QRectF outline = QRectF(bar).adjusted(0.5, 0.5, -0.5, -0.5);
    if (radius > 0)
        painter.drawRoundedRect(outline, radius, radius);
    else
        painter.drawRect(outline);
}

void TCellBarRenderer::DrawGradient(QPainter& painter, const QRect& bar, int filled, int radius, bool invert) const
{
    painter.setRenderHint(QPainter::Antialiasing, radius > 0);
    FillShape(painter, bar, radius, ButtonFace());
    if (filled > 0)
    {
        if (radius > 0)
            filled = std::max(2 * radius, filled);
        // The whole scale spans the bar; the value reveals it up to its end.
        QLinearGradient gradient(bar.left(), 0, bar.left() + bar.width(), 0);
        // Inverting swaps the two ends; yellow stays in the middle.
        gradient.setColorAt(0, invert ? GradientHigh : GradientLow);
        gradient.setColorAt(0.5, GradientMiddle);
        gradient.setColorAt(1, invert ? GradientLow : GradientHigh);
        painter.save();
        painter.setClipRect(QRect(bar.left(), bar.top(), filled, bar.height()), Qt::IntersectClip);
        // The fill below is a plain rectangle, so the rounded clip is what keeps it out of the
        // corners.
        if (radius > 0)
        {
            QPainterPath rounded;
            rounded.addRoundedRect(QRectF(bar.adjusted(0, 0, 1, 1)), radius, radius);
            painter.setClipPath(rounded, Qt::IntersectClip);
        }
        painter.fillRect(bar, gradient);
        painter.restore();
    }
    painter.setPen(ButtonShadow());
    painter.setBrush(Qt::NoBrush);
    const QRectF outline = QRectF(bar).adjusted(0.5, 0.5, -0.5, -0.5);
    if (radius > 0)
        painter.drawRoundedRect(outline, radius, radius);
    else
        painter.drawRect(outline);
}

void TCellBarRenderer::DrawBarStyle(QPainter& painter, QRect rect, double percent, int pixelsPerInch,
                                    TCellBarStyle style, bool invert, int inset, TCellBarFill fill,
                                    QRgb fillColor) const
{
    const bool framed = style == TCellBarStyle::cbsModern || style == TCellBarStyle::cbsClassic ||
                        style == TCellBarStyle::cbsSegmented || style == TCellBarStyle::cbsGradient;
    // Framed styles start after the text inset and keep their right edge. The others ignore the
    // inset, since they lie behind or below the text.
    if (framed && inset > 0)
    {
        rect.setLeft(rect.left() + inset);
        if (rect.width() < 1)
            return;
    }
    const QColor colour = BarColor(percent, invert, fill, fillColor);
    const int margin = Scaled(3, pixelsPerInch);
    switch (style)
    {
    case TCellBarStyle::cbsNone:
        return;
    case TCellBarStyle::cbsFlat:
    {
        const int height = Scaled(3, pixelsPerInch);
        // One scaled pixel stays free below the line: in a cell 20 high at 96 ppi it covers rows
        // 16 to 18.
        const int bottom = rect.top() + rect.height() - Scaled(1, pixelsPerInch);
        const QRect bar(rect.left(), bottom - height, rect.width(), height);
        painter.fillRect(bar, ButtonFace());
        const int filled = RoundEven(bar.width() * percent / 100);
        if (filled > 0)
            painter.fillRect(QRect(bar.left(), bar.top(), filled, bar.height()), colour);
        return;
    }
    case TCellBarStyle::cbsModern:
    {
        const int height = Scaled(4, pixelsPerInch);
        const QRect bar(rect.left(), rect.top() + (rect.height() - height) / 2, rect.width(), height);
        DrawFramed(painter, bar, RoundEven(bar.width() * percent / 100), BarCornerRadius(height, pixelsPerInch),
                   colour);
        return;
    }
    case TCellBarStyle::cbsClassic:
    case TCellBarStyle::cbsGradient:
    {
        const QRect bar = rect.adjusted(0, margin, 0, -margin);
        // Less than 4 pixels between the margins is too little for a framed bar, so nothing is
        // drawn.
        if (bar.height() < 4)
            return;
        const int filled = RoundEven(bar.width() * percent / 100);
        const int radius = BarCornerRadius(bar.height(), pixelsPerInch);
        if (style == TCellBarStyle::cbsGradient)
            DrawGradient(painter, bar, filled, radius, invert);
        else
            DrawFramed(painter, bar, filled, radius, colour);
        return;
    }
    case TCellBarStyle::cbsSegmented:
    {
        const QRect bar = rect.adjusted(0, margin, 0, -margin);
        if (bar.height() < 4)
            return;
        const TCellBarSegments segments = Segments(bar.width(), percent, pixelsPerInch);
        // Unlit blocks are painted too, in the button colour, so the full scale stays visible.
        for (int i = 0; i < segments.Count; ++i)
            painter.fillRect(QRect(bar.left() + segments.Offset + i * (segments.Width + segments.Gap), bar.top(),
                                   segments.Width, bar.height()),
                             i < segments.Lit ? colour : ButtonFace());
        return;
    }
    case TCellBarStyle::cbsHeatMap:
    {
        // The tint covers the whole cell whatever the value, so zero has to be left out here or it
        // would be coloured as well.
        if (Opacity <= 0 || percent <= 0)
            return;
        QColor tint = colour;
        tint.setAlpha(HeatMapAlpha());
        painter.fillRect(rect, tint);
        return;
    }
    case TCellBarStyle::cbsFilled:
    {
        const int filled = RoundEven(rect.width() * percent / 100);
        // Unlike the segmented bar, a value that rounds to no pixels draws nothing: 0.3 % of a
        // cell 100 wide leaves it empty.
        if (percent <= 0 || filled <= 0)
            return;
        painter.fillRect(QRect(rect.left(), rect.top(), filled, rect.height()), colour);
        return;
    }
    }
}
