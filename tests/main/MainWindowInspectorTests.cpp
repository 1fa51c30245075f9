// The inspector dock of the main window on the demo farm: the overview with nothing focused, the
// focused server's and session's details, the dock hidden on the log section without touching its
// stored visibility, the width limits, and screenshots of the dock.
#include "MainWindowFarmSupport.h"

#include "DetailsTreeNames.h"

#include "Common.DateTime.h"
#include "Common.PlatformClock.h"
#include "Common.SidCache.h"
#include "Directory.Manager.h"
#include "NetworkUtils.AD.h"
#include "NetworkUtils.FarmResponder.h"
#include "NetworkUtils.ProbeResponder.h"
#include "SVGIconImageCollection.h"
#include "Shell.CardBands.h"
#include "Shell.CommandBar.h"
#include "Shell.Manager.h"
#include "Tree.ListTree.h"
#include "WTS.Inspector.Advanced.Frame.h"
#include "WTS.Inspector.Frame.h"
#include "WTS.Inspector.UIController.h"
#include "WTS.Servers.h"
#include "sim/Sim.Farm.h"
#include "sim/Sim.FarmBuilder.h"
#include "sim/Sim.Providers.h"

#include <QAction>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

using namespace MainWindowTestsUnit;
using namespace platform::sim;

namespace MainWindowInspectorTestsUnit
{
// Fixture and tests that drive the main window through its named actions and row selections, then
// read the result from the dock widget, the inspector controller and the stored shell settings. A
// test first opens the window on the demo farm, then picks a section; the frame of that section
// shows an overview while no row is selected and the row's details once one is. Two states run
// side by side and are checked separately: whether the dock is on screen and whether the stored
// setting wants it there. Events are processed after selections and resizes, before the outcome is
// read.
class MainWindowInspector : public MainWindowOnTheDemoFarm
{
protected:
    // Hides the base method of the same name, so the tests here all start at the same width of
    // 1400, which leaves the dock room for its full stored width.
    void OpenOnTheDemoFarm()
    {
        MainWindowOnTheDemoFarm::OpenOnTheDemoFarm(1400);
        // Past the refresh interval of the dock, so the next arrival refreshes it at once.
        QTest::qWait(300);
        QCoreApplication::processEvents();
    }
    // The index follows the sections as the tests use them: 0 for servers, 1 for users, 2 for
    // processes.
    TWTSInspectorFrame* Frame(int section) const { return Window->InspectorController()->Frame(section); }
    QWidget* Dock() const { return Window->findChild<QWidget*>(QStringLiteral("pnlInspector")); }
    // Focuses and selects the first row of a live list.
    void FocusFirstRow(TShellSection section)
    {
        TListTree* tree = Window->SectionTree(section);
        const QModelIndex first = tree->model()->index(0, 0);
        // Sets the current row and the selection together. Both matter: the inspector falls back
        // to its overview once the selection is gone, even if a current row remains, while
        // "Details" is enabled by the current row.
        tree->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QCoreApplication::processEvents();
    }
    void SaveDock(const QString& folder, const QString& name)
    {
        // Gives the event loop time to apply the last selection and lay out the dock before it is
        // grabbed.
        QTest::qWait(50);
        Dock()->grab().save(QDir(folder).filePath(name));
    }
};
} // namespace MainWindowInspectorTestsUnit

using namespace MainWindowInspectorTestsUnit;

// Walks one window from the overview to a focused server, then to a focused session and back to
// the overview, so that each step also proves the previous subject was replaced.
TEST_F(MainWindowInspector, OverviewThenFocusedServerAndSession)
{
    OpenOnTheDemoFarm();
    Action("actSectionServers")->trigger();
    ASSERT_TRUE(Dock()->isVisible());
    TWTSInspectorFrame* servers = Frame(0);
    ASSERT_TRUE(servers->isVisible());
    // A null subject is how a frame says that it shows the overview.
    EXPECT_EQ(servers->Subject(), nullptr);
    EXPECT_EQ(servers->Model().Hero().Title, "Servers");
    EXPECT_FALSE(servers->Model().Sections().isEmpty());

    FocusFirstRow(TShellSection::shServers);
    const TWTServer* first = Window->LiveController()->ServerList()->Item(0);
    // Fatal on null, because the next line reads the subject's display name.
    ASSERT_NE(servers->Subject(), nullptr);
    EXPECT_EQ(servers->Model().Hero().Title, servers->Subject()->DisplayName());
    // value(0) yields an empty section when the list is empty, so a missing section fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(servers->Model().Sections().value(0).Name, "Server");
    (void)first;

    Action("actSectionUsers")->trigger();
    ASSERT_TRUE(Frame(1)->isVisible());
    // The frame fetched earlier must give way to the users' frame: switching sections swaps frames
    // inside the dock.
    EXPECT_FALSE(servers->isVisible());
    FocusFirstRow(TShellSection::shUsers);
    ASSERT_NE(Frame(1)->Subject(), nullptr);
    EXPECT_EQ(Frame(1)->Model().Sections().value(0).Name, "Session");
    // Clearing the selection goes back to the list's overview, even with a focused row.
    Window->SectionTree(TShellSection::shUsers)->selectionModel()->clearSelection();
    QCoreApplication::processEvents();
    EXPECT_EQ(Frame(1)->Subject(), nullptr);
    EXPECT_EQ(Frame(1)->Model().Hero().Title, "User sessions");
}

