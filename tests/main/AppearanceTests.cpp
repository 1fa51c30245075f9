/*
 * Takes the light and dark switching through its stations: the stored record, the theme catalogue,
 * the palettes, the menu, the desktop's colour scheme and the options frame. The tests share
 * process-wide state, namely the appearance manager, the style manager, the application palette
 * and the bus that is asked for the scheme. A test that works through the manager therefore
 * declares a TAppearanceScope first, whose destructor puts this state back. A menu click or
 * ApplyOptions only queues a switch, so RunQueuedCalls or a wait has to come before a look at the
 * palette, while TSystemAppearance::ApplyTheme takes effect at once.
 */
#include <gtest/gtest.h>

#include "Appearance.Manager.h"
#include "Appearance.MenuManager.h"
#include "Appearance.Options.Frame.h"
#include "Appearance.Styles.h"
#include "Appearance.System.h"
#include "Appearance.Theme.Registry.h"
#include "Common.Exception.h"
#include "Common.Graphics.h"
#include "FakePortal.h"
#include "ShellTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QTest>

using namespace ShellTests;

namespace AppearanceTestsUnit
{
// The section the tests pass for the appearance keys. The manager's SaveToStorage is given no
// section, so reading its result back from here also pins the section it writes to.
const QString Defaults = QStringLiteral("Defaults");

// Lets queued style switches run.
void RunQueuedCalls()
{
    // A null receiver delivers the queued calls of every object in this thread. The event loop
    // pass after it handles what those calls have posted in turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::processEvents();
}

// Marks a checked entry with " *", so one list comparison covers the order, the wording and the
// radio state: in light mode the third entry reads "Always light *".
QStringList Captions(const QMenu& menu)
{
    QStringList captions;
    for (const QAction* action : menu.actions())
        captions << action->text() + (action->isCheckable() && action->isChecked() ? QStringLiteral(" *") : QString());
    return captions;
}

// The appearance manager back at its defaults, without a menu, after each test.
struct TAppearanceScope
{
    // Members are destroyed after the destructor's body, so the settings scope is still in place
    // while the manager goes back to its defaults.
    TSettingsScope Settings;
    ~TAppearanceScope()
    {
        // The defaults go in first, then the bus of the test is replaced by an unconnected one, so
        // that no later query reaches a private bus that has ended. The light style is applied
        // directly and last, without waiting for queued calls.
        AppearanceManager().ApplyOptions(TAppearanceSettings::Default());
        SetSystemAppearanceBus(QDBusConnection(QString()));
        TSystemAppearance::ApplyTheme(DefaultLightStyleName);
    }
};
} // namespace AppearanceTestsUnit

using namespace AppearanceTestsUnit;

// Writes the keys as a settings file would hold them and checks the record they load into, then
// saves a light record and reads its flags. The light style is never written here, so its name has
// to come out as the default.
TEST(AppearanceSettings, LoadsAndSavesTheFourKeys)
{
    struct TCase
    {
        bool Auto, Dark;
        const char* DarkStyle;
        TAppearanceMode Mode;
        QString DarkName;
    };
    // The automatic flag wins over the dark flag: true and true give amAutomatic, false and true
    // give amDarkMode. The dark name is loaded whatever the mode is, and "Anything" comes back
    // exactly as it was written.
    const TCase cases[] = {
        {true, true, "Windows11 Polar Dark", TAppearanceMode::amAutomatic, QStringLiteral("Windows11 Polar Dark")},
        {false, false, "", TAppearanceMode::amLightMode, DefaultDarkStyleName},
        {false, true, "Anything", TAppearanceMode::amDarkMode, QStringLiteral("Anything")},
    };
    for (const TCase& c : cases)
    {
        TSettingsScope scope;
        scope.Storage->WriteBool(Defaults, QStringLiteral("DefaultAutoMode"), c.Auto);
        scope.Storage->WriteBool(Defaults, QStringLiteral("DefaultDarkMode"), c.Dark);
        scope.Storage->WriteString(Defaults, QStringLiteral("DefaultDarkStyle"), QString::fromLatin1(c.DarkStyle));
        TAppearanceSettings settings;
        settings.LoadFromStorage(*scope.Storage, Defaults);
        EXPECT_EQ(settings.Mode, c.Mode);
        EXPECT_EQ(settings.DarkThemeName, c.DarkName);
        EXPECT_EQ(settings.LightThemeName, DefaultLightStyleName);
    }
    TSettingsScope scope;
    TAppearanceSettings::CreateLight(QString()).SaveToStorage(*scope.Storage, Defaults);
    // Both reads fall back to true, so false can only come from keys that were really saved.
    EXPECT_FALSE(scope.Storage->ReadBool(Defaults, QStringLiteral("DefaultAutoMode"), true));
    EXPECT_FALSE(scope.Storage->ReadBool(Defaults, QStringLiteral("DefaultDarkMode"), true));
    // In automatic mode the argument decides, and true picks the dark name. Dark mode ignores it:
    // false still gives the dark style.
    EXPECT_EQ(TAppearanceSettings::CreateAutomatic({}, {}).GetThemeForMode(true), DefaultDarkStyleName);
    EXPECT_EQ(TAppearanceSettings::CreateDark({}).GetThemeForMode(false), DefaultDarkStyleName);
}

