/*
 * Turns clicks in the appearance menu and changes of the system's light/dark preference into style
 * requests. The state is a mode, one index into each style name list and the last system
 * preference read; the menu's check marks and the requested style are both derived from it. A
 * click stores its choice, refreshes the checks, requests a style if the choice affects what is
 * shown, and then tells OnAppearanceChange. Settings coming from outside replace the state and the
 * checks without requesting a style. Once the destructor cancels the token, clicks and system
 * changes are ignored.
 */
#include "Appearance.MenuManager.h"

#include "Appearance.Styles.h"
#include "Appearance.System.h"
#include "Common.AsciiText.h"
#include "Common.CancellationToken.h"
#include "Common.Exception.h"
#include "Common.Menus.h"
#include "LangChanger.h"
#include "Logging.Logger.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace AppearanceMenuManagerUnit
{
const QString LogCategory = QStringLiteral("Appearance");

// Finds the name without regard to ASCII case, then the fallback by exact match. If neither is in
// the list the result is -1, which the style name getters answer with the default name.
int PositionIn(const QStringList& names, const QString& name, const QString& fallback)
{
    for (int i = 0; i < names.size(); ++i)
        if (SameTextAscii(names[i], name))
            return int(i);
    return int(names.indexOf(fallback));
}

QString BoolWord(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}
} // namespace AppearanceMenuManagerUnit

using namespace AppearanceMenuManagerUnit;

TAppearanceMenuManager::TAppearanceMenuManager(QObject* owner, QMenu* appearanceMenu,
                                               const TAppearanceSettings& settings)
    : QObject(owner), FDestroyTokenSource(std::make_shared<TCancellationTokenSource>())
{
    // Checked before any member is set up from the menu, since BuildMenu would otherwise return
    // quietly and leave a manager without items.
    if (!appearanceMenu)
        throw EArgumentNilException(TLangChanger::T(QStringLiteral("AAppearanceMenuItem cannot be nil")));
    FAppearanceMenuItem = appearanceMenu;
    FAllowChooseThemes = settings.AllowChooseThemes;
    TakeStyles(settings);
    // Read before the first ApplyCurrentTheme below, because in automatic mode this flag alone
    // picks between the light and the dark style.
    FDarkModeIsEnabled = TSystemAppearance::IsSystemDarkMode();
    // The system announces a switch of its light/dark preference through the watcher.
    FWatcher = new TSystemAppearanceWatcher(this);
    connect(FWatcher, &TSystemAppearanceWatcher::Changed, this,
            [this]
            {
                if (Cancelled())
                    return;
                // Qt does not support exceptions leaving a slot, so a failure ends here in the
                // log.
                try
                {
                    HandleSystemThemeChange();
                }
                catch (const std::exception& e)
                {
                    LogDebug(LogCategory, QStringLiteral("Exception in MainWndProc: %s"), {ExceptionMessage(e)});
                }
            });
    BuildMenu();
    UpdateMenuChecks();
    ApplyCurrentTheme();
    LogDebug(LogCategory, QStringLiteral("AppearanceMenuManager created, mode: %d, dark enabled: %s"),
             {int(FCurrentMode), BoolWord(FDarkModeIsEnabled)});
}

TAppearanceMenuManager::~TAppearanceMenuManager()
{
    // Cancelled first, so that a change or click arriving during the teardown returns at once.
    // Deleting the watcher by hand is fine although this object is its parent: a deleted child
    // leaves its parent's list.
    FDestroyTokenSource->Cancel();
    delete FWatcher;
    FWatcher = nullptr;
}

bool TAppearanceMenuManager::Cancelled() const
{
    return FDestroyTokenSource->IsCancelled();
}

void TAppearanceMenuManager::TakeStyles(const TAppearanceSettings& settings)
{
    // Each index counts within its own list, so the same number means different styles for light
    // and dark.
    FLightStyleIndex = PositionIn(LightStyleNames(), settings.LightThemeName, DefaultLightStyleName);
    FDarkStyleIndex = PositionIn(DarkStyleNames(), settings.DarkThemeName, DefaultDarkStyleName);
    FCurrentMode = settings.Mode;
}

QString TAppearanceMenuManager::CurrentStyleName() const
{
    return TStyleManager::Instance().ActiveStyleName();
}

bool TAppearanceMenuManager::IsDarkModeActive() const
{
    return FCurrentMode == TAppearanceMode::amAutomatic ? FDarkModeIsEnabled
                                                        : FCurrentMode == TAppearanceMode::amDarkMode;
}

