/*
 * Derives drawing colours from the application palette, converts colour numbers and hex text,
 * shortens text to a width and paints a percentage bar. Palette reads go through one helper, and
 * the window colour's luminance picks the dark or light variant for the status colours and the
 * bar. Two measures of brightness exist side by side: GetLuminance for quick dark-or-light choices
 * and ContrastRatio for the legibility of text. Nothing is kept between calls, and the painting
 * functions leave the painter's state as they found it.
 */
#include "Common.Graphics.h"

#include <cmath>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.Math.h"
#include "LangChanger.Core.h"

namespace CommonGraphics
{
// Without an application object, or with a plain QCoreApplication, the cast gives null and a
// default-constructed palette stands in, so the colour functions also work in a console program.
QPalette CurrentPalette()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::palette() : QPalette();
}

int ClampChannel(int value)
{
    return qBound(0, value, 255);
}

// Upper limit of the corner radius; a bar lower than 8 units uses half its height instead.
constexpr double MaxBarRadius = 4.0;

// QColor::fromRgb ignores the top byte, so the result is opaque whatever alpha the two numbers
// carry.
QColor Themed(QRgb dark, QRgb light)
{
    return QColor::fromRgb(IsDarkTheme() ? dark : light);
}
} // namespace CommonGraphics

// Weighs the channels as stored, without undoing the sRGB curve as ContrastRatio does. Grey 127
// gives 0.498 and counts as dark at the 0.5 threshold, grey 128 gives 0.502 and counts as light.
// Alpha plays no part.
float GetLuminance(const QColor& color)
{
    return float((0.2126 * color.red() + 0.7152 * color.green() + 0.0722 * color.blue()) / 255.0);
}

float SystemColorLuminance(QPalette::ColorRole role)
{
    return GetLuminance(CommonGraphics::CurrentPalette().color(QPalette::Active, role));
}

bool IsDarkTheme()
{
    return SystemColorLuminance(QPalette::Window) < 0.5f;
}

QColor BlendColors(const QColor& from, const QColor& to, double factor)
{
    // With the factor limited, a channel cannot leave the range between its two ends, so the
    // result needs no clamping. Halfway from 0 to 255 is 127.5 and becomes 128; halfway from 0 to
    // 253 is 126.5 and becomes 126.
    factor = qBound(0.0, factor, 1.0);
    auto channel = [factor](int a, int b) { return int(RoundHalfEven(a + (b - a) * factor)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()),
                  channel(from.alpha(), to.alpha()));
}

QColor AdjustBrightness(const QColor& color, int delta)
{
    using CommonGraphics::ClampChannel;
    // Clamping per channel can shift the hue near the limits: (250, 100, 0) moved by 40 becomes
    // (255, 140, 40).
    return QColor(ClampChannel(color.red() + delta), ClampChannel(color.green() + delta),
                  ClampChannel(color.blue() + delta), color.alpha());
}

QRgb ColorToAlphaColor(uint32_t color, uint8_t alpha)
{
    // The byte order is reversed on the way: 0x0080FF yields red 255, green 128, blue 0. Bits
    // 24-31 of the input are ignored.
    return qRgba(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF), alpha);
}

QRgb ColorToOpaqueAlphaColor(uint32_t color)
{
    return ColorToAlphaColor(color, 255);
}

// Alpha is dropped, so a caller converting back through ColorToAlphaColor has to supply it again.
uint32_t AlphaToTColor(QRgb color)
{
    return uint32_t(qRed(color)) | (uint32_t(qGreen(color)) << 8) | (uint32_t(qBlue(color)) << 16);
}

QColor SystemAlphaColor(QPalette::ColorRole role)
{
    return SystemAlphaColorWithAlpha(role, 255);
}

QColor SystemAlphaColorWithAlpha(QPalette::ColorRole role, uint8_t alpha)
{
    QColor color = CommonGraphics::CurrentPalette().color(QPalette::Active, role);
    color.setAlpha(alpha);
    return color;
}

QColor ContrastBackgroundColor(const QColor& color)
{
    const QColor window = SystemAlphaColor(QPalette::Window);
    const float luminance = GetLuminance(color);
    // The threshold of 0.04 is about ten grey levels. On a white window, grey 250 differs by 0.02
    // and is darkened by 5 % to 238, while grey 200 gets the window colour.
    if (qAbs(GetLuminance(window) - luminance) >= 0.04f)
        return window;
    return luminance < 0.5f ? BlendColors(color, Qt::white, 0.1) : BlendColors(color, Qt::black, 0.05);
}

QColor MutedTextColor(const QColor& color)
{
    return BlendColors(SystemAlphaColor(QPalette::WindowText), color, 0.3);
}

