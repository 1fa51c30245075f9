// The options of every time chart (section "Graph" of "options.ini") and their manager; the
// refresh speeds with their scrolling timings.
#pragma once

#include "Common.OptionsManager.h"
#include "Graph.Legend.h"

#include <cstdint>
#include <functional>

class ISettingsStorage;

enum class TGraphRefreshSpeed : uint8_t
{
    grsFast,
    grsNormal,
    grsSlow,
    grsVerySlow,
    grsDataOnly
};
enum class TTooltipMode : uint8_t
{
    tmNone,
    tmAllSeries,
    tmNearestPoint
};

// The scrolling step factor of a speed (1, 2, 5, 10); 0 for grsDataOnly.
int32_t RefreshSpeedStepFactor(TGraphRefreshSpeed speed);
// 10000 ms for grsDataOnly, else 33 ms times the step factor.
int32_t RefreshSpeedInterval(TGraphRefreshSpeed speed);
// Milliseconds of the window per pixel: minutes x 60000 div width (a width below 100 counts as
// 1200), at least 1.
int32_t TimeWindowMsPerPixel(int32_t minutes, int32_t widthPx);

struct TGraphOptionsBase
{
    bool ShowXGrid = false;
    bool ShowYGrid = true;
    bool ShowXAxisName = true;
    bool ShowYAxisName = true;
    bool Autoscale = false;
    bool ShowSeriesMarkers = true;
    bool ShowSeriesFill = true;
    bool ShowAllLabels = true;
    TLegendPosition LegendPosition = TLegendPosition::lpRight;
    bool LegendShowCurrent = false;
    bool LegendShowMin = false;
    bool LegendShowMax = false;
    bool LegendShowAvg = false;
    int32_t TooltipMode = 1;

    void SetDefaults() { *this = TGraphOptionsBase(); }
    void SetTimeChartDefaults();
    void ReadFromStorage(ISettingsStorage& storage, const QString& section);
    void LoadFromStorage(ISettingsStorage& storage, const QString& section);
    void SaveToStorage(ISettingsStorage& storage, const QString& section) const;
    bool operator==(const TGraphOptionsBase&) const = default;
};

struct TGraphOptionsTime
{
    TGraphOptionsBase Base;
    int32_t TimeWindowMinutes = 5;
    int32_t TooltipMode = 1;
    TGraphRefreshSpeed RefreshSpeed = TGraphRefreshSpeed::grsNormal;

    TGraphOptionsTime() { SetDefaults(); }
    void SetDefaults();
    void LoadFromStorage(ISettingsStorage& storage, const QString& section);
    void SaveToStorage(ISettingsStorage& storage, const QString& section) const;
    bool operator==(const TGraphOptionsTime&) const = default;
};

class TGraphManager : public TOptionsManager<TGraphOptionsTime, TGraphManager>
{
public:
    static inline const QString Section = QStringLiteral("Graph");

    int32_t TimeWindowMinutes();
    // Clamped to 1..60.
    void SetTimeWindowMinutes(int32_t minutes);
    TGraphOptionsBase BaseOptions();

    // Raised by every apply with a copy of the options.
    std::function<void(const TGraphOptionsTime& options)> OnOptionsChanged;

protected:
    void DoSetDefaults() override;
    void DoLoadFromStorage(ISettingsStorage& storage) override;
    void DoSaveToStorage(ISettingsStorage& storage) override;
    void DoValidate(TGraphOptionsTime& options) override;
    void DoApply() override;
};

TGraphManager& GraphManagerInstance();
