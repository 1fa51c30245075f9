// The three server-tool dialogs against farm servers, driven through their widgets.
#include "Common.DateTime.h"
#include "Common.Notice.h"
#include "Common.WorkerPools.h"
#include "Platform.Errors.h"
#include "TestSupport.h"
#include "TestThreads.h"
#include "Tools.EnableDisableRDP.Dialog.h"
#include "Tools.RDSLicensing.Dialog.h"
#include "Tools.RDSProperties.Dialog.h"
#include "Tree.Header.h"
#include "Tree.ListTree.h"
#include "sim/Sim.Providers.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace platform::sim;

namespace ToolsDialogsTestsUnit
{
// Upper limit in milliseconds for each wait. Waits end as soon as their condition holds, so a
// generous limit costs time only when a test fails.
constexpr int WaitMs = 10000;

class ToolsDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RDS-A serves as an ordinary session host. RDS-LIC gets the licence data below, and the
        // licensing tests expect its exact numbers.
        TestSupport::AddStillServers(*FFarm, {u"RDS-A", u"RDS-LIC"}, 3);
        FFarm->EditServer(u"RDS-LIC",
                          [](SimServer& s)
                          {
                              s.TerminalServices.LicenseServer = true;
                              // The two packs add up to 150 licences, 60 issued and 90 available.
                              // The second has none left and no expiry date, and the first has
                              // quote marks in its description to try the CSV quoting.
                              s.TerminalServices.KeyPacks = {
                                  {1, u"Windows Server 2022", u"5", 2, 100, 10, 90, u"20271231000000.000000+000",
                                   u"Per \"User\" CAL"},
                                  {2, u"Windows Server 2019", u"4", 5, 50, 50, 0, u"", u"Per Device"}};
                              // Two servers are configured, but the licensing dialog is expected
                              // to show the first one.
                              s.TerminalServices.LicenseServers = {u"LS1.halden.corp", u"LS2.halden.corp"};
                          });
    }
    void TearDown() override
    {
        // A test that ended early may leave a read on its way to a blocking fault: it must not block either.
        for (const char16_t* server : {u"RDS-A", u"RDS-LIC"})
            FFarm->StopBlocking(server);
        // Jobs still in the pool may use the farm, so they must end before the fixture's members
        // are destroyed. Blocking is stopped first; otherwise this wait could last until it
        // aborts.
        TestSupport::WaitForPoolOrAbort(ActionPool(), "the action pool");
    }
    // qWaitFor keeps the event loop running while it waits, so the dialogs' timers and the results
    // handed over from worker threads are processed.
    static bool WaitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, WaitMs); }
    template <typename T> static T* Child(QWidget* parent, const char* name)
    {
        // Looks a widget up by type and object name. The names are therefore part of what these
        // tests rely on: renaming a widget in a dialog breaks them.
        T* child = parent->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // With KORVANE_SCREENSHOTS set, the widget as shown is saved there.
    static void Screenshot(QWidget* widget, const QString& name)
    {
        if (const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS"); !folder.isEmpty())
        {
            QDir().mkpath(folder);
            widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
    }
    static int AuditLines(const QStringList& lines, const QString& word = QString())
    {
        int count = 0;
        // With no word given, each audit line counts, since every string contains the empty one.
        for (const QString& line : lines)
            count += line.contains(QStringLiteral(" Audit ")) && line.contains(word) ? 1 : 0;
        return count;
    }
    // Answers the next prompt with OK and keeps its text.
    void ExpectPrompt(QStringList& texts)
    {
        // The list is held by reference and filled when the prompt comes, so it must outlive that
        // moment.
        FPrompts.Answer(
            [&texts](const TPromptRequest& request)
            {
                texts << request.Text;
                TPromptResult result;
                result.ModalResult = mrOk;
                return result;
            });
    }

    // The declaration order matters: the installation below is built from this farm, and members
    // are destroyed in reverse order, so the farm goes last.
    std::shared_ptr<SimFarm> FFarm = std::make_shared<SimFarm>(13);
    SimFarmInstallation FInstalled{FFarm};
    TestSupport::TScriptedPrompts FPrompts;
};

bool ButtonEnabled(QWidget* dialog, const char* name)
{
    // The button must exist in the dialog, as the pointer is used directly. It is read anew on
    // each call, which suits the wait conditions.
    return dialog->findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled();
}
} // namespace ToolsDialogsTestsUnit

using namespace ToolsDialogsTestsUnit;

TEST(ToolsTexts, ErrorAdviceAndSessionLimits)
{
    const struct
    {
        const char* Text;
        // The cases mix message words and error codes. The upper-case TIMED OUT shows that case
        // doesn't matter, and that a timeout reported by the system counts as a connection error
        // and not as recTimeout.
        TRDPErrorCategory Category;
    } cases[] = {{"The RPC server is unavailable. (0x800706BA)", TRDPErrorCategory::recConnection},
                 {"The operation TIMED OUT", TRDPErrorCategory::recConnection},
                 {"Access is denied. (0x80070005)", TRDPErrorCategory::recAccessDenied},
                 {"Not enough privilege", TRDPErrorCategory::recAccessDenied},
                 {"The namespace specified could not be found. (0x8004100E)", TRDPErrorCategory::recWMIService},
                 {"Win32_TerminalServiceSetting missing", TRDPErrorCategory::recWMIService},
                 {"Something else", TRDPErrorCategory::recGeneric}};
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyError(QString::fromLatin1(c.Text)), c.Category) << c.Text;
    // An error that fits no category gets no advice: its own text is returned unchanged.
    EXPECT_EQ(FriendlyErrorText(TRDPErrorCategory::recGeneric, QStringLiteral("as is")), QStringLiteral("as is"));
    EXPECT_EQ(FriendlyErrorText(TRDPErrorCategory::recAccessDenied, QStringLiteral("X")),
              QStringLiteral("Access denied. Verify:\r\n \u2022 You are running as Administrator\r\n \u2022 You have "
                             "administrative rights on the remote server\r\n \u2022 Remote WMI management is "
                             "enabled\r\n\r\nTechnical details:X"));
    EXPECT_TRUE(FriendlyErrorText(TRDPErrorCategory::recConnection, QStringLiteral("X"))
                    .endsWith(QStringLiteral("\r\n\r\nTechnical details: X")));
    EXPECT_EQ(FriendlyErrorText(TRDPErrorCategory::recTimeout, QString()),
              QStringLiteral("Operation timed out after 30 seconds.\r\nThe server may be unresponsive or "
                             "overloaded.\r\nTry again later."));

    // Whole hours drop the minutes part, and values below 60 stay in minutes. The largest 32-bit
    // value is treated like the others: 71582788 times 60 is 4294967280, which leaves 15 minutes.
    const struct
    {
        uint32_t Minutes;
        const char* Text;
    } limits[] = {{0, "No limit"},
                  {1, "1 minutes"},
                  {45, "45 minutes"},
                  {60, "1 hours"},
                  {120, "2 hours"},
                  {125, "2 hours 5 minutes"},
                  {4294967295u, "71582788 hours 15 minutes"}};
    for (const auto& l : limits)
        EXPECT_EQ(FormatSessionLimit(l.Minutes), QString::fromLatin1(l.Text)) << l.Minutes;
    // The server keeps its limits in milliseconds: 7200000 / 60000 = 120 minutes.
    EXPECT_EQ(SessionLimitMinutes(7200000), 120u);
}

