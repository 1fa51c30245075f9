// What a summary card draws (its snapshot and threshold markers) and the sparkline: a small line or bar
// history of values drawn into a rectangle, used by the cards and by other compact views.
#pragma once

#include "Common.DateTime.h"

#include <QList>
#include <QRgb>
#include <QString>

#include <cstdint>
#include <optional>

class QPainter;
class QRectF;

enum class TSparklineMode
{
    smLine,
    smBars
};

struct TSparklineStyle
{
    TSparklineMode Mode = TSparklineMode::smLine;
    QRgb StrokeColor = 0;
    float StrokeWidth = 1.5f;
    QRgb FillColor = 0;     // 0: no area fill
    QRgb BaselineColor = 0; // flat line when fewer than two values are finite; 0: none
    float BarSpacingPx = 1;
    float BarWidthPx = 0; // 0 or less: the bars share the width
    QList<double> VisibleYAnchors;
    float OlderAlpha = 0;
    int32_t WindowStartIdx = 0; // values before it are drawn faded
};

struct TGraphKPIThreshold
{
    double Value = 0;
    QString Caption;
    QRgb Color = 0;
};

struct TGraphKPICardSnapshot
{
    QString Title;
    QString Description;
    QString SubjectText;
    QString ValueText;
    QString DeltaText;
    QRgb AccentColor = 0;
    bool AccentIsAlert = false;
    QList<double> History;
    QList<double> History2;
    QRgb Accent2Color = 0; // 0: AccentColor at alpha 0x9C
    bool HasProgress = false;
    float Progress = 0;
    QString MinText;
    QString MaxText;
    QString AvgText;
    QString MinTimeText;
    QString MaxTimeText;
    QString UnitSuffix;
    // For a card too narrow for the texts above: the figure written shorter (fewer decimals, a pair's unit
    // once), and the Min / Avg / Max numbers without a unit, in the unit of the figure. Empty: the card
    // shortens nothing itself but leaves the unit suffix out of the statistics.
    QString ValueShortText;
    QString MinShortText;
    QString AvgShortText;
    QString MaxShortText;
    QString MetricName;
    QList<TGraphKPIThreshold> Thresholds;
    double WorstValue = 0;
    TDateTime WorstAt = 0;
    bool HasWorst = false;
};

// Minimum and maximum over the finite values and anchors, widened by 0.5 each way when flatter than
// 1e-9; none without a finite value.
struct TSparklineRange
{
    double Min = 0;
    double Max = 0;
};
std::optional<TSparklineRange> SparklineRange(const QList<double>& values, const QList<double>& anchors);
// The y of a value inside a rectangle for a range.
double SparklineValueY(const QRectF& rect, const TSparklineRange& range, double value);
// The colour with its alpha scaled by the factor (clamped to 0..1, alpha rounded).
QRgb ScaleAlpha(QRgb color, double factor);
QRgb WithAlpha(QRgb color, int alpha);

void DrawSparkline(QPainter& painter, const QRectF& rect, const QList<double>& values, const TSparklineStyle& style);

// Title alone, or the title, an empty line and the description wrapped at 36 characters.
QString KPICardHint(const QString& title, const QString& description);
