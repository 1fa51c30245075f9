// The update manager on the program's clock, against a local release service.
#include "UpdateUiSupport.h"

#include <QFile>

using namespace UpdateTests;

// Steps the update manager through timed and manual checks, skip and reminder choices, option
// loading and installer naming. Timed tests advance FClock and then call PollTimers, because
// moving the clock and looking at the timers are separate steps. Checks finish asynchronously, so
// a test starts one, waits for the manager to reach ucsIdle, and then reads the release, the flags
// or the request the server received. Callbacks are set before the check they are meant to
// observe.
class UpdateManagerTest : public UpdateManagerFixture
{
};

TEST_F(UpdateManagerTest, WeeklyCheckRunsSixtySecondsAfterStartOnlyWhenDue)
{
    struct Case
    {
        // Days before the clock's present time: 8 is past the seven-day interval, so the check is
        // due at start, while 2 is not.
        double DaysSinceLastCheck;
        bool CheckAtStart;
    } cases[] = {{8, true}, {2, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.DaysSinceLastCheck);
        PointManagerAtServer();
        TAutoUpdateManager& manager = AutoUpdateManager();
        manager.SetLastCheckDate(Now() - c.DaysSinceLastCheck);
        int started = 0;
        manager.OnCheckStarted = [&](QObject*) { ++started; };
        manager.Initialize();
        EXPECT_EQ(manager.StartupCheckPending(), c.CheckAtStart);
        // 59 s and then 1 s bracket the 60 s delay: a due check must still be waiting at the first
        // poll and start at the second.
        FClock->Advance(59000);
        manager.PollTimers();
        EXPECT_EQ(started, 0);
        FClock->Advance(1000);
        manager.PollTimers();
        EXPECT_EQ(started, c.CheckAtStart ? 1 : 0);
        if (!c.CheckAtStart)
        {
            // The hourly check takes it up once the week has passed.
            FClock->Advance(qint64(4.9 * 86400000));
            // 2 days plus 4.9 is 6.9, just short of the week; the 0.2 added next makes 7.1 and
            // lets one check start.
            manager.PollTimers();
            EXPECT_EQ(started, 0);
            FClock->Advance(qint64(0.2 * 86400000));
            manager.PollTimers();
            EXPECT_EQ(started, 1);
        }
        ASSERT_TRUE(WaitForState(TUpdateCheckState::ucsIdle));
        EXPECT_TRUE(manager.UpdateAvailable());
    }
}

TEST_F(UpdateManagerTest, ManualModeRunsNoTimerAndOnStartupChecksOncePerStart)
{
    TAutoUpdateManager& manager = AutoUpdateManager();
    TAutoUpdateOptions options = manager.GetOptions();
    options.UpdateMode = TUpdateMode::umManual;
    manager.ApplyOptions(options);
    manager.Initialize();
    EXPECT_FALSE(manager.StartupCheckPending());
    EXPECT_FALSE(manager.PeriodicCheckArmed());

    options.UpdateMode = TUpdateMode::umNotify;
    options.CheckFrequency = TCheckFrequency::cfOnStartup;
    // Applied to a manager that is already initialized: leaving manual mode has to arm the startup
    // check without another Initialize.
    manager.ApplyOptions(options);
    int started = 0;
    manager.OnCheckStarted = [&](QObject*) { ++started; };
    FClock->Advance(60000);
    manager.PollTimers();
    ASSERT_EQ(started, 1);
    ASSERT_TRUE(WaitForState(TUpdateCheckState::ucsIdle));
    EXPECT_EQ(manager.NextCheckDate(), 0) << "the next check comes with the next start";
    for (int hour = 0; hour < 3; ++hour)
    {
        FClock->Advance(TAutoUpdateManager::PeriodicIntervalMs);
        manager.PollTimers();
    }
    EXPECT_EQ(started, 1);
}

TEST_F(UpdateManagerTest, NotModifiedKeepsTheOfferedReleaseAndKeysAreStored)
{
    TAutoUpdateManager& manager = AutoUpdateManager();
    TUpdateCheckResult last;
    manager.OnCheckCompleted = [&](QObject*, const TUpdateCheckResult& result) { last = result; };
    manager.CheckForUpdatesNow();
    ASSERT_TRUE(WaitForState(TUpdateCheckState::ucsIdle));
    ASSERT_TRUE(manager.LatestRelease().IsValid());
    // No release is held before the first check, so a conditional request could bring a 304 with
    // nothing to fall back on.
    EXPECT_TRUE(TUpdateTestServer::Header(FServer.Requests().last(), "If-Modified-Since").isEmpty());

    // A 304 carries no body, so HasUpdate and version 99.1 below have to come from the release
    // kept since the first check.
    FServer.Set("/api/v2/releases/", {304, "Not Modified", {}, {}, 0, 0});
    manager.CheckForUpdatesNow();
    ASSERT_TRUE(WaitUntil([&] { return last.NotModified; }));
    EXPECT_EQ(TUpdateTestServer::Header(FServer.Requests().last(), "If-Modified-Since"),
              "Tue, 01 Dec 2026 10:00:00 GMT");
    EXPECT_TRUE(last.HasUpdate);
    EXPECT_EQ(manager.LatestRelease().Version, "99.1");
    EXPECT_TRUE(manager.UpdateAvailable());

    QFile ini(FIniPath);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(text.contains("[AutoUpdate]"));
    // A key ending in an equals sign is checked for presence only; the others also pin the stored
    // value or its beginning.
    for (const char* key : {"UpdateMode=1", "CheckFrequency=2",
                            "SkipVersion=", "RemindLaterUntil=", "LastCheckDate=", "LastModified=Tue"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(key))) << key;

    // After a restart the release is not known: no If-Modified-Since, so the answer names it again.
    PointManagerAtServer();
    OfferRelease(QStringLiteral("99.1"));
    AutoUpdateManager().CheckForUpdatesNow();
    ASSERT_TRUE(WaitForState(TUpdateCheckState::ucsIdle));
    EXPECT_TRUE(TUpdateTestServer::Header(FServer.Requests().last(), "If-Modified-Since").isEmpty());
    EXPECT_TRUE(AutoUpdateManager().LatestRelease().IsValid());
}

