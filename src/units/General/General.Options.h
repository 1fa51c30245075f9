// The program-wide behaviour and display choices: the discovery wizard offer, confirmation on exit,
// the default reachability check, how sizes and rates are shown, and the main window's panel sizes.
#pragma once

#include "Common.Defaults.h"
#include "Settings.Storage.h"

#include <QString>

#include <cstdint>

enum class TSpeedUnit
{
    suBytes,
    suBits,
};

// How a size or a rate is scaled and rounded.
enum class TDisplayFormatPreset
{
    dfpAutoKMG_1,
    dfpAutoKMG_0,
    dfpAutoKMG_2,
    dfpAutoKMGT_1,
    dfpAutoKMGT_0,
    dfpAutoKM_1,
    dfpAutoKM_0,
    dfpBytes,
    dfpKBytes,
};
constexpr int DisplayFormatPresetCount = 9;

// Decimals, largest unit step (0 bytes .. 4 tera) and translated caption of a preset; an ordinal
// outside the enumeration answers as the first preset.
int32_t PresetDecimals(TDisplayFormatPreset preset);
int32_t PresetMaxExponent(TDisplayFormatPreset preset);
QString PresetDisplayName(TDisplayFormatPreset preset);

// "None", "Ping", "TCPConnect", or "Unknown" for another ordinal.
QString CheckStateTypeName(TCheckStateType state);

struct TGeneralOptions
{
    bool ShowWizardIfEmpty = true;
    bool ConfirmOnExit = true;
    TCheckStateType CheckState = TCheckStateType::cstPing;
    int32_t CheckTimeout = 300; // milliseconds
    int32_t CheckTCPPort = 139;
    TDisplayFormatPreset SizeFormat = TDisplayFormatPreset::dfpAutoKMG_1;
    TDisplayFormatPreset SpeedFormat = TDisplayFormatPreset::dfpAutoKMG_1;
    TSpeedUnit SpeedUnit = TSpeedUnit::suBits;
    int32_t ComputerListWidth = 200;    // pixels at 96 dpi
    int32_t ServersGraphHeight = 400;   // pixels at 96 dpi
    int32_t ProcessesGraphHeight = 400; // pixels at 96 dpi
    int32_t UsersGraphHeight = 400;     // pixels at 96 dpi
    bool ComputerListVisible = true;
    bool ServersGraphVisible = true;
    bool UsersGraphVisible = true;
    bool ProcessesGraphVisible = true;

    void SetDefaults();
    // Clamps the check time-out to 1-60000, the port to 1-65535 and the panel sizes to 0-5000.
    void Normalize();
    void LoadFromStorage(ISettingsStorage& storage, const QString& section);
    void SaveToStorage(ISettingsStorage& storage, const QString& section) const;

    // A byte count in the size format; a negative `decimals` takes the format's own. With `blank`,
    // 0 or less gives an empty text.
    QString SizeText(double value, int32_t decimals, bool blank) const;
    // Bytes per second in the speed unit and format. With `blank`, zero gives an empty text.
    QString SpeedText(double value, bool blank) const;
};