TEST(ThemeRegistry, CataloguesAndAvailability)
{
    TThemeRegistry registry;
    EXPECT_EQ(registry.GetThemeByIndex(7, TThemeCategory::tcDark), DefaultDarkStyleName);
    // The search ignores case, so the lower-case spelling finds entry 7. A name without an entry
    // gives -1, which callers must not use as an index.
    EXPECT_EQ(registry.GetThemeIndex(QStringLiteral("windows11 polar light"), TThemeCategory::tcLight), 7);
    EXPECT_EQ(registry.GetThemeIndex(QString(), TThemeCategory::tcLight), -1);
    // The lookups differ in what they give for an unknown name: ValidateTheme a style of the asked
    // category, GetFirstAvailable the plain style once its list and its fallback have both failed,
    // GetTheme the record of the default light style.
    EXPECT_EQ(registry.ValidateTheme(QStringLiteral("Unknown"), TThemeCategory::tcDark),
              QStringLiteral("Windows Modern Dark"));
    EXPECT_EQ(registry.GetFirstAvailable({QStringLiteral("x")}, QStringLiteral("y")), PlainStyleName);
    EXPECT_EQ(registry.GetTheme(QStringLiteral("nope")).Name, DefaultLightStyleName);

    // Only styles the style manager knows are offered, in catalogue order.
    TStyleColors colors;
    // The colours are fetched before the style is removed, since registering it again needs them.
    // If the style is missing, the test stops here with the shared style manager still unchanged.
    ASSERT_TRUE(TStyleManager::Instance().TryGetColors(QStringLiteral("Windows Modern"), colors));
    TStyleManager::Instance().UnregisterStyle(QStringLiteral("Windows Modern"));
    const QStringList available = registry.GetAvailableLightThemes();
    // Registered again before the checks, so the style manager is complete for other tests
    // whatever the checks find. The list was taken while the style was away.
    TStyleManager::Instance().RegisterStyle(QStringLiteral("Windows Modern"), colors);
    EXPECT_EQ(available.size(), registry.LightThemeCount() - 1) << "all but the unknown one";
    EXPECT_FALSE(available.contains(QStringLiteral("Windows Modern")));
    EXPECT_EQ(available.first(), PlainStyleName);
}

// Applies the light styles and then the dark ones, reading each result from the application
// palette straight after the call.
TEST(AppearanceStyles, DarkAndLightPalettes)
{
    for (const QString& name : LightStyleNames())
    {
        TSystemAppearance::ApplyTheme(name);
        EXPECT_FALSE(IsDarkTheme()) << name.toStdString();
    }
    for (const QString& name : DarkStyleNames())
    {
        TSystemAppearance::ApplyTheme(name);
        EXPECT_TRUE(IsDarkTheme()) << name.toStdString();
        // Text stays readable on every background of the style.
        const QPalette palette = QGuiApplication::palette();
        // std::abs makes the order of the two colours irrelevant: luminances of 0.9 and 0.1 differ
        // by 0.8 and pass, 0.6 and 0.3 differ by 0.3 and fail.
        EXPECT_GT(std::abs(GetLuminance(palette.color(QPalette::Text)) - GetLuminance(palette.color(QPalette::Base))),
                  0.5f);
    }
    // The loop above ended on the last dark style, which is the one the unknown name has to leave
    // active.
    EXPECT_EQ(TStyleManager::Instance().ActiveStyleName(), DarkStyleNames().last());
    TSystemAppearance::ApplyTheme(QStringLiteral("No such style"));
    EXPECT_EQ(TStyleManager::Instance().ActiveStyleName(), DarkStyleNames().last())
        << "an unknown style changes nothing";
    // No TAppearanceScope is used in this test, so it restores the light style itself.
    TSystemAppearance::ApplyTheme(DefaultLightStyleName);
}

