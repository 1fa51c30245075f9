// Draws a cell text with every match of a quick-search text on a coloured background, the way an
// editor marks search hits. Stateless; used by the live lists and the log view inside their paint.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <utility>
#include <vector>

class QPainter;

// The highlight colours of the current style: dark styles a dark amber with white text, light
// styles a pale yellow with black text.
QColor HighlightBackgroundColor(bool dark);
QColor HighlightTextColor(bool dark);

// The stretches of the display text (first and last character index) that the quick search marks,
// left to right without overlaps; empty when there is nothing to mark.
std::vector<std::pair<qsizetype, qsizetype>> HighlightRanges(const QString& display, const QString& searchText,
                                                             bool ignoreSeparators);

// Draws text into cellRect with flags (alignment and text flags) when searchText occurs in it
// (case ignored under the user's locale) and sets defaultDraw to false; otherwise draws nothing and
// leaves defaultDraw as it was. Tabs and line breaks are drawn as blanks. With ignoreSeparators,
// blanks, "-", "." and ":" are skipped on both sides while matching. textColor is the normal colour.
void DrawHighlightedText(QPainter& painter, const QString& text, const QString& searchText, const QRect& cellRect,
                         bool& defaultDraw, int flags, bool ignoreSeparators, const QColor& textColor);
