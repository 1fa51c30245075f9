// The shell settings: which sections exist, which one was shown last, the rail's form and how the
// inspector dock is shown. Section "Shell" of "options.ini".
#pragma once

#include "Shell.Types.h"

#include <cstdint>

class ISettingsStorage;

constexpr int32_t InspectorWidthMinDIP = 264;
constexpr int32_t InspectorWidthMaxDIP = 720;

struct TShellOptions
{
    TShellSection LastSection = TShellSection::shServers;
    TShellRailMode RailMode = TShellRailMode::srmExpanded;
    TShellSectionSet VisibleSections{TShellSection::shServers, TShellSection::shUsers, TShellSection::shProcesses,
                                     TShellSection::shLog};
    bool InspectorVisible = true;
    int32_t InspectorWidthDIP = 360;
    TInspectorFoldSet InspectorFoldedSections{TInspectorFoldKey::ifkTotals};

    void SetDefaults();
    // Keeps a live section visible (servers when none is), the last section among the visible ones and
    // the inspector width within its limits.
    void Normalize();
    // True when a live section stays visible without this one.
    bool CanHide(TShellSection section) const;
    bool SectionFolded(TInspectorFoldKey key) const;
    void FoldSection(TInspectorFoldKey key, bool folded);

    // Reads every key with the current value as its default (migrating the old tab keys of "Defaults"
    // once), then normalises.
    void LoadFromStorage(ISettingsStorage& storage, const QString& section);
    // Writes every key and removes the keys that are no longer used.
    void SaveToStorage(ISettingsStorage& storage, const QString& section) const;

    bool operator==(const TShellOptions&) const = default;
};

// "Totals" style fold-key names joined by ","; the parse ignores blanks, case and unknown names.
QString InspectorFoldSetToText(TInspectorFoldSet set);
TInspectorFoldSet InspectorFoldSetFromText(const QString& text);
