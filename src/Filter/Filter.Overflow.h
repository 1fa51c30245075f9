// How many leading items of a row fit into a width, leaving room for an overflow button when not all fit.
#pragma once

#include <QList>

#include <cstdint>

// All items when their widths add up to at most available (no reserve needed); otherwise the number of items
// added, in order, to reserve before the total first exceeds available.
int CountFittingItems(const QList<int32_t>& widths, int available, int reserve);