// Separates the two ways the dock can vanish: the log section hides only the widget, while the
// toggle also changes the stored setting.
TEST_F(MainWindowInspector, LogSectionHidesTheDockAndKeepsItsSetting)
{
    OpenOnTheDemoFarm();
    Action("actSectionServers")->trigger();
    ASSERT_TRUE(Dock()->isVisible());
    Action("actSectionLog")->trigger();
    EXPECT_FALSE(Dock()->isVisible());
    // The setting stays true although the widget is hidden, which is what lets the dock return by
    // itself on the processes section.
    EXPECT_TRUE(ShellManager().InspectorVisible());
    // A hidden dock reports a width of 0, not the width it will come back with.
    EXPECT_EQ(Window->InspectorController()->WidthDIP(), 0);
    Action("actSectionProcesses")->trigger();
    EXPECT_TRUE(Dock()->isVisible());
    EXPECT_TRUE(Frame(2)->isVisible());

    QAction* toggle = Action("actToggleInspector");
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(toggle->isChecked());
    toggle->trigger();
    EXPECT_FALSE(Dock()->isVisible());
    // Unlike the switch to the log section, the toggle writes the stored setting.
    EXPECT_FALSE(ShellManager().InspectorVisible());
    EXPECT_FALSE(toggle->isChecked());
    // While hidden, arrivals leave the frames alone.
    const int repaints = Frame(2)->HeroRepaints();
    // Called directly instead of waiting for an arrival, so an unchanged repaint count shows that
    // the hidden dock was skipped and not merely that no data came.
    Window->InspectorController()->RefreshValues();
    EXPECT_EQ(Frame(2)->HeroRepaints(), repaints);
    toggle->trigger();
    EXPECT_TRUE(Dock()->isVisible());
    EXPECT_TRUE(ShellManager().InspectorVisible());
}

