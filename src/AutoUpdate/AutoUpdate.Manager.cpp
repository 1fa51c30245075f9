/*
 * Decides when to look for updates, asks the release service on a worker pool, and downloads,
 * verifies and starts the installer. A one-second timer compares two due times and starts silent
 * checks; the worker hands its answer back through RunOnMain, where the state, the known release
 * and the stored dates are updated. FState keeps checks and downloads from overlapping, and a
 * cancellation source made for each check lets late answers be recognised and dropped. Option
 * changes are made under FLock, and the user interface is told of progress and results through
 * callbacks.
 */
#include "AutoUpdate.Manager.h"

#include "AutoUpdate.Dialog.h"
#include "AutoUpdate.InfoBar.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.OSError.h"
#include "Common.RunOnMain.h"
#include "Common.RunOnPool.h"
#include "Common.VersionInfo.h"
#include "Common.WorkerPools.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "Logging.Logger.h"
#include "Platform.Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>

#include <unistd.h>

namespace AutoUpdateManagerUnit
{
const QString LogCategory = QStringLiteral("AutoUpdate");
const QString Section = QStringLiteral("AutoUpdate");
const QString FallbackInstallerName = QStringLiteral("update_installer.exe");
// The due times are tested at this interval, so a check may start up to about a second after it
// falls due.
constexpr int PollIntervalMs = 1000;
// TDateTime counts in days, so this can be added to Now() directly.
constexpr double RemindLaterDays = 3.0;

QString T(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}

QString FormatDateTimeText(TDateTime value)
{
    return LocalDateTimeText(DateTimeToQDateTime(value));
}
} // namespace AutoUpdateManagerUnit

using namespace AutoUpdateManagerUnit;

QString DefaultUpdateServiceURL()
{
    return QStringLiteral("https://korvane.example");
}

// The assignment resets the whole object, so the service address has to be set after it.
void TAutoUpdateOptions::SetDefaults()
{
    *this = TAutoUpdateOptions();
    ServiceURL = DefaultUpdateServiceURL();
}

void TAutoUpdateOptions::LoadFromStorage(ISettingsStorage& storage, const QString& section)
{
    // Defaults come first because each field's current value is passed below as the fallback for a
    // missing key.
    SetDefaults();
    UpdateMode = UpdateModeFromOrdinal(storage.ReadInteger(section, QStringLiteral("UpdateMode"), int32_t(UpdateMode)));
    CheckFrequency = CheckFrequencyFromOrdinal(
        storage.ReadInteger(section, QStringLiteral("CheckFrequency"), int32_t(CheckFrequency)));
    SkipVersion = storage.ReadString(section, QStringLiteral("SkipVersion"), SkipVersion);
    RemindLaterUntil = storage.ReadFloat(section, QStringLiteral("RemindLaterUntil"), RemindLaterUntil);
    // An address of blanks alone is trimmed to nothing and then replaced by the default.
    ServiceURL = storage.ReadString(section, QStringLiteral("ServiceURL"), ServiceURL).trimmed();
    if (ServiceURL.isEmpty())
        ServiceURL = DefaultUpdateServiceURL();
}

void TAutoUpdateOptions::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    storage.WriteInteger(section, QStringLiteral("UpdateMode"), int32_t(UpdateMode));
    storage.WriteInteger(section, QStringLiteral("CheckFrequency"), int32_t(CheckFrequency));
    storage.WriteString(section, QStringLiteral("SkipVersion"), SkipVersion);
    storage.WriteFloat(section, QStringLiteral("RemindLaterUntil"), RemindLaterUntil);
    storage.WriteString(section, QStringLiteral("ServiceURL"), ServiceURL);
}

TAutoUpdateManager& AutoUpdateManager()
{
    return TAutoUpdateManager::GetInstance();
}

// The timer is created here but not started; Schedule starts it once automatic checks are wanted.
TAutoUpdateManager::TAutoUpdateManager()
{
    FPollTimer = new QTimer(this);
    FPollTimer->setInterval(PollIntervalMs);
    connect(FPollTimer, &QTimer::timeout, this, [this] { PollTimers(); });
}

