// The process-wide update service: the update options (section "AutoUpdate"), the schedule of automatic
// checks, each check on a worker thread with its result back on the main thread, the latest offered
// release, the installer download, the hand-over of the verified installer to the desktop, and the user's
// choices to skip a version or to be reminded later.
#pragma once

#include "AutoUpdate.APIClient.h"
#include "AutoUpdate.Downloader.h"
#include "AutoUpdate.InfoBar.h"
#include "AutoUpdate.Types.h"
#include "Common.CancellationToken.h"
#include "Common.OptionsManager.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QTimer;
class QWidget;

struct TAutoUpdateOptions
{
    TUpdateMode UpdateMode = TUpdateMode::umDownload;
    TCheckFrequency CheckFrequency = TCheckFrequency::cfWeekly;
    QString SkipVersion;
    TDateTime RemindLaterUntil = 0;
    // Scheme and host of the release service: https, or http to a loopback host.
    QString ServiceURL;

    void SetDefaults();
    // Out-of-range mode and frequency read as the displayed fallbacks (Download, Weekly).
    void LoadFromStorage(ISettingsStorage& storage, const QString& section);
    void SaveToStorage(ISettingsStorage& storage, const QString& section) const;
};

// The vendor's web site: release service, release pages and home page.
QString DefaultUpdateServiceURL();

using TOnUpdateCheckStarted = std::function<void(QObject* sender)>;
using TOnUpdateCheckCompleted = std::function<void(QObject* sender, const TUpdateCheckResult& result)>;
using TOnSilentUpdateAvailable = std::function<void(QObject* sender, const QString& version)>;

class TAutoUpdateManager : public QObject, public TOptionsManager<TAutoUpdateOptions, TAutoUpdateManager>
{
    Q_OBJECT

public:
    TAutoUpdateManager();
    ~TAutoUpdateManager() override;

    static constexpr int StartupDelayMs = 60000;
    static constexpr int PeriodicIntervalMs = 3600000;
    static constexpr int CheckTimeoutMs = 30000;

    void Initialize();
    void Shutdown();
    // Puts the notice bar on the main form; the bar's "Update" opens the release dialog.
    void SetupUI(QWidget* form);
    void CleanupUI();

    void CheckForUpdatesNow();
    void CheckForUpdatesSilent();
    void DownloadUpdate();
    void CancelOperation();
    // Checks the downloaded installer again, hands it to the desktop and closes the main form; on any
    // failure it logs the reason, goes to the error state and returns false with the program running.
    bool InstallUpdate();
    void SkipCurrentVersion();
    void RemindLater();
    void ResetSkipAndRemind();

    // The schedule runs on the program's clock: the timer looks at it every second, and so does this call.
    void PollTimers();

    TUpdateMode UpdateMode();
    void SetUpdateMode(TUpdateMode mode);
    TCheckFrequency CheckFrequency();
    void SetCheckFrequency(TCheckFrequency frequency);
    QString SkipVersion();
    void SetSkipVersion(const QString& version);
    TDateTime RemindLaterUntil();
    TDateTime LastCheckDate() const { return FLastCheckDate; }
    void SetLastCheckDate(TDateTime value) { FLastCheckDate = value; }
    QString LastModified() const { return FLastModified; }
    TDateTime NextCheckDate();
    bool IsCheckDue();
    TUpdateCheckState State() const { return FState; }
    const TReleaseInfo& LatestRelease() const { return FLatestRelease; }
    QString DownloadedFilePath() const { return FDownloadedFilePath; }
    // True while a download's transfer runs on the pool, a cancelled one that is still winding down included.
    bool TransferRunning() const;
    QString LastError() const { return FLastError; }
    bool Initialized() const { return FInitialized; }
    bool UpdateAvailable() const { return FUpdateAvailable; }
    TUpdateInfoBar* InfoBar() const { return FInfoBar.data(); }
    bool StartupCheckPending() const { return FStartupDueTick != 0; }
    bool PeriodicCheckArmed() const { return FPeriodicDueTick != 0; }

    // The private folder the installers are downloaded into (mode 0700, under the program's cache folder).
    static QString DownloadFolder();
    // The installer's plain file name from its address, or the fixed name when the address has none.
    static QString InstallerFileName(const QString& url);

    TOnUpdateCheckStarted OnCheckStarted;
    TOnUpdateCheckCompleted OnCheckCompleted;
    TOnDownloadProgress OnDownloadProgress;
    TOnDownloadCompleted OnDownloadCompleted;
    TOnSilentUpdateAvailable OnSilentUpdateAvailable;
    std::function<void(QObject* sender)> OnUpdateAvailableChanged;

protected:
    void DoSetDefaults() override;
    void DoLoadFromStorage(ISettingsStorage& storage) override;
    void DoSaveToStorage(ISettingsStorage& storage) override;
    void DoApply() override;

private:
    void SetState(TUpdateCheckState state);
    void Schedule();
    void StartupTimerFired();
    void PeriodicTimerFired();
    void StartCheck(bool silent);
    void HandleCheckResult(const TUpdateCheckResult& result, bool silent,
                           const std::shared_ptr<ICancellationTokenSource>& source);
    void RefreshUpdateAvailable();
    void DownloadCompleted(const QString& filePath, bool success, const QString& error);
    TInstallerCheck InstallerCheckFor(const TReleaseInfo& release) const;
    void SaveAndFlush();

    TDateTime FLastCheckDate = 0;
    QString FLastModified;
    TUpdateCheckState FState = TUpdateCheckState::ucsIdle;
    TReleaseInfo FLatestRelease;
    TReleaseInfo FDownloadedRelease; // the release the downloaded installer belongs to
    QString FDownloadedFilePath;
    QString FLastError;
    QTimer* FPollTimer = nullptr;
    uint64_t FStartupDueTick = 0;  // 0: the start-up check is not armed
    uint64_t FPeriodicDueTick = 0; // 0: the periodic check is not armed
    bool FCheckedThisStart = false;
    std::shared_ptr<TUpdateAPIClient> FAPIClient;
    std::unique_ptr<TUpdateDownloader> FDownloader;
    std::shared_ptr<ICancellationTokenSource> FCheckToken;
    QFuture<void> FCheckTask;
    bool FInitialized = false;
    QPointer<TUpdateInfoBar> FInfoBar;
    QPointer<QWidget> FParentForm;
    bool FUpdateAvailable = false;
};

TAutoUpdateManager& AutoUpdateManager();