// "Details" and the command bars' inspector button follow the dock: the button's icon and hint tell what
// a click does, "Details" shows only while the dock is hidden and opens it (as a double click on a row
// does); on the log section all of them stay off.
TEST_F(MainWindowInspector, DetailsAndThePaneButtonFollowTheDock)
{
    OpenOnTheDemoFarm();
    Action("actSectionServers")->trigger();
    ASSERT_TRUE(Dock()->isVisible());
    QAction* pane = Action("actInspectorPane");
    QAction* details = Action("actShowDetails");
    QAction* toggle = Action("actToggleInspector");
    // The pane button has its own action beside the checkable toggle; both must lead to the same
    // dock state, which expectDock checks after either is used.
    ASSERT_NE(pane, toggle);
    EXPECT_EQ(pane->text(), QStringLiteral("Inspector"));
    EXPECT_EQ(pane->property("paletteCategory").toString(), QStringLiteral("Shell"));
    EXPECT_EQ(Window->Section(TShellSection::shServers).Bar->Button("tbToggleInspector")->defaultAction(), pane);
    auto* icons = Window->findChild<TSVGIconImageCollection*>(QStringLiteral("SVGIconImageCollection1"));
    ASSERT_NE(icons, nullptr);
    // Tells whether the pane action carries the named icon by comparing both rendered at 20
    // pixels, since QIcon has no equality operator. The null check keeps a missing icon from
    // matching an equally empty action icon.
    const auto shows = [&](const char* icon)
    {
        const QIcon expected = icons->Icon(QString::fromLatin1(icon));
        return !expected.isNull() && pane->icon().pixmap(20).toImage() == expected.pixmap(20).toImage();
    };
    // Checks everything that must agree on the dock's state in one place: widget, stored setting,
    // toggle, "Details", hint and icon. With the dock visible, the hint reads "Hide the inspector"
    // and "Details" is hidden; without it, both are reversed.
    const auto expectDock = [&](bool visible)
    {
        // Brings the actions up to date now, so the checks don't depend on when the window would
        // do so itself.
        Window->UpdateActions();
        EXPECT_EQ(Dock()->isVisible(), visible);
        EXPECT_EQ(ShellManager().InspectorVisible(), visible);
        EXPECT_EQ(toggle->isChecked(), visible);
        EXPECT_EQ(details->isVisible(), !visible);
        EXPECT_EQ(pane->toolTip(),
                  visible ? QStringLiteral("Hide the inspector") : QStringLiteral("Show the inspector"));
        EXPECT_TRUE(shows(visible ? "panel-right-contract-20-regular" : "panel-right-expand-20-regular"));
    };
    expectDock(true);

    pane->trigger();
    expectDock(false);
    TListTree* servers = Window->SectionTree(TShellSection::shServers);
    // Removes the current row left in the list, so that "Details" has nothing to act on.
    servers->selectionModel()->clearCurrentIndex();
    Window->UpdateActions();
    EXPECT_FALSE(details->isEnabled()) << "no focused row";
    FocusFirstRow(TShellSection::shServers);
    Window->UpdateActions();
    ASSERT_TRUE(details->isEnabled());
    details->trigger();
    expectDock(true);

    toggle->trigger();
    expectDock(false);
    // Emits the signal for the row focused above, which avoids having to aim a mouse event at its
    // position.
    emit servers->doubleClicked(servers->currentIndex());
    expectDock(true);

    // The dock is closed before going to the log section, so that a stored setting turned true
    // there could only come from the triggers below.
    toggle->trigger();
    Action("actSectionLog")->trigger();
    Window->UpdateActions();
    EXPECT_FALSE(pane->isEnabled());
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_FALSE(details->isEnabled());
    details->trigger();
    pane->trigger();
    EXPECT_FALSE(ShellManager().InspectorVisible()) << "nothing opens the dock on the log section";
    // Back on a section with a dock it stays closed, since the setting was still false on leaving
    // the log.
    Action("actSectionServers")->trigger();
    expectDock(false);
}

// Asks the splitter for a dock far too wide and then far too narrow, and expects the width to stop
// at 720 and 264.
TEST_F(MainWindowInspector, WidthStaysWithinItsLimits)
{
    OpenOnTheDemoFarm();
    Action("actSectionServers")->trigger();
    auto* splitter = Window->findChild<QSplitter*>(QStringLiteral("SplitterInspector"));
    ASSERT_NE(splitter, nullptr);
    // The first pane holds the sections, the second the dock. Keeping the total constant means
    // each request only moves the handle.
    const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
    splitter->setSizes({100, total - 100});
    QCoreApplication::processEvents();
    EXPECT_EQ(Window->InspectorController()->WidthDIP(), 720);
    splitter->setSizes({total - 50, 50});
    QCoreApplication::processEvents();
    EXPECT_EQ(Window->InspectorController()->WidthDIP(), 264);
    // Saving the layout carries the live width into the shell settings, so the clamped 264 is
    // stored and not the 50 requested.
    Window->SaveLayout();
    EXPECT_EQ(ShellManager().InspectorWidthDIP(), 264);
}

TEST_F(MainWindowInspector, DirectoryOptionOffShowsItsNoticeWithPreferences)
{
    OpenOnTheDemoFarm();
    Action("actSectionServers")->trigger();
    FocusFirstRow(TShellSection::shServers);
    TWTSInspectorFrame* frame = Frame(0);
    // The tab holds the parent of the advanced frame, so the index is looked up by that parent;
    // looking up the frame itself would give -1.
    const int advanced = frame->Pages()->indexOf(frame->Advanced()->parentWidget());
    ASSERT_TRUE(frame->Pages()->isTabVisible(advanced));
    ASSERT_TRUE(GetDirectoryManager().Available()) << "the demo farm's machine is joined to its directory";
    // A local copy: changing Enabled has no effect until the options are applied.
    TDirectoryOptions options = GetDirectoryManager().GetOptions();
    options.Enabled = false;
    GetDirectoryManager().ApplyOptions(options);
    // The button can only report itself visible when its tab is the current one.
    frame->Pages()->setCurrentIndex(advanced);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->Advanced()->State(), TAdvancedPageState::apsTurnedOff);
    auto* preferences = frame->Advanced()->findChild<QPushButton*>(QStringLiteral("btnSettings"));
    ASSERT_NE(preferences, nullptr);
    EXPECT_TRUE(preferences->isVisible());
    // The directory manager is reached through a free function and not through the window, so the
    // option is switched on again for whatever runs next.
    options.Enabled = true;
    GetDirectoryManager().ApplyOptions(options);
}