TEST_F(ToolsDialogs, RemoteDesktopOffWithOneFailedLogOffWarnsAndAudits)
{
    TestSupport::TLogCapture log;
    TdlgEnableDisableRDP dialog(nullptr, QStringLiteral("RDS-A"));
    dialog.show();
    // The dialog starts reading the server when it is shown. Before that read ends, its buttons
    // don't tell the server's state.
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy(); }));
    auto* enable = Child<QRadioButton>(&dialog, "rbEnableRDP");
    auto* disable = Child<QRadioButton>(&dialog, "rbDisableRDP");
    auto* logOff = Child<QCheckBox>(&dialog, "tsLogoffUsers");
    EXPECT_TRUE(enable->isChecked());
    // Logging users off makes sense only when connections are refused, so the box stays disabled
    // until the disable option is chosen.
    EXPECT_FALSE(logOff->isEnabled());
    Screenshot(&dialog, QStringLiteral("tools-configure-remote-desktop"));

    QTest::mouseClick(disable, Qt::LeftButton);
    EXPECT_TRUE(logOff->isEnabled());
    logOff->setChecked(true);
    // Three sessions to log off, the first of them fails.
    FFarm->EditServer(u"RDS-A",
                      [](SimServer& s)
                      {
                          // Removes sessions without a user name, except session 0 and the
                          // listeners, so that exactly the three user sessions are left to log
                          // off. The iterator continues from what erase returns, because the
                          // erased one is no longer valid.
                          for (auto it = s.Sessions.begin(); it != s.Sessions.end();)
                              it = it->first != 0 && it->second.State != platform::WtsConnectState::Listen &&
                                           it->second.UserName.empty()
                                       ? s.Sessions.erase(it)
                                       : std::next(it);
                      });
    // The last value limits the fault to one call: the first log-off is refused and the other two
    // succeed.
    FFarm->InjectFault(u"RDS-A", SimFault{SimCall::LogoffSession, platform::ERROR_ACCESS_DENIED, 0, false, 1});
    // The window the dialog came from: its status line hears what changed.
    QLabel statusLine;
    // The line has to be registered before OK is clicked, or the notice would have nowhere to
    // appear.
    MarkNoticeLine(&statusLine);
    statusLine.show();
    // OK applies at once: the dialog with its log-off switch is the confirmation. The only prompt is the
    // warning about the session that stayed.
    QStringList prompts;
    // The answer is prepared before the click, as the warning comes up while the test waits for
    // the dialog to close.
    ExpectPrompt(prompts);
    QTest::mouseClick(Child<QPushButton>(&dialog, "btnOK"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // A session that couldn't be logged off gives a warning only. The switch itself worked, so the
    // result is still success.
    EXPECT_EQ(dialog.OperationResult(), TEnableDisableRDPResult::rdpSuccess);
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("1 of 3 sessions"))) << prompts[0].toStdString();
    EXPECT_FALSE(FFarm->Server(u"RDS-A")->TerminalServices.AllowTSConnections);
    EXPECT_EQ(statusLine.text(), QStringLiteral("Remote Desktop disabled on RDS-A; 2 users logged off"));
    // The pool must be empty before the log is finished, or audit lines still being written by a
    // worker could be missing from the count.
    TestSupport::WaitForPoolOrAbort(ActionPool(), "the action pool");
    const QStringList lines = log.Finish();
    EXPECT_EQ(AuditLines(lines), 4) << lines.join(u'\n').toStdString(); // three log-offs and the switch
}