// Shutdown returns early when Initialize was not called, so the check is cancelled again here. The
// order matters: cancel first, so that the wait is short, and release the downloader, whose
// callbacks capture this, at the end.
TAutoUpdateManager::~TAutoUpdateManager()
{
    Shutdown();
    CleanupUI();
    // Also work started without Initialize (a check from the dialog) ends at once.
    if (FCheckToken)
        FCheckToken->Cancel();
    if (FAPIClient)
        FAPIClient->Cancel();
    // The worker's lambda uses this to post its answer, so the object must not go away before the
    // task has ended.
    FCheckTask.waitForFinished();
    FDownloader.reset();
}

void TAutoUpdateManager::DoSetDefaults()
{
    FState = TUpdateCheckState::ucsIdle;
    FLatestRelease.Clear();
    FDownloadedFilePath.clear();
    FLastError.clear();
    FInitialized = false;
    // Zero means that nothing is due, so PollTimers starts no check even if the timer is still
    // ticking.
    FStartupDueTick = 0;
    FPeriodicDueTick = 0;
    FOptions.SetDefaults();
    // Zero stands for "never checked" and makes a check due at once.
    FLastCheckDate = 0;
}

void TAutoUpdateManager::DoLoadFromStorage(ISettingsStorage& storage)
{
    FOptions.LoadFromStorage(storage, Section);
    FLastCheckDate = storage.ReadFloat(Section, QStringLiteral("LastCheckDate"), 0);
    FLastModified = storage.ReadString(Section, QStringLiteral("LastModified"), QString());
    LogDebug(LogCategory, QStringLiteral("Settings loaded. Mode: %s, Frequency: %s"),
             {UpdateModeToString(FOptions.UpdateMode), CheckFrequencyToString(FOptions.CheckFrequency)});
}

void TAutoUpdateManager::DoSaveToStorage(ISettingsStorage& storage)
{
    FOptions.SaveToStorage(storage, Section);
    storage.WriteFloat(Section, QStringLiteral("LastCheckDate"), FLastCheckDate);
    storage.WriteString(Section, QStringLiteral("LastModified"), FLastModified);
    LogDebug(LogCategory, QStringLiteral("Settings saved"));
}

void TAutoUpdateManager::DoApply()
{
    // Before Initialize, applying options must not start the timer; Initialize calls Schedule
    // itself.
    if (FInitialized)
        Schedule();
    // SkipVersion may have changed with the options, and availability depends on it.
    RefreshUpdateAvailable();
    const TAutoUpdateOptions options = GetOptions();
    LogDebug(LogCategory, QStringLiteral("Options applied. Mode: %s, Frequency: %s"),
             {UpdateModeToString(options.UpdateMode), CheckFrequencyToString(options.CheckFrequency)});
}

TUpdateMode TAutoUpdateManager::UpdateMode()
{
    return GetOptions().UpdateMode;
}

// Changes the option in memory. A running timer is not touched, which is why the timer handlers
// read the mode again before they start a check.
void TAutoUpdateManager::SetUpdateMode(TUpdateMode mode)
{
    std::lock_guard lock(FLock);
    FOptions.UpdateMode = mode;
}

TCheckFrequency TAutoUpdateManager::CheckFrequency()
{
    return GetOptions().CheckFrequency;
}

void TAutoUpdateManager::SetCheckFrequency(TCheckFrequency frequency)
{
    std::lock_guard lock(FLock);
    FOptions.CheckFrequency = frequency;
}

QString TAutoUpdateManager::SkipVersion()
{
    return GetOptions().SkipVersion;
}

void TAutoUpdateManager::SetSkipVersion(const QString& version)
{
    std::lock_guard lock(FLock);
    FOptions.SkipVersion = version;
}

TDateTime TAutoUpdateManager::RemindLaterUntil()
{
    return GetOptions().RemindLaterUntil;
}

void TAutoUpdateManager::SetState(TUpdateCheckState state)
{
    if (state == FState)
        return;
    FState = state;
    LogDebug(LogCategory, QStringLiteral("State changed to: %d"), {int(state)});
}

void TAutoUpdateManager::SaveAndFlush()
{
    Persist();
}

