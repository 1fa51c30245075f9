// The appearance options manager (section "Defaults"): loads and saves the appearance keys, applies the
// chosen style at start-up (Initialize) and after every change from the preferences, and owns the
// View menu's Appearance items. A choice made in the menu reaches the record through
// UpdateFromMenuManager, which every save runs first.
#pragma once

#include "Appearance.MenuManager.h"
#include "Appearance.Types.h"
#include "Common.OptionsManager.h"

#include <memory>

class QMenu;

class TAppearanceManager : public TOptionsManager<TAppearanceSettings, TAppearanceManager>
{
public:
    ~TAppearanceManager() override;

    TAppearanceMenuManager* MenuManager() const { return FMenuManager.get(); }
    bool ThemeLive() const { return FThemeLive; }

    // Applies the effective style at once; from then on every ApplyOptions applies it, deferred.
    void Initialize();
    // Builds the items under the menu (replacing the ones of an earlier call).
    void SetupMenu(QObject* owner, QMenu* appearanceMenu);
    void UpdateFromMenuManager();
    void UpdateTranslations();
    // The style for the mode and the system's current preference.
    QString GetEffectiveThemeName();

protected:
    void DoSetDefaults() override;
    void DoLoadFromStorage(ISettingsStorage& storage) override;
    void DoSaveToStorage(ISettingsStorage& storage) override;
    void DoApply() override;

private:
    void FreeMenuManager();

    std::unique_ptr<TAppearanceMenuManager> FMenuManager;
    bool FThemeLive = false;
};

TAppearanceManager& AppearanceManager();
