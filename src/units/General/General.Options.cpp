/*
 * Holds the behaviour of the general options: defaults, limits, storage, and the texts for sizes
 * and speeds. Loading starts from the defaults, so a missing key falls back to its default, and
 * ends with Normalize; saving writes the same keys. A format preset is an ordinal into one table,
 * which gives the decimals and the largest unit that SizeText and SpeedText hand to the
 * formatters, along with the caption shown to the user.
 */
#include "General.Options.h"

#include "Common.FormatUtils.h"
#include "Common.Math.h"
#include "Common.UnicodeText.h"
#include "LangChanger.Core.h"

#include <algorithm>
#include <cmath>

namespace GeneralOptions
{
struct TGeneralPresetInfo
{
    int32_t Decimals;
    // The highest unit step the automatic choice may reach: 0 stays at bytes, 1 is K, 2 M, 3 G and
    // 4 T.
    int32_t MaxExponent;
    // The untranslated source text; PresetDisplayName translates it at each call.
    const char16_t* Caption;
};

// The row number is the preset's ordinal, which is also what gets stored and what the options page
// uses as its list index. Moving a row or putting one in between would change the meaning of
// settings already saved.
constexpr TGeneralPresetInfo GeneralPresets[DisplayFormatPresetCount] = {
    {1, 3, LANG_TEXT(u"Dynamic (x.x K/M/G)")},
    {0, 3, LANG_TEXT(u"Dynamic (x K/M/G)")},
    {2, 3, LANG_TEXT(u"Dynamic (x.xx K/M/G)")},
    {1, 4, LANG_TEXT(u"Dynamic (x.x K/M/G/T)")},
    {0, 4, LANG_TEXT(u"Dynamic (x K/M/G/T)")},
    {1, 2, LANG_TEXT(u"Dynamic (x.x K/M)")},
    {0, 2, LANG_TEXT(u"Dynamic (x K/M)")},
    {0, 0, LANG_TEXT(u"Bytes")},
    {1, 1, LANG_TEXT(u"Kilobytes")},
};

const TGeneralPresetInfo& GeneralPresetInfo(TDisplayFormatPreset preset)
{
    // An ordinal outside the table falls back to row 0, so a preset cast from an unchecked number
    // cannot read past the end.
    const int ordinal = static_cast<int>(preset);
    return GeneralPresets[(ordinal >= 0 && ordinal < DisplayFormatPresetCount) ? ordinal : 0];
}

// A stored ordinal inside 0..last, else the current value.
template <typename TEnum>
TEnum GeneralReadOrdinal(ISettingsStorage& storage, const QString& section, const QString& key, TEnum current, int last)
{
    // A bad ordinal is dropped and not clamped, because the nearest one would be an unrelated
    // choice: with last = 2, a stored 7 leaves the current value.
    const int32_t value = storage.ReadInteger(section, key, static_cast<int32_t>(current));
    return (value >= 0 && value <= last) ? static_cast<TEnum>(value) : current;
}

int32_t GeneralReadClamped(ISettingsStorage& storage, const QString& section, const QString& key, int32_t current,
                           int32_t low, int32_t high)
{
    // Numbers, unlike ordinals, move to the nearest limit: a stored time-out of 70000 becomes
    // 60000.
    return std::clamp(storage.ReadInteger(section, key, current), low, high);
}
} // namespace GeneralOptions

using namespace GeneralOptions;

int32_t PresetDecimals(TDisplayFormatPreset preset)
{
    return GeneralPresetInfo(preset).Decimals;
}

int32_t PresetMaxExponent(TDisplayFormatPreset preset)
{
    return GeneralPresetInfo(preset).MaxExponent;
}

QString PresetDisplayName(TDisplayFormatPreset preset)
{
    return TLangChanger::T(Utf16Text(GeneralPresetInfo(preset).Caption));
}

