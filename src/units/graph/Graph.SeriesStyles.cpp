#include "Graph.SeriesStyles.h"

#include <QRgb>

namespace GraphSeriesStyles
{
constexpr QRgb Colors[TSeriesStyleFactory::ColorCount] = {0xFF1F77B4, 0xFFFF7F0E, 0xFF2CA02C, 0xFFD62728, 0xFF9467BD,
                                                          0xFF8C564B, 0xFFE377C2, 0xFF7F7F7F, 0xFFBCBD22, 0xFF17BECF};
} // namespace GraphSeriesStyles

std::shared_ptr<ISeriesStyle> TSeriesStyleFactory::GetSeriesStyleForObject(const QString& seriesName)
{
    const QString key = seriesName.trimmed().toLower();
    std::lock_guard guard(FLock);
    if (const auto it = FCachedDesigns.constFind(key); it != FCachedDesigns.constEnd())
        return *it;
    // Colours change fastest, then markers, then dash patterns.
    const int32_t index = FNextIndex++;
    const int32_t color = index % ColorCount;
    const int32_t marker = (index / ColorCount) % MarkerCount;
    const int32_t dash = (index / (ColorCount * MarkerCount)) % DashCount;
    auto style = std::make_shared<TSeriesStyle>(index, QColor::fromRgba(GraphSeriesStyles::Colors[color]), marker, dash);
    FCachedDesigns.insert(key, style);
    return style;
}
