// Colour arithmetic, the light/dark decision and the status palette shared by every drawing routine.
// Colours are QColor; an "alpha colour" as a 32-bit number is QRgb (alpha in bits 24-31, then red,
// green, blue). Light or dark is decided at each call from the application palette's window colour,
// so the palette follows the active style without a stored setting.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <cstdint>

class QFontMetricsF;
class QPainter;
class QRect;
class QRectF;

// (0.2126 R + 0.7152 G + 0.0722 B) / 255.
float GetLuminance(const QColor& color);
// The luminance of a colour of the application palette (active group).
float SystemColorLuminance(QPalette::ColorRole role);
// True when the palette's window colour is darker than mid grey.
bool IsDarkTheme();

// Channel-wise from + (to - from) x factor, alpha included; the factor is limited to 0..1 and each
// channel rounded halves to even.
QColor BlendColors(const QColor& from, const QColor& to, double factor);
// Red, green and blue each moved by delta and limited to 0..255; alpha stays.
QColor AdjustBrightness(const QColor& color, int delta);

// Windows colour values (red in the low byte) to and from alpha colours.
QRgb ColorToAlphaColor(uint32_t color, uint8_t alpha);
QRgb ColorToOpaqueAlphaColor(uint32_t color);
uint32_t AlphaToTColor(QRgb color);

// A palette colour, opaque or with the given alpha.
QColor SystemAlphaColor(QPalette::ColorRole role);
QColor SystemAlphaColorWithAlpha(QPalette::ColorRole role, uint8_t alpha);

// A background that stands apart from the colour: the window colour when it differs enough in
// luminance, else the colour nudged towards white (dark colours) or black (light ones).
QColor ContrastBackgroundColor(const QColor& color);
// The palette's text colour blended 30 % towards the colour.
QColor MutedTextColor(const QColor& color);
// White on dark colours, black on light ones.
QColor ContrastTextColor(const QColor& color);
// The contrast ratio of two opaque colours by their relative luminance (sRGB), from 1 (same) to 21.
double ContrastRatio(const QColor& first, const QColor& second);
// The colour blended as far towards the background as keeps the given contrast with it (the colour itself
// when even that falls short).
QColor ColorWithContrast(const QColor& color, const QColor& background, double minRatio);
// The contrast every text keeps with its background (WCAG's 4.5:1 for normal text).
constexpr double MinTextContrast = 4.5;
// A faded text colour as it is when it keeps MinTextContrast with the background; else the text colour faded only as
// far as keeps it.
QColor ReadableTextColor(const QColor& faded, const QColor& text, const QColor& background);

// "#RGB", "ARGB", "RRGGBB", "AARRGGBB", with "#" or "0x" in front or not; empty gives 0.
// Throws EArgumentException for a non-hex digit or another length.
QRgb HexToAlphaColor(const QString& text);

// The status palette, in the variant of the current light or dark style.
QColor StatusGoodColor();
QColor StatusWarningColor();
QColor StatusBadColor();
QColor StatusInfoColor();

// The text cut at the end with "…" to fit the maximum width; the text unchanged when it fits.
// width receives the width of the result (0 for an empty one).
QString EllipsizeText(const QString& text, const QFontMetricsF& metrics, double maxWidth, double& width);
// The same, cut before the last word, which stays whole ("Heaviest pr… memory"): for titles that start alike and
// would read the same cut at the end. Cut at the end when the last word and a letter before it do not fit.
QString EllipsizeBeforeLastWord(const QString& text, const QFontMetricsF& metrics, double maxWidth, double& width);

// A rounded progress bar of the given height, centred vertically in the rectangle: a track, a
// gradient fill at least as wide as its rounded ends, a gloss on the fill's upper half and a border,
// in the colours of the current light or dark style.
void DrawPercentBar(QPainter& painter, const QRectF& rect, double percent, int barHeight);

// Fills the rectangle with the colour at the given opacity (nothing for alpha 0).
void BlendFillRect(QPainter& painter, const QRect& rect, const QColor& color, uint8_t alpha);
