/*
 * Checks colour parsing, colour arithmetic, the colours chosen from the palette, text shortening
 * and two painting helpers. Several of these read the application palette, which is shared by the
 * process, so tests that change it save it first and put it back. The painting tests draw into a
 * small QImage and read single pixels, which needs no window on the screen.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "Common.Exception.h"
#include "Common.Graphics.h"

namespace
{
// Installs an application palette with the given window and text colours for one test.
class TGraphicsPalette
{
public:
    // Starts from the current palette, so that roles other than these two keep their colours. The
    // copy is made before setPalette and is what the destructor restores.
    TGraphicsPalette(const QColor& window, const QColor& text) : FSaved(QGuiApplication::palette())
    {
        QPalette palette = FSaved;
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        QGuiApplication::setPalette(palette);
    }
    ~TGraphicsPalette() { QGuiApplication::setPalette(FSaved); }

private:
    QPalette FSaved;
};

TEST(CommonGraphics, HexToAlphaColorParsesEveryLength)
{
    // Three and four digits are doubled one by one, and with four or eight the alpha comes first:
    // 8f00 becomes 88 FF 00 00. Without alpha the colour is opaque. Blanks around the text and a
    // #, 0x or 0X prefix are skipped. An empty text is a transparent colour and no error, unlike a
    // lone # in the next test.
    const struct
    {
        const char* Text;
        QRgb Expected;
    } cases[] = {
        {"#0f8", 0xFF00FF88},         {"8f00", 0x88FF0000}, {"0x1A2B3C", 0xFF1A2B3C},
        {"  #80FF0000 ", 0x80FF0000}, {"", 0x00000000},     {"0XABC", 0xFFAABBCC},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexToAlphaColor(QString::fromLatin1(c.Text)), c.Expected) << c.Text;
}

TEST(CommonGraphics, HexToAlphaColorNamesTheFault)
{
    // The message quotes the text with its prefix, but the digit count leaves the prefix out, so #
    // alone has 0 digits.
    const struct
    {
        const char* Text;
        const char* Message;
    } cases[] = {
        {"12345", "Invalid hex color format: \"12345\". Expected 3, 4, 6, or 8 hex digits, got 5."},
        {"#GG0000", "Invalid hex color format: \"#GG0000\". Character \"G\" is not a valid hex digit."},
        {"#", "Invalid hex color format: \"#\". Expected 3, 4, 6, or 8 hex digits, got 0."},
    };
    for (const auto& c : cases)
    {
        try
        {
            HexToAlphaColor(QString::fromLatin1(c.Text));
            // Without this line a call that does not throw would pass unnoticed.
            ADD_FAILURE() << "no exception for " << c.Text;
        }
        catch (const EArgumentException& e)
        {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Message));
        }
    }
}

TEST(CommonGraphics, ColourArithmetic)
{
    // The two greys are neighbours on either side of the switch: 128 / 255 is 0.502 and takes
    // black text, 127 / 255 is 0.498 and takes white.
    EXPECT_EQ(ContrastTextColor(QColor(0x80, 0x80, 0x80)), QColor(Qt::black)); // luminance 0.502
    EXPECT_EQ(ContrastTextColor(QColor(0x7F, 0x7F, 0x7F)), QColor(Qt::white));
    EXPECT_EQ(BlendColors(Qt::black, Qt::white, 1.5), QColor(Qt::white)) << "factor limited to 1";
    // Alpha is blended like the other channels; 127.5 rounds to even.
    EXPECT_EQ(BlendColors(QColor(0, 0, 0, 0), QColor(255, 255, 255, 255), 0.5), QColor(128, 128, 128, 128));
    // Channels are limited to 0 and 255, so 250 + 20 gives 255, and the alpha of 77 is left as it
    // is.
    EXPECT_EQ(AdjustBrightness(QColor(10, 250, 128, 77), 20), QColor(30, 255, 148, 77));
    EXPECT_EQ(AdjustBrightness(QColor(10, 250, 128), -20), QColor(0, 230, 108));
    EXPECT_NEAR(GetLuminance(QColor(Qt::white)), 1.0f, 1e-6);
    EXPECT_NEAR(GetLuminance(QColor(0, 255, 0)), 0.7152f, 1e-6);
    // Windows colour values keep red in the low byte.
    EXPECT_EQ(ColorToAlphaColor(0x00332211, 0x80), 0x80112233u);
    EXPECT_EQ(ColorToOpaqueAlphaColor(0x000000FF), 0xFFFF0000u);
    // The alpha is dropped, since the high byte of the result is zero, and red moves to the low
    // byte.
    EXPECT_EQ(AlphaToTColor(0x80112233), 0x00332211u);
}

TEST(CommonGraphics, StatusColoursFollowThePalette)
{
    {
        // The block ends this palette before the light one is installed.
        TGraphicsPalette dark(QColor(0x20, 0x20, 0x20), Qt::white);
        EXPECT_TRUE(IsDarkTheme());
        EXPECT_EQ(StatusGoodColor().rgba(), 0xFF2EA043u);
        EXPECT_EQ(StatusWarningColor().rgba(), 0xFFD29922u);
        EXPECT_EQ(StatusBadColor().rgba(), 0xFFF85149u);
        EXPECT_EQ(StatusInfoColor().rgba(), 0xFF58A6FFu);
        // A dark colour close to the window stands out on a lighter variant of itself.
        EXPECT_EQ(ContrastBackgroundColor(QColor(0x22, 0x22, 0x22)),
                  BlendColors(QColor(0x22, 0x22, 0x22), Qt::white, 0.1));
        // White is far enough from the dark window, so the window colour itself is returned.
        EXPECT_EQ(ContrastBackgroundColor(QColor(Qt::white)), QColor(0x20, 0x20, 0x20));
        EXPECT_EQ(MutedTextColor(QColor(Qt::black)), QColor(178, 178, 178)) << "178.5 rounds to even";
    }
    {
        TGraphicsPalette light(QColor(0xF0, 0xF0, 0xF0), Qt::black);
        EXPECT_FALSE(IsDarkTheme());
        EXPECT_EQ(StatusGoodColor().rgba(), 0xFF0E7C3Au);
        EXPECT_EQ(StatusWarningColor().rgba(), 0xFFB26A00u);
        EXPECT_EQ(StatusBadColor().rgba(), 0xFFC5221Fu);
        EXPECT_EQ(StatusInfoColor().rgba(), 0xFF0078D4u);
        // Here the colour equals the window and is darkened by 5 %, against 10 % of lightening in
        // the dark theme.
        EXPECT_EQ(ContrastBackgroundColor(QColor(0xF0, 0xF0, 0xF0)),
                  BlendColors(QColor(0xF0, 0xF0, 0xF0), Qt::black, 0.05));
    }
}

TEST(CommonGraphics, EllipsizeTextNeverExceedsTheMaximum)
{
    const QFontMetricsF metrics(QFont(QStringLiteral("DejaVu Sans"), 10));
    const QString text = QStringLiteral("Remote Desktop Services host name");
    double width = -1;
    // A text that fits comes back whole, and width receives its measured advance.
    EXPECT_EQ(EllipsizeText(text, metrics, 10000, width), text);
    EXPECT_DOUBLE_EQ(width, metrics.horizontalAdvance(text));
    for (double maximum : {5.0, 20.0, 60.0, 120.0, 200.0})
    {
        const QString result = EllipsizeText(text, metrics, maximum, width);
        // An empty result is allowed for a narrow maximum, but it must then report a width of 0.
        if (result.isEmpty())
            EXPECT_EQ(width, 0);
        else
        {
            EXPECT_TRUE(result.endsWith(QChar(0x2026))) << result.toStdString();
            EXPECT_LE(metrics.horizontalAdvance(result), maximum);
            EXPECT_FALSE(result.chopped(1).endsWith(u' ')) << "trailing blanks go before the ellipsis";
        }
    }
    // Not even the ellipsis fits into half a pixel, so nothing is returned rather than something
    // too wide.
    EXPECT_EQ(EllipsizeText(text, metrics, 0.5, width), QString());
    EXPECT_EQ(width, 0);
    EXPECT_EQ(EllipsizeText(QString(), metrics, 100, width), QString());
}

TEST(CommonGraphics, PercentBarFillIsAtLeastAsWideAsItsEnds)
{
    QPalette saved = QGuiApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Window, Qt::white);
    // Only the highlight has a low green value and the other two roles are white, so the green
    // channel tells filled pixels from unfilled ones.
    palette.setColor(QPalette::Highlight, QColor(200, 0, 0));
    palette.setColor(QPalette::Button, Qt::white);
    QGuiApplication::setPalette(palette);
    const auto greenAt = [](double percent, int x)
    {
        QImage image(200, 8, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        DrawPercentBar(painter, QRectF(0, 0, 200, 8), percent, 8);
        // Painting has to be finished before the pixel is read.
        painter.end();
        return qGreen(image.pixel(x, 5));
    };
    EXPECT_LT(greenAt(1, 5), 100) << "1 % of 200 pixels still fills 2r = 8 pixels";
    EXPECT_GT(greenAt(1, 20), 200);
    EXPECT_GT(greenAt(0, 5), 200) << "no fill at 0 %";
    EXPECT_LT(greenAt(150, 190), 100) << "limited to 100 %";
    // Half of 200 pixels ends at 100, so 120 lies outside the fill.
    EXPECT_GT(greenAt(50, 120), 200);
    QGuiApplication::setPalette(saved);
}

TEST(CommonGraphics, BlendFillRectUsesTheAlpha)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The left half is filled with alpha 0 and must stay white; the right half gets black at
        // 128.
        QPainter painter(&image);
        BlendFillRect(painter, QRect(0, 0, 2, 4), Qt::black, 0);
        BlendFillRect(painter, QRect(2, 0, 2, 4), Qt::black, 128);
    }
    EXPECT_EQ(image.pixel(0, 0), 0xFFFFFFFFu);
    // 255 * (255 - 128) / 255 is 127; the tolerance of 1 allows for rounding in the blend.
    EXPECT_NEAR(qRed(image.pixel(3, 3)), 127, 1);
}
} // namespace