void TAutoUpdateManager::Initialize()
{
    if (FInitialized)
        return;
    const TAutoUpdateOptions options = GetOptions();
    LogInfo(LogCategory, T("Auto-update manager initializing. Mode: %s, Frequency: %s"),
            {UpdateModeToString(options.UpdateMode), CheckFrequencyToString(options.CheckFrequency)});
    FInitialized = true;
    Schedule();
}

// Cancels running work without waiting for it. An answer that still arrives is dropped in
// HandleCheckResult because its source is cancelled. Initialize may be called again afterwards.
void TAutoUpdateManager::Shutdown()
{
    if (!FInitialized)
        return;
    LogInfo(LogCategory, T("Auto-update manager shutting down"));
    FPollTimer->stop();
    FStartupDueTick = 0;
    FPeriodicDueTick = 0;
    if (FCheckToken)
        FCheckToken->Cancel();
    if (FAPIClient)
        FAPIClient->Cancel();
    if (FDownloader)
        FDownloader->Cancel();
    FInitialized = false;
}

// Returns the time from which a check is due. With cfOnStartup, 0 means that no further check is
// planned in this run.
TDateTime TAutoUpdateManager::NextCheckDate()
{
    if (FLastCheckDate == 0)
        return Now();
    switch (CheckFrequency())
    {
    case TCheckFrequency::cfOnStartup:
        // Once per start: after this start's check the next one comes with the next start.
        return FCheckedThisStart ? 0 : Now();
    case TCheckFrequency::cfDaily:
        return FLastCheckDate + 1;
    case TCheckFrequency::cfMonthly:
        // Calendar months instead of a fixed number of days: a check on 31 January is followed by
        // one on the last day of February.
        return QDateTimeToDateTime(DateTimeToQDateTime(FLastCheckDate).addMonths(1));
    default:
        return FLastCheckDate + 7;
    }
}

bool TAutoUpdateManager::IsCheckDue()
{
    if (FLastCheckDate == 0)
        return true;
    // Handled apart from the date comparison: NextCheckDate returns 0 once this start's check is
    // done, and Now() >= 0 would make a check due all the time.
    if (CheckFrequency() == TCheckFrequency::cfOnStartup)
        return !FCheckedThisStart;
    return Now() >= NextCheckDate();
}

// Sets the due times anew, so a repeated call, as from DoApply, restarts the delays. Manual mode
// clears both and stops the timer.
void TAutoUpdateManager::Schedule()
{
    const TAutoUpdateOptions options = GetOptions();
    if (options.UpdateMode == TUpdateMode::umManual)
    {
        FPollTimer->stop();
        FStartupDueTick = 0;
        FPeriodicDueTick = 0;
        LogDebug(LogCategory, QStringLiteral("Auto-check disabled (Manual mode)"));
        return;
    }
    // With cfOnStartup the due time is set even if this start's check is already done;
    // StartupTimerFired tests IsCheckDue again and then skips it.
    if (options.CheckFrequency == TCheckFrequency::cfOnStartup || IsCheckDue())
    {
        FStartupDueTick = TickCount() + StartupDelayMs;
        LogDebug(LogCategory, QStringLiteral("Startup check scheduled in %d seconds"), {StartupDelayMs / 1000});
    }
    FPeriodicDueTick = TickCount() + PeriodicIntervalMs;
    FPollTimer->start();
}

void TAutoUpdateManager::PollTimers()
{
    const uint64_t now = TickCount();
    if (FStartupDueTick != 0 && now >= FStartupDueTick)
    {
        // Cleared before the call, so the startup check fires once for each time it is scheduled.
        FStartupDueTick = 0;
        StartupTimerFired();
    }
    if (FPeriodicDueTick != 0 && now >= FPeriodicDueTick)
    {
        // Counted from now and not from the missed due time, so a long pause, such as a suspended
        // machine, leads to one check and not to a burst of them.
        FPeriodicDueTick = now + PeriodicIntervalMs;
        PeriodicTimerFired();
    }
}