// Refusing connections with the log-off on, on a server where only session 0 and the listeners run: nothing to
// log off, no question and no warning; the dialog closes with success.
TEST_F(ToolsDialogs, RemoteDesktopOffWithNobodyToLogOffClosesWithSuccess)
{
    FFarm->EditServer(
        u"RDS-A",
        [](SimServer& s)
        {
            std::erase_if(s.Sessions, [](const auto& session)
                          { return session.first != 0 && session.second.State != platform::WtsConnectState::Listen; });
        });
    // The line checked at the end is written at debug level, so the capture has to include that
    // level.
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    TdlgEnableDisableRDP dialog(nullptr, QStringLiteral("RDS-A"));
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy(); }));
    QTest::mouseClick(Child<QRadioButton>(&dialog, "rbDisableRDP"), Qt::LeftButton);
    Child<QCheckBox>(&dialog, "tsLogoffUsers")->setChecked(true);
    QTest::mouseClick(Child<QPushButton>(&dialog, "btnOK"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.OperationResult(), TEnableDisableRDPResult::rdpSuccess);
    EXPECT_FALSE(FFarm->Server(u"RDS-A")->TerminalServices.AllowTSConnections);
    // The scripted prompts keep a record of each request, so an empty list proves that the user
    // was asked nothing.
    EXPECT_TRUE(FPrompts.Requests().isEmpty());
    TestSupport::WaitForPoolOrAbort(ActionPool(), "the action pool");
    EXPECT_TRUE(
        log.Finish().contains(QStringLiteral("DEBUG EnableDisableRDP No active users to log off on server: RDS-A")));
}