QString TAppearanceMenuManager::GetLightStyleName() const
{
    // The range check covers the -1 of a name that was not found, as well as an index past the end
    // of the list.
    return FLightStyleIndex >= 0 && FLightStyleIndex < LightStyleNames().size() ? LightStyleNames()[FLightStyleIndex]
                                                                                : DefaultLightStyleName;
}

QString TAppearanceMenuManager::GetDarkStyleName() const
{
    return FDarkStyleIndex >= 0 && FDarkStyleIndex < DarkStyleNames().size() ? DarkStyleNames()[FDarkStyleIndex]
                                                                             : DefaultDarkStyleName;
}

void TAppearanceMenuManager::BuildMenu()
{
    if (!FAppearanceMenuItem)
        return;
    FAppearanceMenuItem->clear();
    // The menu owns the action that shows it in its parent menu: that one stays.
    const QAction* ownAction = FAppearanceMenuItem->menuAction();
    // A copy of the list, because each delete below changes the menu's own one. The loop is needed
    // after clear() because submenus are children of the menu and outlive the removal of their
    // entries.
    const QObjectList children = FAppearanceMenuItem->children();
    for (QObject* child : children)
        if (child != ownAction &&
            (qobject_cast<QAction*>(child) || qobject_cast<QMenu*>(child) || qobject_cast<QActionGroup*>(child)))
            delete child;
    // The submenus were just deleted. When choosing themes is not allowed they are not built
    // again, and UpdateMenuChecks relies on null to skip them.
    FLightThemesMenuItem = nullptr;
    FDarkThemesMenuItem = nullptr;

    QMenu* menu = FAppearanceMenuItem;
    FAutomaticMenuItem =
        AddRadioMenuItem(menu, TLangChanger::T(QStringLiteral("Automatic (follow OS setting)")), 0,
                         [this](QAction*) { SetMode(TAppearanceMode::amAutomatic, QStringLiteral("Automatic")); });
    FAutomaticMenuItem->setObjectName(QStringLiteral("miAppearanceAutomatic"));
    FDarkModeMenuItem =
        AddRadioMenuItem(menu, TLangChanger::T(QStringLiteral("Always dark")), 1,
                         [this](QAction*) { SetMode(TAppearanceMode::amDarkMode, QStringLiteral("Dark")); });
    FDarkModeMenuItem->setObjectName(QStringLiteral("miAppearanceDark"));
    FLightModeMenuItem =
        AddRadioMenuItem(menu, TLangChanger::T(QStringLiteral("Always light")), 2,
                         [this](QAction*) { SetMode(TAppearanceMode::amLightMode, QStringLiteral("Light")); });
    FLightModeMenuItem->setObjectName(QStringLiteral("miAppearanceLight"));
    if (!FAllowChooseThemes)
        return;

    menu->addSeparator();
    FLightThemesMenuItem = menu->addMenu(TLangChanger::T(QStringLiteral("Light Themes")));
    // The tag is the index in the full list, not the position in the menu. If the second of three
    // styles is unavailable, the two items carry tags 0 and 2, and a click on the last one still
    // selects the third name.
    for (int i = 0; i < LightStyleNames().size(); ++i)
        if (TSystemAppearance::IsStyleAvailable(LightStyleNames()[i]))
            AddRadioMenuItem(FLightThemesMenuItem, LightStyleNames()[i], i,
                             [this](QAction* item) { LightStyleClick(item); });
    FDarkThemesMenuItem = menu->addMenu(TLangChanger::T(QStringLiteral("Dark Themes")));
    for (int i = 0; i < DarkStyleNames().size(); ++i)
        if (TSystemAppearance::IsStyleAvailable(DarkStyleNames()[i]))
            AddRadioMenuItem(FDarkThemesMenuItem, DarkStyleNames()[i], i,
                             [this](QAction* item) { DarkStyleClick(item); });
}

void TAppearanceMenuManager::UpdateMenuChecks()
{
    if (FAutomaticMenuItem)
        FAutomaticMenuItem->setChecked(FCurrentMode == TAppearanceMode::amAutomatic);
    if (FDarkModeMenuItem)
        FDarkModeMenuItem->setChecked(FCurrentMode == TAppearanceMode::amDarkMode);
    if (FLightModeMenuItem)
        FLightModeMenuItem->setChecked(FCurrentMode == TAppearanceMode::amLightMode);
    if (FLightThemesMenuItem)
        CheckRadioItemByTag(FLightThemesMenuItem, FLightStyleIndex);
    if (FDarkThemesMenuItem)
        CheckRadioItemByTag(FDarkThemesMenuItem, FDarkStyleIndex);
}

