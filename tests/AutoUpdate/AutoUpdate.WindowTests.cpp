// The notice bar, the "Software Update" dialog and the Preferences page over a local release service.
#include "AutoUpdate.Dialog.h"
#include "AutoUpdate.InfoBar.h"
#include "AutoUpdate.Options.Frame.h"
#include "UpdateUiSupport.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace UpdateTests;

namespace
{
// Shows the notice bar and the dialog over a real main window and the Preferences page on its own,
// and compares what they display with the manager's state. A silent check feeds the bar, while the
// dialog starts its own check or takes a known release and then leads through download to install.
// Manager and dialog do not move together: tests wait for the manager, let pending events run, and
// call MinDisplayElapsed to end the checking stage without its delay. A recording shell receives
// the installer, so nothing is launched. Pictures are saved if the environment names a folder.
void Screenshot(QWidget& widget, const char* name)
{
    // An unset variable gives an empty string and no picture, but events are processed either way,
    // so a test takes the same course with and without pictures.
    const QString dir = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    // Pending layout requests first, so the picture shows what a user sees.
    QCoreApplication::processEvents();
    if (!dir.isEmpty())
    {
        // The folder has to exist already, since save does not create it; a failed save fails the
        // test.
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(QString::fromLatin1(name))));
    }
}
} // namespace

class UpdateWindowTest : public UpdateManagerFixture
{
protected:
    void SetUp() override
    {
        UpdateManagerFixture::SetUp();
        FForm.setWindowTitle(QStringLiteral("Korvane"));
        FForm.menuBar()->addMenu(QStringLiteral("&File"));
        FForm.menuBar()->addMenu(QStringLiteral("&Help"));
        FForm.setCentralWidget(new QLabel(QStringLiteral("live lists")));
        FForm.resize(900, 500);
        FForm.show();
        // Comes last because the bar is placed by the menu bar and the window width, which are set
        // up above.
        AutoUpdateManager().SetupUI(&FForm);
    }
    void TearDown() override
    {
        // Runs while FForm still exists: the fixture's members are destroyed after TearDown, so
        // the manager lets go of the window first.
        AutoUpdateManager().CleanupUI();
        UpdateManagerFixture::TearDown();
    }

    QMainWindow FForm;
    std::shared_ptr<TRecordingShell> FShell = std::make_shared<TRecordingShell>();
    // Has to stay below FShell: members are initialized in declaration order, and this one is
    // built from it.
    platform::ScopedProvider<platform::IShell> FInstalledShell{&platform::SetShell, FShell};
};

TEST_F(UpdateWindowTest, NoticeBarAppearsTopRightAfterASilentCheckAndFollowsTheEdge)
{
    TAutoUpdateManager& manager = AutoUpdateManager();
    TUpdateInfoBar* bar = manager.InfoBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->IsVisible());
    manager.CheckForUpdatesSilent();
    ASSERT_TRUE(WaitUntil([bar] { return bar->IsVisible(); }));
    EXPECT_EQ(bar->Version(), "99.1");
    // QRect::right() is x + width - 1, so a bar flush with the edge of the 900 pixel window ends
    // at 899; hence the + 1.
    EXPECT_EQ(bar->geometry().right() + 1, FForm.width());
    EXPECT_EQ(bar->y(), FForm.menuBar()->y());
    EXPECT_EQ(bar->height(), FForm.menuBar()->height());
    EXPECT_TRUE(bar->ReleasePageUrl().endsWith("/action/releases/?product=korvane&version=99.1"));
    Screenshot(FForm, "update-notice-bar.png");
    FForm.resize(1100, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->geometry().right() + 1, FForm.width());
    bar->findChild<QPushButton*>("btnUpdateInfoBarDismiss")->click();
    EXPECT_FALSE(bar->IsVisible());
}

