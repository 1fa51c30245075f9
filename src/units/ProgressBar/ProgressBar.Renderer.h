// Paints the percent bar of a list cell in one of seven styles, coloured by value or in the style's
// colours, with rounded corners and partial opacity. Sizes are given at 96 dpi and scaled to the
// list's pixels per inch.
#pragma once

#include "ProgressBar.Options.h"

#include <QColor>
#include <QRect>

class QPainter;

enum class TCellBarFill : uint8_t
{
    cbfAuto,   // colour by value
    cbfCustom, // a given colour
    cbfMuted   // the style's shadow colour
};

// Green from 75, yellow from 50, orange from 25, red below.
QColor HeatColorForPercent(double percent);

// The bar beside a cell's text of textWidth pixels: with reserveRight (right- or centre-aligned text)
// it takes the left part, else the right part; empty when narrower than two margins.
QRect CellBarRect(const QRect& cell, int margin, int textWidth, bool reserveRight);

// The blocks of a segmented bar of the given width.
struct TCellBarSegments
{
    int Count = 0;  // blocks
    int Width = 0;  // of each block
    int Gap = 0;    // between blocks
    int Offset = 0; // of the first block from the bar's left
    int Lit = 0;    // blocks in the bar's colour
};

class TCellBarRenderer
{
public:
    TCellBarRenderer() = default;

    TCellBarStyle Style = TCellBarStyle::cbsNone;
    bool Colored = false;
    bool Rounded = true;
    int32_t Opacity = 0;

    void ApplyOptions(const TProgressBarOptions& options);
    // The list paints the bar before the cell's text.
    bool DrawsBehindText() const { return Style == TCellBarStyle::cbsFilled; }
    bool DrawsIndicator() const { return Style != TCellBarStyle::cbsNone; }
    // Whether the style covers the cell (or runs along its bottom) rather than standing beside the text.
    bool TakesWholeCell() const;

    // The bar with the renderer's options; percent is clamped to 0..100. With invertColors a high value
    // gets the colour of a low one. A positive text inset moves the framed styles' left edge right.
    void Draw(QPainter& painter, const QRect& cell, float percent, int pixelsPerInch, bool invertColors,
              int textInset) const;
    // A preview of a style with the renderer's colour and corner options, at full opacity.
    void DrawPreview(QPainter& painter, const QRect& cell, float percent, int pixelsPerInch, TCellBarStyle style,
                     bool invertColors) const;
    // The bar in a given fill mode (and colour, for cbfCustom), not inverted.
    void Draw(QPainter& painter, const QRect& cell, float percent, int pixelsPerInch, TCellBarFill fill, QRgb fillColor,
              int textInset) const;

    // Gradient and heat map fall back to classic unless coloured by value.
    TCellBarStyle EffectiveBarStyle(TCellBarStyle style, TCellBarFill fill = TCellBarFill::cbfAuto) const;
    QColor BarColor(double percent, bool invert, TCellBarFill fill = TCellBarFill::cbfAuto, QRgb fillColor = 0) const;
    int BarCornerRadius(int height, int pixelsPerInch) const;
    static TCellBarSegments Segments(int width, double percent, int pixelsPerInch);
    // The alpha (of 255) a heat-map tint is blended with.
    int HeatMapAlpha() const;

private:
    void DrawBarStyle(QPainter& painter, QRect rect, double percent, int pixelsPerInch, TCellBarStyle style,
                      bool invert, int inset, TCellBarFill fill, QRgb fillColor) const;
    void DrawFramed(QPainter& painter, const QRect& bar, int filled, int radius, const QColor& colour) const;
    void DrawGradient(QPainter& painter, const QRect& bar, int filled, int radius, bool invert) const;
    void DrawStyled(QPainter& painter, const QRect& cell, float percent, int pixelsPerInch, bool invertColors,
                    int textInset, TCellBarFill fill, QRgb fillColor, bool withOpacity) const;
};