// Follows one choice from the click through the queued switch to the saved keys, then lets a
// record from outside change the same menu.
TEST(AppearanceMenu, ThreeRadioItemsSwitchAndSaveTheMode)
{
    TAppearanceScope scope;
    TAppearanceManager& manager = AppearanceManager();
    manager.ApplyOptions(TAppearanceSettings::CreateLight(QStringLiteral("Not a style")));
    manager.Initialize();
    QMenu menu;
    // The constructor rejects these null arguments by throwing, whereas SetupMenu below accepts a
    // null first argument as long as it gets a menu.
    EXPECT_THROW(TAppearanceMenuManager(nullptr, nullptr, {}), EArgumentNilException);
    manager.SetupMenu(nullptr, &menu);
    manager.SetupMenu(nullptr, &menu);
    EXPECT_EQ(Captions(menu), (QStringList{"Automatic (follow OS setting)", "Always dark", "Always light *"}))
        << "a second setup leaves one set of items";
    // The record named "Not a style", and the menu manager hands out the default light name in its
    // place.
    EXPECT_EQ(manager.MenuManager()->GetLightStyleName(), DefaultLightStyleName);

    // Counts choices made in the menu only. The click brings it to 1, and it must still be 1 after
    // the later ApplyOptions, which moves the check mark and the palette without this callback.
    int changes = 0;
    manager.MenuManager()->OnAppearanceChange = [&](QObject*) { ++changes; };
    menu.findChild<QAction*>(QStringLiteral("miAppearanceDark"))->trigger();
    EXPECT_FALSE(IsDarkTheme()) << "the switch is queued, never made inside the click";
    RunQueuedCalls();
    EXPECT_TRUE(IsDarkTheme());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Captions(menu).at(1), QStringLiteral("Always dark *"));

    // The choice reaches the file with the next save.
    manager.SaveToStorage(*scope.Settings.Storage);
    // Each fallback is the opposite of the expected value, so a key that was not saved fails its
    // check.
    EXPECT_FALSE(scope.Settings.Storage->ReadBool(Defaults, QStringLiteral("DefaultAutoMode"), true));
    EXPECT_TRUE(scope.Settings.Storage->ReadBool(Defaults, QStringLiteral("DefaultDarkMode"), false));
    EXPECT_EQ(scope.Settings.Storage->ReadString(Defaults, QStringLiteral("DefaultLightStyle"), {}),
              DefaultLightStyleName);

    // Preferences push their record into the menu without a click.
    manager.ApplyOptions(TAppearanceSettings::CreateLight(QStringLiteral("Windows11 Polar Light")));
    RunQueuedCalls();
    EXPECT_FALSE(IsDarkTheme());
    EXPECT_EQ(TStyleManager::Instance().ActiveStyleName(), QStringLiteral("Windows11 Polar Light"));
    EXPECT_EQ(Captions(menu).at(2), QStringLiteral("Always light *"));
    EXPECT_EQ(changes, 1);
}

// The View menu knows the submenu only through its menuAction(). A setup that deleted or replaced
// that action would drop the entry from the View menu, so the check runs after the first build,
// after a rebuild and after a second setup.
TEST(AppearanceMenu, StaysInTheViewMenuAfterBuildAndRebuild)
{
    TAppearanceScope scope;
    TAppearanceManager& manager = AppearanceManager();
    manager.Initialize();
    QMenu view;
    QMenu* appearance = view.addMenu(QStringLiteral("Appearance"));
    // QPointer becomes null when the action is deleted, which lets the check ask for its survival
    // without using a dangling pointer.
    const QPointer<QAction> shown = appearance->menuAction();
    const auto check = [&](const char* when)
    {
        // A failed assertion leaves only the lambda, here before the pointer is used; the test
        // itself goes on with its next step.
        ASSERT_FALSE(shown.isNull()) << when << ": the submenu's own action survives";
        EXPECT_TRUE(view.actions().contains(shown.data())) << when;
        EXPECT_EQ(shown->menu(), appearance) << when;
        // mid(0, 3) returns at most three captions, so a size of 3 means three or more entries.
        EXPECT_EQ(Captions(*appearance).mid(0, 3).size(), 3) << when;
        EXPECT_NE(appearance->findChild<QAction*>(QStringLiteral("miAppearanceAutomatic")), nullptr) << when;
    };
    manager.SetupMenu(nullptr, appearance);
    check("built");
    manager.MenuManager()->UpdateTranslations(); // what a language switch runs
    check("rebuilt");
    manager.SetupMenu(nullptr, appearance);
    check("set up again");
}

