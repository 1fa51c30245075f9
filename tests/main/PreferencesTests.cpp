/*
 * Drives the option frames and the preferences dialog through their real widgets: a test loads
 * options, finds controls by object name, clicks or types, then reads back the saved record, the
 * managers, the settings file or the count of flushes. Frame tests work on one frame alone, while
 * dialog tests first set up a settings scope whose storage takes what the OK button writes. The
 * option managers are shared between tests, so a test that depends on their state applies known
 * options before it builds the dialog, because the dialog's controls start from what the managers
 * hold.
 */
#include <gtest/gtest.h>

#include "Appearance.Manager.h"
#include "Appearance.System.h"
#include "AutoUpdate.Manager.h"
#include "Common.Features.h"
#include "DialogPreferences.h"
#include "Directory.Manager.h"
#include "FluentSidebar.h"
#include "General.Manager.h"
#include "Network.Options.Frame.h"
#include "NetworkUtils.AD.h"
#include "Platform.NetManagement.h"
#include "Platform.Provider.h"
#include "SVGIconImageCollection.h" // FluentSidebar.h needs the whole class for its tinted lists
#include "Shell.Manager.h"
#include "Shell.Options.Frame.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "WTS.Options.h"
#include "WTSGraph.Options.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

using namespace ShellTests;

namespace PreferencesTestsUnit
{
// Searches all descendants, so a control is found however deep it sits in tabs and pages. A wrong
// name or type records a failure that carries the name before a caller uses the null result.
// EXPECT is needed here, since the ASSERT macros work only in functions returning void.
template <typename T> T* Child(const QWidget& parent, const char* name)
{
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Texts that do not fit their widget, as "objectName: text".
QStringList ClippedTexts(const QWidget& root)
{
    QStringList clipped;
    for (const QWidget* widget : root.findChildren<QWidget*>())
    {
        // isVisibleTo asks whether the widget would show if the root were shown. Controls on a
        // page or tab that is not the current one are skipped, as their widths may never have been
        // laid out.
        if (!widget->isVisibleTo(&root))
            continue;
        QString text;
        // A label with word wrap can take more lines instead of more width, so its text stays
        // empty here and the label is not measured.
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->wordWrap())
            text = label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            text = button->text();
        // A push button's frame may be trimmed to its text; its text still has to fit.
        const int needed = qobject_cast<const QPushButton*>(widget) ? widget->fontMetrics().horizontalAdvance(text)
                                                                    : widget->minimumSizeHint().width();
        // Widgets that are neither a label nor a button also arrive with an empty text and drop
        // out here. The comparison is strict: a push button 80 pixels wide passes with a text of
        // 80 and is reported with one of 81.
        if (!text.isEmpty() && needed > widget->width())
            clipped << widget->objectName() + QStringLiteral(": ") + text;
    }
    return clipped;
}
} // namespace PreferencesTestsUnit

using namespace PreferencesTestsUnit;

