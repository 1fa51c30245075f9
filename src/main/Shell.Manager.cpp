/*
 * Reads and changes the shell options as one record. A setter copies the current record, returns
 * early when the value is already there, and otherwise changes the copy and hands it back whole,
 * so the other options keep their values. The Do... overrides let the base class reset, load, save
 * and validate that same record.
 */
#include "Shell.Manager.h"

namespace ShellManagerUnit
{
// Loading and saving share this name; if they differed, saved options would not be found at the
// next load.
const QString Section = QStringLiteral("Shell");
} // namespace ShellManagerUnit

void TShellManager::DoSetDefaults()
{
    FOptions.SetDefaults();
}

void TShellManager::DoLoadFromStorage(ISettingsStorage& storage)
{
    FOptions.LoadFromStorage(storage, ShellManagerUnit::Section);
}

void TShellManager::DoSaveToStorage(ISettingsStorage& storage)
{
    FOptions.SaveToStorage(storage, ShellManagerUnit::Section);
}

void TShellManager::DoValidate(TShellOptions& options)
{
    options.Normalize();
}

void TShellManager::ApplyAndPersist(const TShellOptions& options)
{
    // Applying comes first, so that the record being saved is the new one.
    ApplyOptions(options);
    Persist();
}

bool TShellManager::IsSectionVisible(TShellSection section)
{
    return GetOptions().VisibleSections.Contains(section);
}

bool TShellManager::CanHideSection(TShellSection section)
{
    return GetOptions().CanHide(section);
}

void TShellManager::SetSectionVisible(TShellSection section, bool visible)
{
    TShellOptions options = GetOptions();
    if (options.VisibleSections.Contains(section) == visible)
        return;
    options.VisibleSections.Set(section, visible);
    ApplyAndPersist(options);
}

bool TShellManager::SectionFolded(TInspectorFoldKey key)
{
    return GetOptions().SectionFolded(key);
}

void TShellManager::FoldSection(TInspectorFoldKey key, bool folded)
{
    TShellOptions options = GetOptions();
    // ifkNone stands for no section and is turned away before its state is looked up, so it never
    // causes a save.
    if (key == TInspectorFoldKey::ifkNone || options.SectionFolded(key) == folded)
        return;
    options.FoldSection(key, folded);
    ApplyAndPersist(options);
}

bool TShellManager::InspectorVisible()
{
    return GetOptions().InspectorVisible;
}

void TShellManager::SetInspectorVisible(bool visible)
{
    TShellOptions options = GetOptions();
    if (options.InspectorVisible == visible)
        return;
    options.InspectorVisible = visible;
    ApplyAndPersist(options);
}

int32_t TShellManager::InspectorWidthDIP()
{
    return GetOptions().InspectorWidthDIP;
}

void TShellManager::SetInspectorWidthDIP(int32_t width)
{
    TShellOptions options = GetOptions();
    if (options.InspectorWidthDIP == width)
        return;
    options.InspectorWidthDIP = width;
    ApplyAndPersist(options);
}

TShellRailMode TShellManager::RailMode()
{
    return GetOptions().RailMode;
}

void TShellManager::SetRailMode(TShellRailMode mode)
{
    TShellOptions options = GetOptions();
    if (options.RailMode == mode)
        return;
    options.RailMode = mode;
    ApplyAndPersist(options);
}

TShellSection TShellManager::LastSection()
{
    return GetOptions().LastSection;
}

void TShellManager::SetLastSection(TShellSection section)
{
    TShellOptions options = GetOptions();
    if (options.LastSection == section)
        return;
    options.LastSection = section;
    // The value stays in the current record, so a later setter carries it along: after shUsers is
    // set here, SetInspectorVisible with a changed value copies the record and saves both.
    ApplyOptions(options);
}

TShellManager& ShellManager()
{
    return TShellManager::GetInstance();
}
