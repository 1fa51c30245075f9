/*
 * Keeps the stored appearance record and the live menu in step. Loading fills FOptions; saving
 * first pulls the menu's choices back into it, while applying pushes the record to the menu and
 * then to the style. Until Initialize has set FThemeLive, an apply touches neither.
 */
#include "Appearance.Manager.h"

#include "Appearance.System.h"
#include "LangChanger.Manager.h"

namespace AppearanceManagerUnit
{
const QString Section = QStringLiteral("Defaults");
} // namespace AppearanceManagerUnit

TAppearanceManager::~TAppearanceManager()
{
    FreeMenuManager();
}

void TAppearanceManager::FreeMenuManager()
{
    if (!FMenuManager)
        return;
    // Names the same object and method as the subscription in SetupMenu, and goes before the menu
    // manager it serves.
    UnsubscribeLanguageChange(TLanguageChangeNotify(this, &TAppearanceManager::UpdateTranslations));
    FMenuManager.reset();
}

void TAppearanceManager::DoSetDefaults()
{
    FOptions = TAppearanceSettings::Default();
    // Back to defaults also means waiting for the next Initialize before DoApply acts again.
    FThemeLive = false;
}

void TAppearanceManager::DoLoadFromStorage(ISettingsStorage& storage)
{
    FOptions.LoadFromStorage(storage, AppearanceManagerUnit::Section);
}

void TAppearanceManager::DoSaveToStorage(ISettingsStorage& storage)
{
    UpdateFromMenuManager();
    GetOptions().SaveToStorage(storage, AppearanceManagerUnit::Section);
}

QString TAppearanceManager::GetEffectiveThemeName()
{
    return GetOptions().GetThemeForMode(TSystemAppearance::IsSystemDarkMode());
}

void TAppearanceManager::Initialize()
{
    TSystemAppearance::ApplyTheme(GetEffectiveThemeName());
    FThemeLive = true;
}

void TAppearanceManager::DoApply()
{
    if (!FThemeLive)
        return;
    // The menu takes the record first: a save reads the menu back, so a stale menu would overwrite
    // the new options.
    if (FMenuManager)
        FMenuManager->UpdateFromSettings(GetOptions());
    TSystemAppearance::ApplyThemeDeferred(GetEffectiveThemeName());
}

void TAppearanceManager::SetupMenu(QObject*, QMenu* appearanceMenu)
{
    FreeMenuManager();
    FMenuManager = std::make_unique<TAppearanceMenuManager>(nullptr, appearanceMenu, GetOptions());
    SubscribeLanguageChange(TLanguageChangeNotify(this, &TAppearanceManager::UpdateTranslations));
}

void TAppearanceManager::UpdateFromMenuManager()
{
    if (!FMenuManager)
        return;
    const TAppearanceSettings settings =
        TAppearanceSettings::CreateFromOptions(FMenuManager->GetAutoMode(), FMenuManager->GetDarkMode(),
                                               FMenuManager->GetLightStyleName(), FMenuManager->GetDarkStyleName());
    // The menu was read before locking, so the lock covers just the assignment.
    std::lock_guard lock(FLock);
    FOptions = settings;
}

void TAppearanceManager::UpdateTranslations()
{
    if (FMenuManager)
        FMenuManager->UpdateTranslations();
}

TAppearanceManager& AppearanceManager()
{
    return TAppearanceManager::GetInstance();
}