// The table shows that validation looks only at what the chosen check uses: a port of "x" passes
// with no check, and a port of 0 passes with ping. The second part follows one frame through
// changes of the check kind, for the enabled state of its boxes and for what is saved.
TEST(NetworkOptionsFrame, ValidatesTimeoutAndPortByCheckKind)
{
    struct TCase
    {
        const char* Radio;
        const char* Port;
        bool Loaded; // the time-out box allows 0 only before a record was loaded
        const char* Message;
    };
    // 0 and 65536 lie just outside the port range and 65535 is its upper edge. The row with port
    // 139 is the one that leaves the frame unloaded; its port is valid, so the time-out alone
    // causes the message.
    const TCase cases[] = {
        {"rbCheckStateNone", "x", false, ""},
        {"rbCheckStatePing", "0", true, ""},
        {"rbCheckStatePing", "139", false, "Enter a valid timeout value greater than 0."},
        {"rbCheckStateTCPConnect", "0", true, "Enter a valid TCP port (1-65535)."},
        {"rbCheckStateTCPConnect", "65536", true, "Enter a valid TCP port (1-65535)."},
        {"rbCheckStateTCPConnect", "port", true, "Enter a valid TCP port (1-65535)."},
        {"rbCheckStateTCPConnect", "65535", true, ""},
    };
    for (const TCase& c : cases)
    {
        // Each row needs a new frame, because loading a record changes what the time-out box
        // accepts and a frame once loaded cannot serve an unloaded case.
        TNetworkOptionsFrame frame;
        // Loading comes before the click and the typing, since it fills the controls from the
        // record and would replace both.
        if (c.Loaded)
            frame.LoadFromOptions(TGeneralOptions{});
        Child<QRadioButton>(frame, c.Radio)->click();
        Child<QLineEdit>(frame, "edDefaultTCPPort")->setText(QString::fromLatin1(c.Port));
        QString message;
        // The first character of the expected message is zero only for an empty string, so one
        // column gives both the expected result and the expected text. The next check also demands
        // that a successful validation leaves the message empty.
        EXPECT_EQ(frame.Validate(message), *c.Message == 0) << c.Radio << " " << c.Port;
        EXPECT_EQ(message, QString::fromLatin1(c.Message));
    }

    TNetworkOptionsFrame frame;
    TGeneralOptions options;
    options.CheckState = TCheckStateType::cstNone;
    options.CheckTimeout = 900;
    frame.LoadFromOptions(options);
    // With no check chosen neither value is used, so both boxes are locked. The loaded 900 must
    // still survive, as the save further down shows.
    EXPECT_FALSE(Child<QSpinBox>(frame, "edDefaultTimeout")->isEnabled());
    EXPECT_FALSE(Child<QLineEdit>(frame, "edDefaultTCPPort")->isEnabled());
    // setText works on a disabled edit as well, so the bad text is in place before the box is
    // unlocked and is still there when ping is chosen and the frame is saved.
    Child<QLineEdit>(frame, "edDefaultTCPPort")->setText(QStringLiteral("abc"));
    Child<QRadioButton>(frame, "rbCheckStateTCPConnect")->click();
    EXPECT_TRUE(Child<QLineEdit>(frame, "edDefaultTCPPort")->isEnabled());
    Child<QRadioButton>(frame, "rbCheckStatePing")->click();
    // Saving goes into a fresh record rather than the loaded one, so 900 and cstPing have to come
    // from the frame's controls.
    TGeneralOptions saved;
    frame.SaveToOptions(saved);
    EXPECT_EQ(saved.CheckState, TCheckStateType::cstPing);
    EXPECT_EQ(saved.CheckTimeout, 900);
    EXPECT_EQ(saved.CheckTCPPort, 139) << "a port that is not a number saves as 139";
}

namespace PreferencesTestsUnit
{
// Replaces the network management interface with a fixed join state. An empty domain string makes
// the machine unjoined, and a filled one makes it a member of that domain.
class TJoinedTo : public platform::INetManagement
{
public:
    explicit TJoinedTo(std::u16string domain) : FDomain(std::move(domain)) {}
    uint32_t GetJoinInformation(const std::u16string&, std::u16string& name,
                                platform::NetSetupJoinStatus& status) override
    {
        name = FDomain;
        status = FDomain.empty() ? platform::NetSetupJoinStatus::Unjoined : platform::NetSetupJoinStatus::DomainName;
        return 0;
    }
    // This query and the next one return a non-zero code and leave their output record untouched,
    // so the join query is the one call here that delivers data.
    uint32_t WkstaGetInfo100(const std::u16string&, platform::WkstaInfo100&) override { return 53; }
    uint32_t DsGetDcName(const std::u16string&, const std::u16string&, uint32_t,
                         platform::DomainControllerInfo&) override
    {
        return 1355;
    }

private:
    std::u16string FDomain;
};
} // namespace PreferencesTestsUnit

