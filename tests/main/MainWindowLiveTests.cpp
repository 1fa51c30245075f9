// The main window against a farm built here: the live lists fill, actions run through the dispatcher,
// the status bar and the rail counters follow every refresh.
#include "MainWindowTestSupport.h"

#include "LiveView/WTS.RecordedDialogs.h"

#include "Appearance.System.h"
#include "Commands.Palette.Form.h"
#include "Commands.Palette.Manager.h"
#include "Common.DateTime.h"
#include "Common.PlatformClock.h"
#include "Common.Prompts.h"
#include "Common.Report.Export.h"
#include "Common.Report.ExportOptions.h"
#include "Common.SidCache.h"
#include "Common.WorkerPools.h"
#include "DialogPreferences.h"
#include "EventLog.Dialogs.h"
#include "FluentSidebar.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "NetworkUtils.FarmResponder.h"
#include "SVGIconImageCollection.h"
#include "SessionHistory.Dialogs.h"
#include "Shell.Manager.h"
#include "Shell.Tools.h"
#include "TestSupport.h"
#include "TestThreads.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"
#include "WTS.LiveListModel.h"
#include "WTS.Processes.h"
#include "WTS.Selection.h"
#include "WTS.Server.DataUpdate.h"
#include "WTS.Servers.h"
#include "WTS.Types.h"
#include "WTS.Users.h"
#include "WTS/WTSBackgroundSetups.h"
#include "WTSActions.Dialogs.Action.h"
#include "WTSActions.Manager.h"
#include "sim/Sim.Farm.h"
#include "sim/Sim.FarmBuilder.h"
#include "sim/Sim.Providers.h"
#include "sim/Sim.Shell.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace MainWindowTestsUnit;
using namespace platform::sim;

namespace MainWindowLiveTestsUnit
{
// Longest real time, in milliseconds, that one wait may take. A wait ends as soon as its condition
// holds, so the 20 seconds are spent in full only when a test is about to fail. The manual clock
// does not shorten or lengthen it.
constexpr int WaitMs = 20000;

// Fixture that puts a simulated farm, a manual clock and an accepting action dialog in place of
// the process-wide ones, opens nothing itself, and puts everything back afterwards. A test calls
// Open with the servers it wants, waits with Arrived, and only then reads the lists, because the
// refreshes run in the background.
class MainWindowLive : public MainWindow
{
protected:
    // Everything the window will read has to be in place before a test calls Open. The setters
    // hand back what they replaced, and TearDown needs those values to leave the process as it
    // was.
    void SetUp() override
    {
        MainWindow::SetUp();
        // The farm moves with the manual clock: nothing refreshes on its own, only when asked.
        FPreviousClock = SetClock(FClock);
        FPreviousTime = platform::SetTimeSource(std::make_shared<TSharedClockTimeSource>());
        auto farm = std::make_shared<SimFarm>(7);
        // The tests pass these names after "-s" and look for them in lists and titles, so renaming
        // one here means changing the tests too.
        TestSupport::AddStillServers(*farm, {u"RDS-A", u"RDS-B", u"RDS-C"}, 3);
        // Called only for the value it returns. InstallFarm sets the farm's responder and ignores
        // what was there, so the earlier responder has to be taken out before that call or
        // TearDown would have nothing to restore.
        FPreviousResponder = SetProbeResponder(nullptr);
        InstallFarm(farm);
        // Answers every action dialog with Accepted, so that an action such as the log-off runs to
        // its end with nobody there to confirm it.
        FPreviousHook = SetActionDialogHook([](TActionDialog&) { return int(QDialog::Accepted); });
    }
    // Takes things down in an order that keeps each one alive for those still using it: first the
    // window, then the workers, then the farm and the clocks they read, and the base fixture last,
    // mirroring SetUp.
    void TearDown() override
    {
        Window.reset();
        // Actions already handed to the pool may outlive the window. They have to end while the
        // dialog hook and the farm are still installed, otherwise a late one would run against
        // whatever is restored below.
        TestSupport::WaitForPoolOrAbort(TActionManager::Pool(), "the action pool");
        SetActionDialogHook(std::move(FPreviousHook));
        EndBackgroundSetups();
        SetProbeResponder(FPreviousResponder);
        FInstalled.reset();
        // The cache is reached through a global function and outlives the test, so entries learned
        // from this farm would otherwise be found by the next one.
        SidCache().Clear();
        platform::SetTimeSource(FPreviousTime);
        SetClock(FPreviousClock);
        MainWindow::TearDown();
    }

    // The farm that answers the platform and the probes from now on.
    void InstallFarm(std::shared_ptr<SimFarm> farm)
    {
        // The old installation has to be gone before the new one is built. Assigning straight over
        // it would construct the new one first and destroy the old one after it, so the old
        // destructor would run on top of the new installation. FFarm still holds the old farm
        // during this reset.
        FInstalled.reset();
        FFarm = std::move(farm);
        FInstalled = std::make_unique<SimFarmInstallation>(FFarm);
        SetProbeResponder(std::make_shared<TFarmProbeResponder>(FFarm));
        // Names and SIDs resolved against the farm before would otherwise still be served for the
        // new one. This matters to the tests that install a second farm over the one from SetUp.
        SidCache().Clear();
    }
    // Asks the window each time, so after a restart with Open it gives the new window's
    // controller. It must not be called between Window.reset() and the next Open, and pointers
    // taken from it earlier do not survive the reset.
    TWTSController* Live() const { return Window->LiveController(); }
    TListTree* Tree(TShellSection section) const { return Window->SectionTree(section); }
    // Every server of the list has been refreshed once.
    bool Arrived(int servers) const
    {
        // The exact count comes first: right after Open the list can still be empty, and the loop
        // below would then find nothing to object to and report success.
        if (Live()->CountServers() != servers)
            return false;
        const TWTServerList* list = Live()->ServerList();
        // An answer alone is not enough, because the tests go on to pick sessions. A server
        // without any session therefore counts as not arrived, so this helper does not suit tests
        // with servers that are down.
        for (int i = 0; i < list->Count(); ++i)
            if (!list->Item(i)->HasAnswered() || list->Item(i)->UserList()->Count() == 0)
                return false;
        return true;
    }
    // Runs the event loop between checks, which is what lets results queued by worker threads
    // reach the window. The condition is evaluated again and again, so it should only look and
    // change nothing. Returns false when WaitMs has passed.
    bool WaitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, WaitMs); }
    // Selects a row of the tree by clicking it, as the user does.
    void ClickRow(TListTree* tree, int row)
    {
        // The rectangle is in viewport coordinates, so the click has to go to the viewport and not
        // to the tree. A row scrolled out of sight has a rectangle outside the viewport and would
        // not be hit; scroll to it first, as the sort test does.
        const QRect rect = tree->visualRect(tree->model()->index(row, 0));
        // Clicks about three quarters along the first cell, away from what stands at its left
        // edge. In a cell 200 pixels wide that is 99 for the centre plus 50, so x = 149 from the
        // cell's left side.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center() + QPoint(rect.width() / 4, 0));
    }
    // The first row of the sessions list holding a logged-on user.
    int FirstUserRow() const
    {
        // Walks the rows in the order the model shows them now and returns -1 when none fits, so
        // callers check for row >= 0 before they use it. The row number holds only until the next
        // sort, filter or refresh.
        const TLiveListModel* model = Live()->UsersModel();
        for (int row = 0; row < model->rowCount(); ++row)
        {
            // The models hand out their rows as the common entity type. The cast is unchecked and
            // correct only because this model holds sessions; the same line on the servers model
            // would read the wrong type.
            const auto* session = static_cast<const TWTSUser*>(model->EntityAt(row));
            // Leaves out session 0, sessions without a user name and those not connected, so that
            // the commands for a logged-on user can be expected to be enabled on the row found.
            if (session->Data().SessionId != 0 && !session->Data().UserName.isEmpty() && session->IsConnected())
                return row;
        }
        return -1;
    }
    // One level only: a submenu appears by its own title and its items are not listed. The layout
    // helper in the menu test is the one that goes into submenus.
    QStringList Captions(const QMenu* menu) const
    {
        QStringList captions;
        for (const QAction* action : menu->actions())
            captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return captions;
    }
    // Searches below the menu bar only and gives null for a name not found there. The popups
    // belong to the window, so the menu test looks for them with a second search.
    QMenu* TopMenu(const char* name) const { return Window->menuBar()->findChild<QMenu*>(QString::fromLatin1(name)); }

    // Stands still until a test advances it, so nothing becomes due by the mere passing of time.
    // It exists from construction on, which lets SetUp install it first.
    std::shared_ptr<TManualClock> FClock = std::make_shared<TManualClock>();
    // Shared with the installation and the probe responder. Tests change the farm through it,
    // before Open to shape the first refresh or afterwards to have the next refresh find something
    // new.
    std::shared_ptr<SimFarm> FFarm;

private:
    std::shared_ptr<IClock> FPreviousClock;
    std::shared_ptr<platform::ITimeSource> FPreviousTime;
    // Declared after FFarm, so even when the members are simply destroyed the installation goes
    // before this fixture lets go of the farm.
    std::unique_ptr<SimFarmInstallation> FInstalled;
    std::shared_ptr<IProbeResponder> FPreviousResponder;
    TActionDialogHook FPreviousHook;
};
} // namespace MainWindowLiveTestsUnit

using namespace MainWindowLiveTestsUnit;