TEST_F(UpdateWindowTest, DialogChecksDownloadsAndHandsTheInstallerOver)
{
    TdlgCheckForUpdates dialog(&FForm);
    dialog.show();
    dialog.StartCheck();
    // The manager is done here while the dialog still shows the check, which is why the two states
    // differ below.
    ASSERT_TRUE(WaitForState(TUpdateCheckState::ucsIdle));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.State(), TDialogState::dsChecking) << "checking stays for at least five seconds";
    EXPECT_TRUE(dialog.MinDisplayRunning());
    Screenshot(dialog, "update-dialog-checking.png");
    dialog.MinDisplayElapsed();
    ASSERT_EQ(dialog.State(), TDialogState::dsUpdateAvailable);
    EXPECT_EQ(dialog.NotesText(), QStringLiteral("\u2022  Faster start\n\u2022  Fewer clicks\n\u2022  Plain line"));
    Screenshot(dialog, "update-dialog-available.png");

    dialog.UpdateClick();
    EXPECT_EQ(dialog.State(), TDialogState::dsDownloading);
    Screenshot(dialog, "update-dialog-downloading.png");
    // Waits for the end of the download rather than for success, so a failure stops the wait and
    // the next line prints its reason.
    ASSERT_TRUE(WaitUntil([&] { return dialog.State() != TDialogState::dsDownloading; }));
    ASSERT_EQ(dialog.State(), TDialogState::dsReadyToInstall) << dialog.LastError().toStdString();
    Screenshot(dialog, "update-dialog-ready.png");
    const QString installer = AutoUpdateManager().DownloadedFilePath();
    EXPECT_TRUE(installer.startsWith(TAutoUpdateManager::DownloadFolder()));

    dialog.InstallNowClick();
    ASSERT_EQ(FShell->Opened.size(), 1u);
    EXPECT_EQ(QString::fromStdString(FShell->Opened[0]), installer);
    EXPECT_FALSE(FForm.isVisible()) << "the program closes after the hand-over";
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(UpdateWindowTest, ARefusedDownloadIsHeadedAsSuchWithItsReason)
{
    TdlgCheckForUpdates dialog(&FForm);
    dialog.show();
    // A function, because the labels are read after each of the two failures; both end in dsError
    // and are told apart by their wording.
    const auto headings = [&]
    {
        return QStringList{dialog.findChild<QLabel*>("lblSubtitle")->text(),
                           dialog.findChild<QLabel*>("lblErrorCaption")->text(),
                           dialog.findChild<QLabel*>("lblError")->text()};
    };
    // The service answers with another file of the offered size: its digest differs.
    FServer.Set("/korvane-setup.exe", {200, "OK", {}, QByteArray(FInstaller.size(), 'x'), 0, 0});
    dialog.StartCheck();
    ASSERT_TRUE(WaitForState(TUpdateCheckState::ucsIdle));
    QCoreApplication::processEvents();
    dialog.MinDisplayElapsed();
    ASSERT_EQ(dialog.State(), TDialogState::dsUpdateAvailable);
    dialog.UpdateClick();
    ASSERT_TRUE(WaitUntil([&] { return dialog.State() != TDialogState::dsDownloading; }));
    ASSERT_EQ(dialog.State(), TDialogState::dsError);
    EXPECT_EQ(headings(), (QStringList{"Download failed", "The update download was refused",
                                       "Integrity check failed: the downloaded file checksum does not match"}));
    Screenshot(dialog, "update-dialog-download-refused.png");

    // A failed check afterwards is headed as a check again.
    FServer.Set("/api/v2/releases/", {500, "Internal Server Error", {}, "", 0, 0});
    dialog.TryAgainClick();
    ASSERT_TRUE(WaitForState(TUpdateCheckState::ucsError));
    QCoreApplication::processEvents();
    dialog.MinDisplayElapsed();
    ASSERT_EQ(dialog.State(), TDialogState::dsError);
    EXPECT_EQ(headings().mid(0, 2), (QStringList{"Update check failed", "Couldn't check for updates"}));
    EXPECT_EQ(headings().at(2), dialog.LastError());
}

TEST_F(UpdateWindowTest, ASwappedInstallerOrAFailingShellKeepsTheProgramRunning)
{
    TAutoUpdateManager& manager = AutoUpdateManager();
    manager.CheckForUpdatesNow();
    ASSERT_TRUE(WaitForState(TUpdateCheckState::ucsIdle));
    // The two rounds fail at different points: first the shell refuses an unchanged file, then a
    // changed file is stopped before it reaches the shell.
    for (const bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "swapped" : "shell fails");
        manager.DownloadUpdate();
        ASSERT_TRUE(WaitForState(TUpdateCheckState::ucsReadyToInstall)) << manager.LastError().toStdString();
        if (swap)
        {
            QFile file(manager.DownloadedFilePath());
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // One byte is overwritten in place, so the length stays the same and the checksum has
            // to reveal the change.
            file.seek(10);
            file.write("X");
        }
        // In the swapped round the shell would succeed, so the error there has to come from
        // checking the file again before the hand-over.
        FShell->Succeed = swap;
        FShell->Opened.clear();
        TdlgCheckForUpdates dialog(&FForm);
        dialog.show();
        dialog.InstallNowClick();
        EXPECT_EQ(dialog.State(), TDialogState::dsError);
        EXPECT_TRUE(FForm.isVisible());
        if (swap)
        {
            EXPECT_TRUE(FShell->Opened.empty());
            EXPECT_EQ(dialog.LastError(), "Integrity check failed: the downloaded file checksum does not match");
            EXPECT_EQ(dialog.findChild<QLabel*>("lblErrorCaption")->text(), "Couldn't start the update");
            // The path of the refused file is cleared, so a later install cannot pick it up again.
            EXPECT_TRUE(manager.DownloadedFilePath().isEmpty());
        }
        else
        {
            EXPECT_EQ(FShell->Opened.size(), 1u);
            EXPECT_TRUE(dialog.LastError().startsWith("The installer could not be started: "))
                << dialog.LastError().toStdString();
            Screenshot(dialog, "update-dialog-error.png");
        }
    }
}