// Runs once unjoined and once joined to HALDEN. The stored value must be shown and saved in both
// passes; only the enabled state of the box may differ.
TEST(NetworkOptionsFrame, TheDirectoryBoxKeepsItsValueAndIsEnabledOnlyInADomain)
{
    for (const std::u16string& domain : {std::u16string(), std::u16string(u"HALDEN")})
    {
        platform::ScopedProvider<platform::INetManagement> join(&platform::SetNetManagementApi,
                                                                std::make_shared<TJoinedTo>(domain));
        // Join information is remembered between calls. It is dropped after the provider is
        // swapped and before the frame is built; otherwise the HALDEN pass could still see the
        // unjoined answer of the first pass.
        ForgetJoinInformation();
        TNetworkOptionsFrame frame;
        TDirectoryOptions options;
        options.Enabled = true;
        frame.LoadFromOptions(options);
        QCheckBox* box = Child<QCheckBox>(frame, "cbAccountDetails");
        EXPECT_TRUE(box->isChecked());
        EXPECT_EQ(box->isEnabled(), !domain.empty());
        EXPECT_EQ(box->text(), QStringLiteral("Show Active Directory details in the inspector"));
        // setChecked is used because click() does nothing on a disabled button, and in the
        // unjoined pass the box is disabled.
        box->setChecked(false);
        frame.SaveToOptions(options);
        EXPECT_FALSE(options.Enabled);
        // The picture is taken only in the joined pass, where the box is enabled, and only when
        // the variable names a folder.
        if (!domain.empty() && !qEnvironmentVariableIsEmpty("KORVANE_SCREENSHOTS"))
        {
            frame.resize(520, 320);
            frame.grab().save(QDir(qEnvironmentVariable("KORVANE_SCREENSHOTS"))
                                  .filePath(QStringLiteral("preferences-network-directory.png")));
        }
    }
    // Drops the HALDEN answer, so that later tests ask their own provider again.
    ForgetJoinInformation();
}

// Servers, users and processes count as live sections, and the log does not. The box of the only
// live section showing is disabled, so the user cannot untick it.
TEST(ShellOptionsFrame, LocksTheLastLiveSection)
{
    TShellOptionsFrame frame;
    TShellOptions options;
    options.VisibleSections = {TShellSection::shUsers};
    frame.LoadFromOptions(options);
    EXPECT_FALSE(frame.SectionCheckBox(TShellSection::shUsers)->isEnabled());
    EXPECT_TRUE(frame.SectionCheckBox(TShellSection::shServers)->isEnabled());
    EXPECT_TRUE(frame.SectionCheckBox(TShellSection::shProcesses)->isEnabled());
    EXPECT_TRUE(frame.SectionCheckBox(TShellSection::shLog)->isEnabled());

    // With servers added two live sections show, so neither is the last one and the users box
    // unlocks.
    frame.SectionCheckBox(TShellSection::shServers)->click();
    EXPECT_TRUE(frame.SectionCheckBox(TShellSection::shUsers)->isEnabled());
    Child<QCheckBox>(frame, "chkExpanded")->click();
    // The width is changed in the record after the load. The frame has to leave it alone when
    // saving, so 500 must come back rather than the value that was loaded.
    options.InspectorWidthDIP = 500;
    frame.SaveToOptions(options);
    EXPECT_EQ(options.VisibleSections, (TShellSectionSet{TShellSection::shServers, TShellSection::shUsers}));
    EXPECT_EQ(options.RailMode, TShellRailMode::srmCompact);
    EXPECT_EQ(options.InspectorWidthDIP, 500);

    // Only the log is on here, so there is no live section to lock and all three boxes stay open
    // for ticking.
    options.VisibleSections = {TShellSection::shLog};
    frame.LoadFromOptions(options);
    for (TShellSection section : {TShellSection::shServers, TShellSection::shUsers, TShellSection::shProcesses})
        EXPECT_TRUE(frame.SectionCheckBox(section)->isEnabled());
}