void TAutoUpdateManager::StartupTimerFired()
{
    if (UpdateMode() == TUpdateMode::umManual)
        return;
    if (IsCheckDue())
    {
        LogInfo(LogCategory, T("Startup check triggered"));
        CheckForUpdatesSilent();
    }
    else
        LogDebug(LogCategory, QStringLiteral("Startup check skipped. Next check: %s"),
                 {FormatDateTimeText(NextCheckDate())});
}

void TAutoUpdateManager::PeriodicTimerFired()
{
    if (UpdateMode() == TUpdateMode::umManual)
        return;
    // A running check or download and an installer ready to run are left alone. After a failure
    // the last check date is unchanged, so the check is still due and is tried again at the next
    // period.
    if ((FState == TUpdateCheckState::ucsIdle || FState == TUpdateCheckState::ucsError) && IsCheckDue())
    {
        LogInfo(LogCategory, T("Periodic check triggered"));
        CheckForUpdatesSilent();
    }
}

void TAutoUpdateManager::CheckForUpdatesNow()
{
    StartCheck(false);
}

void TAutoUpdateManager::CheckForUpdatesSilent()
{
    StartCheck(true);
}

// Starts one check and returns without waiting for the answer. Silent checks respect the skipped
// version and the reminder; a check asked for by the user does not. A call during a check or a
// download is logged and ignored.
void TAutoUpdateManager::StartCheck(bool silent)
{
    if (FState == TUpdateCheckState::ucsChecking || FState == TUpdateCheckState::ucsDownloading)
    {
        LogWarning(LogCategory, T("Check already in progress"));
        return;
    }
    SetState(TUpdateCheckState::ucsChecking);
    FLastError.clear();
    const QString serviceURL = GetOptions().ServiceURL;
    // The client is reused while its service root stays the same. The temporary client serves to
    // compare roots in the form the client itself gives them, not the raw option text.
    if (!FAPIClient || FAPIClient->ServiceRoot() != TUpdateAPIClient(CheckTimeoutMs, serviceURL).ServiceRoot())
        FAPIClient = std::make_shared<TUpdateAPIClient>(CheckTimeoutMs, serviceURL);
    // A new source for each check: its identity later shows whether an answer belongs to the
    // latest one.
    FCheckToken = std::make_shared<TCancellationTokenSource>();
    // The worker holds its own shared pointers, so the source and the client stay alive even if a
    // later check replaces the members.
    const std::shared_ptr<ICancellationTokenSource> source = FCheckToken;
    const std::shared_ptr<TUpdateAPIClient> client = FAPIClient;
    // The date of the last answer is sent only while its release is still known: otherwise an unchanged
    // answer would leave nothing to offer.
    const QString ifModifiedSince = FLatestRelease.IsValid() ? FLastModified : QString();
    // Runs before the work is queued. If the handler cancels, the source captured above is already
    // cancelled and the worker's answer is discarded.
    if (OnCheckStarted)
        OnCheckStarted(this);
    FCheckTask = StartWaitableOnPool(
        UpdatePool(),
        [this, client, source, silent, ifModifiedSince]
        {
            TUpdateCheckResult result;
            const QString current = GetFileVersionString();
            // An exception is turned into an answer with an error text, so HandleCheckResult still
            // runs and can end the checking state.
            try
            {
                result = client->CheckForUpdates(GetInternalName(), current, ifModifiedSince);
            }
            catch (const std::exception& error)
            {
                LogWarning(LogCategory, T("API call failed: %s"), {ExceptionMessage(error)});
                result.Clear();
                result.ErrorMessage = ExceptionMessage(error);
            }
            // Saves posting an answer nobody wants. HandleCheckResult tests again, because a
            // cancellation can also come between posting and handling.
            if (source->IsCancelled())
                return;
            RunOnMain(this, [this, result, silent, source] { HandleCheckResult(result, silent, source); });
        });
}

