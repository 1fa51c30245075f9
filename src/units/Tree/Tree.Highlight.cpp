/*
 * Finds the stretches of a cell text that match a search text and paints the cell around them.
 * HighlightRanges does the matching on lower-cased copies and hands back character positions of
 * the unchanged display text. DrawHighlightedText turns those positions into pixel rectangles by
 * measuring text prefixes, then draws the same text twice under complementary clips, once per
 * colour. It clears defaultDraw as soon as there is a match, so from then on it has to draw the
 * text itself.
 */
#include "Tree.Highlight.h"

#include "Common.Graphics.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <vector>

namespace TreeHighlight
{
bool IsSeparator(QChar c)
{
    return c == u' ' || c == u'-' || c == u'.' || c == u':';
}
} // namespace TreeHighlight

QColor HighlightBackgroundColor(bool dark)
{
    return dark ? QColor(122, 87, 0) : QColor(255, 255, 128);
}

QColor HighlightTextColor(bool dark)
{
    return dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

std::vector<std::pair<qsizetype, qsizetype>> HighlightRanges(const QString& display, const QString& searchText,
                                                             bool ignoreSeparators)
{
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    const QLocale locale = QLocale::system();
    QString needle = locale.toLower(searchText);
    QString haystack;
    // Leads a match found without separators back to the full text. For "12-34" the haystack is
    // "1234" and positions is {0, 1, 3, 4}; the needle "234" hits at 1 to 3, which gives the range
    // 1 to 4, dash included.
    std::vector<qsizetype> positions; // haystack index -> display index
    if (ignoreSeparators)
    {
        needle.removeIf([](QChar c) { return TreeHighlight::IsSeparator(c); });
        for (qsizetype i = 0; i < display.size(); ++i)
            if (!TreeHighlight::IsSeparator(display[i]))
            {
                haystack += display[i];
                positions.push_back(i);
            }
        haystack = locale.toLower(haystack);
    }
    else
        haystack = locale.toLower(display);
    // A lower case of another length would put the marks under the wrong characters: mark nothing.
    if (needle.isEmpty() || haystack.size() != (ignoreSeparators ? qsizetype(positions.size()) : display.size()))
        return ranges;
    // The search goes on behind the whole hit, so ranges cannot overlap: "aa" in "aaaa" gives 0-1
    // and 2-3, not 1-2.
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.size()))
    {
        const qsizetype last = at + needle.size() - 1;
        ranges.emplace_back(ignoreSeparators ? positions[size_t(at)] : at,
                            ignoreSeparators ? positions[size_t(last)] : last);
    }
    return ranges;
}

void DrawHighlightedText(QPainter& painter, const QString& text, const QString& searchText, const QRect& cellRect,
                         bool& defaultDraw, int flags, bool ignoreSeparators, const QColor& textColor)
{
    if (searchText.isEmpty() || searchText.size() > text.size())
        return;
    QString display = text;
    for (QChar& c : display)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    const auto ranges = HighlightRanges(display, searchText, ignoreSeparators);
    if (ranges.empty())
        return;
    defaultDraw = false;

    const QFontMetrics metrics(painter.font());
    const int width = metrics.horizontalAdvance(display);
    int x0 = cellRect.left();
    // QRect::right() is the last pixel inside, hence the + 1. A cell at 10 of width 100 with a
    // text of 30 starts at 80 when right-aligned and at 45 when centred.
    if (flags & Qt::AlignRight)
        x0 = cellRect.right() + 1 - width;
    else if (flags & Qt::AlignHCenter)
        x0 = (cellRect.width() - width) / 2 + cellRect.left();

    QRegion marks;
    for (const auto& [first, last] : ranges)
    {
        // Measuring whole prefixes instead of single characters keeps kerning in the sum. Both
        // ends are clamped to the cell, so a hit that lies outside gives left >= right and is
        // dropped.
        const int left = std::max(cellRect.left(), x0 + metrics.horizontalAdvance(display.left(first)));
        const int right = std::min(cellRect.right() + 1, x0 + metrics.horizontalAdvance(display.left(last + 1)));
        if (left < right)
            marks += QRect(left, cellRect.top(), right - left, cellRect.height());
    }
    const bool dark = IsDarkTheme();
    painter.save();
    painter.setPen(textColor);
    if (marks.isEmpty())
    {
        painter.drawText(cellRect, flags, display); // every hit lies outside the cell
        painter.restore();
        return;
    }
    for (const QRect& rect : marks)
        painter.fillRect(rect, HighlightBackgroundColor(dark));
    // IntersectClip keeps a clip the caller has set; replacing it could paint outside the area
    // being updated.
    painter.setClipRegion(marks, Qt::IntersectClip);
    painter.setPen(HighlightTextColor(dark));
    painter.drawText(cellRect, flags, display);
    // The clip of the marks must go before the second pass, as intersecting it with its own
    // complement would leave nothing to draw in.
    painter.restore();
    painter.save();
    painter.setClipRegion(QRegion(cellRect).subtracted(marks), Qt::IntersectClip);
    painter.setPen(textColor);
    painter.drawText(cellRect, flags, display);
    painter.restore();
}