QString CheckStateTypeName(TCheckStateType state)
{
    // Without a default branch a compiler can warn when a new state is not handled; a value
    // outside the enum ends at "Unknown". These names are not translated.
    switch (state)
    {
    case TCheckStateType::cstNone:
        return QStringLiteral("None");
    case TCheckStateType::cstPing:
        return QStringLiteral("Ping");
    case TCheckStateType::cstTCPConnect:
        return QStringLiteral("TCPConnect");
    }
    return QStringLiteral("Unknown");
}

// Replaces the whole record with a fresh one, so fields that are not stored are reset too.
void TGeneralOptions::SetDefaults()
{
    *this = TGeneralOptions();
}

void TGeneralOptions::Normalize()
{
    // The same limits stand in LoadFromStorage and have to be changed together with these. This
    // pass also covers values set in code or by a dialog, through the manager's DoValidate. The
    // enum fields are not checked here.
    CheckTimeout = std::clamp(CheckTimeout, 1, 60000);
    CheckTCPPort = std::clamp(CheckTCPPort, 1, 65535);
    ComputerListWidth = std::clamp(ComputerListWidth, 0, 5000);
    ServersGraphHeight = std::clamp(ServersGraphHeight, 0, 5000);
    ProcessesGraphHeight = std::clamp(ProcessesGraphHeight, 0, 5000);
    UsersGraphHeight = std::clamp(UsersGraphHeight, 0, 5000);
}

void TGeneralOptions::LoadFromStorage(ISettingsStorage& storage, const QString& section)
{
    // Has to come first: every read below passes the field's present value as its fallback, so
    // without this a missing key would keep the value from before the load.
    SetDefaults();
    // The key has the opposite sense of the field, so both the fallback and the result are
    // negated. With the field true and no key stored, the fallback is false and the field stays
    // true.
    ShowWizardIfEmpty = !storage.ReadBool(section, QStringLiteral("DontShowAskWizardIfEmpty"), !ShowWizardIfEmpty);
    ConfirmOnExit = storage.ReadBool(section, QStringLiteral("ConfirmOnExit"), ConfirmOnExit);
    // The last ordinals 2 here and 1 for SpeedUnit are written out by hand; a new enum value would
    // be rejected on loading until they are raised.
    CheckState = GeneralReadOrdinal(storage, section, QStringLiteral("DefaultCheckState"), CheckState, 2);
    CheckTimeout = GeneralReadClamped(storage, section, QStringLiteral("DefaultTimeout"), CheckTimeout, 1, 60000);
    CheckTCPPort = GeneralReadClamped(storage, section, QStringLiteral("DefaultTCPPort"), CheckTCPPort, 1, 65535);
    SizeFormat =
        GeneralReadOrdinal(storage, section, QStringLiteral("SizeFormat"), SizeFormat, DisplayFormatPresetCount - 1);
    SpeedFormat =
        GeneralReadOrdinal(storage, section, QStringLiteral("SpeedFormat"), SpeedFormat, DisplayFormatPresetCount - 1);
    SpeedUnit = GeneralReadOrdinal(storage, section, QStringLiteral("SpeedUnit"), SpeedUnit, 1);
    // Some keys differ from their fields: iPanelInfoHeight holds ServersGraphHeight, for one. Each
    // has to match its partner in SaveToStorage, or the setting is lost at the next start.
    ComputerListWidth =
        GeneralReadClamped(storage, section, QStringLiteral("iComputerListWidth"), ComputerListWidth, 0, 5000);
    ServersGraphHeight =
        GeneralReadClamped(storage, section, QStringLiteral("iPanelInfoHeight"), ServersGraphHeight, 0, 5000);
    ProcessesGraphHeight =
        GeneralReadClamped(storage, section, QStringLiteral("iTabProcessesGraphHeight"), ProcessesGraphHeight, 0, 5000);
    UsersGraphHeight =
        GeneralReadClamped(storage, section, QStringLiteral("iTabUsersGraphHeight"), UsersGraphHeight, 0, 5000);
    ComputerListVisible = storage.ReadBool(section, QStringLiteral("bComputerListVisible"), ComputerListVisible);
    ServersGraphVisible = storage.ReadBool(section, QStringLiteral("bServersGraphVisible"), ServersGraphVisible);
    UsersGraphVisible = storage.ReadBool(section, QStringLiteral("bUsersGraphVisible"), UsersGraphVisible);
    ProcessesGraphVisible = storage.ReadBool(section, QStringLiteral("bProcessesGraphVisible"), ProcessesGraphVisible);
    Normalize();
}

