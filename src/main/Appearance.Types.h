// The appearance settings: light, dark or following the system, and the preferred light and dark
// styles ("Defaults" keys), with the two built-in style lists whose positions are the menu tags.
#pragma once

#include <QString>
#include <QStringList>

class ISettingsStorage;

enum class TAppearanceMode
{
    amAutomatic, // the dark style while the system's apps are dark, else the light style
    amDarkMode,
    amLightMode,
};

enum class TThemeCategory
{
    tcLight,
    tcDark,
};

struct TThemeInfo
{
    QString Name;
    TThemeCategory Category = TThemeCategory::tcLight;
    bool IsDefault = false;

    static TThemeInfo Create(const QString& name, TThemeCategory category, bool isDefault);
    static TThemeInfo Light(const QString& name, bool isDefault = false);
    static TThemeInfo Dark(const QString& name, bool isDefault = false);
};

extern const QString DefaultLightStyleName; // "Windows11 Modern Light"
extern const QString DefaultDarkStyleName;  // "Windows11 Modern Dark"
extern const QString PlainStyleName;        // "Windows": the plain look without a style of its own
// Eight light and seven dark styles, in menu order.
const QStringList& LightStyleNames();
const QStringList& DarkStyleNames();

struct TAppearanceSettings
{
    TAppearanceMode Mode = TAppearanceMode::amAutomatic;
    QString LightThemeName = DefaultLightStyleName;
    QString DarkThemeName = DefaultDarkStyleName;
    bool AllowChooseThemes = false; // never stored

    void SetDefaults();
    static TAppearanceSettings Default();
    // Each constructor resets the record; an empty name becomes its category's default.
    static TAppearanceSettings CreateAutomatic(const QString& lightName, const QString& darkName);
    static TAppearanceSettings CreateDark(const QString& darkName);
    static TAppearanceSettings CreateLight(const QString& lightName);
    static TAppearanceSettings CreateFromOptions(bool automatic, bool dark, const QString& lightName,
                                                 const QString& darkName);

    QString GetThemeForCategory(TThemeCategory category) const;
    QString GetThemeForMode(bool systemIsDark) const;

    void LoadFromStorage(ISettingsStorage& storage, const QString& section);
    void SaveToStorage(ISettingsStorage& storage, const QString& section) const;

    bool operator==(const TAppearanceSettings&) const = default;
};