TEST_F(ToolsDialogs, TimedOutReadKeepsOkDisabledUntilItEndsThenReadsAgain)
{
    // A slow connection: the dialog times out before its read reached the query that hangs.
    FFarm->InjectFault(u"RDS-A", SimFault{SimCall::WmiConnect, 0, 400, false, 1});
    FFarm->InjectFault(u"RDS-A", SimFault{SimCall::WmiQuery, 0, 0, true, 1});
    QStringList prompts;
    ExpectPrompt(prompts);
    TdlgEnableDisableRDP dialog(nullptr, QStringLiteral("RDS-A"));
    // The interval must be shortened before the dialog is shown, since showing it starts the read.
    // The message still speaks of 30 seconds because its text is fixed.
    dialog.findChild<QTimer*>(QStringLiteral("FTimeoutTimer"))->setInterval(200);
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return prompts.size() == 1; }));
    EXPECT_TRUE(prompts[0].startsWith(QStringLiteral("Operation timed out after 30 seconds.")))
        << prompts[0].toStdString();
    EXPECT_EQ(dialog.OperationResult(), TEnableDisableRDPResult::rdpTimeout);
    // After the timeout the dialog no longer counts as busy, although its worker hasn't returned.
    // That is why OK has to be checked separately below.
    EXPECT_FALSE(dialog.IsBusy());
    EXPECT_EQ(Child<QPushButton>(&dialog, "btnCancel")->text(), QStringLiteral("Close"));
    // The read that follows gets the usual time, so a busy machine does not time it out too.
    dialog.findChild<QTimer*>(QStringLiteral("FTimeoutTimer"))->setInterval(30000);
    // The dialog may time out before its read reached the farm: a release before the read blocks would be lost,
    // and the read would hang for good.
    ASSERT_TRUE(FFarm->WaitForBlockedCall(u"RDS-A", WaitMs));
    // Gives the event loop time to enable OK by mistake; checking at once could miss that.
    QTest::qWait(100);
    EXPECT_FALSE(ButtonEnabled(&dialog, "btnOK")); // the old read still runs
    FFarm->ReleaseBlocked(u"RDS-A");
    // The dialog was already not busy after the timeout, so that condition alone would hold at
    // once. OK becomes enabled only when the old read has ended and a new one has brought the
    // settings.
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy() && ButtonEnabled(&dialog, "btnOK"); }));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(FPrompts.Pending(), 0);
}

TEST_F(ToolsDialogs, EscapeCancelsTheReadAndASecondEscapeCloses)
{
    // The blocked query keeps the dialog in its reading state for as long as the test needs. It
    // isn't released here; TearDown lets it go.
    FFarm->InjectFault(u"RDS-A", SimFault{SimCall::WmiQuery, 0, 0, true, 1});
    TdlgEnableDisableRDP dialog(nullptr, QStringLiteral("RDS-A"));
    dialog.show();
    ASSERT_TRUE(FFarm->WaitForBlockedCall(u"RDS-A", WaitMs));
    EXPECT_TRUE(dialog.IsBusy());
    // While a read is running, Escape gives up the read and leaves the window open. The dialog is
    // free at once, without waiting for the blocked worker.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.IsBusy());
    EXPECT_TRUE(Child<QRadioButton>(&dialog, "rbEnableRDP")->isChecked());
    // With nothing left to cancel, the same key now closes the window, and the result says
    // cancelled rather than failed.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.OperationResult(), TEnableDisableRDPResult::rdpCancelled);
}

TEST_F(ToolsDialogs, EachErrorCategoryShowsItsAdvice)
{
    const struct
    {
        const char16_t* Server;
        // Puts the farm into the state that causes the error, just before the dialog opens.
        // NOWHERE needs no change because the farm has no server of that name.
        std::function<void(SimFarm&)> Break;
        const char* Advice;
    } cases[] = {
        {u"NOWHERE", [](SimFarm&) {}, "Can't connect to the remote server. Verify:"},
        {u"RDS-A",
         [](SimFarm& f) {
             f.InjectFault(u"RDS-A", SimFault{SimCall::WmiConnect, 0x80070005, 0, false, 1});
         },
         "Access denied. Verify:"},
        {u"RDS-LIC",
         [](SimFarm& f) { f.EditServer(u"RDS-LIC", [](SimServer& s) { s.TerminalServices.Installed = false; }); },
         "WMI service error. Verify:"},
    };
    for (const auto& c : cases)
    {
        c.Break(*FFarm);
        QStringList prompts;
        ExpectPrompt(prompts);
        TdlgEnableDisableRDP dialog(nullptr, QString::fromStdU16String(c.Server));
        dialog.show();
        // Once the error prompt is answered, the dialog closes by itself: without the current
        // state there is nothing to change.
        ASSERT_TRUE(WaitFor([&] { return !dialog.isVisible(); })) << c.Advice;
        EXPECT_EQ(dialog.OperationResult(), TEnableDisableRDPResult::rdpFailed);
        ASSERT_EQ(prompts.size(), 1);
        EXPECT_TRUE(prompts[0].startsWith(QString::fromLatin1(c.Advice))) << prompts[0].toStdString();
        // The advice must not replace the original error, which follows it in the same prompt.
        EXPECT_TRUE(prompts[0].contains(QStringLiteral("Technical details:")));
    }
}