// Takes over the worker's answer: stores dates and release, settles the state, and then informs
// the listeners.
void TAutoUpdateManager::HandleCheckResult(const TUpdateCheckResult& answer, bool silent,
                                           const std::shared_ptr<ICancellationTokenSource>& source)
{
    // Drops answers of a cancelled check and of one that a newer check has replaced.
    if (source->IsCancelled() || source != FCheckToken)
        return;
    TUpdateCheckResult result = answer;
    if (result.Success)
    {
        // Moved forward on success alone; a failed check leaves the old date, so it remains due.
        FLastCheckDate = Now();
        FCheckedThisStart = true;
        if (!result.LastModified.isEmpty())
            FLastModified = result.LastModified;
        SaveAndFlush();
        // Unchanged since the last answer: the release offered then is still the one to offer.
        if (result.NotModified && FLatestRelease.IsValid())
        {
            result.HasUpdate = true;
            result.Release = FLatestRelease;
        }
        if (result.HasUpdate)
        {
            // Stored even when a skip or a reminder holds back the notice below, so that
            // DownloadUpdate can still use it.
            FLatestRelease = result.Release;
            const TAutoUpdateOptions options = GetOptions();
            const QString version = FLatestRelease.Version;
            SetState(TUpdateCheckState::ucsIdle);
            // Both exceptions apply to silent checks. With a reminder until day 13.0, a silent
            // check at 12.5 stays quiet and one at 13.0 announces the update.
            if (silent && !options.SkipVersion.isEmpty() && SameVersion(version, options.SkipVersion))
                LogInfo(LogCategory, T("Update %s available but skipped by user"), {version});
            else if (silent && options.RemindLaterUntil > 0 && options.RemindLaterUntil > Now())
                LogInfo(LogCategory, T("Update %s available but remind later active until %s"),
                        {version, FormatDateTimeText(options.RemindLaterUntil)});
            else
            {
                LogInfo(LogCategory, T("Update %s available. Current: %s"), {version, GetFileVersionString()});
                if (silent && OnSilentUpdateAvailable)
                    OnSilentUpdateAvailable(this, version);
            }
        }
        else
        {
            // Forgetting the release also means that the next check sends no date and gets a full
            // answer.
            FLatestRelease.Clear();
            SetState(TUpdateCheckState::ucsIdle);
        }
    }
    else
    {
        // FLatestRelease is kept, so an update found earlier stays on offer after a failed check.
        FLastError = result.ErrorMessage;
        SetState(TUpdateCheckState::ucsError);
        LogDebug(LogCategory, QStringLiteral("Check failed, will retry in 1 hour"));
    }
    // Done before OnCheckCompleted, so its handler already sees the new availability.
    RefreshUpdateAvailable();
    if (OnCheckCompleted)
        OnCheckCompleted(this, result);
}

// An update counts as available when a release is known and is not the skipped version; a reminder
// plays no part. Listeners are called on a change, not on every refresh.
void TAutoUpdateManager::RefreshUpdateAvailable()
{
    const QString skip = GetOptions().SkipVersion;
    const bool available = FLatestRelease.IsValid() && !(!skip.isEmpty() && SameVersion(FLatestRelease.Version, skip));
    if (available == FUpdateAvailable)
        return;
    FUpdateAvailable = available;
    if (OnUpdateAvailableChanged)
        OnUpdateAvailableChanged(this);
}

// Asks the check and the download to stop and does not wait for them. The state becomes idle at
// once, so a new check can start while the old worker is still ending.
void TAutoUpdateManager::CancelOperation()
{
    if (FCheckToken)
        FCheckToken->Cancel();
    if (FAPIClient)
        FAPIClient->Cancel();
    if (FDownloader)
        FDownloader->Cancel();
    SetState(TUpdateCheckState::ucsIdle);
}

QString TAutoUpdateManager::InstallerFileName(const QString& url)
{
    // The name is tested in its decoded form, since an encoded backslash, %5C, would otherwise
    // pass as plain text. An address that ends in a slash has an empty name and gets the fallback.
    const QString name = QUrl(url).fileName(QUrl::FullyDecoded);
    // Only a plain name: no separator, no "." or "..", no control characters.
    const bool plain = !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
                       !name.contains(u'\\') &&
                       std::none_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 32; });
    return plain ? name : FallbackInstallerName;
}

bool TAutoUpdateManager::TransferRunning() const
{
    return FDownloader && FDownloader->IsDownloading();
}