TEST_F(UpdateManagerTest, SkipAndRemindLaterSilenceOnlySilentChecks)
{
    TAutoUpdateManager& manager = AutoUpdateManager();
    QStringList announced;
    manager.OnSilentUpdateAvailable = [&](QObject*, const QString& version) { announced << version; };
    manager.CheckForUpdatesSilent();
    ASSERT_TRUE(WaitForState(TUpdateCheckState::ucsIdle));
    EXPECT_EQ(announced, QStringList({"99.1"}));
    manager.RemindLater();
    // Remind later mutes the announcement, not the finding: this check adds nothing to the list,
    // yet UpdateAvailable stays true. Skipping goes further and clears that flag as well.
    manager.CheckForUpdatesSilent();
    ASSERT_TRUE(WaitForState(TUpdateCheckState::ucsIdle));
    EXPECT_EQ(announced.size(), 1) << "within 72 hours of Remind later";
    EXPECT_TRUE(manager.UpdateAvailable());
    manager.SkipCurrentVersion();
    EXPECT_FALSE(manager.UpdateAvailable());
    // Four days are 96 hours, beyond the 72 of the reminder, so silence after this point has to
    // come from the skipped version.
    FClock->Advance(4 * 86400000LL);
    manager.CheckForUpdatesSilent();
    ASSERT_TRUE(WaitForState(TUpdateCheckState::ucsIdle));
    EXPECT_EQ(announced.size(), 1) << "the skipped version";
}

TEST_F(UpdateManagerTest, OptionsOutOfRangeReadAsTheShownFallbacks)
{
    ISettingsStorage& storage = *SettingsManager().Storage();
    struct Case
    {
        // The first row holds values that are still accepted, 3 and 0. The other rows hold 4, -1
        // and 255, for which the mode reads as umDownload and the frequency as cfWeekly.
        int Mode;
        int Frequency;
        TUpdateMode ExpectedMode;
        TCheckFrequency ExpectedFrequency;
    } cases[] = {{3, 0, TUpdateMode::umManual, TCheckFrequency::cfOnStartup},
                 {4, 4, TUpdateMode::umDownload, TCheckFrequency::cfWeekly},
                 {-1, 255, TUpdateMode::umDownload, TCheckFrequency::cfWeekly}};
    for (const Case& c : cases)
    {
        storage.WriteInteger("AutoUpdate", "UpdateMode", c.Mode);
        storage.WriteInteger("AutoUpdate", "CheckFrequency", c.Frequency);
        TAutoUpdateOptions options;
        options.LoadFromStorage(storage, "AutoUpdate");
        EXPECT_EQ(options.UpdateMode, c.ExpectedMode) << c.Mode;
        EXPECT_EQ(options.CheckFrequency, c.ExpectedFrequency) << c.Frequency;
    }
}

TEST_F(UpdateManagerTest, InstallerNamesArePlain)
{
    EXPECT_EQ(TAutoUpdateManager::InstallerFileName("https://h/dl/korvane-setup.exe?x=1"), "korvane-setup.exe");
    // The name is taken after decoding: a%2Fb becomes a/b, whose last part is b.
    EXPECT_EQ(TAutoUpdateManager::InstallerFileName("https://h/a%2Fb"), "b") << "an encoded separator still separates";
    // Names that are empty, a parent reference, or hold a backslash (%5C) or line feed (%0A) give
    // the fixed name instead. The encoded forms matter because %2E%2E turns into two dots only
    // after decoding.
    for (const char* url :
         {"https://h/", "https://h/dl/..", "https://h/dl/%2E%2E", "https://h/a%5Cb", "https://h/a%0Ab", "https://h"})
        EXPECT_EQ(TAutoUpdateManager::InstallerFileName(QString::fromLatin1(url)), "update_installer.exe") << url;
    const QString folder = TAutoUpdateManager::DownloadFolder();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // One shared bit is enough to fail: the mask keeps the group and other rights, so the result
    // is zero only when none of them is set.
    EXPECT_FALSE(QFile::permissions(folder) & others);
}

TEST_F(UpdateManagerTest, InstallBeforeADownloadLeavesTheProgramRunning)
{
    auto shell = std::make_shared<TRecordingShell>();
    platform::ScopedProvider<platform::IShell> installed(&platform::SetShell, shell);
    EXPECT_FALSE(AutoUpdateManager().InstallUpdate());
    EXPECT_TRUE(shell->Opened.empty());
}