TEST_F(ToolsDialogs, PropertiesPagesPolicyAndOkWithoutChange)
{
    FFarm->EditServer(u"RDS-A",
                      [](SimServer& s)
                      {
                          // A policy source on the security layer makes the policy note on the
                          // security page visible. The client page has none, so its note must stay
                          // hidden.
                          s.TerminalServices.PolicySourceSecurityLayer = 1;
                          // 125 minutes in milliseconds, which the sessions page must show as 2
                          // hours 5 minutes.
                          s.TerminalServices.IdleSessionLimit = 125 * 60000;
                          // The server reports no value for drive redirection. The box must then
                          // show a third state with the text Unknown, not a plain on or off.
                          s.TerminalServices.DriveMapping.reset();
                      });
    TestSupport::TLogCapture log;
    {
        TDlgRDSProperties dialog(nullptr, QStringLiteral("RDS-A"), QString(), QString());
        dialog.show();
        ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy() && ButtonEnabled(&dialog, "btnOK"); }));
        EXPECT_TRUE(Child<QRadioButton>(&dialog, "rbLevelOfControl1")->isChecked());
        auto* rail = Child<QListWidget>(&dialog, "sidebarNav");
        auto* pages = Child<QStackedWidget>(&dialog, "PageControl");
        Screenshot(&dialog, QStringLiteral("tools-rds-properties"));
        // Each page is selected before its labels are checked, because Qt reports a widget as
        // visible only when its page is the one shown.
        rail->setCurrentRow(1);
        EXPECT_EQ(pages->currentIndex(), 1);
        EXPECT_TRUE(Child<QLabel>(&dialog, "lblSecurityPolicy")->isVisible());
        EXPECT_EQ(Child<QLabel>(&dialog, "lblCertificateValue")->text(), QStringLiteral("Not configured"));
        rail->setCurrentRow(2);
        EXPECT_FALSE(Child<QLabel>(&dialog, "lblClientPolicy")->isVisible());
        auto* drive = Child<QCheckBox>(&dialog, "tsDriveRedirection");
        EXPECT_EQ(drive->checkState(), Qt::PartiallyChecked);
        EXPECT_EQ(drive->text(), QStringLiteral("Unknown"));
        Screenshot(&dialog, QStringLiteral("tools-rds-properties-client"));
        rail->setCurrentRow(3);
        EXPECT_EQ(Child<QLabel>(&dialog, "lblIdleSessionLimitValue")->text(), QStringLiteral("2 hours 5 minutes"));
        QTest::mouseClick(Child<QPushButton>(&dialog, "btnOK"), Qt::LeftButton);
        // The result is checked right after the click, with no wait: when nothing was changed, OK
        // closes the dialog without starting any work.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(AuditLines(log.Finish()), 0); // no change, no write

    // A second capture starts here, so that its audit count covers the changed level alone.
    TestSupport::TLogCapture changed;
    {
        TDlgRDSProperties dialog(nullptr, QStringLiteral("RDS-A"), QString(), QString());
        dialog.show();
        ASSERT_TRUE(WaitFor([&] { return ButtonEnabled(&dialog, "btnOK"); }));
        QTest::mouseClick(Child<QRadioButton>(&dialog, "rbLevelOfControl3"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(&dialog, "btnOK"), Qt::LeftButton);
        // This time OK starts a write on a worker, and the dialog closes only when that has ended.
        ASSERT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    TestSupport::WaitForPoolOrAbort(ActionPool(), "the action pool");
    EXPECT_EQ(FFarm->Server(u"RDS-A")->TerminalServices.LevelOfControl, 3);
    // Level 3 appears in the audit line under its name, and the one changed setting gives exactly
    // one line with it.
    EXPECT_EQ(AuditLines(changed.Finish(), QStringLiteral("ViewOnlyWithPermission")), 1);
}

// While the settings are read, the pages show their defaults: a line beside the indicator says they are coming.
TEST_F(ToolsDialogs, PropertiesSayTheyAreFetchingWhileTheyRead)
{
    // Holds the read in its query, so the fetching text can be checked without racing against the
    // result.
    FFarm->InjectFault(u"RDS-A", SimFault{SimCall::WmiQuery, 0, 0, true, 1});
    TDlgRDSProperties dialog(nullptr, QStringLiteral("RDS-A"), QString(), QString());
    dialog.show();
    ASSERT_TRUE(FFarm->WaitForBlockedCall(u"RDS-A", WaitMs));
    auto* status = Child<QLabel>(&dialog, "lblStatus");
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), QStringLiteral("Fetching the settings..."));
    Screenshot(&dialog, QStringLiteral("tools-rds-properties-fetching"));
    FFarm->ReleaseBlocked(u"RDS-A");
    // The status text is cleared only when the settings have arrived, so the test waits for the
    // read to finish before it looks at the label again.
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy() && ButtonEnabled(&dialog, "btnOK"); }));
    EXPECT_EQ(status->text(), QString());
}