TEST_F(UpdateWindowTest, ReleaseDialogFromTheBarIgnoresChecksAndEscapeCancelsADownload)
{
    TAutoUpdateManager& manager = AutoUpdateManager();
    manager.CheckForUpdatesNow();
    ASSERT_TRUE(WaitForState(TUpdateCheckState::ucsIdle));
    TdlgCheckForUpdates dialog(&FForm);
    dialog.show();
    // Shows a release the manager already holds, without a check of the dialog's own; the 99.7
    // found next must not replace what the user is reading.
    dialog.ShowRelease(manager.LatestRelease());
    OfferRelease(QStringLiteral("99.7"));
    manager.CheckForUpdatesSilent();
    ASSERT_TRUE(WaitForState(TUpdateCheckState::ucsIdle));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.State(), TDialogState::dsUpdateAvailable);
    EXPECT_NE(dialog.findChild<QLabel*>("lblNewVersion")->text(), "99.7");
    EXPECT_EQ(dialog.findChild<QLabel*>("lblNewVersion")->textFormat(), Qt::PlainText) << "a version is never markup";

    FServer.Set("/korvane-setup.exe", {200, "OK", {}, FInstaller, 1000, 100});
    dialog.UpdateClick();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // Escape has to bring the manager back to idle at once, even if the transfer has not ended
    // yet; hence no wait here.
    EXPECT_EQ(manager.State(), TUpdateCheckState::ucsIdle);
    // The cancelled download's partial file goes once its transfer has wound down (later on a busy machine, where
    // the transfer may not even have started, nor made its file, when Escape is pressed).
    const auto noPartialFile = []
    { return !QDir(TAutoUpdateManager::DownloadFolder()).entryList(QDir::Files).join("").contains(".tmp"); };
    // The result is not tested here, because the separate expectations below tell whether the
    // transfer or the partial file was still there after 10 seconds.
    WaitUntil([&] { return !manager.TransferRunning() && noPartialFile(); }, 10000);
    EXPECT_FALSE(manager.TransferRunning());
    EXPECT_TRUE(manager.DownloadedFilePath().isEmpty());
    EXPECT_TRUE(noPartialFile());
}

TEST_F(UpdateWindowTest, PreferencesPageGreysTheFrequencyForManual)
{
    TAutoUpdateOptionsFrame frame;
    frame.resize(460, 387);
    TAutoUpdateOptions options = AutoUpdateManager().GetOptions();
    frame.LoadFromOptions(options);
    frame.show();
    EXPECT_TRUE(frame.rbDownload->isChecked());
    EXPECT_EQ(frame.cmbCheckFrequency->currentIndex(), 2);
    EXPECT_EQ(frame.lblLastCheckInfo->text(), "Never");
    EXPECT_TRUE(frame.cmbCheckFrequency->isEnabled());
    frame.rbManual->click();
    EXPECT_FALSE(frame.cmbCheckFrequency->isEnabled());
    EXPECT_FALSE(frame.pnlCheckFrequency->isEnabled());
    EXPECT_EQ(frame.lblNextCheckInfo->text(), "Manual");
    Screenshot(frame, "update-preferences.png");

    // 9 is no valid frequency: the box shows no selection (-1), and saving from that state stores
    // cfWeekly.
    options.CheckFrequency = TCheckFrequency(9);
    frame.LoadFromOptions(options);
    EXPECT_EQ(frame.cmbCheckFrequency->currentIndex(), -1);
    frame.SaveToOptions(options);
    EXPECT_EQ(options.CheckFrequency, TCheckFrequency::cfWeekly);
    // The options still held umDownload, so the second load undid the click on rbManual.
    EXPECT_EQ(options.UpdateMode, TUpdateMode::umDownload);

    // Three days after a weekly check, the next one is four days ahead.
    AutoUpdateManager().SetLastCheckDate(Now() - 3);
    frame.rbNotify->click();
    // Dates count in days, so the last check plus 7 is the due date. The expected text starts from
    // the stored date, so time passing during the test does not shift it. The frequency box still
    // has no selection here and counts as weekly.
    EXPECT_EQ(frame.lblNextCheckInfo->text(),
              QLocale().toString(DateTimeToQDateTime(AutoUpdateManager().LastCheckDate() + 7), QLocale::ShortFormat));
}