// Two farm servers checked: their sessions and processes arrive, a session logged off through the
// real action is gone after the next refresh, the status bar says when, the rail counts everything.
TEST_F(MainWindowLive, ChecksServersSeesTheirSessionsAndLogsOneOff)
{
    Open({QStringLiteral("-s"), QStringLiteral("RDS-A,RDS-B")});
    ASSERT_TRUE(WaitUntil([&] { return Arrived(2); }));
    EXPECT_GT(Live()->CountProcesses(), 0);
    // Panel 1 tells when the lists were last refreshed; panel 0, used further down, tells how an
    // action ended.
    EXPECT_TRUE(Window->StatusPanel(1)->text().startsWith(QStringLiteral("Updated ")))
        << Window->StatusPanel(1)->text().toStdString();
    // The tags 0, 1 and 2 are the rail items of servers, sessions and processes. The accessory
    // text is the count drawn beside the item, hence the comparisons with strings.
    const auto railCount = [&](int tag) { return Window->Sidebar()->FindItemByTag(tag)->AccessoryText(); };
    EXPECT_EQ(railCount(0), QStringLiteral("2"));
    EXPECT_EQ(railCount(1), QString::number(Live()->CountUsers()));
    EXPECT_EQ(railCount(2), QString::number(Live()->CountProcesses()));
    // The model's rows equal the full count only because no filter is set. With a quick search or
    // a drill-down the rows would be fewer while the count stayed.
    EXPECT_EQ(Tree(TShellSection::shUsers)->model()->rowCount(), Live()->CountUsers());

    // To the sessions section by the rail, pick a logged-on user.
    TFluentSidebar* rail = Window->Sidebar();
    QTest::mouseClick(rail, Qt::LeftButton, {}, rail->ItemBand(1)->center());
    ASSERT_EQ(Window->ActiveCard(), Window->Section(TShellSection::shUsers).Card);
    const int row = FirstUserRow();
    ASSERT_GE(row, 0);
    const auto* session = static_cast<const TWTSUser*>(Live()->UsersModel()->EntityAt(row));
    // Server name and session ID are copied out now, because the session's entity may be gone once
    // the log-off has been read back. Nothing below uses the session pointer after the action
    // runs.
    const QString server = session->ServerName();
    const uint32_t sessionId = session->Data().SessionId;
    ClickRow(Tree(TShellSection::shUsers), row);
    // The click only changed the selection. This recomputes which commands are enabled at once, so
    // that the next check does not depend on when the window would do it by itself.
    Window->UpdateActions();
    QAction* logOff = Window->LiveActions()->Action("actWTSUserLogOff");
    ASSERT_TRUE(logOff->isEnabled());
    // Looks for the session by server and ID together, since a session ID is unique only on its
    // own server: session 2 can exist on RDS-A and on RDS-B at the same time.
    const auto present = [&]
    {
        const TLiveListModel* model = Live()->UsersModel();
        for (int i = 0; i < model->rowCount(); ++i)
        {
            const auto* user = static_cast<const TWTSUser*>(model->EntityAt(i));
            if (user->ServerName() == server && user->Data().SessionId == sessionId)
                return true;
        }
        return false;
    };
    const int usersBefore = Live()->CountUsers();
    logOff->trigger();
    // The end of the worker does not mean that the window has handled its result, which still has
    // to come through the event loop. That is why the status text is waited for separately below.
    TestSupport::WaitForPoolOrAbort(TActionManager::Pool(), "the action pool");
    // The status bar says it worked at once, and the affected server is read again without waiting for
    // the next refresh (the manual clock starts none on its own; before, the row stayed until one). A status
    // pass of the computer list that starts meanwhile gives the report back when it ends.
    ASSERT_TRUE(WaitUntil([&] { return Window->StatusPanel(0)->text().startsWith(QStringLiteral("Done: ")); }))
        << Window->StatusPanel(0)->text().toStdString();
    EXPECT_TRUE(Window->StatusPanel(0)->text().contains(server)) << Window->StatusPanel(0)->text().toStdString();
    // A live switch of the language says it again in the new words, the action's caption too, and back.
    const QString done = Window->StatusPanel(0)->text();
    // Takes the text between the first pair of quotation marks. Splitting at the mark, Done: "X"
    // on a server gives field 0 as Done: and field 1 as X, the caption of the action.
    const QString caption = done.section(u'"', 1, 1);
    Action("miLanguageGerman")->trigger();
    const QString german = Window->StatusPanel(0)->text();
    EXPECT_TRUE(german.startsWith(QStringLiteral("Ausgeführt: \""))) << german.toStdString();
    EXPECT_EQ(german.section(u'"', 1, 1), TLangChanger::T(caption));
    // If the translation gave the caption back unchanged, the comparison above would hold with
    // nothing translated. This check makes sure that the German word really differs.
    EXPECT_NE(TLangChanger::T(caption), caption);
    EXPECT_TRUE(german.contains(server)) << german.toStdString();
    EXPECT_TRUE(Window->StatusPanel(1)->text().startsWith(QStringLiteral("Aktualisiert ")));
    Action("miLanguageEnglish")->trigger();
    // Back in English the report has to match its first wording character for character, so a
    // switch there and back loses neither the caption nor the server.
    EXPECT_EQ(Window->StatusPanel(0)->text(), done);
    ASSERT_TRUE(WaitUntil([&] { return !present(); }));
    // Exactly one fewer: the farm's servers are still ones and the clock does not move, so no
    // other session comes or goes between the two counts.
    EXPECT_EQ(Live()->CountUsers(), usersBefore - 1);
    EXPECT_EQ(railCount(1), QString::number(usersBefore - 1));
    EXPECT_TRUE(Window->StatusPanel(1)->text().startsWith(QStringLiteral("Updated ")));

    // Shift+F5 refreshes every server from any section.
    Window->StatusPanel(1)->clear();
    // The panel was emptied just before because it already began with "Updated ". Without that the
    // wait below would end at once and prove nothing about this refresh.
    Window->LiveActions()->Action("actWTSServerRefreshAll")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Window->StatusPanel(1)->text().startsWith(QStringLiteral("Updated ")); }));
}

// A server that stops answering stays in the rail's counts with the sessions and processes of its last good
// refresh, which its rows go on showing.
TEST_F(MainWindowLive, TheRailKeepsCountingAServerThatStoppedAnswering)
{
    Open({QStringLiteral("-s"), QStringLiteral("RDS-A,RDS-B")});
    ASSERT_TRUE(WaitUntil([&] { return Arrived(2); }));
    const auto railCount = [&](int tag) { return Window->Sidebar()->FindItemByTag(tag)->AccessoryText(); };
    // The counts are kept as the texts the rail shows, taken while both servers still answer, and
    // compared unchanged after the failure.
    const QString users = railCount(1);
    const QString processes = railCount(2);
    ASSERT_EQ(users, QString::number(Live()->CountUsers()));
    const QList<TWTServer*> named = Live()->ServerList()->FindAllByName(QStringLiteral("RDS-B"));
    ASSERT_EQ(named.size(), 1);
    TWTServer* b = named.first();
    // Both lists must hold something. If RDS-B had no sessions or processes, the counts would stay
    // the same whether or not the rail went on counting it.
    ASSERT_GT(b->UserList()->Count(), 0);
    ASSERT_GT(b->ProcessList()->Count(), 0);

    // This changes only what the farm will answer. The window learns of it from the forced refresh
    // in the next statement, since the manual clock starts none.
    ASSERT_TRUE(FFarm->EditServer(u"RDS-B", [](SimServer& server) { server.Down = true; }));
    Live()->ForceUpdateAll();
    ASSERT_TRUE(WaitUntil([&] { return b->Availability() == TServerAvailability::saNotResponding; }))
        << b->StatusHint().toStdString();
    // UserList goes on holding the rows of the last good refresh, while CurrentUserList gives null
    // for a server whose data is out of date. The rail has to count from the former, or its
    // numbers would drop here.
    EXPECT_EQ(b->CurrentUserList(), nullptr) << "its lists are not current";
    EXPECT_EQ(railCount(1), users);
    EXPECT_EQ(railCount(2), processes);
}

// Session commands follow the shown list: a selected session does not enable them from the servers
// section. F5 refreshes only the selected servers, and only while the servers list is shown.
TEST_F(MainWindowLive, EnabledRulesFollowTheActiveListAndF5RefreshesTheSelectedServers)
{
    // Three servers, so that after F5 on one of them there are two others whose update counts can
    // be seen to stay put.
    Open({QStringLiteral("-s"), QStringLiteral("RDS-A,RDS-B,RDS-C")});
    ASSERT_TRUE(WaitUntil([&] { return Arrived(3); }));
    Window->findChild<QAction*>(QStringLiteral("actSectionUsers"))->trigger();
    const int row = FirstUserRow();
    ASSERT_GE(row, 0);
    ClickRow(Tree(TShellSection::shUsers), row);
    Window->UpdateActions();
    TLiveListActions* actions = Window->LiveActions();
    EXPECT_TRUE(actions->Action("actWTSUserDisconnect")->isEnabled());
    EXPECT_FALSE(actions->Action("actWTSServerRefresh")->isEnabled());

    Window->findChild<QAction*>(QStringLiteral("actSectionServers"))->trigger();
    Window->UpdateActions();
    // The session clicked above was not deselected; the command goes off only because another list
    // is shown now. The next line is the counterpart: a command of the shown list stays off until
    // that list has a selection.
    EXPECT_FALSE(actions->Action("actWTSUserDisconnect")->isEnabled()) << "its list is not the shown one";
    EXPECT_FALSE(actions->Action("actWTSServerRefresh")->isEnabled()) << "no server selected";
    EXPECT_TRUE(actions->Action("actWTSServerRefreshAll")->isEnabled());

    // Select RDS-B alone, press F5: only RDS-B refreshes.
    TListTree* servers = Tree(TShellSection::shServers);
    // The row is looked up by name because the list's order is not assumed. It stays -1 when RDS-B
    // is not there, which the assertion after the loop catches before the click.
    int rowB = -1;
    for (int i = 0; i < servers->model()->rowCount(); ++i)
        if (static_cast<const TWTServer*>(Live()->ServersModel()->EntityAt(i))->ServerName() == QStringLiteral("RDS-B"))
            rowB = i;
    ASSERT_GE(rowB, 0);
    ClickRow(servers, rowB);
    Window->UpdateActions();
    ASSERT_TRUE(actions->Action("actWTSServerRefresh")->isEnabled());
    // The controller hands the scheduler out by its interface, and the per-server figures are read
    // from the concrete class. The assertion stops the test if another implementation is in use.
    auto* scheduler = dynamic_cast<TWTSUpdateScheduler*>(Live()->Scheduler().get());
    ASSERT_NE(scheduler, nullptr);
    // The scheduler is asked by names in lower case, "rds-b" for the server shown as RDS-B. The
    // result is dereferenced straight away, so the key must belong to a server it knows.
    const auto updates = [&](const char* key) { return scheduler->ServerInfo(QString::fromLatin1(key))->UpdateCount; };
    // Waits until no server is being read. A refresh still running from the start could otherwise
    // raise a count after it was noted and look like the work of F5.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            for (const char* key : {"rds-a", "rds-b", "rds-c"})
                if (scheduler->ServerInfo(QString::fromLatin1(key))->IsProcessing)
                    return false;
            return true;
        }));
    const int a = updates("rds-a"), b = updates("rds-b"), c = updates("rds-c");
    // Qt delivers shortcuts only in the active window, so the key press would do nothing if the
    // window had not become active first.
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    QTest::keyClick(servers, Qt::Key_F5);
    // Waits for both signs, a higher count and no work in progress, so that the refresh of RDS-B
    // is over before the other two counts are compared with their earlier values.
    ASSERT_TRUE(WaitUntil(
        [&] { return updates("rds-b") > b && !scheduler->ServerInfo(QStringLiteral("rds-b"))->IsProcessing; }));
    EXPECT_EQ(updates("rds-a"), a);
    EXPECT_EQ(updates("rds-c"), c);
}