TEST_F(ToolsDialogs, PropertiesNeverWriteWhatWasNotRead)
{
    // A level controlled by policy: the buttons are disabled.
    FFarm->EditServer(u"RDS-LIC", [](SimServer& s) { s.TerminalServices.PolicySourceLevelOfControl = 2; });
    {
        TDlgRDSProperties dialog(nullptr, QStringLiteral("RDS-LIC"), QString(), QString());
        dialog.show();
        ASSERT_TRUE(WaitFor([&] { return ButtonEnabled(&dialog, "btnOK"); }));
        EXPECT_FALSE(Child<QRadioButton>(&dialog, "rbLevelOfControl0")->isEnabled());
        EXPECT_TRUE(Child<QLabel>(&dialog, "lblRemoteControlPolicy")->isVisible());
    }
    // An unknown level checks no button and is written only when the user picks one.
    FFarm->EditServer(u"RDS-A", [](SimServer& s) { s.TerminalServices.LevelOfControl = 7; });
    {
        TDlgRDSProperties dialog(nullptr, QStringLiteral("RDS-A"), QString(), QString());
        dialog.show();
        ASSERT_TRUE(WaitFor([&] { return ButtonEnabled(&dialog, "btnOK"); }));
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(dialog.findChild<QRadioButton*>(QStringLiteral("rbLevelOfControl%1").arg(i))->isChecked());
        EXPECT_TRUE(Child<QLabel>(&dialog, "lblLevelUnknown")->isVisible());
        QTest::mouseClick(Child<QPushButton>(&dialog, "btnOK"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // OK was clicked without a choice, and the server keeps its 7.
    EXPECT_EQ(FFarm->Server(u"RDS-A")->TerminalServices.LevelOfControl, 7);

    // A cancelled first load leaves OK disabled.
    FFarm->InjectFault(u"RDS-A", SimFault{SimCall::WmiQuery, 0, 0, true, 1});
    TDlgRDSProperties dialog(nullptr, QStringLiteral("RDS-A"), QString(), QString());
    dialog.show();
    ASSERT_TRUE(FFarm->WaitForBlockedCall(u"RDS-A", WaitMs));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.IsBusy());
    // The read is released only after the cancel, so its result reaches a dialog that no longer
    // wants it.
    FFarm->ReleaseBlocked(u"RDS-A");
    TestSupport::WaitForPoolOrAbort(ActionPool(), "the action pool");
    // Emptying the pool isn't enough, because a result may still wait in the event queue of the
    // window's thread. This gives it the chance to arrive before the buttons are checked.
    QTest::qWait(50);
    // The pages still show defaults here. If OK were enabled, it could write those defaults over
    // the server's real settings; Refresh stays available to read them after all.
    EXPECT_FALSE(ButtonEnabled(&dialog, "btnOK"));
    EXPECT_TRUE(ButtonEnabled(&dialog, "btnRefresh"));
}

TEST_F(ToolsDialogs, LicensingShowsPacksTotalsAndExportsTheExactCsv)
{
    TDlgRDSLicensing dialog(nullptr, QStringLiteral("RDS-LIC"), QString(), QString());
    // A fixed size makes the later check for cut texts in the Status column repeatable.
    dialog.resize(760, 420);
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy(); }));
    TListTree* list = dialog.List();
    // Rows and nodes are used by index further down, so the test stops here if there aren't two of
    // them.
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(Child<QLabel>(&dialog, "lblLicenseServerValue")->text(), QStringLiteral("LS1.halden.corp"));
    EXPECT_EQ(Child<QLabel>(&dialog, "lblGracePeriodValue")->text(), QStringLiteral("Active (no grace period)"));
    EXPECT_EQ(Child<QLabel>(&dialog, "lblSummaryValue")->text(), QStringLiteral("150 total, 60 issued, 90 available"));
    // Column 6 is the Status. The second pack has issued all 50 of its licences, which counts as
    // critical.
    EXPECT_EQ(list->Model()->Text(list->Model()->RootNode()->Child(1), 6), QStringLiteral("Critical"));
    Screenshot(&dialog, QStringLiteral("tools-rds-licensing"));
    // The Status column holds its texts beside their icons.
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(list->TruncatedCellText(list->model()->index(row, 6)), QString()) << "row " << row << " is cut";

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("packs.csv"));
    // Stands in for the save dialog: it checks the proposed file name and hands back a path in the
    // temporary folder, so the export doesn't write anywhere else.
    FPrompts.Answer(
        [&](const TPromptRequest& request)
        {
            EXPECT_TRUE(request.FileName.startsWith(QStringLiteral("rds_licenses_"))) << request.FileName.toStdString();
            TPromptResult result;
            result.ModalResult = mrOk;
            result.Files = QStringList{path};
            return result;
        });
    // The file is read directly after this call, so the export must have finished when trigger
    // returns.
    dialog.findChild<QAction*>(QStringLiteral("actExport"))->trigger();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The pack's expiry arrives as a WMI time text for 31 December 2027. The file shows just the
    // date in the system's short format, so the expected text is built the same way.
    const QString expiration =
        QLocale::system().toString(DateTimeToQDateTime(EncodeDateTime(2027, 12, 31)).date(), QLocale::ShortFormat);
    // All fields are quoted, a quote mark inside a field is doubled, and lines end with CR LF.
    // Pack types 2 and 5 are written as Volume and Open, and a missing expiry date as a single
    // space.
    const QByteArray expected =
        "\"Product\",\"Type\",\"Total\",\"Issued\",\"Available\",\"Expiration\",\"Status\",\"Description\"\r\n"
        "\"Windows Server 2022\",\"Volume\",\"100\",\"10\",\"90\",\"" +
        expiration.toUtf8() +
        "\",\"OK\",\"Per \"\"User\"\" CAL\"\r\n"
        "\"Windows Server 2019\",\"Open\",\"50\",\"50\",\"0\",\" \",\"Critical\",\"Per Device\"\r\n";
    EXPECT_EQ(written, expected) << written.toStdString();
    EXPECT_EQ(Child<QLabel>(&dialog, "lblNotice")->text(),
              QStringLiteral("Exported to ") + QDir::toNativeSeparators(path))
        << "the export says it is done";

    // Sorting by a header: ascending, descending, then no sort (the order stays).
    QHeaderView* header = list->header();
    const auto clickHeader = [&](int column) {
        // Clicks 5 pixels inside the column's left edge. The position is relative to the viewport,
        // so it stays right when the header is scrolled sideways.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
    };
    const auto firstProduct = [&] { return list->Model()->Text(list->Model()->RootNode()->Child(0), 0); };
    // Column 2 is the total: ascending puts the 50 of the 2019 pack before the 100 of the 2022
    // pack, and the second click reverses that.
    clickHeader(2);
    EXPECT_EQ(firstProduct(), QStringLiteral("Windows Server 2019"));
    clickHeader(2);
    EXPECT_EQ(firstProduct(), QStringLiteral("Windows Server 2022"));
    clickHeader(2);
    EXPECT_EQ(list->Header()->SortColumn(), -1);
    EXPECT_EQ(firstProduct(), QStringLiteral("Windows Server 2022"));
}