// A narrow window takes its width from the sections and the dock before the computer-list pane; a wider
// one gives the dock its width back. With KORVANE_SCREENSHOTS set, the window at 1,024 and 1,280 pixels.
TEST_F(MainWindowInspector, NarrowWindowsKeepTheComputerListPane)
{
    OpenOnTheDemoFarm();
    Action("actSectionServers")->trigger();
    ASSERT_TRUE(Dock()->isVisible());
    auto* pane = Window->findChild<QWidget*>(QStringLiteral("pnlLeft"));
    auto* cards = Window->findChild<QWidget*>(QStringLiteral("cardWorkspace"));
    ASSERT_TRUE(pane->isVisible());
    // Measured at the opening width of 1400 and used as the reference for each size below.
    const int paneWidth = pane->width();
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    // Shrinks twice and then returns to the opening width. 1400 must come last, because the check
    // after the loop expects the dock to have regained its 360.
    for (int width : {1280, 1024, 1400})
    {
        Window->resize(width, 800);
        QCoreApplication::processEvents();
        SCOPED_TRACE(width);
        EXPECT_EQ(pane->width(), paneWidth);
        EXPECT_GE(Window->InspectorController()->WidthDIP(), 264);
        EXPECT_GE(cards->width(), cards->minimumWidth());
        // The dock gives way only while the sections are below their comfortable width.
        if (Window->InspectorController()->WidthDIP() < 360)
        {
            // For example, a dock squeezed to 300 is accepted only if the sections are at 360 or
            // less; a narrower dock beside wider sections would mean it gave up width needlessly.
            EXPECT_LE(cards->width(), 360);
        }
        if (!folder.isEmpty())
            Window->grab().save(QDir(folder).filePath(QStringLiteral("inspector-window-%1.png").arg(width)));
    }
    EXPECT_EQ(Window->InspectorController()->WidthDIP(), 360) << "the stored width comes back";
}

// With KORVANE_SCREENSHOTS set to a folder: the dock for a server, a session and the overview, light and dark.
TEST_F(MainWindowInspector, ScreenshotsOfTheDock)
{
    // Checked before the window opens, so a run without screenshots skips the costly farm start.
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KORVANE_SCREENSHOTS is not set";
    OpenOnTheDemoFarm();
    // Only labels the files here; Qt itself reads this variable to scale the application.
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    for (const QString& style : {QStringLiteral("Windows11 Modern Light"), QStringLiteral("Windows11 Modern Dark")})
    {
        TSystemAppearance::ApplyTheme(style);
        // Takes the last word of the style name, so "Windows11 Modern Dark" becomes "dark".
        const QString variant = style.section(u' ', -1).toLower();
        Action("actSectionServers")->trigger();
        // In the second pass a row may still be selected from the first, and the overview shows
        // only without a selection.
        Window->SectionTree(TShellSection::shServers)->selectionModel()->clearSelection();
        QCoreApplication::processEvents();
        SaveDock(folder, QStringLiteral("inspector-overview-%1-x%2.png").arg(variant, scale));
        FocusFirstRow(TShellSection::shServers);
        SaveDock(folder, QStringLiteral("inspector-server-%1-x%2.png").arg(variant, scale));
        Action("actSectionUsers")->trigger();
        FocusFirstRow(TShellSection::shUsers);
        SaveDock(folder, QStringLiteral("inspector-session-%1-x%2.png").arg(variant, scale));
    }
    // The theme is set through a static call and not on the window, so the light one is put back
    // at the end.
    TSystemAppearance::ApplyTheme(QStringLiteral("Windows11 Modern Light"));
}