// Compares whole menus as lists of captions, so an entry added, dropped, renamed or moved makes
// the test fail and the table below has to be changed with it. It then checks shortcuts, a
// tooltip, and that bars and drop-downs hold the very same action objects as the menus.
TEST_F(MainWindowLive, LiveListMenusAndPopupsCarryTheirCommands)
{
    // No servers are passed: the menus are built with the window and carry the same entries over
    // empty lists.
    Open();
    // The three list menus and their popups as the user sees them, top to bottom: "-" a separator, a
    // submenu with fixed items as "Title [item, ...]", the submenus others fill by their title alone.
    const QString copy = QStringLiteral("Copy [Copy row, Copy cell, Copy all rows]");
    const QString administration = QStringLiteral(
        "Administration [User activity, Failed logons, Session history, User profiles, -, "
        "Remote Desktop Services properties, Remote Desktop Services licenses, Configure Remote Desktop]");
    // Each list has a pair, the menu in the menu bar and the popup. In each pair the popup adds
    // "Tools" and ends at "Details", while the menu goes on with "Summary cards", "Charts" and
    // "Columns". A command added to a list usually needs an entry in both halves.
    const struct
    {
        const char* Menu;
        QStringList Items;
    } layouts[] = {
        {"Servers1",
         {"Remote Desktop",
          "Send message to all users...",
          "-",
          "Disconnect users",
          "Disconnect idle users...",
          "-",
          "Log off users",
          "Log off idle users...",
          "Log off disconnected users",
          "-",
          "Restart server",
          "Shut down server",
          "-",
          administration,
          "-",
          "Show users",
          "Show processes",
          "-",
          "Refresh server",
          "Refresh all servers",
          "-",
          "Export servers to CSV...",
          copy,
          "-",
          "Details",
          "-",
          "Summary cards",
          "Charts",
          "Columns"}},
        {"Users1",
         {"Connect...",
          "Disconnect",
          "Log off",
          "Reset session",
          "-",
          "Send message...",
          "Shadow...",
          "-",
          "User activity",
          "Failed logons",
          "Session history",
          "-",
          "Show processes",
          "Show server",
          "-",
          "Export users to CSV...",
          copy,
          "-",
          "Details",
          "-",
          "Summary cards",
          "Charts",
          "Columns"}},
        {"Processes1",
         {"End task",
          "-",
          "Send message...",
          "Remote Desktop",
          "Shadow user...",
          "-",
          "Disconnect user",
          "Log off user",
          "Reset session",
          "-",
          "Restart server",
          "Shut down server",
          "-",
          "Show user processes",
          "Show user session",
          "Show server",
          "-",
          "Export processes to CSV...",
          copy,
          "-",
          "Details",
          "-",
          "Summary cards",
          "Charts",
          "Columns"}},
        {"pmvstServers",
         {"Remote Desktop",
          "Send message to all users...",
          "-",
          "Disconnect users",
          "Disconnect idle users...",
          "-",
          "Log off users",
          "Log off idle users...",
          "Log off disconnected users",
          "-",
          "Restart server",
          "Shut down server",
          "-",
          administration,
          "Tools",
          "-",
          "Show users",
          "Show processes",
          "-",
          "Refresh server",
          "Refresh all servers",
          "-",
          "Export servers to CSV...",
          copy,
          "-",
          "Details"}},
        {"pmvstWTSUsers",
         {"Connect...",
          "Disconnect",
          "Log off",
          "Reset session",
          "-",
          "Send message...",
          "Shadow...",
          "-",
          "User activity",
          "Failed logons",
          "Session history",
          "Tools",
          "-",
          "Show processes",
          "Show server",
          "-",
          "Export users to CSV...",
          copy,
          "-",
          "Details"}},
        {"pmvstWTSProcesses",
         {"End task",
          "-",
          "Send message...",
          "Remote Desktop",
          "Shadow user...",
          "-",
          "Disconnect user",
          "Log off user",
          "Reset session",
          "-",
          "Restart server",
          "Shut down server",
          "Tools",
          "-",
          "Show user processes",
          "Show user session",
          "Show server",
          "-",
          "Export processes to CSV...",
          copy,
          "-",
          "Details"}},
    };
    // Turns a menu into the notation of the table above. Only the submenus named mnCopy and
    // mnAdministration are written out, because the content of the others is filled by different
    // code and may change.
    const auto layout = [](const QMenu* menu)
    {
        // A lambda cannot name itself, so it receives itself as an argument in order to recurse.
        // The flag is true only for the outer menu; inside a submenu it is false, which limits the
        // depth to one. The Copy submenu thus becomes "Copy [Copy row, Copy cell, Copy all rows]".
        const auto items = [](const QMenu* m, auto&& self, bool top) -> QStringList
        {
            QStringList list;
            for (const QAction* action : m->actions())
            {
                // Tested first, since a separator carries no caption and would otherwise appear as
                // an empty entry.
                if (action->isSeparator())
                    list << QStringLiteral("-");
                else if (const QMenu* sub = action->menu();
                         sub && top && (sub->objectName() == u"mnCopy" || sub->objectName() == u"mnAdministration"))
                    list << action->text() + QStringLiteral(" [") + self(sub, self, false).join(QStringLiteral(", ")) +
                                QLatin1Char(']');
                else
                    list << action->text();
            }
            return list;
        };
        return items(menu, items, true);
    };
    for (const auto& expected : layouts)
    {
        const QString name = QString::fromLatin1(expected.Menu);
        QMenu* menu = TopMenu(expected.Menu);
        // A name not found under the menu bar is one of the popups, which hang on the window
        // itself.
        if (!menu)
            menu = Window->findChild<QMenu*>(name);
        ASSERT_NE(menu, nullptr) << expected.Menu;
        EXPECT_EQ(layout(menu), expected.Items) << expected.Menu;
    }
    const auto shortcut = [&](const char* name) { return Window->LiveActions()->Action(name)->shortcut(); };
    EXPECT_EQ(shortcut("actWTSServerRefresh"), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(shortcut("actWTSServerRefreshAll"), QKeySequence(Qt::SHIFT | Qt::Key_F5));
    EXPECT_EQ(Window->LiveActions()->Action("actWTSRemoteDesktop")->toolTip(),
              QStringLiteral("Connect to the server with Remote Desktop"));
    // The command bars carry the same actions.
    EXPECT_EQ(Window->Section(TShellSection::shUsers).Bar->Button("tbLogOff")->defaultAction(),
              Window->LiveActions()->Action("actWTSUserLogOff"));
    // The event-log dialogs and the server tools: the server Administration submenu; the event-log
    // dialogs also in the users' History drop-down.
    for (QMenu* administration : Window->findChildren<QMenu*>(QStringLiteral("mnAdministration")))
        EXPECT_EQ(Captions(administration),
                  (QStringList{QStringLiteral("User activity"), QStringLiteral("Failed logons"),
                               QStringLiteral("Session history"), QStringLiteral("User profiles"), QStringLiteral("-"),
                               QStringLiteral("Remote Desktop Services properties"),
                               QStringLiteral("Remote Desktop Services licenses"),
                               QStringLiteral("Configure Remote Desktop")}));
    QMenu* history = Window->findChild<QMenu*>(QStringLiteral("pmHistory"));
    ASSERT_NE(history, nullptr);
    // Looks for the same action object, not for an equal caption, so the drop-down shares its
    // enabled state and its handler with the menus.
    EXPECT_TRUE(history->actions().contains(Window->LiveActions()->Action("actWTSUserLog")));
    EXPECT_TRUE(history->actions().contains(Window->LiveActions()->Action("actWTSUserFailedLogons")));
    EXPECT_TRUE(history->actions().contains(Window->LiveActions()->Action("actSessionHistoryUsers")));
}

// The server tools open from the servers list's Administration menu and command bar for the first selected
// server; each dialog reads the farm server and is shown (and photographed with KORVANE_SCREENSHOTS set).
TEST_F(MainWindowLive, ServerToolsOpenFromTheServersList)
{
    // Done before Open, so that the first thing read from RDS-A already includes this one profile.
    // The farm registers the user and the result identifies the profile's owner.
    FFarm->EditServer(u"RDS-A",
                      [&](SimServer& s)
                      {
                          s.UserProfiles = {{FFarm->RegisterUser(u"HALDEN", u"anna"), u"C:\\Users\\anna", false, false,
                                             0, 0, u"20260101120000.000000+000", 0}};
                      });
    Open({QStringLiteral("-s"), QStringLiteral("RDS-A")});
    ASSERT_TRUE(WaitUntil([&] { return Arrived(1); }));
    ClickRow(Tree(TShellSection::shServers), 0);
    Window->UpdateActions();
    const QStringList tools = {QStringLiteral("User activity"),
                               QStringLiteral("Failed logons"),
                               QStringLiteral("Session history"),
                               QStringLiteral("User profiles"),
                               QStringLiteral("-"),
                               QStringLiteral("Remote Desktop Services properties"),
                               QStringLiteral("Remote Desktop Services licenses"),
                               QStringLiteral("Configure Remote Desktop")};
    const auto* popup = Window->findChild<QMenu*>(QStringLiteral("pmvstServers"));
    const auto* submenu = popup->findChild<QMenu*>(QStringLiteral("mnAdministration"));
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(Captions(submenu), tools);
    QToolButton* button = Window->Section(TShellSection::shServers).Bar->Button("tbAdministration");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->defaultAction()->menu(), nullptr);
    EXPECT_EQ(Captions(button->defaultAction()->menu()), tools);

    // Empty when the variable is not set. The dialogs are then opened and checked all the same,
    // only no pictures are saved.
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    const struct
    {
        const char* Action;
        const char* Dialog;
        const char* Ready; // a button enabled once the server was read, or a label filled
        const char* Shot;
    } cases[] = {{"actRDSProperties", "DlgRDSProperties", "btnOK", "window-rds-properties"},
                 {"actRDSLicensing", "DlgRDSLicensing", "lblSummaryValue", "window-rds-licensing"},
                 {"actWTSManageUserProfiles", "DlgUserProfiles", "btnExportToFile", "window-user-profiles"},
                 {"actWTSServerEnableDisableRDP", "dlgEnableDisableRDP", "btnOK", "window-configure-remote-desktop"}};
    for (const auto& c : cases)
    {
        QAction* action = Window->LiveActions()->Action(c.Action);
        ASSERT_TRUE(action->isEnabled()) << c.Action;
        bool seen = false;
        // The dialogs are modal, so trigger() below returns only once the dialog has closed. The
        // check therefore runs from a timer, which goes on firing inside the dialog's own event
        // loop and is started before the trigger.
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout,
                         [&]
                         {
                             auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                             // On the early ticks there may be no modal window yet, or not the
                             // expected one. Returning simply leaves the matter to the next tick,
                             // 50 ms later.
                             if (!dialog || dialog->objectName() != QString::fromLatin1(c.Dialog))
                                 return;
                             // Ready names either a button or a label, so one of the two searches
                             // gives null and its half of the condition drops out. For btnOK the
                             // test waits for the button to be enabled, for lblSummaryValue until
                             // the label has text.
                             auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(c.Ready));
                             auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(c.Ready));
                             if ((button && !button->isEnabled()) || (label && label->text().isEmpty()))
                                 return;
                             // Set only when the dialog has reached its ready state, so a dialog
                             // that closed early or never came up fails the check after the
                             // trigger.
                             seen = true;
                             EXPECT_TRUE(dialog->windowTitle().endsWith(QStringLiteral("RDS-A")) ||
                                         dialog->windowTitle().contains(QStringLiteral("RDS-A")))
                                 << dialog->windowTitle().toStdString();
                             if (!folder.isEmpty())
                                 dialog->grab().save(folder + QLatin1Char('/') + QString::fromLatin1(c.Shot) +
                                                     QStringLiteral(".png"));
                             poll.stop();
                             // Ends the dialog's event loop, and with it the trigger() that opened
                             // it. Rejected closes it without applying anything to the farm
                             // server.
                             dialog->done(QDialog::Rejected);
                         });
        poll.start();
        // The command bar's drop-down and the popup hold the same action: triggering it opens the dialog.
        action->trigger();
        poll.stop();
        EXPECT_TRUE(seen) << c.Action;
    }
    // The dialogs read the server in the background. Those jobs have to be over before the fixture
    // takes the farm away.
    TestSupport::WaitForPoolOrAbort(ActionPool(), "the action pool");
}