TEST_F(ToolsDialogs, LicensingShowsWhatWasReadAndUnknownStates)
{
    // A session host without the key-pack class: no packs, no failure box.
    {
        // Twelve days left is a limited state, so the label shows the number in red. A server past
        // its grace period choice shows the plain "Active" text instead.
        FFarm->EditServer(u"RDS-A", [](SimServer& s) { s.TerminalServices.GraceDaysLeft = 12; });
        TDlgRDSLicensing dialog(nullptr, QStringLiteral("RDS-A"), QString(), QString());
        dialog.show();
        ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy(); }));
        EXPECT_EQ(dialog.List()->model()->rowCount(), 0);
        EXPECT_EQ(Child<QLabel>(&dialog, "lblLicenseServerValue")->text(), QStringLiteral("Not configured"));
        auto* grace = Child<QLabel>(&dialog, "lblGracePeriodValue");
        EXPECT_EQ(grace->text(), QStringLiteral("12 days remaining"));
        EXPECT_EQ(grace->palette().color(QPalette::WindowText), QColor(Qt::red));
        // No packs is a valid answer, so the summary shows zeros. When the packs can't be read, as
        // in the last part of this test, it must say Unknown instead.
        EXPECT_EQ(Child<QLabel>(&dialog, "lblSummaryValue")->text(), QStringLiteral("0 total, 0 issued, 0 available"));
        Screenshot(&dialog, QStringLiteral("tools-rds-licensing-no-packs"));
    }
    // The setting class fails: unknown with the reason, the packs still listed.
    FFarm->EditServer(u"RDS-LIC",
                      [](SimServer& s) {
                          // Only the class with the server settings fails. The packs come from
                          // another class, so one failed query must not empty the list.
                          s.FailingWmiClasses = {{u"Win32_TerminalServiceSetting", 0x80041003}};
                      });
    {
        TDlgRDSLicensing dialog(nullptr, QStringLiteral("RDS-LIC"), QString(), QString());
        dialog.show();
        ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy(); }));
        EXPECT_EQ(dialog.List()->model()->rowCount(), 2);
        EXPECT_TRUE(Child<QLabel>(&dialog, "lblLicenseServerValue")->text().startsWith(QStringLiteral("Unknown (")));
        EXPECT_TRUE(Child<QLabel>(&dialog, "lblGracePeriodValue")->text().startsWith(QStringLiteral("Unknown (")));
    }
    // The key packs fail: an error box, and the licence server and grace period that were read still show.
    FFarm->EditServer(u"RDS-LIC",
                      [](SimServer& s) {
                          // The assignment replaces the earlier entry, so the settings class can
                          // be read again and the key packs are now the only failure.
                          s.FailingWmiClasses = {{u"Win32_TSLicenseKeyPack", 0x80041003}};
                      });
    QStringList prompts;
    ExpectPrompt(prompts);
    TDlgRDSLicensing dialog(nullptr, QStringLiteral("RDS-LIC"), QString(), QString());
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return prompts.size() == 1; }));
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("permission")));
    // What was read before the failure stays on screen, and just the totals, which depend on the
    // packs, are shown as unknown.
    EXPECT_EQ(Child<QLabel>(&dialog, "lblLicenseServerValue")->text(), QStringLiteral("LS1.halden.corp"));
    EXPECT_EQ(Child<QLabel>(&dialog, "lblGracePeriodValue")->text(), QStringLiteral("Active (no grace period)"));
    EXPECT_TRUE(Child<QLabel>(&dialog, "lblSummaryValue")->text().startsWith(QStringLiteral("Unknown (")));
}