QString TAutoUpdateManager::DownloadFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                     QStringLiteral("/Velmora/Korvane/updates");
    // mkpath also succeeds when the folder already exists, so the tests below must cover a folder
    // that was not made here.
    if (!QDir().mkpath(folder))
        throw Exception(Format(T("Cannot create the folder %s"), {folder}));
    const QFileInfo info(folder);
    // Someone else's folder, or a link to one, would let them swap the installer.
    if (info.isSymLink() || !info.isDir() || info.ownerId() != ::getuid())
        throw Exception(Format(T("The download folder %s is not private"), {folder}));
    // Leaves access to the owner alone, also for a folder created earlier with wider rights.
    // Changing them requires ownership, which has just been tested.
    if (!QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw Exception(Format(T("The download folder %s is not private"), {folder}));
    return folder;
}

// Gathers what the installer must match. It is used for the download and again before the start,
// and the file name comes from the same function that forms the destination path, so the two
// agree.
TInstallerCheck TAutoUpdateManager::InstallerCheckFor(const TReleaseInfo& release) const
{
    TInstallerCheck check;
    check.ExpectedSize = release.InstallerSize;
    check.ExpectedSha256 = release.Sha256;
    check.Signature = release.Signature;
    check.FileName = InstallerFileName(release.InstallerURL);
    check.Version = release.Version;
    check.Expires = release.Expires;
    check.CurrentVersion = GetFileVersionString();
    return check;
}

// Downloads the installer of the known release; the result arrives in DownloadCompleted. Without a
// valid release, or during another download, the call is logged and has no effect.
void TAutoUpdateManager::DownloadUpdate()
{
    if (!FLatestRelease.IsValid())
    {
        LogWarning(LogCategory, T("No valid release to download"));
        return;
    }
    if (FState == TUpdateCheckState::ucsDownloading)
    {
        LogWarning(LogCategory, T("Download already in progress"));
        return;
    }
    SetState(TUpdateCheckState::ucsDownloading);
    FDownloadedFilePath.clear();
    // A later check may replace FLatestRelease while the installer waits. InstallUpdate must
    // verify the file against the release it came from, so that release is kept.
    FDownloadedRelease = FLatestRelease;
    QString destination;
    try
    {
        destination = DownloadFolder() + u'/' + InstallerFileName(FLatestRelease.InstallerURL);
    }
    catch (const std::exception& error)
    {
        // A folder that cannot be used is reported in the same way as a failed transfer, but
        // before this method returns.
        DownloadCompleted(QString(), false, ExceptionMessage(error));
        return;
    }
    // Created at the first download and used again for later ones, so the callbacks are connected
    // once.
    if (!FDownloader)
    {
        FDownloader = std::make_unique<TUpdateDownloader>();
        FDownloader->OnProgress = [this](QObject*, const TDownloadProgress& progress)
        {
            if (OnDownloadProgress)
                OnDownloadProgress(this, progress);
        };
        FDownloader->OnCompleted = [this](QObject*, const QString& path, bool success, const QString& error)
        { DownloadCompleted(path, success, error); };
    }
    FDownloader->Download(FLatestRelease.InstallerURL, destination, InstallerCheckFor(FLatestRelease));
}

// Common end of a download. The path and the state are set before the callback, so a handler may
// call InstallUpdate straight away. On failure the path is empty and InstallUpdate refuses to run.
void TAutoUpdateManager::DownloadCompleted(const QString& filePath, bool success, const QString& error)
{
    if (success)
    {
        FDownloadedFilePath = filePath;
        SetState(TUpdateCheckState::ucsReadyToInstall);
        LogInfo(LogCategory, T("Download completed: %s"), {filePath});
    }
    else
    {
        FDownloadedFilePath.clear();
        FLastError = error;
        SetState(TUpdateCheckState::ucsError);
        LogError(LogCategory, T("Download failed: %s"), {error});
    }
    if (OnDownloadCompleted)
        OnDownloadCompleted(this, filePath, success, error);
}