// The profiles dialog gets the selected servers' names in capitals, whatever their case in the list.
// The dialog commands of the servers' and sessions' lists (menus, popups and command bars share their actions)
// run the live view's dispatcher, which opens the dialog each names for the first selected server or session.
TEST_F(MainWindowLive, DialogCommandsOpenTheirDialogsThroughTheDispatcher)
{
    auto dialogs = std::make_shared<TRecordedDialogs>();
    // Replaces the real dialogs by a recorder that notes each request as text, so the commands can
    // run one after another with no modal window to close.
    TVantorForm::SetLiveDialogs(dialogs);
    Open({QStringLiteral("-s"), QStringLiteral("RDS-A,RDS-B")});
    ASSERT_TRUE(WaitUntil([&] { return Arrived(2); }));
    // The second row, not the first, so a command that took the top of the list instead of the
    // selection would name the wrong server.
    ClickRow(Tree(TShellSection::shServers), 1);
    const QString server = static_cast<const TWTServer*>(Live()->ServersModel()->EntityAt(1))->ServerName();
    const struct
    {
        const char* Action;
        // The expected record is the dialog's name with its arguments. A server command names no
        // user, so with RDS-B selected the failed logons read "FailedLogons(RDS-B,)", the part
        // after the comma staying empty. The profiles command is the one that passes the name in
        // capitals.
        QString Opens;
    } serverCommands[] = {{"actWTSServerLog", "ServerActivities(" + server + ")"},
                          {"actWTSFailedLogons", "FailedLogons(" + server + ",)"},
                          {"actSessionHistoryServers", "SessionHistory(" + server + ",)"},
                          {"actWTSManageUserProfiles", "UserProfiles(" + server.toUpper() + ")"},
                          {"actRDSProperties", "RDSProperties(" + server + ",,)"},
                          {"actRDSLicensing", "RDSLicensing(" + server + ",,)"},
                          {"actWTSServerEnableDisableRDP", "EnableDisableRDP(" + server + ")"}};
    for (const auto& c : serverCommands)
    {
        Window->UpdateActions();
        QAction* action = Window->LiveActions()->Action(c.Action);
        ASSERT_TRUE(action->isEnabled()) << c.Action;
        // Cleared before each command, so the comparison with a one-entry list shows both that the
        // right dialog was asked for and that no other one was.
        dialogs->Opened.clear();
        action->trigger();
        EXPECT_EQ(dialogs->Opened, QStringList{c.Opens}) << c.Action;
    }

    Action("actSectionUsers")->trigger();
    const int row = FirstUserRow();
    ASSERT_GE(row, 0);
    ClickRow(Tree(TShellSection::shUsers), row);
    const auto* session = static_cast<const TWTSUser*>(Live()->UsersModel()->EntityAt(row));
    // Session commands pass server and user, joined by a comma without a blank, so the same
    // dialogs open narrowed to that user.
    const QString owner = session->ServerName() + u',' + session->Data().UserName;
    const struct
    {
        const char* Action;
        QString Opens;
    } sessionCommands[] = {{"actWTSUserLog", "UserActivities(" + owner + ")"},
                           {"actWTSUserFailedLogons", "FailedLogons(" + owner + ")"},
                           {"actSessionHistoryUsers", "SessionHistory(" + owner + ")"}};
    for (const auto& c : sessionCommands)
    {
        Window->UpdateActions();
        QAction* action = Window->LiveActions()->Action(c.Action);
        ASSERT_TRUE(action->isEnabled()) << c.Action;
        dialogs->Opened.clear();
        action->trigger();
        EXPECT_EQ(dialogs->Opened, QStringList{c.Opens}) << c.Action;
    }
}

// Uses the real dialog, not the recorder: a server entered as "rds-b" keeps that spelling in the
// list, while the dialog opened for it says RDS-B.
TEST_F(MainWindowLive, UserProfilesOpenForTheServerNameInCapitals)
{
    Open({QStringLiteral("-s"), QStringLiteral("rds-b")});
    ASSERT_TRUE(WaitUntil([&] { return Arrived(1); }));
    // Needed for the result to mean anything: if the list itself had turned the name into
    // capitals, the title would say nothing about the command.
    ASSERT_EQ(Live()->ServerList()->Item(0)->ServerName(), QStringLiteral("rds-b"));
    ClickRow(Tree(TShellSection::shServers), 0);
    Window->UpdateActions();
    QAction* profiles = Window->LiveActions()->Action("actWTSManageUserProfiles");
    ASSERT_TRUE(profiles->isEnabled());
    // Stays empty when the dialog never appears, and the comparison at the end then fails. The
    // timer reads it from inside the modal dialog, as in the server tools test.
    QString title;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout,
                     [&]
                     {
                         auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                         if (!dialog || dialog->objectName() != u"DlgUserProfiles")
                             return;
                         title = dialog->windowTitle();
                         poll.stop();
                         dialog->done(QDialog::Rejected);
                     });
    poll.start();
    profiles->trigger();
    poll.stop();
    EXPECT_EQ(title, QStringLiteral("User profiles - RDS-B"));
    TestSupport::WaitForPoolOrAbort(ActionPool(), "the action pool");
}

// With KORVANE_SCREENSHOTS set to a folder: the three list menus and their popups, opened.
TEST_F(MainWindowLive, ScreenshotsOfTheListMenus)
{
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KORVANE_SCREENSHOTS is not set";
    Open();
    for (const char* name : {"Servers1", "Users1", "Processes1", "pmvstServers", "pmvstWTSUsers", "pmvstWTSProcesses"})
    {
        QMenu* menu = Window->findChild<QMenu*>(QString::fromLatin1(name));
        ASSERT_NE(menu, nullptr) << name;
        // popup() returns at once, where exec() would block until the menu closed, so the test can
        // go on and take the picture.
        menu->popup(Window->mapToGlobal(QPoint(40, 40)));
        // Gives the event loop time to lay the menu out and paint it before it is grabbed.
        QTest::qWait(100);
        menu->grab().save(QDir(folder).filePath(QStringLiteral("menu-%1.png").arg(QString::fromLatin1(name))));
        menu->hide();
    }
}

// Freeing the window while refreshes are under way: the live view goes first and nothing it queued
// arrives afterwards (run under the address sanitizer).
TEST_F(MainWindowLive, ClosingWhileRefreshingLeavesNothingQueued)
{
    Open({QStringLiteral("-s"), QStringLiteral("RDS-A,RDS-B,RDS-C")});
    ASSERT_TRUE(WaitUntil([&] { return Arrived(3); }));
    // A weak pointer, because a shared one would itself keep the scheduler alive and the check
    // below could not succeed.
    const std::weak_ptr<IUpdateScheduler> scheduler = Live()->Scheduler();
    // Starts new refreshes so that the window is destroyed in the middle of them, without waiting
    // for any to finish.
    Live()->ForceUpdateAll();
    Window.reset();
    // Expired means that the window held the last reference, so no worker or queued call has kept
    // the scheduler alive beyond it.
    EXPECT_TRUE(scheduler.expired()) << "the scheduler and its threads went with the window";
    // Its threads have ended: whatever they posted is queued by now.
    QCoreApplication::sendPostedEvents();
}

