// The parts of the inspector's hero card, drawn with a painter in 96-dpi units: the background with its
// bottom rule, the block of headline metric rows at the right (caption, value, trend sparkline, verdict
// mark), text placed by its top edge, pills with and without a count, and grey placeholders while no
// data has arrived. Stateless routines plus a font cache; the frame supplies the colours.
// Main thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

class QFontMetricsF;
class QPainter;

struct THeroMetric
{
    QString Caption;
    QString Value;       // empty: no value yet (a placeholder is drawn)
    QString ValueWidest; // optional text whose width the value column reserves
    QList<double> Trend; // oldest first
    QColor CaptionColor;
    QColor ValueColor;
    QColor TrendColor; // drawn opaque
    QImage MarkImage;  // verdict mark drawn 16 x 16 before the caption; null for none
};

// The placeholder grey: grey 128 at alpha 32.
constexpr QRgb PlateSkeletonFill = 0x20808080;

// The cached font of that weight and size (in 96-dpi pixels).
QFont PlateFont(bool semibold, double size);
// Clears with the window colour and draws the bottom rule; the right limit of the content.
double PaintPlateBackground(QPainter& painter, const QRectF& rect);
double PillRowCenterY(const QRectF& rect);
// Draws the text so that its ascent line lies on y.
void DrawTextAtTop(QPainter& painter, const QString& text, double x, double y, const QFont& font, const QColor& color);
// The baseline that centres a line of that font on y.
double CenteredBaseline(double y, const QFontMetricsF& metrics);
double MetricRowCenterY(const QRectF& rect, int index);
// All metric rows against the right limit; the x where the block begins minus 8 (the title's right
// limit), or right when there are no metrics.
double DrawMetricRows(QPainter& painter, const QRectF& rect, double left, double right,
                      const QList<THeroMetric>& metrics);
void DrawMetricRow(QPainter& painter, double left, double right, double centerY, double stripWidth, double markWidth,
                   double valueWidth, const THeroMetric& metric, const QFont& captionFont, const QFont& valueFont);
// A pill; the x for the next pill, or x unchanged when it did not fit (nothing drawn).
double DrawPill(QPainter& painter, double x, double centerY, const QString& text, const QColor& color,
                const QFont& font, double maxRight, bool filled);
// A pill with a count after a separator; same result convention.
double DrawCountPill(QPainter& painter, double x, double centerY, const QString& text, int32_t count,
                     const QColor& color, const QFont& font, const QFont& countFont, double maxRight);
// Placeholder bars of 64, 80 and 56 in the pill row, as many as fit.
void DrawSkeletonPills(QPainter& painter, double x, double centerY, const QFont& font, double maxRight);
// At least two values are finite.
bool HasTrend(const QList<double>& values);
// A 31-bit rolling hash of the rounded values (NaN and infinities count alike).
int32_t TrendSignature(const QList<double>& values);