// At the window sizes people use, in English and German, the details pane shows every name whole, with its owner,
// for the overview of each list and for its focused row. With KORVANE_SCREENSHOTS set, each window is saved.
TEST_F(MainWindowInspector, DetailsShowEveryNameWholeAtCommonSizesInBothLanguages)
{
    OpenOnTheDemoFarm();
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    const struct
    {
        QSize Size;
        const char* Name;
    } windows[] = {{QSize(1600, 1000), "1600x1000"}, {QSize(1280, 720), "1280x720"}, {QSize(1920, 1080), "1920x1080"}};
    const struct
    {
        TShellSection Section;
        const char* Action;
    } sections[] = {{TShellSection::shServers, "actSectionServers"},
                    {TShellSection::shUsers, "actSectionUsers"},
                    {TShellSection::shProcesses, "actSectionProcesses"}};
    // Running count of the names examined, carried through each call of CutRowNames and checked at
    // the end.
    int checked = 0;
    for (const char* language : {"English", "German"})
    {
        // Joins the prefix and the language into an action name, such as "miLanguageGerman".
        Action(QByteArray(QByteArray("miLanguage") + language).constData())->trigger();
        for (const auto& window : windows)
        {
            Window->resize(window.Size);
            for (const auto& section : sections)
            {
                Action(section.Action)->trigger();
                TWTSInspectorFrame* frame = Frame(int(section.Section));
                // The overview comes first, then the row; the explicit clearing is needed because
                // the previous window size left a row selected in this list.
                for (const bool focused : {false, true})
                {
                    SCOPED_TRACE(QStringLiteral("%1, %2, %3, %4")
                                     .arg(QString::fromLatin1(language), QString::fromLatin1(window.Name),
                                          QString::fromLatin1(section.Action),
                                          focused ? QStringLiteral("row") : QStringLiteral("overview"))
                                     .toStdString());
                    if (focused)
                        FocusFirstRow(section.Section);
                    else
                        Window->SectionTree(section.Section)->selectionModel()->clearSelection();
                    QCoreApplication::processEvents();
                    QTreeView* details = frame->DetailsTree();
                    // Names under collapsed nodes are not drawn, so everything is opened before
                    // the names are measured.
                    details->expandAll();
                    QCoreApplication::processEvents();
                    ASSERT_TRUE(details->isVisible());
                    // Each cut name is a failure of its own that doesn't stop the loops, so one
                    // run lists them all with their language, size and section.
                    for (const TestSupport::TCutRowName& cut : TestSupport::CutRowNames(details, checked))
                        ADD_FAILURE() << cut.Shown.toStdString() << " drawn as " << cut.Drawn.toStdString();
                    // mid(10) drops "actSection" from the action name, so "actSectionServers"
                    // gives "servers" in the file name.
                    if (!folder.isEmpty())
                        Window->grab().save(QDir(folder).filePath(
                            QStringLiteral("inspector-names-%1-%2-%3-%4.png")
                                .arg(QString::fromLatin1(language).toLower(), QString::fromLatin1(window.Name),
                                     QString::fromLatin1(section.Action).mid(10).toLower(),
                                     focused ? QStringLiteral("row") : QStringLiteral("overview"))));
                }
            }
        }
    }
    Action("miLanguageEnglish")->trigger();
    // Guards against passing with nothing examined. Two languages, three sizes, three sections and
    // two states make 36 passes, so more than 200 names means over five per pass on average.
    EXPECT_GT(checked, 200);
}

// With KORVANE_SCREENSHOTS set to a folder: the window at 1,280 × 1,024 and 1,600 × 1,000 with the dock
// open, light and dark, in English and German, on the servers and the processes section.
TEST_F(MainWindowInspector, ScreenshotsOfTheWindow)
{
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KORVANE_SCREENSHOTS is not set";
    OpenOnTheDemoFarm();
    for (const char* language : {"English", "German"})
    {
        Action(QByteArray(QByteArray("miLanguage") + language).constData())->trigger();
        // The two widths differ, which is enough to keep the file names apart, as the height is
        // not part of them.
        for (const QSize size : {QSize(1280, 1024), QSize(1600, 1000)})
        {
            Window->resize(size);
            for (const QString& style :
                 {QStringLiteral("Windows11 Modern Light"), QStringLiteral("Windows11 Modern Dark")})
            {
                TSystemAppearance::ApplyTheme(style);
                for (const char* section : {"actSectionServers", "actSectionProcesses"})
                {
                    Action(section)->trigger();
                    QTest::qWait(50);
                    // Sixteen images in all, named like "window-servers-1280-light-english.png".
                    Window->grab().save(QDir(folder).filePath(
                        QStringLiteral("window-%1-%2-%3-%4.png")
                            .arg(QString::fromLatin1(section).mid(10).toLower())
                            .arg(size.width())
                            .arg(style.section(u' ', -1).toLower(), QString::fromLatin1(language).toLower())));
                }
            }
        }
    }
    // Theme and language both go back to the values the other tests here expect.
    TSystemAppearance::ApplyTheme(QStringLiteral("Windows11 Modern Light"));
    Action("miLanguageEnglish")->trigger();
}
