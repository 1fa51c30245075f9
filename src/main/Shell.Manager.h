// The shell options manager (section "Shell"): every change goes through ApplyOptions, which
// normalises the record; the setters save the whole record and flush at once, except LastSection,
// which reaches the file with the next save.
#pragma once

#include "Common.OptionsManager.h"
#include "Shell.Options.h"

class TShellManager : public TOptionsManager<TShellOptions, TShellManager>
{
public:
    bool IsSectionVisible(TShellSection section);
    bool CanHideSection(TShellSection section);
    void SetSectionVisible(TShellSection section, bool visible);
    bool SectionFolded(TInspectorFoldKey key);
    void FoldSection(TInspectorFoldKey key, bool folded);

    bool InspectorVisible();
    void SetInspectorVisible(bool visible);
    int32_t InspectorWidthDIP();
    void SetInspectorWidthDIP(int32_t width);
    TShellRailMode RailMode();
    void SetRailMode(TShellRailMode mode);
    TShellSection LastSection();
    // Applies only: no save, no flush.
    void SetLastSection(TShellSection section);

protected:
    void DoSetDefaults() override;
    void DoLoadFromStorage(ISettingsStorage& storage) override;
    void DoSaveToStorage(ISettingsStorage& storage) override;
    void DoValidate(TShellOptions& options) override;

private:
    void ApplyAndPersist(const TShellOptions& options);
};

TShellManager& ShellManager();