TEST(PreferencesDialog, OpensOnTheAskedPage)
{
    TSettingsScope settings;
    // Page numbers the dialog does not know fall back to the General page, and the selected rail
    // row has to follow.
    for (int page : {-1, 42, 99})
    {
        TdlgPreferences dialog;
        dialog.ShowPage(page);
        EXPECT_EQ(dialog.CurrentPage(), int(ppGeneral)) << page;
        EXPECT_EQ(dialog.Sidebar()->SelectedIndex(), 0);
    }
    TdlgPreferences dialog;
    dialog.ShowPage(ppNetwork);
    EXPECT_EQ(dialog.CurrentPage(), int(ppNetwork));
    EXPECT_EQ(dialog.Sidebar()->SelectedItem()->Caption(), QStringLiteral("Network"));
    // Fixes the order of the rail as well as its captions. The click below relies on it: counted
    // from 0, row 4 is "Appearance".
    QStringList captions;
    for (int i = 0; i < dialog.Sidebar()->Items().Count(); ++i)
        captions << dialog.Sidebar()->Items()[i]->Caption();
    EXPECT_EQ(captions, (QStringList{"General", "Network", "Computer list", "Terminal Services", "Appearance",
                                     "Software updates", "Logging", "Charts", "Command palette"}));

    // Clicking a rail row shows its card.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The band is read once the window is exposed and laid out. It is in the sidebar's own
    // coordinates, which is what the click on the sidebar expects.
    const QRect band = *dialog.Sidebar()->ItemBand(4);
    QTest::mouseClick(dialog.Sidebar(), Qt::LeftButton, {}, band.center());
    EXPECT_EQ(dialog.CurrentPage(), int(ppAppearance));
    auto* tabs = Child<QTabWidget>(dialog, "pcAppearance");
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Data display"));
}

TEST(PreferencesDialog, AnInvalidPortKeepsTheDialogOpen)
{
    TSettingsScope settings;
    TestSupport::TScriptedPrompts prompts;
    TdlgPreferences dialog;
    // Logging is shown while the bad port goes into a field of the network frame, so the page
    // check at the end can tell whether a failed validation moves the user elsewhere.
    dialog.ShowPage(ppLogging);
    Child<QRadioButton>(dialog, "rbCheckStateTCPConnect")->click();
    Child<QLineEdit>(dialog, "edDefaultTCPPort")->setText(QStringLiteral("70000"));
    // The answer has to be queued before the click, because the prompt is raised and answered
    // while the click is still being handled.
    prompts.Answer(mrOk);
    dialog.show();
    QTest::mouseClick(Child<QPushButton>(dialog, "OKBtn"), Qt::LeftButton);
    // ASSERT stops the test when no prompt came, since the next lines read the first request.
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_EQ(prompts.Requests()[0].Kind, TMessageKind::mkError);
    EXPECT_EQ(prompts.Requests()[0].Text, QStringLiteral("Enter a valid TCP port (1-65535)."));
    EXPECT_TRUE(dialog.isVisible());
    // 0 is also the value of QDialog::Rejected, so it shows only that the dialog was not accepted.
    // The visibility check above is what tells an open dialog from a cancelled one.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(dialog.CurrentPage(), int(ppLogging)) << "the dialog stays on the page showing";
    EXPECT_EQ(settings.Storage->Flushes, 0);
}

// Unlike the port error, this refusal moves the dialog: it switches to the command palette page
// and to that page's second tab, index 1, although the test never asked for that page.
TEST(PreferencesDialog, SearchingNothingInThePaletteKeepsTheDialogOpenOnItsTab)
{
    TSettingsScope settings;
    TestSupport::TScriptedPrompts prompts;
    TdlgPreferences dialog;
    Child<QCheckBox>(dialog, "chkActions")->setChecked(false);
    Child<QCheckBox>(dialog, "chkCommands")->setChecked(false);
    prompts.Answer(mrOk);
    dialog.show();
    QTest::mouseClick(Child<QPushButton>(dialog, "OKBtn"), Qt::LeftButton);
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_EQ(prompts.Requests()[0].Text, QStringLiteral("Choose at least one thing for the palette to search."));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.CurrentPage(), int(ppCommandPalette));
    EXPECT_EQ(Child<QTabWidget>(dialog, "pcPalette")->currentIndex(), 1);
    EXPECT_EQ(settings.Storage->Flushes, 0);
}

