/*
 * Holds the built-in style names and the operations of TAppearanceSettings, a value made of a
 * mode, a light and a dark style name and a flag. The Create functions replace empty names with
 * defaults, so their results name a style for both categories. GetThemeForMode combines such a
 * value with the system's state into the one style to show. The storage keeps the mode as two
 * booleans, which LoadFromStorage puts together again through CreateFromOptions.
 */
#include "Appearance.Types.h"

#include "Settings.Storage.h"

// The two default names have to equal an entry of LightStyleNames and DarkStyleNames exactly, case
// included, because the registry's constructor marks its defaults by comparing with ==. Rename a
// style here, in those lists and in the style manager's table together.
const QString DefaultLightStyleName = QStringLiteral("Windows11 Modern Light");
const QString DefaultDarkStyleName = QStringLiteral("Windows11 Modern Dark");
const QString PlainStyleName = QStringLiteral("Windows");

TThemeInfo TThemeInfo::Create(const QString& name, TThemeCategory category, bool isDefault)
{
    return {name, category, isDefault};
}

TThemeInfo TThemeInfo::Light(const QString& name, bool isDefault)
{
    return Create(name, TThemeCategory::tcLight, isDefault);
}

TThemeInfo TThemeInfo::Dark(const QString& name, bool isDefault)
{
    return Create(name, TThemeCategory::tcDark, isDefault);
}

// The order is meaningful: it becomes the order of the choices on the options page and the index
// in the registry, and the first available entry replaces an unknown name. An entry the style
// manager does not have is left out of the available styles.
const QStringList& LightStyleNames()
{
    static const QStringList names = {QStringLiteral("Windows"),
                                      QStringLiteral("Windows Modern"),
                                      QStringLiteral("Windows Modern MountainMist"),
                                      QStringLiteral("Windows11 Modern Light"),
                                      QStringLiteral("Windows11 White Smoke"),
                                      QStringLiteral("Windows11 Impressive Light"),
                                      QStringLiteral("Windows11 Impressive Light SE"),
                                      QStringLiteral("Windows11 Polar Light")};
    return names;
}

const QStringList& DarkStyleNames()
{
    static const QStringList names = {
        QStringLiteral("Windows Modern Dark"),       QStringLiteral("Windows Modern SlateGray"),
        QStringLiteral("Windows11 MineShaft"),       QStringLiteral("Windows11 Modern Dark"),
        QStringLiteral("Windows11 Impressive Dark"), QStringLiteral("Windows11 Impressive Dark SE"),
        QStringLiteral("Windows11 Polar Dark")};
    return names;
}

namespace AppearanceTypesUnit
{
// Only an empty name is replaced. An unknown one passes through, and checking it is left to
// TThemeRegistry::ValidateTheme.
QString OrDefault(const QString& name, const QString& defaultName)
{
    return name.isEmpty() ? defaultName : name;
}
} // namespace AppearanceTypesUnit

using AppearanceTypesUnit::OrDefault;

void TAppearanceSettings::SetDefaults()
{
    *this = TAppearanceSettings{};
}

TAppearanceSettings TAppearanceSettings::Default()
{
    return {};
}

TAppearanceSettings TAppearanceSettings::CreateAutomatic(const QString& lightName, const QString& darkName)
{
    return {TAppearanceMode::amAutomatic, OrDefault(lightName, DefaultLightStyleName),
            OrDefault(darkName, DefaultDarkStyleName), false};
}

// The light name is filled in as well, so a later switch of the mode finds a style to show.
TAppearanceSettings TAppearanceSettings::CreateDark(const QString& darkName)
{
    return {TAppearanceMode::amDarkMode, DefaultLightStyleName, OrDefault(darkName, DefaultDarkStyleName), false};
}

TAppearanceSettings TAppearanceSettings::CreateLight(const QString& lightName)
{
    return {TAppearanceMode::amLightMode, OrDefault(lightName, DefaultLightStyleName), DefaultDarkStyleName, false};
}

// Automatic outranks dark: true and true gives automatic, false and true gives dark, false and
// false gives light.
TAppearanceSettings TAppearanceSettings::CreateFromOptions(bool automatic, bool dark, const QString& lightName,
                                                           const QString& darkName)
{
    const TAppearanceMode mode = automatic ? TAppearanceMode::amAutomatic
                                 : dark    ? TAppearanceMode::amDarkMode
                                           : TAppearanceMode::amLightMode;
    return {mode, OrDefault(lightName, DefaultLightStyleName), OrDefault(darkName, DefaultDarkStyleName), false};
}

// Goes by category alone, whatever the mode is.
QString TAppearanceSettings::GetThemeForCategory(TThemeCategory category) const
{
    return category == TThemeCategory::tcDark ? DarkThemeName : LightThemeName;
}

// The system's state counts only in automatic mode. With the default names, a dark system gives
// "Windows11 Modern Dark" there, while amLightMode keeps "Windows11 Modern Light" on the same
// system.
QString TAppearanceSettings::GetThemeForMode(bool systemIsDark) const
{
    switch (Mode)
    {
    case TAppearanceMode::amAutomatic:
        return systemIsDark ? DarkThemeName : LightThemeName;
    case TAppearanceMode::amDarkMode:
        return DarkThemeName;
    default:
        return LightThemeName;
    }
}

// Missing keys read as true and false, which means automatic with the default styles. The
// assignment replaces the whole value, and AllowChooseThemes is not among the stored keys, so a
// caller has to set it after loading.
void TAppearanceSettings::LoadFromStorage(ISettingsStorage& storage, const QString& section)
{
    *this = CreateFromOptions(storage.ReadBool(section, QStringLiteral("DefaultAutoMode"), true),
                              storage.ReadBool(section, QStringLiteral("DefaultDarkMode"), false),
                              storage.ReadString(section, QStringLiteral("DefaultLightStyle"), DefaultLightStyleName),
                              storage.ReadString(section, QStringLiteral("DefaultDarkStyle"), DefaultDarkStyleName));
}

// At most one of the two flags is written as true; light mode is both false. Loading turns each
// pair back into the same mode, so the two flags have to be written together.
void TAppearanceSettings::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    storage.WriteBool(section, QStringLiteral("DefaultAutoMode"), Mode == TAppearanceMode::amAutomatic);
    storage.WriteBool(section, QStringLiteral("DefaultDarkMode"), Mode == TAppearanceMode::amDarkMode);
    storage.WriteString(section, QStringLiteral("DefaultLightStyle"), LightThemeName);
    storage.WriteString(section, QStringLiteral("DefaultDarkStyle"), DarkThemeName);
}