void TGeneralOptions::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    // Written in the negated sense that LoadFromStorage expects.
    storage.WriteBool(section, QStringLiteral("DontShowAskWizardIfEmpty"), !ShowWizardIfEmpty);
    storage.WriteBool(section, QStringLiteral("ConfirmOnExit"), ConfirmOnExit);
    storage.WriteInteger(section, QStringLiteral("DefaultCheckState"), static_cast<int32_t>(CheckState));
    storage.WriteInteger(section, QStringLiteral("DefaultTimeout"), CheckTimeout);
    storage.WriteInteger(section, QStringLiteral("DefaultTCPPort"), CheckTCPPort);
    storage.WriteInteger(section, QStringLiteral("SizeFormat"), static_cast<int32_t>(SizeFormat));
    storage.WriteInteger(section, QStringLiteral("SpeedFormat"), static_cast<int32_t>(SpeedFormat));
    storage.WriteInteger(section, QStringLiteral("SpeedUnit"), static_cast<int32_t>(SpeedUnit));
    storage.WriteInteger(section, QStringLiteral("iComputerListWidth"), ComputerListWidth);
    storage.WriteInteger(section, QStringLiteral("iPanelInfoHeight"), ServersGraphHeight);
    storage.WriteInteger(section, QStringLiteral("iTabProcessesGraphHeight"), ProcessesGraphHeight);
    storage.WriteInteger(section, QStringLiteral("iTabUsersGraphHeight"), UsersGraphHeight);
    storage.WriteBool(section, QStringLiteral("bComputerListVisible"), ComputerListVisible);
    storage.WriteBool(section, QStringLiteral("bServersGraphVisible"), ServersGraphVisible);
    storage.WriteBool(section, QStringLiteral("bUsersGraphVisible"), UsersGraphVisible);
    storage.WriteBool(section, QStringLiteral("bProcessesGraphVisible"), ProcessesGraphVisible);
}

QString TGeneralOptions::SizeText(double value, int32_t decimals, bool blank) const
{
    // With blank set, negative sizes give an empty text as well as zero.
    if (blank && value <= 0)
        return QString();
    // Negative decimals ask for the preset's own number. The largest unit comes from the preset
    // either way.
    if (decimals < 0)
        decimals = PresetDecimals(SizeFormat);
    return FormatSize(RoundHalfEven(value), AutoUnit, decimals, PresetMaxExponent(SizeFormat));
}

QString TGeneralOptions::SpeedText(double value, bool blank) const
{
    // Only a speed of practically zero is blanked: a negative one is still shown, unlike in
    // SizeText, and 0.3 passes this test although it is rounded to a whole number below.
    if (blank && std::fabs(value) <= 1e-12)
        return QString();
    const int64_t bytesPerSecond = RoundHalfEven(value);
    // Both formatters get the same count of bytes per second; nothing is converted to bits here.
    if (SpeedUnit == TSpeedUnit::suBits)
        return FormatSpeedBits(bytesPerSecond, AutoUnit, PresetDecimals(SpeedFormat), PresetMaxExponent(SpeedFormat));
    return FormatSpeedBytes(bytesPerSecond, AutoUnit, PresetDecimals(SpeedFormat), PresetMaxExponent(SpeedFormat));
}