TEST(PreferencesDialog, OkAppliesEveryPageAndWritesTheFileOnce)
{
    TSettingsScope settings;
    // Known defaults must be in place before the dialog reads them. The click on chkLog below only
    // toggles, so it hides the log only if the log was visible at the start.
    ShellManager().ApplyOptions(TShellOptions{});
    GeneralManager().ApplyOptions(TGeneralOptions{});
    TdlgPreferences dialog;
    Child<QRadioButton>(dialog, "rbCheckStateTCPConnect")->click();
    Child<QLineEdit>(dialog, "edDefaultTCPPort")->setText(QStringLiteral("3389"));
    Child<QCheckBox>(dialog, "chkLog")->click();
    Child<QRadioButton>(dialog, "rbDarkMode")->click();
    Child<QSpinBox>(dialog, "edAutoRefreshInterval")->setValue(20);
    int applied = 0;
    // The handler holds a reference to a local counter, so it is removed right after the click and
    // cannot be called once the counter is gone.
    ShellManager().OnApplied = [&](TOptionsManagerBase*) { ++applied; };

    QTest::mouseClick(Child<QPushButton>(dialog, "OKBtn"), Qt::LeftButton);
    ShellManager().OnApplied = nullptr;
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(applied, 1);
    // Several managers have new options at this point, yet the file is written once for all of
    // them and not once for each page.
    EXPECT_EQ(settings.Storage->Flushes, 1);
    EXPECT_EQ(GeneralManager().GetOptions().CheckState, TCheckStateType::cstTCPConnect);
    EXPECT_EQ(GeneralManager().GetOptions().CheckTCPPort, 3389);
    EXPECT_FALSE(ShellManager().IsSectionVisible(TShellSection::shLog));

    // The managers could hold the right values without anything having been saved, so the text of
    // the file is checked as well. The mask 7 is 1 + 2 + 4, three bits for the sections left once
    // the log is hidden.
    QFile file(settings.FilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("DefaultTCPPort=3389")));
    EXPECT_TRUE(text.contains(QStringLiteral("[AutoUpdate]")));
    EXPECT_TRUE(text.contains(QStringLiteral("iVisibleSectionsMask=7")));
    EXPECT_TRUE(text.contains(QStringLiteral("DefaultDarkMode=1")));
    // The live-view options go straight to "Defaults" with the same single write.
    TWTSOptions live;
    live.LoadFromStorage(*settings.Storage, QStringLiteral("Defaults"));
    // The box took 20 and the option holds 20000, so the page multiplies by 1000 on the way to
    // storage.
    EXPECT_EQ(live.AutoRefreshInterval, 20000u);

    // The managers outlive this test, so the port, the hidden log and the dark mode are set back
    // for the tests that follow.
    ShellManager().ApplyOptions(TShellOptions{});
    GeneralManager().ApplyOptions(TGeneralOptions{});
    AppearanceManager().ApplyOptions(TAppearanceSettings::Default());
}

namespace PreferencesTestsUnit
{
// Wraps one of the program's features and counts the writes of its options.
class TCountingFeature : public TWindowFeature
{
public:
    // Takes ownership of the wrapped feature but only refers to the map, which must therefore live
    // as long as the wrapper is installed.
    TCountingFeature(std::unique_ptr<TWindowFeature> inner, QHash<QString, int>& saves)
        : FInner(std::move(inner)), FSaves(saves)
    {
    }
    QString Name() const override { return FInner->Name(); }
    void LoadOptions(ISettingsStorage& storage) override { FInner->LoadOptions(storage); }
    // Forwarded unchanged, so the dialog makes the same choice about saving as it would for the
    // wrapped feature.
    bool SavesOptions() const override { return FInner->SavesOptions(); }
    void SaveOptions(ISettingsStorage& storage) override
    {
        // Indexing a QHash adds a missing key with 0, so the first save leaves 1 and a second one
        // would leave 2.
        ++FSaves[Name()];
        FInner->SaveOptions(storage);
    }
    std::vector<TFeatureAction> Actions() const override { return FInner->Actions(); }
    std::unique_ptr<TFeaturePreferences> CreatePreferences() const override { return FInner->CreatePreferences(); }

private:
    std::unique_ptr<TWindowFeature> FInner;
    QHash<QString, int>& FSaves;
};
} // namespace PreferencesTestsUnit

