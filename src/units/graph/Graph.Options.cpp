/*
 * Holds the time chart options: sets their defaults, reads and writes them in a settings section,
 * brings them into range and reports changes through a callback. TGraphOptionsTime contains a
 * TGraphOptionsBase and lets it act first, because both use the same section and share the
 * TooltipMode key. Loading starts from defaults, and each read passes the field's current value as
 * its fallback. TGraphManager applies these steps to its FOptions, while the free functions at the
 * top turn a speed or a time window into numbers for drawing.
 */
#include "Graph.Options.h"

#include "Settings.Storage.h"

#include <algorithm>

// Gives the multiplier that RefreshSpeedInterval applies to its base step of 33. The default
// branch covers grsDataOnly and unknown values with 0, so a caller must check before dividing by
// it.
int32_t RefreshSpeedStepFactor(TGraphRefreshSpeed speed)
{
    switch (speed)
    {
    case TGraphRefreshSpeed::grsFast:
        return 1;
    case TGraphRefreshSpeed::grsNormal:
        return 2;
    case TGraphRefreshSpeed::grsSlow:
        return 5;
    case TGraphRefreshSpeed::grsVerySlow:
        return 10;
    default:
        return 0;
    }
}

int32_t RefreshSpeedInterval(TGraphRefreshSpeed speed)
{
    // grsDataOnly is tested first because its factor of 0 would give an interval of 0. The other
    // speeds give 33, 66, 165 and 330.
    return speed == TGraphRefreshSpeed::grsDataOnly ? 10000 : 33 * RefreshSpeedStepFactor(speed);
}

// Time covered by one pixel, rounded down: 5 minutes over 600 pixels are 300000 / 600 = 500 ms.
int32_t TimeWindowMsPerPixel(int32_t minutes, int32_t widthPx)
{
    // A width below 100, including zero or negative, counts as 1200, which also rules out a
    // division by zero; 5 minutes then give 250 ms.
    const int64_t width = widthPx < 100 ? 1200 : widthPx;
    // The product is taken in 64 bits, as minutes * 60000 leaves the 32-bit range above 35791
    // minutes. The lower bound of 1 keeps very wide charts from getting 0.
    return int32_t(std::max<int64_t>(int64_t(minutes) * 60000 / width, 1));
}

namespace GraphOptions
{
int32_t ClampTooltipMode(int32_t value)
{
    return std::clamp(value, 0, 2);
}

// A stored position outside the enumeration reads as the default, right.
TLegendPosition LegendPositionOf(int32_t value)
{
    // The range is tested before the cast, since the enum is a uint8_t and 256 would wrap to 0,
    // lpNone.
    return value >= int32_t(TLegendPosition::lpNone) && value <= int32_t(TLegendPosition::lpBottom)
               ? TLegendPosition(value)
               : TLegendPosition::lpRight;
}
} // namespace GraphOptions

using namespace GraphOptions;

// The override has to follow SetDefaults, which resets the record.
void TGraphOptionsBase::SetTimeChartDefaults()
{
    SetDefaults();
    ShowXAxisName = false;
}

// Sets no defaults itself: the values already in the record serve as fallbacks, so the caller must
// prepare them first. This lets TGraphOptionsTime start from the time chart defaults.
void TGraphOptionsBase::ReadFromStorage(ISettingsStorage& storage, const QString& section)
{
    ShowXGrid = storage.ReadBool(section, QStringLiteral("ShowXGrid"), ShowXGrid);
    ShowYGrid = storage.ReadBool(section, QStringLiteral("ShowYGrid"), ShowYGrid);
    ShowXAxisName = storage.ReadBool(section, QStringLiteral("ShowXAxisName"), ShowXAxisName);
    ShowYAxisName = storage.ReadBool(section, QStringLiteral("ShowYAxisName"), ShowYAxisName);
    Autoscale = storage.ReadBool(section, QStringLiteral("Autoscale"), Autoscale);
    ShowSeriesMarkers = storage.ReadBool(section, QStringLiteral("ShowSeriesMarkers"), ShowSeriesMarkers);
    ShowSeriesFill = storage.ReadBool(section, QStringLiteral("ShowSeriesFill"), ShowSeriesFill);
    ShowAllLabels = storage.ReadBool(section, QStringLiteral("ShowAllLabels"), ShowAllLabels);
    LegendPosition =
        LegendPositionOf(storage.ReadInteger(section, QStringLiteral("LegendPosition"), int32_t(LegendPosition)));
    LegendShowCurrent = storage.ReadBool(section, QStringLiteral("LegendShowCurrent"), LegendShowCurrent);
    LegendShowMin = storage.ReadBool(section, QStringLiteral("LegendShowMin"), LegendShowMin);
    LegendShowMax = storage.ReadBool(section, QStringLiteral("LegendShowMax"), LegendShowMax);
    LegendShowAvg = storage.ReadBool(section, QStringLiteral("LegendShowAvg"), LegendShowAvg);
    TooltipMode = ClampTooltipMode(storage.ReadInteger(section, QStringLiteral("TooltipMode"), TooltipMode));
}

void TGraphOptionsBase::LoadFromStorage(ISettingsStorage& storage, const QString& section)
{
    SetDefaults();
    ReadFromStorage(storage, section);
}

