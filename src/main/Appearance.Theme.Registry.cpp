/*
 * Sorts the known styles into light and dark and turns a wanted name or index into a style that
 * can be shown. The constructor registers the built-in lists; lookups then go by name through
 * FThemes or by position in one of the two name lists. Being listed and being available are
 * separate matters: availability is asked of the style manager on each call, so it follows styles
 * registered or removed later.
 */
#include "Appearance.Theme.Registry.h"

#include "Appearance.System.h"
#include "Common.AsciiText.h"

#include <memory>

namespace AppearanceThemeRegistryUnit
{
std::unique_ptr<TThemeRegistry>& Instance()
{
    static std::unique_ptr<TThemeRegistry> instance;
    return instance;
}

QStringList Available(const TThemeRegistry& registry, const QStringList& names)
{
    QStringList available;
    for (const QString& name : names)
        if (registry.IsThemeAvailable(name))
            available << name;
    return available;
}
} // namespace AppearanceThemeRegistryUnit

using namespace AppearanceThemeRegistryUnit;

// After ReleaseInstance, references obtained earlier are dangling. The next call here builds a new
// registry that holds only the built-in lists.
TThemeRegistry& TThemeRegistry::GetInstance()
{
    if (!Instance())
        Instance() = std::make_unique<TThemeRegistry>();
    return *Instance();
}

void TThemeRegistry::ReleaseInstance()
{
    Instance().reset();
}

TThemeRegistry::TThemeRegistry()
{
    for (const QString& name : LightStyleNames())
        RegisterTheme(TThemeInfo::Light(name, name == DefaultLightStyleName));
    for (const QString& name : DarkStyleNames())
        RegisterTheme(TThemeInfo::Dark(name, name == DefaultDarkStyleName));
}

// Empty names are dropped, as an empty name means "no style" in GetThemeIndex and ValidateTheme.
// The order of registration counts: a lookup by name returns the first match, and the position in
// the category list is the index GetThemeByIndex takes. Appending leaves existing indexes as they
// are.
void TThemeRegistry::RegisterTheme(const TThemeInfo& info)
{
    if (info.Name.isEmpty())
        return;
    FThemes.append(info);
    if (!FThemesByName.contains(info.Name))
        FThemesByName.insert(info.Name, info);
    (info.Category == TThemeCategory::tcDark ? FDarkThemes : FLightThemes).append(info.Name);
}

void TThemeRegistry::RegisterThemes(const QList<TThemeInfo>& infos)
{
    for (const TThemeInfo& info : infos)
        RegisterTheme(info);
}

bool TThemeRegistry::HasTheme(const QString& name) const
{
    TThemeInfo info;
    return TryGetTheme(name, info);
}

// Ignores ASCII case. When nothing matches, info keeps what the caller put there.
bool TThemeRegistry::TryGetTheme(const QString& name, TThemeInfo& info) const
{
    for (const TThemeInfo& theme : FThemes)
        if (SameTextAscii(theme.Name, name))
        {
            info = theme;
            return true;
        }
    return false;
}

// An unknown name gives the light default, even if the caller had a dark style in mind; use
// TryGetTheme where the difference matters.
TThemeInfo TThemeRegistry::GetTheme(const QString& name) const
{
    TThemeInfo info;
    return TryGetTheme(name, info) ? info : TThemeInfo::Light(DefaultLightStyleName, true);
}

bool TThemeRegistry::IsThemeAvailable(const QString& name) const
{
    return TSystemAppearance::IsStyleAvailable(name);
}

QStringList TThemeRegistry::GetAvailableLightThemes() const
{
    return Available(*this, FLightThemes);
}

QStringList TThemeRegistry::GetAvailableDarkThemes() const
{
    return Available(*this, FDarkThemes);
}

// The first entry marked as default wins, so one registered later does not replace the built-in
// default.
QString TThemeRegistry::GetDefaultLightTheme() const
{
    for (const TThemeInfo& theme : FThemes)
        if (theme.Category == TThemeCategory::tcLight && theme.IsDefault)
            return theme.Name;
    return DefaultLightStyleName;
}

QString TThemeRegistry::GetDefaultDarkTheme() const
{
    for (const TThemeInfo& theme : FThemes)
        if (theme.Category == TThemeCategory::tcDark && theme.IsDefault)
            return theme.Name;
    return DefaultDarkStyleName;
}

QString TThemeRegistry::DefaultOf(TThemeCategory category) const
{
    return category == TThemeCategory::tcDark ? GetDefaultDarkTheme() : GetDefaultLightTheme();
}

const QStringList& TThemeRegistry::NamesOf(TThemeCategory category) const
{
    return category == TThemeCategory::tcDark ? FDarkThemes : FLightThemes;
}

// Counts in the full category list, unavailable styles included: "Windows11 Modern Light" is 3
// among the built-in light styles. The number therefore need not fit the lists from
// GetAvailableLightThemes or GetAvailableDarkThemes. The result -1, given to GetThemeByIndex,
// leads to the category's default.
int TThemeRegistry::GetThemeIndex(const QString& name, TThemeCategory category) const
{
    if (name.isEmpty())
        return -1;
    const QStringList& names = NamesOf(category);
    for (int i = 0; i < names.size(); ++i)
        if (SameTextAscii(names[i], name))
            return i;
    return -1;
}

QString TThemeRegistry::GetThemeByIndex(int index, TThemeCategory category) const
{
    const QStringList& names = NamesOf(category);
    return index >= 0 && index < names.size() ? names[index] : DefaultOf(category);
}

// The category matters only for the replacement: an available dark style asked for as light is
// returned unchanged. The replacement is the first available style in registration order, not the
// default, so an unknown light name becomes "Windows" while that is registered.
QString TThemeRegistry::ValidateTheme(const QString& name, TThemeCategory category) const
{
    if (!name.isEmpty() && IsThemeAvailable(name))
        return name;
    return GetFirstAvailable(NamesOf(category), DefaultOf(category));
}

QString TThemeRegistry::GetFirstAvailable(const QStringList& names, const QString& defaultName) const
{
    for (const QString& name : names)
        if (IsThemeAvailable(name))
            return name;
    if (!defaultName.isEmpty() && IsThemeAvailable(defaultName))
        return defaultName;
    // The last resort is returned without asking whether it is available, so callers get a name
    // even when no style is registered.
    return PlainStyleName;
}