// With KORVANE_SCREENSHOTS set to a folder: the window on the demo farm, each section in the light and the
// dark style (run again with QT_SCALE_FACTOR=2 for the larger scale).
TEST_F(MainWindowLive, ScreenshotsOnTheDemoFarm)
{
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KORVANE_SCREENSHOTS is not set";
    // Swaps the farm before Open, so the window only ever sees the demo servers and not the three
    // from SetUp.
    InstallFarm(DemoFarm());
    Open({QStringLiteral("-s"), QStringLiteral("LON-RDSH01,LON-RDSH02,MUC-RDSH01,NYC-RDSH01")});
    ASSERT_TRUE(WaitUntil([&] { return Arrived(4); }));
    Window->resize(1280, 800);
    // Used only in the file names, so that runs at different scales do not overwrite each other's
    // pictures. The scale itself is applied by Qt when the application starts.
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    const char* sections[] = {"actSectionServers", "actSectionUsers", "actSectionProcesses", "actSectionLog"};
    for (const QString& style : {QStringLiteral("Windows11 Modern Light"), QStringLiteral("Windows11 Modern Dark")})
    {
        TSystemAppearance::ApplyTheme(style);
        for (const char* section : sections)
        {
            Window->findChild<QAction*>(QString::fromLatin1(section))->trigger();
            QTest::qWait(50);
            // The name is cut from the action and the style: "actSectionServers" without its first
            // 10 characters gives "servers", and the last word of "Windows11 Modern Light" gives
            // "light". At scale 1 the file is live-servers-light-x1.png.
            Window->grab().save(QDir(folder).filePath(
                QStringLiteral("live-%1-%2-x%3.png")
                    .arg(QString::fromLatin1(section).mid(10).toLower(), style.section(u' ', -1).toLower(), scale)));
        }
    }
    // The theme applies to the whole application, so it is set back to light both for the
    // preferences picture and for the tests that run after this one.
    TSystemAppearance::ApplyTheme(QStringLiteral("Windows11 Modern Light"));
    TdlgPreferences preferences(Window.get());
    preferences.ShowPage(ppTerminalServices);
    preferences.grab().save(QDir(folder).filePath(QStringLiteral("preferences-terminal-services-x%1.png").arg(scale)));
}

// "Show users" of a server filters the sessions list to that server and switches to it; it is disabled
// while the sessions section is hidden.
TEST_F(MainWindowLive, DrillDownFiltersTheRelatedListAndSwitchesToIt)
{
    // Two servers are needed, so that filtering to one of them leaves some sessions out and the
    // filter can be noticed.
    Open({QStringLiteral("-s"), QStringLiteral("RDS-A,RDS-B")});
    ASSERT_TRUE(WaitUntil([&] { return Arrived(2); }));
    TListTree* servers = Tree(TShellSection::shServers);
    ClickRow(servers, 0);
    const QString server = static_cast<const TWTServer*>(Live()->ServersModel()->EntityAt(0))->ServerName();
    TLiveListActions* actions = Window->LiveActions();
    Window->UpdateActions();
    QAction* showUsers = actions->Action("actShowServerUsers");
    ASSERT_TRUE(showUsers->isEnabled());

    Window->findChild<QAction*>(QStringLiteral("actToggleUsersSection"))->trigger();
    Window->UpdateActions();
    // The server is still selected here. What turns the command off is that the list it would
    // switch to is hidden.
    EXPECT_FALSE(showUsers->isEnabled()) << "the sessions section is hidden";
    Window->findChild<QAction*>(QStringLiteral("actToggleUsersSection"))->trigger();
    // Chosen explicitly before the enabled state is read again, because the commands follow the
    // list that is shown.
    Window->findChild<QAction*>(QStringLiteral("actSectionServers"))->trigger();
    Window->UpdateActions();
    ASSERT_TRUE(showUsers->isEnabled());

    showUsers->trigger();
    EXPECT_EQ(Window->ActiveCard(), Window->Section(TShellSection::shUsers).Card);
    const TLiveListModel* users = Live()->UsersModel();
    // Fewer rows than the total shows that the filter has taken effect, and more than none makes
    // sure that the loop below has something to check.
    ASSERT_TRUE(WaitUntil([&] { return users->rowCount() > 0 && users->rowCount() < users->TotalCount(); }));
    for (int row = 0; row < users->rowCount(); ++row)
        EXPECT_EQ(static_cast<const TWTSUser*>(users->EntityAt(row))->ServerName(), server);
}

// "User activity" and "Failed logons" of the servers' Administration menu open the event dialogs of
// the first selected server, which read that server's events in the background.
TEST_F(MainWindowLive, AdministrationOpensTheEventDialogsOfTheSelectedServer)
{
    Open({QStringLiteral("-s"), QStringLiteral("RDS-A,RDS-B")});
    ASSERT_TRUE(WaitUntil([&] { return Arrived(2); }));
    ClickRow(Tree(TShellSection::shServers), 1);
    const QString server = static_cast<const TWTServer*>(Live()->ServersModel()->EntityAt(1))->ServerName();
    Window->UpdateActions();
    const struct
    {
        const char* Action;
        QString Title;
        const char* Screenshot;
    } cases[] = {{"actWTSServerLog", QStringLiteral("User activity - ") + server, "user-activity-from-window.png"},
                 {"actWTSFailedLogons", QStringLiteral("Failed logons - ") + server, "failed-logons-from-window.png"}};
    for (const auto& c : cases)
    {
        Window->UpdateActions();
        QAction* action = Window->LiveActions()->Action(c.Action);
        ASSERT_TRUE(action->isEnabled()) << c.Action;
        QString title;
        bool loaded = false;
        // Queued before the trigger, which blocks in the modal dialog. With a delay of 0 it runs
        // as soon as the dialog's event loop turns, when the dialog is already the active modal
        // window.
        QTimer::singleShot(0, Window.get(),
                           [&]
                           {
                               auto* dialog = qobject_cast<TDlgEventLog*>(QApplication::activeModalWidget());
                               if (!dialog)
                                   return;
                               title = dialog->windowTitle();
                               // The wait runs a further event loop inside the dialog's, so the
                               // background result can come in while the dialog stays open. The
                               // list is null until the read has ended; a list with no events in
                               // it would count as loaded too.
                               loaded = WaitUntil([&] { return dialog->ResultList() != nullptr; });
                               const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
                               if (!folder.isEmpty())
                                   dialog->grab().save(QDir(folder).filePath(QString::fromLatin1(c.Screenshot)));
                               // Ends the dialog so that trigger() can return and the checks after
                               // it can run.
                               dialog->reject();
                           });
        action->trigger();
        // Shows at once that the right dialog came up and that it was opened for the selected
        // server. If the callback found another window, the title is still empty.
        EXPECT_EQ(title, c.Title);
        EXPECT_TRUE(loaded) << c.Action;
    }

    // Session history: the sessions rebuilt from the same server's events.
    QAction* sessionHistory = Window->LiveActions()->Action("actSessionHistoryServers");
    ASSERT_TRUE(sessionHistory->isEnabled());
    QString title;
    bool loaded = false;
    QTimer::singleShot(0, Window.get(),
                       [&]
                       {
                           auto* dialog = qobject_cast<TDlgSessionHistory*>(QApplication::activeModalWidget());
                           if (!dialog)
                               return;
                           title = dialog->windowTitle();
                           // Works as for the event dialogs above: null until the sessions have
                           // been put together in the background.
                           loaded = WaitUntil([&] { return dialog->Sessions() != nullptr; });
                           const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
                           if (!folder.isEmpty())
                               dialog->grab().save(
                                   QDir(folder).filePath(QStringLiteral("session-history-from-window.png")));
                           dialog->reject();
                       });
    sessionHistory->trigger();
    EXPECT_EQ(title, QStringLiteral("Session history - ") + server);
    EXPECT_TRUE(loaded);
}

// Del deletes computers only from the computer list: pressed in a live list it must not touch them.
TEST_F(MainWindowLive, DelDeletesComputersOnlyFromTheComputerList)
{
    Open({QStringLiteral("-s"), QStringLiteral("RDS-A,RDS-B")});
    ASSERT_TRUE(WaitUntil([&] { return Arrived(2); }));
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    auto* computers = Window->findChild<TListTree*>(QStringLiteral("vstComputerList"));
    computers->setFocus();
    QTest::keyClick(computers, Qt::Key_A, Qt::ControlModifier);
    // The computers have to be selected and the delete action enabled at this point. Otherwise the
    // key press in the servers list could be harmless just because there was nothing to delete.
    ASSERT_TRUE(Window->ComputerListController()->HasSelectedItems());
    Window->UpdateActions();
    ASSERT_TRUE(Window->findChild<QAction*>(QStringLiteral("actDelete"))->isEnabled());

    TListTree* servers = Tree(TShellSection::shServers);
    ClickRow(servers, 0);
    servers->setFocus();
    TestSupport::TScriptedPrompts prompts;
    // Holds a Yes ready. If Del in the servers list did reach the computers, the question would
    // appear in Requests and the Yes would let the deletion go through, so both checks below would
    // notice.
    prompts.Answer(mrYes);
    QTest::keyClick(servers, Qt::Key_Delete);
    EXPECT_TRUE(prompts.Requests().isEmpty());
    EXPECT_EQ(CheckedComputers().size(), 2) << "Del in the servers list leaves the computers alone";

    // The same key with the same selection, but with the focus back in the computer list, now
    // removes them. This shows that the focus alone makes the difference.
    computers->setFocus();
    QTest::keyClick(computers, Qt::Key_Delete);
    EXPECT_TRUE(CheckedComputers().isEmpty());
}

namespace MainWindowLiveTestsUnit
{
// What a list shows: its rows from top to bottom, its shown columns from left to right, the displayed
// texts; the first line holds the captions.
QList<QStringList> ShownCells(const TListTree* tree)
{
    // The header knows two numberings: visual is the position on screen, logical the model's
    // column. The loop goes by position and stores the model column, so if column 2 has been
    // dragged to the front the list starts with 2. Hidden columns are left out.
    const QHeaderView* header = tree->header();
    QList<int> columns;
    for (int visual = 0; visual < header->count(); ++visual)
        if (const int logical = header->logicalIndex(visual); !header->isSectionHidden(logical))
            columns << logical;
    QList<QStringList> lines;
    QStringList captions;
    for (int column : columns)
        captions << tree->model()->headerData(column, Qt::Horizontal).toString();
    lines << captions;
    // indexBelow follows the view from row to row as displayed and gives an invalid index after
    // the last one, which ends the loop. An empty list yields the caption line alone.
    for (QModelIndex row = tree->model()->index(0, 0); row.isValid(); row = tree->indexBelow(row))
    {
        QStringList cells;
        // Takes the other columns of the same row from the model, since indexBelow only leads down
        // one column.
        for (int column : columns)
            cells << row.sibling(row.row(), column).data().toString();
        lines << cells;
    }
    return lines;
}

// A CSV field as the export writes it: quoted with inner quotes doubled, a blank for an empty text, an
// apostrophe ahead of a text a spreadsheet would take for a formula.
QString CsvCell(const QString& text)
{
    // An empty text becomes a single blank without quotation marks. Returning here also matters
    // for the next test, because front() must not be called on an empty string.
    if (text.isEmpty())
        return QStringLiteral(" ");
    QString field = text;
    // Only the first character decides. A cell "=1+1" comes out as "'=1+1" inside its quotes,
    // while "1=1" gets no apostrophe.
    if (QStringLiteral("=+-@\t\r").contains(field.front()))
        field.prepend(u'\'');
    // Doubles the inner quotation marks before the outer ones are added; the other way round the
    // outer ones would be doubled as well. The text 5" disk becomes "5"" disk".
    return u'"' + field.replace(u'"', QStringLiteral("\"\"")) + u'"';
}
} // namespace MainWindowLiveTestsUnit