// Wraps each installed feature in a counter, presses OK and compares the counts with the features
// that say they save options.
TEST(PreferencesDialog, OkWritesTheOptionsOfEveryFeatureOnce)
{
    TSettingsScope settings;
    QHash<QString, int> saves;
    TWindowFeatureList counted;
    QStringList saving;
    for (std::unique_ptr<TWindowFeature>& feature : TakeWindowFeatures())
    {
        // The name is noted before the move below, which leaves the feature pointer null.
        if (feature->SavesOptions())
            saving << feature->Name();
        counted.push_back(std::make_unique<TCountingFeature>(std::move(feature), saves));
    }
    SetWindowFeatures(std::move(counted));
    ASSERT_TRUE(saving.contains(QStringLiteral("Command palette")));

    // The dialog is built after the wrappers are installed, so that it works with the counted
    // features.
    TdlgPreferences dialog;
    QTest::mouseClick(Child<QPushButton>(dialog, "OKBtn"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    for (const QString& name : saving)
        EXPECT_EQ(saves.value(name), 1) << name.toStdString();
    // A save on a feature that reports no options would add a further name to the map, so equal
    // sizes show that those features were left alone.
    EXPECT_EQ(saves.size(), saving.size());
    EXPECT_EQ(settings.Storage->Flushes, 1);
    // The palette's options reach the file with the others (they were applied but never written).
    QFile file(settings.FilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("[CommandPalette]")));
    // Installs the program's features again, so no wrapper stays behind with a reference to this
    // test's map.
    InstallProgramFeatures();
}

TEST(PreferencesDialog, ChartsTabShowsAndAppliesTheListChartOptions)
{
    TSettingsScope settings;
    // Kept as a copy, because the manager's own options are replaced below and these are put back
    // at the end.
    const TWTSGraphOptions saved = WTSGraphManagerInstance().GetOptions();
    TWTSGraphOptions options = saved;
    // Both flags start as the opposite of what the test will choose: true turns to false and false
    // to true. A page that ignored either click would leave a wrong value behind.
    options.ShowSeriesIcon = true;
    options.CollectUncheckedProcessData = false;
    WTSGraphManagerInstance().ApplyOptions(options);
    TdlgPreferences dialog;
    EXPECT_TRUE(Child<QCheckBox>(dialog, "chkShowSeriesIcon")->isChecked()) << "the page shows the stored options";
    Child<QCheckBox>(dialog, "chkShowSeriesIcon")->setChecked(false);
    Child<QCheckBox>(dialog, "chkCollectUncheckedProcessData")->setChecked(true);
    int applied = 0;
    WTSGraphManagerInstance().OnApplied = [&](TOptionsManagerBase*) { ++applied; };
    QTest::mouseClick(Child<QPushButton>(dialog, "OKBtn"), Qt::LeftButton);
    WTSGraphManagerInstance().OnApplied = nullptr;
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(WTSGraphManagerInstance().GetOptions().ShowSeriesIcon);
    EXPECT_TRUE(WTSGraphManagerInstance().GetOptions().CollectUncheckedProcessData);
    // Reads the stored text itself, where the cleared flag appears as "0", to show that OK reached
    // the storage and not just the manager.
    EXPECT_EQ(settings.Storage->ReadString(QStringLiteral("Graph"), QStringLiteral("ShowSeriesIcon"), QString()),
              QStringLiteral("0"));
    WTSGraphManagerInstance().ApplyOptions(saved);
}

TEST(PreferencesDialog, CancelTouchesNoManager)
{
    TSettingsScope settings;
    // The defaults show the log, so the click below asks to hide it. The log still being visible
    // after Cancel proves that the change stayed inside the dialog.
    ShellManager().ApplyOptions(TShellOptions{});
    TdlgPreferences dialog;
    Child<QCheckBox>(dialog, "chkLog")->click();
    QTest::mouseClick(Child<QPushButton>(dialog, "CancelBtn"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    EXPECT_TRUE(ShellManager().IsSectionVisible(TShellSection::shLog));
    EXPECT_EQ(settings.Storage->Flushes, 0);
}

// Every page in the light and the dark style shows its texts whole; with KORVANE_SCREENSHOTS set to a
// folder, the pages and a rail in both forms are saved there as PNG files.
TEST(PreferencesDialog, NoTextIsClippedInEitherStyle)
{
    TSettingsScope settings;
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    // Used only in the file names, so pictures taken at different scale factors do not overwrite
    // each other.
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    for (const QString& style : {QStringLiteral("Windows11 Modern Light"), QStringLiteral("Windows11 Modern Dark")})
    {
        // The style is applied before the dialog is built, so each pass measures widgets created
        // under that style.
        TSystemAppearance::ApplyTheme(style);
        TdlgPreferences dialog;
        // Without animation the rail takes its final width at once, and no text is measured
        // halfway through a change of size.
        dialog.Sidebar()->SetUseAnimation(false);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        for (int page : {ppGeneral, ppNetwork, ppComputerList, ppAppearance, ppLogging})
        {
            dialog.ShowPage(page);
            // Lets pending layout events run first, since the check compares texts with the
            // current widths.
            QCoreApplication::processEvents();
            EXPECT_EQ(ClippedTexts(dialog), QStringList()) << style.toStdString() << " page " << page;
            if (!folder.isEmpty())
                dialog.grab().save(QDir(folder).filePath(
                    QStringLiteral("preferences-%1-%2-x%3.png").arg(style.section(u' ', -1)).arg(page).arg(scale)));
        }
        // The second Appearance tab and the closed rail are visited only in a screenshot run.
        if (!folder.isEmpty())
        {
            dialog.ShowPage(ppAppearance);
            Child<QTabWidget>(dialog, "pcAppearance")->setCurrentIndex(1);
            EXPECT_EQ(ClippedTexts(dialog), QStringList());
            // section with -1 takes the last word of the style name, so "Windows11 Modern Dark" at
            // the default scale gives "preferences-Dark-sidebar-x1.png".
            dialog.grab().save(QDir(folder).filePath(
                QStringLiteral("preferences-%1-sidebar-x%2.png").arg(style.section(u' ', -1)).arg(scale)));
            // Closing the rail comes last, because it changes the dialog's layout; the next style
            // starts with a new dialog.
            dialog.Sidebar()->Close();
            dialog.Sidebar()->grab().save(QDir(folder).filePath(
                QStringLiteral("rail-compact-%1-x%2.png").arg(style.section(u' ', -1)).arg(scale)));
        }
    }
    // The style applies to the whole application and the last pass leaves the dark one on, so
    // later tests get the light one back.
    TSystemAppearance::ApplyTheme(QStringLiteral("Windows11 Modern Light"));
}

TEST(PreferencesDialog, UpdatesPageAppliesModeAndFrequency)
{
    TSettingsScope settings;
    AutoUpdateManager().ApplyOptions(TAutoUpdateOptions{});
    TdlgPreferences dialog;
    dialog.ShowPage(ppUpdates);
    EXPECT_EQ(dialog.CurrentPage(), int(ppUpdates));
    Child<QRadioButton>(dialog, "rbManual")->click();
    QTest::mouseClick(Child<QPushButton>(dialog, "OKBtn"), Qt::LeftButton);
    EXPECT_EQ(AutoUpdateManager().GetOptions().UpdateMode, TUpdateMode::umManual);
    // Choosing manual mode also has to leave no check waiting for startup. The file line further
    // down shows the same mode stored as the number 3.
    EXPECT_FALSE(AutoUpdateManager().StartupCheckPending());
    QFile file(settings.FilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("UpdateMode=3")));
    // Sets the shared manager back to its defaults, so manual mode does not reach other tests.
    AutoUpdateManager().ApplyOptions(TAutoUpdateOptions{});
}