void TGraphOptionsBase::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    storage.WriteBool(section, QStringLiteral("ShowXGrid"), ShowXGrid);
    storage.WriteBool(section, QStringLiteral("ShowYGrid"), ShowYGrid);
    storage.WriteBool(section, QStringLiteral("ShowXAxisName"), ShowXAxisName);
    storage.WriteBool(section, QStringLiteral("ShowYAxisName"), ShowYAxisName);
    storage.WriteBool(section, QStringLiteral("Autoscale"), Autoscale);
    storage.WriteBool(section, QStringLiteral("ShowSeriesMarkers"), ShowSeriesMarkers);
    storage.WriteBool(section, QStringLiteral("ShowSeriesFill"), ShowSeriesFill);
    storage.WriteBool(section, QStringLiteral("ShowAllLabels"), ShowAllLabels);
    // Stored as the enum's number, so reordering TLegendPosition would change the meaning of saved
    // settings.
    storage.WriteInteger(section, QStringLiteral("LegendPosition"), int32_t(LegendPosition));
    storage.WriteBool(section, QStringLiteral("LegendShowCurrent"), LegendShowCurrent);
    storage.WriteBool(section, QStringLiteral("LegendShowMin"), LegendShowMin);
    storage.WriteBool(section, QStringLiteral("LegendShowMax"), LegendShowMax);
    storage.WriteBool(section, QStringLiteral("LegendShowAvg"), LegendShowAvg);
    storage.WriteInteger(section, QStringLiteral("TooltipMode"), TooltipMode);
}

void TGraphOptionsTime::SetDefaults()
{
    Base.SetTimeChartDefaults();
    TimeWindowMinutes = 5;
    TooltipMode = 1;
    RefreshSpeed = TGraphRefreshSpeed::grsNormal;
}

void TGraphOptionsTime::LoadFromStorage(ISettingsStorage& storage, const QString& section)
{
    SetDefaults();
    // Calls ReadFromStorage rather than Base.LoadFromStorage, which would run the plain
    // SetDefaults again and bypass the time chart's ShowXAxisName = false.
    Base.ReadFromStorage(storage, section);
    // Out-of-range minutes move to the nearest limit: 0 becomes 1 and 90 becomes 60.
    TimeWindowMinutes =
        std::clamp(storage.ReadInteger(section, QStringLiteral("TimeWindowMinutes"), TimeWindowMinutes), 1, 60);
    TooltipMode = ClampTooltipMode(storage.ReadInteger(section, QStringLiteral("TooltipMode"), TooltipMode));
    // Clamped as an integer before the cast, so a stored 7 becomes 4 and -1 becomes 0.
    RefreshSpeed = TGraphRefreshSpeed(
        std::clamp(storage.ReadInteger(section, QStringLiteral("RefreshSpeed"), int32_t(RefreshSpeed)), 0, 4));
}

void TGraphOptionsTime::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    Base.SaveToStorage(storage, section);
    storage.WriteInteger(section, QStringLiteral("TimeWindowMinutes"), TimeWindowMinutes);
    // Base has just written its own mode under this same section and key. Writing second makes the
    // chart's mode the one that remains, and the next load gives it to both fields.
    storage.WriteInteger(section, QStringLiteral("TooltipMode"), TooltipMode);
    storage.WriteInteger(section, QStringLiteral("RefreshSpeed"), int32_t(RefreshSpeed));
}

void TGraphManager::DoSetDefaults()
{
    FOptions.SetDefaults();
}

void TGraphManager::DoLoadFromStorage(ISettingsStorage& storage)
{
    FOptions.LoadFromStorage(storage, Section);
}

void TGraphManager::DoSaveToStorage(ISettingsStorage& storage)
{
    FOptions.SaveToStorage(storage, Section);
}

// Corrects the record in place and reports nothing back, so a caller can't tell from it that a
// value was changed.
void TGraphManager::DoValidate(TGraphOptionsTime& options)
{
    // A chart shows 1 to 60 minutes: a window of 0 ("Session" elsewhere) would blank every chart.
    options.TimeWindowMinutes = std::clamp(options.TimeWindowMinutes, 1, 60);
    options.TooltipMode = ClampTooltipMode(options.TooltipMode);
    options.Base.TooltipMode = ClampTooltipMode(options.Base.TooltipMode);
    // Only the upper end needs a test, as the uint8_t enum can't be below lpNone. An unknown
    // position returns to the right side, while an unknown speed below becomes grsDataOnly.
    if (int32_t(options.Base.LegendPosition) > int32_t(TLegendPosition::lpBottom))
        options.Base.LegendPosition = TLegendPosition::lpRight;
    if (int32_t(options.RefreshSpeed) > int32_t(TGraphRefreshSpeed::grsDataOnly))
        options.RefreshSpeed = TGraphRefreshSpeed::grsDataOnly;
}

void TGraphManager::DoApply()
{
    // The callback is optional; without one the options take effect silently.
    if (OnOptionsChanged)
        OnOptionsChanged(GetOptions());
}

int32_t TGraphManager::TimeWindowMinutes()
{
    return GetOptions().TimeWindowMinutes;
}

// Changes a copy of the full record and passes it to ApplyOptions, so the other options go along
// unchanged.
void TGraphManager::SetTimeWindowMinutes(int32_t minutes)
{
    TGraphOptionsTime options = GetOptions();
    options.TimeWindowMinutes = std::clamp(minutes, 1, 60);
    ApplyOptions(options);
}

TGraphOptionsBase TGraphManager::BaseOptions()
{
    return GetOptions().Base;
}

TGraphManager& GraphManagerInstance()
{
    return TGraphManager::GetInstance();
}