// Each live list under a quick search and a sort: the CSV export and the three copies hold exactly the
// cells the view shows, in its order. (Before, they read the tree's own empty node model: a header alone
// and an empty clipboard.)
TEST_F(MainWindowLive, ExportAndCopyHoldWhatEachLiveListShows)
{
    Open({QStringLiteral("-s"), QStringLiteral("RDS-A,RDS-B,RDS-C")});
    ASSERT_TRUE(WaitUntil([&] { return Arrived(3); }));
    const struct
    {
        TShellSection Section;
        const char* Export;
        // The order is row, cell, all; the code below picks them by the indexes 0, 1 and 2.
        const char* Copy[3];
        const TLiveListModel* Model;
    } lists[] = {
        {TShellSection::shServers,
         "actExportServers",
         {"actCopyServerRow", "actCopyServerCell", "actCopyServerAll"},
         Live()->ServersModel()},
        {TShellSection::shUsers,
         "actExportUsers",
         {"actCopyUserRow", "actCopyUserCell", "actCopyUserAll"},
         Live()->UsersModel()},
        {TShellSection::shProcesses,
         "actExportProcesses",
         {"actCopyProcessRow", "actCopyProcessCell", "actCopyProcessAll"},
         Live()->ProcessesModel()},
    };
    for (const auto& list : lists)
    {
        SCOPED_TRACE(int(list.Section));
        // The commands act for the list that is shown, so its section has to be in front before
        // anything is exported or copied.
        Window->ShowSection(list.Section);
        TListTree* tree = Tree(list.Section);
        auto* search = Window->Section(list.Section).Card->findChild<QLineEdit*>(QStringLiteral("edQuickSearch"));
        ASSERT_NE(search, nullptr);
        search->setText(QStringLiteral("RDS-B"));
        // Waits until the search has narrowed the list without emptying it. With three servers
        // loaded, RDS-B is a real part of each list, so an export that ignored the filter would
        // hold too many rows.
        ASSERT_TRUE(
            WaitUntil([&] { return list.Model->rowCount() > 0 && list.Model->rowCount() < list.Model->TotalCount(); }));
        // Sets an order of its own on the view, so that export and copies can be compared with the
        // order shown and not just with the set of rows.
        tree->sortByColumn(0, Qt::DescendingOrder);
        QCoreApplication::processEvents();
        // Taken once, after filter and sort, and used as the measure for the export and all three
        // copies. Nothing refreshes in between, as the clock stands still.
        const QList<QStringList> shown = ShownCells(tree);
        // The first entry is always the caption line, so more than one means that at least one row
        // is shown.
        ASSERT_GT(shown.size(), 1);

        const QString file = FTemp.filePath(QStringLiteral("export-%1.csv").arg(int(list.Section)));
        TestSupport::TScriptedPrompts prompts;
        TPromptResult chosen;
        chosen.ModalResult = mrOk;
        chosen.Files = QStringList{file};
        // Queued before the export is triggered, which then receives the file name from this
        // answer in place of a file dialog.
        prompts.Answer(chosen);
        Window->LiveActions()->Action(list.Export)->trigger();
        QFile csv(file);
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        QString expected;
        // Builds the whole file: captions first, fields joined by commas, and a line end after
        // each line including the last. The comparison is exact, so even a missing final line end
        // would show.
        for (const QStringList& line : shown)
        {
            QStringList fields;
            for (const QString& cell : line)
                fields << CsvCell(cell);
            expected += fields.join(u',') + QStringLiteral("\r\n");
        }
        EXPECT_EQ(QString::fromUtf8(csv.readAll()), expected);

        // The copies separate cells with the list separator the application reports, not with the
        // comma of the CSV file, and write the texts as they are, without quotation marks.
        const QString separator = ListSeparator();
        QStringList rows;
        // Starts at 1 to leave out the captions, which the copies do not contain. So rows[0] is
        // the first shown row, and joining puts line ends between rows but none after the last.
        for (qsizetype i = 1; i < shown.size(); ++i)
            rows << shown[i].join(separator);
        Window->LiveActions()->Action(list.Copy[2])->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), rows.join(QStringLiteral("\r\n")));

        // Makes the first row both selected and current: the row copy and the cell copy need a row
        // to work on, and the cell copied is the current one, here column 0.
        tree->selectionModel()->setCurrentIndex(tree->model()->index(0, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Window->UpdateActions();
        ASSERT_TRUE(Window->LiveActions()->Action(list.Copy[0])->isEnabled());
        ASSERT_TRUE(Window->LiveActions()->Action(list.Copy[1])->isEnabled());
        Window->LiveActions()->Action(list.Copy[0])->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), rows[0]);
        Window->LiveActions()->Action(list.Copy[1])->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), tree->currentIndex().data().toString());
        // The two texts compared above could both be empty and still be equal, so an empty
        // clipboard is ruled out separately.
        EXPECT_FALSE(QGuiApplication::clipboard()->text().isEmpty());
        search->clear();
    }
}

