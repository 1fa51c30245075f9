/*
 * Checks which characters of a cell text a search marks and how those marks are painted. The table
 * test compares index ranges alone, with no painting. The two drawing tests paint into a QImage in
 * memory and read its pixels back, so they need no window. They also follow the flag handed
 * through the drawing call: it stays true while the tree should draw the text itself and turns
 * false once the call has drawn it.
 */
#include <gtest/gtest.h>

#include "Common.Graphics.h"
#include "Tree.Highlight.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace HighlightTest
{
using TRanges = std::vector<std::pair<qsizetype, qsizetype>>;

// The columns of one image row that carry the highlight background.
int MarkedColumns(const QImage& image, int y, const QColor& background)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == background)
            ++count;
    return count;
}
} // namespace HighlightTest

using namespace HighlightTest;

TEST(Highlight, RangesTable)
{
    struct TCase
    {
        QString Text;
        QString Search;
        bool IgnoreSeparators;
        // First and last index of each stretch, both included: "aa" at the start of "aaaa" is {0,
        // 1}.
        TRanges Expected;
    };
    const TCase cases[] = {
        {"aaaa", "aa", false, {{0, 1}, {2, 3}}}, // no overlaps: two stretches, not three
        {"Chrome.exe", "CHR", false, {{0, 2}}},  // case ignored
        {"chrome", "xyz", false, {}},            // found nowhere
        {"10.20.30.4", "02030", true, {{1, 7}}}, // digits across the dots, dots in between marked
        {"10.20.30.4", "...", true, {}},         // only separators: nothing
        {"a b", "a b", false, {{0, 2}}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(HighlightRanges(c.Text, c.Search, c.IgnoreSeparators), c.Expected)
            << c.Text.toStdString() << " / " << c.Search.toStdString();
}

TEST(Highlight, DrawsMarksUnderTheirCharactersInAnImage)
{
    QImage image(300, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QRect cell(0, 0, 300, 24);
    const QColor background = HighlightBackgroundColor(IsDarkTheme());

    bool defaultDraw = true;
    DrawHighlightedText(painter, "abc", "", cell, defaultDraw, Qt::AlignLeft | Qt::AlignVCenter, false, Qt::black);
    DrawHighlightedText(painter, "abc", "abcd", cell, defaultDraw, Qt::AlignLeft | Qt::AlignVCenter, false, Qt::black);
    DrawHighlightedText(painter, "abc", "x", cell, defaultDraw, Qt::AlignLeft | Qt::AlignVCenter, false, Qt::black);
    EXPECT_TRUE(defaultDraw) << "nothing to mark: the tree draws the text itself";
    // Row 1 lies above the centred letters but inside a mark, so the count there is the mark's
    // width, unbroken by glyphs.
    EXPECT_EQ(MarkedColumns(image, 1, background), 0);

    // Right-aligned, with a tab drawn as a blank: the mark sits under "cd" at the right edge.
    DrawHighlightedText(painter, "ab\tcd", "CD", cell, defaultDraw, Qt::AlignRight | Qt::AlignVCenter, false,
                        Qt::black);
    painter.end();
    EXPECT_FALSE(defaultDraw);
    // The tab counts as one blank, so the mark is as wide as the whole text less the part before
    // "cd". With advances of 40 and 24 pixels that is 16, columns 284 to 299, and column 283 stays
    // white.
    const int markWidth = metrics.horizontalAdvance("ab cd") - metrics.horizontalAdvance("ab ");
    EXPECT_EQ(MarkedColumns(image, 1, background), markWidth);
    EXPECT_EQ(image.pixelColor(299, 1), background);
    EXPECT_EQ(image.pixelColor(300 - markWidth - 1, 1), QColor(Qt::white));
}

TEST(Highlight, HitBeyondANarrowCellIsNotMarkedButTheTextIsDrawn)
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    bool defaultDraw = true;
    DrawHighlightedText(painter, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaxyz", "xyz", QRect(0, 0, 30, 20), defaultDraw,
                        Qt::AlignLeft | Qt::AlignVCenter, false, Qt::black);
    painter.end();
    EXPECT_FALSE(defaultDraw);
    // The hit starts far to the right of the 30 pixels, so no background shows, yet the flag is
    // false because the call drew the visible part.
    EXPECT_EQ(MarkedColumns(image, 1, HighlightBackgroundColor(IsDarkTheme())), 0);
    bool drawn = false;
    for (int x = 0; x < 30 && !drawn; ++x)
        for (int y = 0; y < 20 && !drawn; ++y)
            drawn = image.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_TRUE(drawn);
}
