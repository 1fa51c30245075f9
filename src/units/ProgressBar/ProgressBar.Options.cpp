/*
 * Holds the bar options' defaults, their storage form and the style captions. Loading starts from
 * the shared defaults record and then overrides it with stored values forced into range.
 */
#include "ProgressBar.Options.h"

#include "LangChanger.Core.h"
#include "Settings.Storage.h"

#include <algorithm>

QString CellBarStyleName(TCellBarStyle style)
{
    // In the order of TCellBarStyle, which indexes it; a new style needs its caption at the same
    // position and a higher CellBarStyleCount.
    static const char* const Names[] = {"None",      "Flat",     "Modern",   "Classic",
                                        "Segmented", "Gradient", "Heat map", "Filled"};
    const int index = int(style);
    return index >= 0 && index < CellBarStyleCount ? TLangChanger::T(QString::fromLatin1(Names[index])) : QString();
}

TProgressBarOptions& ProgressBarDefaults()
{
    // Later changes reach only records that call SetDefaults afterwards; a newly constructed
    // record has the member initialisers instead.
    static TProgressBarOptions defaults;
    return defaults;
}

void TProgressBarOptions::SetDefaults()
{
    *this = ProgressBarDefaults();
}

void TProgressBarOptions::LoadFromStorage(ISettingsStorage& storage, const QString& section)
{
    SetDefaults();
    // Clamped before the cast, since the enum is one byte wide: a stored 300 becomes 7, where a
    // bare cast would give 44.
    Style = TCellBarStyle(
        std::clamp(storage.ReadInteger(section, QStringLiteral("Style"), int32_t(Style)), 0, CellBarStyleCount - 1));
    Colored = storage.ReadBool(section, QStringLiteral("Colored"), Colored);
    Rounded = storage.ReadBool(section, QStringLiteral("Rounded"), Rounded);
    Opacity = std::clamp(storage.ReadInteger(section, QStringLiteral("Opacity"), Opacity), 20, 100);
}

void TProgressBarOptions::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    // Stored as a number, so reordering the enum would change the meaning of saved settings.
    storage.WriteInteger(section, QStringLiteral("Style"), int32_t(Style));
    storage.WriteBool(section, QStringLiteral("Colored"), Colored);
    storage.WriteBool(section, QStringLiteral("Rounded"), Rounded);
    storage.WriteInteger(section, QStringLiteral("Opacity"), Opacity);
}