void TAppearanceMenuManager::ApplyCurrentTheme()
{
    // With the system dark, automatic mode gives the dark style and "Always light" still gives the
    // light one.
    const bool dark = FCurrentMode == TAppearanceMode::amDarkMode ||
                      (FCurrentMode == TAppearanceMode::amAutomatic && FDarkModeIsEnabled);
    RequestTheme(dark ? GetDarkStyleName() : GetLightStyleName());
}

void TAppearanceMenuManager::RequestTheme(const QString& name)
{
    if (name.isEmpty())
        return;
    LogDebug(LogCategory, QStringLiteral("Theme requested: %s"), {name});
    TSystemAppearance::ApplyThemeDeferred(name);
}

void TAppearanceMenuManager::SetMode(TAppearanceMode mode, const QString& logText)
{
    if (Cancelled())
        return;
    // The mode is stored first because the checks and the style choice both read it; the handler
    // is called last and so sees the finished state.
    FCurrentMode = mode;
    UpdateMenuChecks();
    ApplyCurrentTheme();
    DoAppearanceChange();
    LogDebug(LogCategory, QStringLiteral("Appearance mode changed to ") + logText);
}

void TAppearanceMenuManager::LightStyleClick(QAction* item)
{
    if (Cancelled() || !item)
        return;
    FLightStyleIndex = MenuItemTag(item);
    UpdateMenuChecks();
    // The light style is requested just when light is what the mode shows. Under "Always dark" a
    // click here changes the index and the check mark, and the style appears once the mode turns
    // light.
    if (FCurrentMode == TAppearanceMode::amLightMode ||
        (FCurrentMode == TAppearanceMode::amAutomatic && !FDarkModeIsEnabled))
        RequestTheme(GetLightStyleName());
    DoAppearanceChange();
    LogDebug(LogCategory, QStringLiteral("Light theme changed to: %s"), {GetLightStyleName()});
}

void TAppearanceMenuManager::DarkStyleClick(QAction* item)
{
    if (Cancelled() || !item)
        return;
    FDarkStyleIndex = MenuItemTag(item);
    UpdateMenuChecks();
    // The mirror of the light case: in automatic mode the dark style is requested while the system
    // prefers dark, and otherwise kept for later.
    if (FCurrentMode == TAppearanceMode::amDarkMode ||
        (FCurrentMode == TAppearanceMode::amAutomatic && FDarkModeIsEnabled))
        RequestTheme(GetDarkStyleName());
    DoAppearanceChange();
    LogDebug(LogCategory, QStringLiteral("Dark theme changed to: %s"), {GetDarkStyleName()});
}

void TAppearanceMenuManager::DoAppearanceChange()
{
    if (!OnAppearanceChange || Cancelled())
        return;
    // A failing handler is logged here, so the choice already made stays and the click runs to its
    // end.
    try
    {
        OnAppearanceChange(this);
    }
    catch (const std::exception& e)
    {
        LogDebug(LogCategory, QStringLiteral("Exception in OnAppearanceChange handler: %s"), {ExceptionMessage(e)});
    }
}

// Requests no style and does not call OnAppearanceChange: TAppearanceManager::DoApply, which
// passes the settings in, applies the style itself right after.
void TAppearanceMenuManager::UpdateFromSettings(const TAppearanceSettings& settings)
{
    TakeStyles(settings);
    UpdateMenuChecks();
    LogDebug(LogCategory, QStringLiteral("Settings updated from preferences: mode=%d, light=%s, dark=%s"),
             {int(FCurrentMode), GetLightStyleName(), GetDarkStyleName()});
}

void TAppearanceMenuManager::UpdateTranslations()
{
    // Rebuilding is how the captions change language. The new items know nothing of the earlier
    // checks, which are set again from the mode and the indices.
    BuildMenu();
    UpdateMenuChecks();
}

void TAppearanceMenuManager::HandleSystemThemeChange()
{
    if (Cancelled())
        return;
    const bool previous = FDarkModeIsEnabled;
    // The flag is refreshed in every mode, so a later switch to automatic starts from the current
    // preference. If the system turns dark under "Always light", nothing is requested now, but
    // choosing "Automatic" afterwards gives the dark style. An announcement that leaves the
    // preference as it was ends at the check below.
    FDarkModeIsEnabled = TSystemAppearance::IsSystemDarkMode();
    if (FCurrentMode != TAppearanceMode::amAutomatic || previous == FDarkModeIsEnabled)
        return;
    ApplyCurrentTheme();
    LogDebug(LogCategory, QStringLiteral("System theme changed to %s, applying appropriate theme"),
             {FDarkModeIsEnabled ? QStringLiteral("dark") : QStringLiteral("light")});
}

#include "moc_Appearance.MenuManager.cpp"