TEST_F(ToolsDialogs, CancellingTheRetrievalStopsAtOnce)
{
    // Blocks the connection itself, so the dialog is cancelled before any data has been read.
    FFarm->InjectFault(u"RDS-LIC", SimFault{SimCall::WmiConnect, 0, 0, true, 1});
    TDlgRDSLicensing dialog(nullptr, QStringLiteral("RDS-LIC"), QString(), QString());
    dialog.show();
    ASSERT_TRUE(FFarm->WaitForBlockedCall(u"RDS-LIC", WaitMs));
    EXPECT_TRUE(dialog.IsBusy());
    // While a read is running, the same button offers to cancel it instead of closing the window.
    EXPECT_EQ(Child<QPushButton>(&dialog, "btnClose")->text(), QStringLiteral("Cancel"));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.IsBusy());
    EXPECT_TRUE(dialog.isVisible());
    // The worker is let go after the cancel, so that it really delivers a late result for the
    // dialog to drop.
    FFarm->ReleaseBlocked(u"RDS-LIC");
    TestSupport::WaitForPoolOrAbort(ActionPool(), "the action pool");
    QTest::qWait(50);
    EXPECT_EQ(dialog.List()->model()->rowCount(), 0); // the dropped result never shows
    // The fault was set for one call and is used up, so this read succeeds. It shows that a
    // cancelled dialog can be used again without reopening it.
    dialog.findChild<QAction*>(QStringLiteral("actRefresh"))->trigger();
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy(); }));
    EXPECT_EQ(dialog.List()->model()->rowCount(), 2);
}
