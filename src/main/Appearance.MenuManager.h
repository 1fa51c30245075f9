// The radio items of the View menu's "Appearance" entry: automatic, always dark, always light (and, when
// allowed, submenus of the light and dark styles). It switches the style from them and follows the
// system's light/dark switch while the mode is automatic.
#pragma once

#include "Appearance.Types.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class ICancellationTokenSource;
class QAction;
class QMenu;
class TSystemAppearanceWatcher;

class TAppearanceMenuManager : public QObject
{
    Q_OBJECT

public:
    // Throws EArgumentNilException without a menu. Builds the items and requests the current style.
    TAppearanceMenuManager(QObject* owner, QMenu* appearanceMenu, const TAppearanceSettings& settings);
    ~TAppearanceMenuManager() override;

    TAppearanceMode CurrentMode() const { return FCurrentMode; }
    QString CurrentStyleName() const;
    bool IsDarkModeActive() const;
    bool GetAutoMode() const { return FCurrentMode == TAppearanceMode::amAutomatic; }
    bool GetDarkMode() const { return FCurrentMode == TAppearanceMode::amDarkMode; }
    QString GetLightStyleName() const;
    QString GetDarkStyleName() const;

    // Takes mode and styles from the preferences; neither applies a style nor rebuilds the menu.
    void UpdateFromSettings(const TAppearanceSettings& settings);
    // Rebuilds the items with translated captions.
    void UpdateTranslations();
    // Re-reads the system's preference; in automatic mode a change switches the style.
    void HandleSystemThemeChange();

    // Raised after a choice in the menu (not after a system switch).
    std::function<void(QObject* sender)> OnAppearanceChange;

private:
    void BuildMenu();
    void UpdateMenuChecks();
    void ApplyCurrentTheme();
    void RequestTheme(const QString& name);
    void SetMode(TAppearanceMode mode, const QString& logText);
    void LightStyleClick(QAction* item);
    void DarkStyleClick(QAction* item);
    void DoAppearanceChange();
    void TakeStyles(const TAppearanceSettings& settings);
    bool Cancelled() const;

    QPointer<QMenu> FAppearanceMenuItem;
    QPointer<QAction> FAutomaticMenuItem, FDarkModeMenuItem, FLightModeMenuItem;
    QPointer<QMenu> FLightThemesMenuItem, FDarkThemesMenuItem;
    TAppearanceMode FCurrentMode = TAppearanceMode::amAutomatic;
    int FLightStyleIndex = 0;
    int FDarkStyleIndex = 0;
    bool FAllowChooseThemes = false;
    bool FDarkModeIsEnabled = false;
    TSystemAppearanceWatcher* FWatcher = nullptr;
    std::shared_ptr<ICancellationTokenSource> FDestroyTokenSource;
};
