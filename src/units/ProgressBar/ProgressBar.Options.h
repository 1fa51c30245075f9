// The look of the percent bars in list cells (section "ProgressBar" of "options.ini").
#pragma once

#include <QString>

#include <cstdint>

class ISettingsStorage;

enum class TCellBarStyle : uint8_t
{
    cbsNone,
    cbsFlat,      // thin line along the bottom of the cell
    cbsModern,    // slim centred bar with a border
    cbsClassic,   // bar of the cell's height less its margins, with a border
    cbsSegmented, // up to ten blocks
    cbsGradient,  // red-yellow-green scale revealed up to the value
    cbsHeatMap,   // translucent tint of the whole cell
    cbsFilled     // the cell filled up to the value, behind the text
};
constexpr int CellBarStyleCount = 8;

// "None", "Flat", "Modern", "Classic", "Segmented", "Gradient", "Heat map", "Filled", translated.
QString CellBarStyleName(TCellBarStyle style);

struct TProgressBarOptions
{
    TCellBarStyle Style = TCellBarStyle::cbsFlat;
    bool Colored = true;
    bool Rounded = true;
    int32_t Opacity = 80; // percent, 20..100

    // The program-wide defaults (ProgressBarDefaults), which start as the values above.
    void SetDefaults();
    // Defaults first, then every key with the current value as its default; the style is forced into
    // 0..7 and the opacity into 20..100.
    void LoadFromStorage(ISettingsStorage& storage, const QString& section);
    void SaveToStorage(ISettingsStorage& storage, const QString& section) const;
    bool operator==(const TProgressBarOptions&) const = default;
};

// The record every SetDefaults copies. The program changes it once at start, before any options
// manager exists; main thread only.
TProgressBarOptions& ProgressBarDefaults();