double ContrastRatio(const QColor& first, const QColor& second)
{
    // Undoes the sRGB curve to get linear light before weighing the channels; alpha is not
    // considered.
    const auto relative = [](const QColor& color)
    {
        const auto channel = [](double value)
        { return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
    };
    const double a = relative(first);
    const double b = relative(second);
    // Larger over smaller makes the order of the arguments irrelevant. The 0.05 keeps the divisor
    // above zero for black and limits the ratio to 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor ColorWithContrast(const QColor& color, const QColor& background, double minRatio)
{
    // Goes from 60 % background down to 10 %, so the first hit is the most faded colour that
    // passes. Black on white with a ratio of 4.5 fails at grey 153 (2.85) and 128 (3.95) and
    // returns grey 102 (5.74).
    for (int step = 6; step > 0; --step)
    {
        const QColor blended = BlendColors(color, background, step / 10.0);
        if (ContrastRatio(blended, background) >= minRatio)
            return blended;
    }
    return color;
}

QColor ReadableTextColor(const QColor& faded, const QColor& text, const QColor& background)
{
    if (ContrastRatio(faded, background) >= MinTextContrast)
        return faded;
    return ColorWithContrast(text, background, MinTextContrast);
}

QColor ContrastTextColor(const QColor& color)
{
    return GetLuminance(color) < 0.5f ? QColor(Qt::white) : QColor(Qt::black);
}

QRgb HexToAlphaColor(const QString& text)
{
    // Upper case lets one test cover both spellings of the prefix and of the digits.
    QString digits = text.trimmed().toUpper();
    if (digits.isEmpty())
        return 0;
    if (digits.startsWith(u'#'))
        digits.remove(0, 1);
    else if (digits.startsWith(QStringLiteral("0X")))
        digits.remove(0, 2);
    // Checked here because the conversion at the end does not ask whether it succeeded.
    for (const QChar c : digits)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            throw EArgumentException(
                Format(TLangChanger::T(QStringLiteral(
                           "Invalid hex color format: \"%s\". Character \"%s\" is not a valid hex digit.")),
                       {text, QString(c)}));
    QString full;
    switch (digits.size())
    {
    // Three digits get an opaque alpha and then share the doubling of the next case: "F80" becomes
    // "FFFF8800", and "8F80" becomes "88FF8800".
    case 3:
        full = QStringLiteral("FF");
        [[fallthrough]];
    case 4:
        for (const QChar c : digits)
            full += QString(2, c);
        break;
    case 6:
        full = QStringLiteral("FF") + digits;
        break;
    case 8:
        full = digits;
        break;
    default:
        throw EArgumentException(
            Format(TLangChanger::T(
                       QStringLiteral("Invalid hex color format: \"%s\". Expected 3, 4, 6, or 8 hex digits, got %d.")),
                   {text, int(digits.size())}));
    }
    return QRgb(full.toUInt(nullptr, 16));
}

QColor StatusGoodColor()
{
    return CommonGraphics::Themed(0xFF2EA043, 0xFF0E7C3A);
}

QColor StatusWarningColor()
{
    return CommonGraphics::Themed(0xFFD29922, 0xFFB26A00);
}

QColor StatusBadColor()
{
    return CommonGraphics::Themed(0xFFF85149, 0xFFC5221F);
}

QColor StatusInfoColor()
{
    return CommonGraphics::Themed(0xFF58A6FF, 0xFF0078D4);
}

QString EllipsizeText(const QString& text, const QFontMetricsF& metrics, double maxWidth, double& width)
{
    width = 0;
    if (text.isEmpty() || maxWidth <= 0)
        return QString();
    width = metrics.horizontalAdvance(text);
    if (width <= maxWidth)
        return text;
    const QString ellipsis = QStringLiteral("\u2026");
    // Not even the ellipsis fits, so nothing is drawn and the width must not keep the full text's
    // value.
    if (metrics.horizontalAdvance(ellipsis) > maxWidth)
    {
        width = 0;
        return QString();
    }
    // Binary search for the number of characters kept, relying on longer starts being wider. With
    // 10 characters and room for 4, it tries 5, 2, 3 and 4. The bare ellipsis, known to fit, is
    // the fallback.
    QString best = ellipsis;
    int low = 1;
    int high = int(text.size());
    while (low <= high)
    {
        const int middle = (low + high) / 2;
        QString candidate = text.left(middle);
        // Blanks before the ellipsis are removed, so a cut between words reads "word…".
        while (!candidate.isEmpty() && candidate.back().isSpace())
            candidate.chop(1);
        candidate += ellipsis;
        if (metrics.horizontalAdvance(candidate) <= maxWidth)
        {
            best = candidate;
            low = middle + 1;
        }
        else
            high = middle - 1;
    }
    // Measured again because the last candidate tried may have been one that was too wide.
    width = metrics.horizontalAdvance(best);
    return best;
}

QString EllipsizeBeforeLastWord(const QString& text, const QFontMetricsF& metrics, double maxWidth, double& width)
{
    const QString trimmed = text.trimmed();
    const qsizetype blank = trimmed.lastIndexOf(u' ');
    width = metrics.horizontalAdvance(text);
    // Trimmed text has no leading blank, so a single word gives -1 here. EllipsizeText then sets
    // the width anew and also handles a maximum of zero or less.
    if (width <= maxWidth || blank <= 0)
        return EllipsizeText(text, metrics, maxWidth, width);
    const QString tail = QStringLiteral("\u2026 ") + trimmed.mid(blank + 1);
    QString best;
    // The longest start that fits before the tail, cut at a letter.
    int low = 1;
    // Ending at the last blank keeps the start from running into the word that the tail already
    // holds.
    int high = int(blank);
    while (low <= high)
    {
        const int middle = (low + high) / 2;
        QString candidate = trimmed.left(middle);
        while (!candidate.isEmpty() && candidate.back().isSpace())
            candidate.chop(1);
        candidate += tail;
        if (metrics.horizontalAdvance(candidate) <= maxWidth)
        {
            best = candidate;
            low = middle + 1;
        }
        else
            high = middle - 1;
    }
    // Unlike in EllipsizeText, best starts empty, which marks that no start fitted beside the
    // tail.
    if (best.isEmpty())
        return EllipsizeText(text, metrics, maxWidth, width);
    width = metrics.horizontalAdvance(best);
    return best;
}

void DrawPercentBar(QPainter& painter, const QRectF& rect, double percent, int barHeight)
{
    const double p = qBound(0.0, percent, 100.0);
    const bool dark = IsDarkTheme();
    const double width = rect.width();
    // Relative to the rectangle, as the painter is translated to its corner below.
    const double top = (rect.height() - barHeight) / 2.0;
    const QRectF track(0, top, width, barHeight);
    const double radius = qMin(CommonGraphics::MaxBarRadius, barHeight / 2.0);

    const QColor accent = SystemAlphaColor(QPalette::Highlight);
    const QColor fillTop = AdjustBrightness(accent, dark ? 40 : 30);
    const QColor fillBottom = AdjustBrightness(accent, dark ? -20 : -30);
    const QColor trackColor = SystemAlphaColorWithAlpha(QPalette::Button, dark ? 80 : 120);
    const QColor borderColor = SystemAlphaColorWithAlpha(QPalette::Dark, dark ? 60 : 80);
    // Half a unit inwards, a pen of width 1 stays within the track instead of straddling its edge.
    const QRectF inset = track.adjusted(0.5, 0.5, -0.5, -0.5);
    const double insetRadius = qMax(0.0, radius - 0.5);

    painter.save();
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, radius, radius);
    // Drawn before the fill, so this line stays visible just along the unfilled part.
    if (dark)
    {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0, 0, 0, 30), 1.0));
        painter.drawRoundedRect(inset, insetRadius, insetRadius);
    }
    if (p > 0)
    {
        // At 1 % of a bar 200 wide and 8 high, the fill would be 2 wide; it is raised to 8 so that
        // both rounded ends have room.
        const QRectF fill(track.left(), track.top(), qMax(width * p / 100.0, 2 * radius), track.height());
        QLinearGradient gradient(fill.topLeft(), fill.bottomLeft());
        gradient.setColorAt(0, fillTop);
        gradient.setColorAt(1, fillBottom);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(fill, radius, radius);

        // The inner save confines the clip and the disabled antialiasing to the gloss; the border
        // below needs neither.
        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(fill, radius, radius);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setClipPath(clip, Qt::IntersectClip);
        const QRectF upper(fill.left(), fill.top(), fill.width(), fill.height() / 2.0);
        QLinearGradient gloss(upper.topLeft(), upper.bottomLeft());
        gloss.setColorAt(0, QColor(255, 255, 255, 60));
        gloss.setColorAt(1, QColor(255, 255, 255, 0));
        painter.fillRect(upper, gloss);
        painter.restore();
    }
    // The border comes last, over fill and gloss. Without clearing the brush, the gradient would
    // be painted across the whole bar.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(borderColor, 1.0));
    painter.drawRoundedRect(inset, insetRadius, insetRadius);
    painter.restore();
}

void BlendFillRect(QPainter& painter, const QRect& rect, const QColor& color, uint8_t alpha)
{
    if (alpha == 0)
        return;
    QColor fill = color;
    // Replaces the colour's own alpha rather than multiplying the two.
    fill.setAlpha(alpha);
    painter.fillRect(rect, fill);
}
