/*
 * Sums all widths first, then counts again from the reserve if they overflow.
 */
#include "Filter.Overflow.h"

int CountFittingItems(const QList<int32_t>& widths, int available, int reserve)
{
    int64_t sum = 0;
    for (int32_t w : widths)
        sum += w;
    if (sum <= available)
        return int(widths.size());
    int64_t total = reserve;
    int count = 0;
    for (int32_t w : widths)
    {
        total += w;
        // With 120 available and 20 reserved, widths 50, 50, 50 give 2: 120 still fits.
        if (total > available)
            break;
        ++count;
    }
    return count;
}