// Each live list on the demo farm sorted by CPU, then by name, by clicking its header as the user does:
// the rows follow the order through three refreshes in which the values move, and a selected row stays
// selected. The sort of the processes list comes back at the next start.
TEST_F(MainWindowLive, SortsEachListByCPUThenByNameAcrossRefreshes)
{
    InstallFarm(DemoFarm());
    const QStringList arguments{QStringLiteral("-s"), QStringLiteral("LON-RDSH01,LON-RDSH02,MUC-RDSH01,NYC-RDSH01")};
    Open(arguments);
    ASSERT_TRUE(WaitUntil([&] { return Arrived(4); }));
    // In the order servers, sessions, processes, the same as the sections and CPU columns further
    // down, which share one index. The pointers belong to the present window and are not used
    // after it is reset.
    const TLiveListModel* models[] = {Live()->ServersModel(), Live()->UsersModel(), Live()->ProcessesModel()};
    // Returns an empty text when the rows are in order, otherwise names the first pair that is
    // not, so a failure says where to look. Comparing neighbours is enough for a consistent order,
    // and equal neighbours pass in either direction.
    const auto inOrder = [](const TLiveListModel* model) -> std::string
    {
        const int column = model->SortColumn();
        for (int row = 1; row < model->rowCount(); ++row)
        {
            const int order = model->EntityAt(row - 1)->Compare(*model->EntityAt(row), column);
            // Compare gives a negative, zero or positive number, and its meaning turns with the
            // direction. For values 5 and 3 it is positive, which is wrong when ascending and
            // right when descending.
            if (model->SortOrder() == Qt::AscendingOrder ? order > 0 : order < 0)
                return "rows " + std::to_string(row - 1) + " and " + std::to_string(row) + " out of order";
        }
        return std::string();
    };
    // Clicks the middle of the column's header, away from the borders where a click would start a
    // resize. A column at 100 that is 80 wide is hit at x = 140. The position already takes
    // horizontal scrolling into account, but the column has to be in sight.
    const auto clickHeader = [](TListTree* tree, int column)
    {
        QHeaderView* header = tree->header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    auto* scheduler = dynamic_cast<TWTSUpdateScheduler*>(Live()->Scheduler().get());
    ASSERT_NE(scheduler, nullptr);
    const QStringList keys{QStringLiteral("lon-rdsh01"), QStringLiteral("lon-rdsh02"), QStringLiteral("muc-rdsh01"),
                           QStringLiteral("nyc-rdsh01")};
    // Runs one complete refresh of all four servers and reports whether it ended in time. The
    // counts are noted first, so a refresh that finishes very quickly is not overlooked.
    const auto refreshAll = [&]
    {
        std::vector<int64_t> before;
        for (const QString& key : keys)
            before.push_back(int64_t(scheduler->ServerInfo(key)->UpdateCount));
        // The farm moves with this clock. Without the advance the refresh would bring the same
        // values again and the rows would have no reason to change places.
        FClock->Advance(10000);
        Window->LiveActions()->Action("actWTSServerRefreshAll")->trigger();
        const bool refreshed = WaitUntil(
            [&]
            {
                for (int i = 0; i < keys.size(); ++i)
                {
                    const auto info = scheduler->ServerInfo(keys[i]);
                    // A server counts as done when its count has gone up and it is no longer being
                    // read; one that is still busy or was not started yet keeps the wait going.
                    if (int64_t(info->UpdateCount) <= before[size_t(i)] || info->IsProcessing)
                        return false;
                }
                return true;
            });
        QTest::qWait(200); // the hand-offs reach the lists
        return refreshed;
    };
    const char* sections[] = {"actSectionServers", "actSectionUsers", "actSectionProcesses"};
    // The CPU column of the servers, sessions and processes list, in that order.
    const int cpuColumns[] = {1, 3, 6};
    for (int section = 0; section < 3; ++section)
    {
        Window->findChild<QAction*>(QString::fromLatin1(sections[section]))->trigger();
        TListTree* tree = Tree(TShellSection(section));
        const TLiveListModel* model = models[section];
        // Ties the numbers 0, 1 and 2 to the right lists: the tree fetched by section number has
        // to show the model held under the same index.
        ASSERT_EQ(tree->model(), model);
        // CPU first, then column 0 for the name. Each list is therefore left sorted by name, which
        // the last check of the test relies on.
        for (const int column : {cpuColumns[section], 0})
        {
            clickHeader(tree, column);
            ASSERT_EQ(model->SortColumn(), column) << sections[section];
            EXPECT_EQ(tree->header()->sortIndicatorSection(), column);
            // The direction after a click is not fixed here, only that model and header agree on
            // it. inOrder reads it from the model, so the check fits either one.
            EXPECT_EQ(model->SortOrder(), tree->header()->sortIndicatorOrder());
            EXPECT_EQ(inOrder(model), std::string()) << sections[section] << " column " << column;
            const int picked = model->rowCount() / 2;
            // ClickRow only hits rows that are in sight, so the middle row is scrolled to the
            // centre before it is clicked.
            tree->scrollTo(model->index(picked, 0), QAbstractItemView::PositionAtCenter);
            ClickRow(tree, picked);
            // The entity itself is remembered, not its row number, since the refreshes may move
            // it. The comparison by address relies on a refresh updating the same object and not
            // replacing it.
            const TWTSEntity* selected = model->EntityAt(picked);
            ASSERT_EQ(tree->selectionModel()->selectedRows().size(), 1) << sections[section];
            int scrolled = tree->verticalScrollBar()->value();
            int selectedRow = picked;
            for (int refresh = 0; refresh < 3; ++refresh)
            {
                ASSERT_TRUE(refreshAll());
                EXPECT_EQ(inOrder(model), std::string())
                    << sections[section] << " column " << column << " refresh " << refresh;
                const QModelIndexList rows = tree->selectionModel()->selectedRows();
                ASSERT_EQ(rows.size(), 1);
                EXPECT_EQ(TLiveListModel::EntityOf(rows[0]), selected) << "the selection follows its row";
                // Qt's view keeps its current row in sight: only when that row moved may the list scroll.
                const int at = model->IndexOf(selected).row();
                if (at == selectedRow)
                    EXPECT_EQ(tree->verticalScrollBar()->value(), scrolled)
                        << sections[section] << " column " << column << " refresh " << refresh;
                else
                    scrolled = tree->verticalScrollBar()->value();
                // The next refresh is compared with where the row stands now. If it stays at 10,
                // the scroll position has to stay too; if it goes from 10 to 14, the new scroll
                // position becomes the one to keep.
                selectedRow = at;
            }
        }
    }

    // CPU, descending, for the processes: the next start sorts them so again.
    Window->findChild<QAction*>(QStringLiteral("actSectionProcesses"))->trigger();
    TListTree* processes = Tree(TShellSection::shProcesses);
    clickHeader(processes, cpuColumns[2]);
    // The first click may sort in either direction, and a second click on the same column turns it
    // round, so at most two clicks lead to descending.
    if (processes->header()->sortIndicatorOrder() != Qt::DescendingOrder)
        clickHeader(processes, cpuColumns[2]);
    ASSERT_EQ(Live()->ProcessesModel()->SortOrder(), Qt::DescendingOrder);
    // Destroying the window is the end of a session: the sort has to be stored by then, because
    // the next Open starts a new window. All models are fetched again through Live() from here on.
    Window.reset();
    Open(arguments);
    ASSERT_TRUE(WaitUntil([&] { return Arrived(4); }));
    EXPECT_EQ(Live()->ProcessesModel()->SortColumn(), cpuColumns[2]);
    EXPECT_EQ(Live()->ProcessesModel()->SortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(inOrder(Live()->ProcessesModel()), std::string());
    // The sessions list was last sorted by name, so each list gets its own order back and not the
    // one set last for the processes.
    EXPECT_EQ(Live()->UsersModel()->SortColumn(), 0);
}

// Every image the live lists, the rail and the command bars ask for is in the window's icon collection, so
// an offline, a failing and an unknown server show their state instead of a blank like a row still loading
// (before, "computer-ok2", "computer-offline" and the "signal-*" images were missing and came back empty).
TEST_F(MainWindowLive, EveryImageTheWindowAsksForExists)
{
    // Two servers that fail in different ways: this one is marked down, the next cannot be reached
    // at all. Both are added before Open so that the first refresh already meets them.
    SimServer down;
    down.Name = u"RDS-DOWN";
    down.Dynamic = false;
    down.Down = true;
    FFarm->AddServer(std::move(down));
    SimServer unreachable;
    unreachable.Name = u"RDS-GONE";
    unreachable.Dynamic = false;
    unreachable.Reachable = false;
    FFarm->AddServer(std::move(unreachable));
    Open({QStringLiteral("-s"), QStringLiteral("RDS-A,RDS-B,RDS-DOWN,RDS-GONE,no-such-host.invalid")});
    // Arrived does not fit here, since it asks for sessions on every server. Only the RDS servers
    // have to answer for themselves; the invalid host is merely expected in the list, whose count
    // must reach 5.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            const TWTServerList* list = Live()->ServerList();
            if (list->Count() != 5)
                return false;
            for (int i = 0; i < list->Count(); ++i)
                if (list->Item(i)->ServerName().startsWith(QStringLiteral("RDS-")) && !list->Item(i)->HasAnswered())
                    return false;
            return true;
        }));
    const auto* icons = Window->findChild<TSVGIconImageCollection*>(QStringLiteral("SVGIconImageCollection1"));
    ASSERT_NE(icons, nullptr);

    // What the cells ask for, over every row and column of the three lists.
    QSet<QString> asked;
    // The set collects every name over all lists, while this one holds the name asked for by the
    // latest cell, so a blank icon can be traced to its image.
    QString last;
    for (TLiveListModel* model : {Live()->ServersModel(), Live()->UsersModel(), Live()->ProcessesModel()})
    {
        // The model's own function is kept and called from the wrapper, so the cells still get
        // their icons while the names are noted. It is put back after the loop, because the
        // wrapper refers to local variables that do not outlive the test.
        const auto previous = model->OnGetImage;
        model->OnGetImage = [&asked, &last, previous](const QString& name)
        {
            asked.insert(name);
            last = name;
            return previous(name);
        };
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
            {
                // Emptied before each cell. A cell that asks for no image would otherwise be
                // judged by the name the cell before it left behind.
                last.clear();
                const QIcon icon = model->data(model->index(row, column), Qt::DecorationRole).value<QIcon>();
                if (!last.isEmpty())
                {
                    EXPECT_FALSE(icon.isNull()) << last.toStdString();
                }
            }
        model->OnGetImage = previous;
    }
    // Makes sure that the walk really met answering servers, users and services. With empty lists
    // nothing would have been asked for and the checks on the images would have had little to look
    // at.
    for (const char* state : {"computer-ok2", "user", "service"})
        EXPECT_TRUE(asked.contains(QString::fromLatin1(state))) << state;
    // The servers that do not answer show a state of their own (failing or offline, as the reachability
    // check last found them), not the image of a row still loading.
    EXPECT_TRUE(asked.contains(QStringLiteral("computer-error2")) ||
                asked.contains(QStringLiteral("computer-offline")));
    // The connection-quality classes, whichever the farm shows right now.
    for (int quality = 1; quality <= 4; ++quality)
        asked.insert(ConnectionQualityImageName(TConnectionQuality(quality)));
    // The rail's items and the command bars' own images.
    for (int i = 0; i < Window->Sidebar()->Items().Count(); ++i)
        if (const QString name = Window->Sidebar()->Items().GetItem(i)->ImageName(); !name.isEmpty())
            asked.insert(name);
    // The command bars keep the name of a button's image in this property. Buttons without one
    // give an empty text and are passed over.
    for (const QToolButton* button : Window->findChildren<QToolButton*>())
        if (const QString name = button->property("imageName").toString(); !name.isEmpty())
            asked.insert(name);
    for (const QString& name : asked)
    {
        const int index = icons->IndexOf(name);
        // The index is tested first, because an unknown name has none to look up. The entry must
        // also hold a loaded image, and the next line asks that an icon can be made from it.
        EXPECT_TRUE(index >= 0 && icons->Item(index).SVG) << name.toStdString();
        EXPECT_FALSE(icons->Icon(name).isNull()) << name.toStdString();
    }

    if (const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS"); !folder.isEmpty())
    {
        Window->resize(1280, 800);
        for (const QString& style : {QStringLiteral("Windows11 Modern Light"), QStringLiteral("Windows11 Modern Dark")})
        {
            TSystemAppearance::ApplyTheme(style);
            QTest::qWait(50);
            Window->grab().save(
                QDir(folder).filePath(QStringLiteral("server-states-%1.png").arg(style.section(u' ', -1).toLower())));
        }
        TSystemAppearance::ApplyTheme(QStringLiteral("Windows11 Modern Light"));
    }
}

