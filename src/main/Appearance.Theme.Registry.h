// The catalogue of the built-in styles by category, and which of them the style manager can show.
#pragma once

#include "Appearance.Types.h"

#include <QHash>
#include <QList>
#include <QStringList>

class TThemeRegistry
{
public:
    // Main thread only: created on the first call, released at program end.
    static TThemeRegistry& GetInstance();
    static void ReleaseInstance();

    int ThemeCount() const { return int(FThemes.size()); }
    int LightThemeCount() const { return int(FLightThemes.size()); }
    int DarkThemeCount() const { return int(FDarkThemes.size()); }

    void RegisterTheme(const TThemeInfo& info);
    void RegisterThemes(const QList<TThemeInfo>& infos);
    bool HasTheme(const QString& name) const;
    bool TryGetTheme(const QString& name, TThemeInfo& info) const;
    TThemeInfo GetTheme(const QString& name) const;
    bool IsThemeAvailable(const QString& name) const;
    QStringList GetAvailableLightThemes() const;
    QStringList GetAvailableDarkThemes() const;
    QStringList GetLightThemeNames() const { return FLightThemes; }
    QStringList GetDarkThemeNames() const { return FDarkThemes; }
    QString GetDefaultLightTheme() const;
    QString GetDefaultDarkTheme() const;
    int GetThemeIndex(const QString& name, TThemeCategory category) const;
    QString GetThemeByIndex(int index, TThemeCategory category) const;
    // The name when it is available, else the first available of its category (or "Windows").
    QString ValidateTheme(const QString& name, TThemeCategory category) const;
    QString GetFirstAvailable(const QStringList& names, const QString& defaultName) const;

    // Registers the built-in lists (public for a registry of one's own in tests).
    TThemeRegistry();

private:
    QString DefaultOf(TThemeCategory category) const;
    const QStringList& NamesOf(TThemeCategory category) const;

    QList<TThemeInfo> FThemes;
    QHash<QString, TThemeInfo> FThemesByName;
    QStringList FLightThemes;
    QStringList FDarkThemes;
};
