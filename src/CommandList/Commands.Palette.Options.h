// What the command palette remembers and how it shows itself: section "CommandPalette" of the settings.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class ISettingsStorage;

struct TPaletteOptions
{
    static constexpr int32_t MinVisibleRows = 6;
    static constexpr int32_t MaxVisibleRows = 24;
    static constexpr int MaxHiddenKeys = 200;
    static constexpr int MaxRecent = 20;
    static constexpr int MaxUsedKeys = 100;

    bool RememberQuery = false;
    QString LastQuery;
    int32_t VisibleRows = 12;
    bool ShowCategory = true;
    bool ShowShortcut = true;
    bool SearchActions = true;
    bool SearchCommands = true;
    QStringList HiddenKeys;
    bool FocusLevelFirst = true;
    bool RecentOnTop = true;
    bool FrequentOnTop = true;
    bool ShowSidebarButton = true;
    QStringList Recent;   // most recent first
    QStringList UsedKeys; // parallel to UsedCounts
    std::vector<int32_t> UsedCounts;

    void SetDefaults();
    void LoadFromStorage(ISettingsStorage& storage);
    void SaveToStorage(ISettingsStorage& storage) const;
    void Normalize();

    // Keys are kept whatever they hold, but for texts the settings file cannot hold (empty, or a lone
    // surrogate, U+FFFE or U+FFFF), which are refused: not recorded, not hidden.
    static bool CanStoreKey(const QString& key);
    void RecordUse(const QString& key);
    int RecentIndex(const QString& key) const;
    int32_t UseCount(const QString& key) const;
    bool IsHidden(const QString& key) const;
    void Hide(const QString& key);
    void ClearHistory();
};