// Verifies the downloaded file once more and opens it with the system's handler. True means that
// the installer was started, not that it has finished; on failure after the first test the state
// becomes ucsError and FLastError holds the reason.
bool TAutoUpdateManager::InstallUpdate()
{
    if (FDownloadedFilePath.isEmpty() || !QFileInfo::exists(FDownloadedFilePath))
    {
        LogError(LogCategory, T("No downloaded installer to run"));
        return false;
    }
    const auto fail = [this](const QString& message)
    {
        FLastError = message;
        SetState(TUpdateCheckState::ucsError);
        return false;
    };
    // The file may have waited for hours: it is checked again right before it is opened.
    QString error;
    if (!VerifyInstallerFile(FDownloadedFilePath, InstallerCheckFor(FDownloadedRelease), error))
    {
        LogError(LogCategory, T("The installer was refused: %s"), {error});
        // The refused file and its path are both dropped, so another attempt needs a new download.
        QFile::remove(FDownloadedFilePath);
        FDownloadedFilePath.clear();
        return fail(error);
    }
    LogInfo(LogCategory, T("Starting installer: %s"), {FDownloadedFilePath});
    uint32_t code = 0;
    if (!platform::Shell()->OpenDocument(FDownloadedFilePath.toStdString(), code))
    {
        const QString message = Format(T("The installer could not be started: %s"), {EOSError(code).Message()});
        LogError(LogCategory, message);
        return fail(message);
    }
    // Reached after a successful start, so a failure leaves the window open. The window may refuse
    // to close; the result is true all the same.
    if (FParentForm)
        FParentForm->close();
    return true;
}

void TAutoUpdateManager::SkipCurrentVersion()
{
    if (!FLatestRelease.IsValid())
        return;
    {
        std::lock_guard lock(FLock);
        FOptions.SkipVersion = FLatestRelease.Version;
        // The reminder goes too, or it would also hold back the notice of a newer version.
        FOptions.RemindLaterUntil = 0;
    }
    // The inner block has released FLock by now; RefreshUpdateAvailable below reads the options
    // again through GetOptions.
    SaveAndFlush();
    LogInfo(LogCategory, T("Version %s will be skipped"), {FLatestRelease.Version});
    RefreshUpdateAvailable();
}

void TAutoUpdateManager::RemindLater()
{
    // From day 100.5 this gives 103.5; silent checks stay quiet until then, whichever version they
    // find.
    TDateTime until = Now() + RemindLaterDays;
    {
        std::lock_guard lock(FLock);
        FOptions.RemindLaterUntil = until;
    }
    SaveAndFlush();
    LogInfo(LogCategory, T("Reminder set for %s"), {FormatDateTimeText(until)});
}

// Lifts both restrictions in memory, without saving them here. A known release that was skipped
// becomes available again at once, and the listeners are told.
void TAutoUpdateManager::ResetSkipAndRemind()
{
    {
        std::lock_guard lock(FLock);
        FOptions.SkipVersion.clear();
        FOptions.RemindLaterUntil = 0;
    }
    RefreshUpdateAvailable();
}

void TAutoUpdateManager::SetupUI(QWidget* form)
{
    // Removes an earlier bar first, so a second call replaces it instead of adding another.
    CleanupUI();
    FParentForm = form;
    FInfoBar = new TUpdateInfoBar(form);
    // OnDismissClick is left unset: dismissing hides the bar, and the next silent check that
    // offers an update shows it again.
    FInfoBar->OnUpdateClick = [this] { ShowReleaseDialog(FLatestRelease, FParentForm); };
    OnSilentUpdateAvailable = [this](QObject*, const QString& version)
    {
        if (FInfoBar)
            FInfoBar->Show(version);
    };
    LogDebug(LogCategory, QStringLiteral("UI components initialized"));
}

// Has to run before the manager goes away, because the bar's callback captures this. Either
// pointer may already be null if the form was destroyed first; deleting null does nothing.
void TAutoUpdateManager::CleanupUI()
{
    if (!FInfoBar && !FParentForm)
        return;
    delete FInfoBar.data();
    FInfoBar = nullptr;
    FParentForm = nullptr;
    OnSilentUpdateAvailable = nullptr;
    LogDebug(LogCategory, QStringLiteral("UI components cleaned up"));
}