// Steps a portal on a private bus through its colour schemes, first asking for the value directly,
// then letting the manager react to announced changes in automatic and in light mode.
TEST(AppearanceMenu, FollowsThePortalInAutomaticModeOnly)
{
    TAppearanceScope scope;
    TPrivateBus bus;
    ASSERT_TRUE(bus.Started()) << "dbus-daemon is needed (scripts/install-deps)";
    QDBusConnection client = bus.Client();
    ASSERT_TRUE(client.isConnected());
    // Set before the first query, so the answers come from the private bus and not from the
    // desktop the tests run on.
    SetSystemAppearanceBus(client);
    EXPECT_FALSE(TSystemAppearance::IsSystemDarkMode()) << "no portal on the bus: light";

    ASSERT_TRUE(bus.StartPortal(2));
    // Light is also the answer without a portal, so it is the step to 1 below that shows the value
    // being read from the bus.
    EXPECT_FALSE(TSystemAppearance::IsSystemDarkMode()) << "prefer light";
    bus.SwitchScheme(1);
    EXPECT_TRUE(TSystemAppearance::IsSystemDarkMode()) << "prefer dark";
    // Back to a scheme that does not count as dark, so the automatic mode starts on its light
    // style and the later step to 1 is a real change.
    bus.SwitchScheme(0);

    TAppearanceManager& manager = AppearanceManager();
    manager.ApplyOptions(TAppearanceSettings::CreateAutomatic(QStringLiteral("Windows11 White Smoke"),
                                                              QStringLiteral("Windows11 Polar Dark")));
    manager.Initialize();
    QMenu menu;
    manager.SetupMenu(nullptr, &menu);
    RunQueuedCalls();
    EXPECT_EQ(TStyleManager::Instance().ActiveStyleName(), QStringLiteral("Windows11 White Smoke"));
    // Kept to show that the palette itself changes later, not just the name of the active style.
    const QColor lightWindow = QGuiApplication::palette().color(QPalette::Window);

    bus.SwitchScheme(1);
    // The announcement travels over the bus and the switch is queued after it, so the loop has to
    // run until the palette is dark; a single RunQueuedCalls could come too early.
    EXPECT_TRUE(QTest::qWaitFor([] { return IsDarkTheme(); }, 30000)) << "the announced switch restyles the program";
    EXPECT_EQ(TStyleManager::Instance().ActiveStyleName(), QStringLiteral("Windows11 Polar Dark"));
    EXPECT_NE(QGuiApplication::palette().color(QPalette::Window), lightWindow);
    EXPECT_TRUE(manager.MenuManager()->IsDarkModeActive());

    // Always light: the system's switch back to dark after light changes nothing.
    menu.findChild<QAction*>(QStringLiteral("miAppearanceLight"))->trigger();
    RunQueuedCalls();
    // The scheme is still 1, so it goes to 2 first to make the next call a real switch to dark.
    // Nothing is expected to happen, so there is no condition to wait for, and fixed waits give
    // the announcements time to arrive.
    bus.SwitchScheme(2);
    QTest::qWait(100);
    RunQueuedCalls();
    bus.SwitchScheme(1);
    QTest::qWait(200);
    RunQueuedCalls();
    EXPECT_FALSE(IsDarkTheme());
    EXPECT_EQ(TStyleManager::Instance().ActiveStyleName(), QStringLiteral("Windows11 White Smoke"));
}

// The lists are filled as soon as the frame is built. The test compares their sizes with the
// registry's and then takes an unknown style through load and save.
TEST(AppearanceOptionsFrame, OffersAvailableStylesAndFallsBackToTheFirst)
{
    TAppearanceOptionsFrame frame;
    auto* light = frame.findChild<QComboBox*>(QStringLiteral("cmbLightTheme"));
    auto* dark = frame.findChild<QComboBox*>(QStringLiteral("cmbDarkTheme"));
    ASSERT_TRUE(light && dark);
    EXPECT_EQ(light->count(), TThemeRegistry().GetAvailableLightThemes().size()) << "every style that is known";
    EXPECT_EQ(dark->count(), TThemeRegistry().GetAvailableDarkThemes().size());

    // "Gone" is in no list, so the dark box falls back to its first entry and SaveToOptions
    // returns that entry. Loading and saving a record can thus replace a stored name.
    TAppearanceSettings stored = TAppearanceSettings::CreateDark(QStringLiteral("Gone"));
    stored.AllowChooseThemes = true;
    frame.LoadFromOptions(stored);
    EXPECT_TRUE(frame.findChild<QRadioButton*>(QStringLiteral("rbDarkMode"))->isChecked());
    TAppearanceSettings saved;
    frame.SaveToOptions(saved);
    EXPECT_EQ(saved.Mode, TAppearanceMode::amDarkMode);
    EXPECT_EQ(saved.DarkThemeName, DarkStyleNames().first()) << "an unknown style saves as the first entry";
    EXPECT_EQ(saved.LightThemeName, DefaultLightStyleName);
    EXPECT_TRUE(saved.AllowChooseThemes);
}
