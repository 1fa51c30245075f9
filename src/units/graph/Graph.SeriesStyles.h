// The built-in series styles: each new series name gets the next style, cycling through the colours
// first, then the markers, then the dash patterns; the same name always gets the same style.
#pragma once

#include "Graph.SeriesStyleSource.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <cstdint>
#include <mutex>

class TSeriesStyle : public ISeriesStyle
{
public:
    TSeriesStyle(int32_t styleId, QColor color, int32_t marker, int32_t dash)
        : FStyleId(styleId), FColor(color), FMarker(marker), FDash(dash)
    {
    }
    int32_t GetStyleId() const { return FStyleId; }
    QColor Color() const { return FColor; }
    int32_t MarkerIndex() const { return FMarker; }
    int32_t DashIndex() const { return FDash; }

private:
    int32_t FStyleId;
    QColor FColor;
    int32_t FMarker;
    int32_t FDash;
};

class TSeriesStyleFactory : public ISeriesStyleGenerator
{
public:
    static constexpr int32_t ColorCount = 10;
    static constexpr int32_t MarkerCount = 7;
    static constexpr int32_t DashCount = 5;

    // Series names are compared trimmed and lower-cased.
    std::shared_ptr<ISeriesStyle> GetSeriesStyleForObject(const QString& seriesName) override;

private:
    std::mutex FLock;
    int32_t FNextIndex = 0;
    QHash<QString, std::shared_ptr<ISeriesStyle>> FCachedDesigns;
};