// The Tools menu follows the focused list: session tools for the sessions list, computer tools for the
// computer list; a session tool on three selected sessions asks once, runs three times and is audited.
TEST_F(MainWindowLive, ToolsMenuFollowsTheFocusedListAndRunsForTheSelectedSessions)
{
    auto shell = std::make_shared<SimShell>();
    // The simulated shell only notes what would be started, so running a tool launches no program.
    // The earlier shell is put back at the end of the test.
    const std::shared_ptr<platform::IShell> previousShell = platform::SetShell(shell);
    Open({QStringLiteral("-s"), QStringLiteral("RDS-A")});
    ASSERT_TRUE(WaitUntil([&] { return Arrived(1); }));
    ASSERT_TRUE(Window->Tools());
    Window->show();
    Window->activateWindow();
    Window->findChild<QAction*>(QStringLiteral("actSectionUsers"))->trigger();
    TListTree* users = Tree(TShellSection::shUsers);
    users->setFocus();
    // Brings the menu in line with the focused list at this moment, so the captions read next are
    // those of the sessions tools.
    Window->Tools()->FollowLevel();
    QMenu* tools = TopMenu("mnTools");
    ASSERT_TRUE(tools);
    const QStringList sessionMenu = Captions(tools);
    EXPECT_TRUE(sessionMenu.contains(QStringLiteral("Remote Desktop Services")))
        << sessionMenu.join(u',').toStdString();
    EXPECT_FALSE(sessionMenu.contains(QStringLiteral("System Monitoring")));

    // Three sessions selected: the prompt offers all three; the choice is remembered.
    QItemSelectionModel* selection = users->selectionModel();
    int picked = 0;
    // Stops after three sessions. Disconnected ones are taken as well, unlike in FirstUserRow;
    // only session 0 and sessions without a user are passed over.
    for (int row = 0; row < users->model()->rowCount() && picked < 3; ++row)
    {
        const auto* session = static_cast<const TWTSUser*>(Live()->UsersModel()->EntityAt(row));
        if (session->Data().SessionId == 0 || session->Data().UserName.isEmpty())
            continue;
        // Select without Clear adds the row to those chosen before. Clicking rows one after
        // another would leave just the last one selected.
        selection->select(users->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ++picked;
    }
    ASSERT_EQ(picked, 3);
    TestSupport::TScriptedPrompts prompts;
    // The answer is a function, so it can look at the question first: the Yes button has to name
    // the three targets. It then says Yes with the box ticked, which is what makes the tool
    // remember the choice.
    prompts.Answer(
        [](const TPromptRequest& request)
        {
            EXPECT_EQ(request.ButtonCaptions.value(pbYes), QStringLiteral("Run for all (3)"));
            TPromptResult result;
            result.ModalResult = mrYes;
            result.VerificationChecked = true;
            return result;
        });
    TCommand* tool = Window->Tools()->Manager()->FindCommandByName(QStringLiteral("Session info"));
    ASSERT_TRUE(tool);
    EXPECT_TRUE(Window->Tools()->UnavailableReason(*tool).isEmpty());
    // Started just before the command, so the lines counted below are those of this run.
    TestSupport::TLogCapture capture(TLogLevel::llInfo);
    Window->Tools()->Manager()->RunCommand(tool);
    const QStringList lines = capture.Finish();
    EXPECT_EQ(shell->ShellExecutes().size(), 3u);
    // The ticked box has changed the tool's own setting, so its next run on several sessions would
    // not need to ask.
    EXPECT_EQ(tool->MultiTarget(), TCommandMultiTarget::mtAll);
    // One audit line is expected for each session, not one for the whole command, so every target
    // can be found in the log.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QString& line)
                            { return line.startsWith(QStringLiteral("INFO Audit Action succeeded: Run command")); }),
              3)
        << lines.join(u'\n').toStdString();

    if (const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS"); !folder.isEmpty())
    {
        Window->Tools()->Manager()->MenuBuilder()->UpdateItemActions();
        tools->popup(Window->mapToGlobal(QPoint(200, 30)));
        QTest::qWait(50);
        tools->grab().save(QDir(folder).filePath(QStringLiteral("tools-menu-sessions.png")));
        // value(1) gives null when the menu has fewer than two entries, where indexing would be
        // out of range. The picture of the group is then simply left out.
        if (QMenu* group = tools->actions().value(1) ? tools->actions().value(1)->menu() : nullptr)
            group->grab().save(QDir(folder).filePath(QStringLiteral("tools-menu-sessions-group.png")));
        tools->hide();
    }

    // The computer list has the focus: computer tools only, "Select a computer first" without a focused one.
    Window->findChild<QAction*>(QStringLiteral("actSectionServers"))->trigger();
    Window->findChild<QWidget*>(QStringLiteral("vstComputerList"))->setFocus();
    Window->Tools()->FollowLevel();
    const QStringList computerMenu = Captions(tools);
    EXPECT_TRUE(computerMenu.contains(QStringLiteral("Computer"))) << computerMenu.join(u',').toStdString();
    EXPECT_FALSE(computerMenu.contains(QStringLiteral("Remote Desktop Services")));
    platform::SetShell(previousShell);
}

// Ctrl+Shift+P on the servers list opens the palette with the servers popup's commands first, in menu
// order; the palette's own commands are not listed; a tool chosen runs for the list that had the focus,
// which gets the focus back. The rail item follows the palette option.
TEST_F(MainWindowLive, CommandPaletteOpensFromTheShortcutAndTheRail)
{
    Open({QStringLiteral("-s"), QStringLiteral("RDS-A")});
    ASSERT_TRUE(WaitUntil([&] { return Arrived(1); }));
    ASSERT_TRUE(Window->Tools());
    // The options are held by a shared manager, so they are set to their defaults here and again
    // at the end, whatever ran before or comes after.
    GetPaletteManager().ApplyOptions(TPaletteOptions());
    Window->show();
    Window->activateWindow();
    Window->findChild<QAction*>(QStringLiteral("actSectionServers"))->trigger();
    TListTree* servers = Tree(TShellSection::shServers);
    // The palette puts the commands of the focused list first, and the server commands are enabled
    // only with a row selected, so both come before the shortcut.
    servers->setFocus();
    ClickRow(servers, 0);

    QTest::keyClick(servers, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    TDlgCommandPalette* palette = TDlgCommandPalette::OpenPalette();
    ASSERT_TRUE(palette);
    QStringList menuKeys;
    // Collects what the palette should list first: enabled commands of the popup, without
    // separators, submenus and actions that have no name. An entry reads "action:" followed by the
    // action's name.
    for (const QAction* action : Window->LiveActions()->Popup(TShellSection::shServers)->actions())
        if (!action->isSeparator() && !action->menu() && action->isEnabled() && !action->objectName().isEmpty())
            menuKeys << QStringLiteral("action:") + action->objectName();
    ASSERT_FALSE(menuKeys.isEmpty());
    // The first row is the first enabled command of the servers popup.
    ASSERT_FALSE(palette->Order().empty());
    // mid(7) cuts off "action:", which is 7 characters long, to get back to the action's name. The
    // "&" marking a menu's access key is removed, as the palette shows captions without it.
    EXPECT_EQ(palette->EntryList()->topLevelItem(0)->text(0),
              Window->findChild<QAction*>(menuKeys.first().mid(7))->text().remove(u'&'));
    for (int i = 0; i < palette->EntryList()->topLevelItemCount(); ++i)
        EXPECT_NE(palette->EntryList()->topLevelItem(i)->text(0), QStringLiteral("Command palette..."));

    if (const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS"); !folder.isEmpty())
        for (const QString& style : {QStringLiteral("Windows11 Modern Light"), QStringLiteral("Windows11 Modern Dark")})
        {
            TSystemAppearance::ApplyTheme(style);
            QApplication::processEvents();
            QImage shot = Window->grab().toImage();
            QPainter painter(&shot);
            // The palette is a window of its own and not part of the main window's picture, so it
            // is drawn in at its offset. With the window at (100, 80) and the palette at (300,
            // 180) that is (200, 100).
            painter.drawPixmap(palette->geometry().topLeft() - Window->geometry().topLeft(), palette->grab());
            // Ends the painting before the image is saved, while the painter is still in scope.
            painter.end();
            shot.save(QDir(folder).filePath(QStringLiteral("main-window-palette-") + style.section(u' ', -1).toLower() +
                                            QStringLiteral(".png")));
        }
    TSystemAppearance::ApplyTheme(QStringLiteral("Windows11 Modern Light"));

    // A tool chosen by typing runs for the servers list, which gets the focus back.
    auto shell = std::make_shared<SimShell>();
    const std::shared_ptr<platform::IShell> previousShell = platform::SetShell(shell);
    QTest::keyClicks(palette->SearchBox(), QStringLiteral("Ping"));
    ASSERT_GT(palette->EntryList()->topLevelItemCount(), 0);
    // Read before Return is pressed, because the palette and its list are gone afterwards and the
    // text is still wanted for the failure message.
    const QString chosen = palette->EntryList()->topLevelItem(0)->text(0);
    QTest::keyClick(palette->SearchBox(), Qt::Key_Return);
    // Closing the palette and running the choice may queue further events, so the loop is run
    // twice before the results are checked.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(TDlgCommandPalette::OpenPalette(), nullptr);
    EXPECT_FALSE(shell->ShellExecutes().empty()) << chosen.toStdString();
    // The tool ran for the servers list, and the keyboard is back where the shortcut was pressed,
    // so the user can go on from there.
    EXPECT_EQ(Window->focusWidget(), servers);
    platform::SetShell(previousShell);

    // The rail item opens it too, and goes when the option says so.
    TFluentSidebarItem* rail = Window->Sidebar()->FindItemByTag(12);
    // The rail item of the palette carries the tag 12. It has to exist and be visible under the
    // default options before the option can be seen to hide it.
    ASSERT_TRUE(rail);
    EXPECT_TRUE(rail->Visible());
    Window->findChild<QAction*>(QStringLiteral("actCommandPaletteSidebar"))->trigger();
    ASSERT_TRUE(TDlgCommandPalette::OpenPalette());
    TDlgCommandPalette::OpenPalette()->close();
    QApplication::processEvents();
    // Works on a copy of the options; the rail changes only when the copy is handed back through
    // ApplyOptions.
    TPaletteOptions options = GetPaletteManager().GetOptions();
    options.ShowSidebarButton = false;
    GetPaletteManager().ApplyOptions(options);
    EXPECT_FALSE(rail->Visible());
    GetPaletteManager().ApplyOptions(TPaletteOptions());
}

// "Report..." at full detail: the window only takes a snapshot of the live lists, and a worker writes the file,
// with a row for every session and process the lists hold.
TEST_F(MainWindowLive, StatusReportIsWrittenByAWorkerWithEveryRow)
{
    Open({QStringLiteral("-s"), QStringLiteral("RDS-A,RDS-B")});
    ASSERT_TRUE(WaitUntil([&] { return Arrived(2); }));
    QTemporaryDir folder;
    const QString output = folder.filePath(QStringLiteral("status.html"));
    TestSupport::TScriptedPrompts prompts;
    // The command asks twice. The file name comes from this scripted answer, the level of detail
    // from a real modal form, which the queued call below fills in and accepts.
    TPromptResult chosen;
    chosen.ModalResult = mrOk;
    chosen.Files = QStringList{output};
    prompts.Answer(chosen);
    QTimer::singleShot(0, Window.get(),
                       []
                       {
                           auto* options = qobject_cast<TReportExportOptionsForm*>(QApplication::activeModalWidget());
                           if (!options)
                               return;
                           // Entry 2 of the box is the full detail, the one at which every session
                           // and process gets a row of its own.
                           options->findChild<QComboBox*>(QStringLiteral("cmbDetail"))->setCurrentIndex(2);
                           options->accept();
                       });
    Window->findChild<QAction*>(QStringLiteral("actStatusReport"))->trigger();
    // The command returns before the report is there, since a worker writes it, so the file is
    // waited for and not expected at once.
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(output); }));
    const QString html = ReadTemplateFile(output);
    const int sessions = Live()->CountUsers();
    const int processes = Live()->CountProcesses();
    // Each data row ends with this exact text, so counting it counts the rows. With 8 sessions and
    // 40 processes on the two servers it would be 2 + 8 + 40 = 50. The numbers are comparable
    // because the clock stands still between the snapshot and the count.
    EXPECT_EQ(int(html.count(QStringLiteral("</tr>\r\n"))), 2 + sessions + processes) << "servers, sessions, processes";
    // A "{{" left in the text would be a placeholder of the template that was not filled in.
    EXPECT_FALSE(html.contains(QStringLiteral("{{")));
    EXPECT_FALSE(html.contains(QStringLiteral("Showing ")));
}
