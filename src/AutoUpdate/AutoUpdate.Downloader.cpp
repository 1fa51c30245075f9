/*
 * Runs one installer download at a time on the update pool. Download takes a fresh cancellation
 * token and queues Transfer, which vets the address and the offer, streams the body into a .tmp
 * file beside the target, verifies it and renames it. The token is the state shared between the
 * threads: the caller cancels it, the worker tests it between steps, and the handlers posted to
 * the main thread test it again before calling out. Unless cancelled, a failure inside Transfer,
 * thrown or not, ends as an error text for OnCompleted.
 */
#include "AutoUpdate.Downloader.h"

#include "AutoUpdate.Http.h"
#include "Common.DateTime.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.Math.h"
#include "Common.RunOnMain.h"
#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace AutoUpdateDownloader
{
const QString LogCategory = QStringLiteral("AutoUpdate");
// Qt restarts this limit whenever bytes move, so it bounds a silent connection and not the length
// of the whole download.
constexpr int TransferTimeoutMs = 30000;
// No installer is this large; a body that passes it is not one.
constexpr int64_t MaxInstallerBytes = int64_t(4) * 1024 * 1024 * 1024;
constexpr int64_t ProgressIntervalMs = 500;

QString T(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}

// Cleanup is best effort: a failed removal is only logged, so it can't replace the error that led
// here.
void RemoveTemporary(const QString& path)
{
    if (QFile::exists(path) && !QFile::remove(path))
        LogDebug(LogCategory, QStringLiteral("Temp file cleanup error: %s"), {path});
}
} // namespace AutoUpdateDownloader

using namespace AutoUpdateDownloader;

TUpdateDownloader::TUpdateDownloader() = default;

TUpdateDownloader::~TUpdateDownloader()
{
    // The worker uses this object through its captured pointer, so the members must outlive it.
    // Without the cancel, the wait would last for the rest of the transfer.
    FOperationManager.CancelCurrent();
    FTask.waitForFinished();
}

bool TUpdateDownloader::IsDownloading() const
{
    return IsTaskActive(FTask);
}

// Polls every 5 ms and gives up at the deadline with the transfer still running, so check
// IsDownloading afterwards. A timeout of 0 doesn't sleep, and -1 waits without limit.
void TUpdateDownloader::WaitFor(int timeoutMs)
{
    if (!FTask.isValid())
        return;
    const QDeadlineTimer deadline(timeoutMs);
    while (IsTaskActive(FTask) && !deadline.hasExpired())
        QThread::msleep(5);
}

// Answers for the latest download: false before the first one, and after Cancel true until
// Download takes a new token.
bool TUpdateDownloader::WasCancelled() const
{
    return FCurrentToken && FCurrentToken->IsCancelled();
}

// Only signals the token. The worker stops when it next tests it, so a new Download may still be
// refused for a moment.
void TUpdateDownloader::Cancel()
{
    FOperationManager.CancelCurrent();
}

void TUpdateDownloader::Download(const QString& url, const QString& destPath, const TInstallerCheck& check)
{
    if (IsDownloading())
    {
        LogWarning(LogCategory, T("Download already in progress"));
        return;
    }
    FCurrentToken = FOperationManager.StartNew();
    LogInfo(LogCategory, T("Starting download: %s to %s"), {url, destPath});
    // The worker gets its own reference to the token, as FCurrentToken is replaced by the next
    // download.
    const std::shared_ptr<ICancellationToken> token = FCurrentToken;
    FTask = StartWaitableOnPool(UpdatePool(),
                                [this, url, destPath, check, token] { Transfer(url, destPath, check, token); });
}

void TUpdateDownloader::Transfer(const QString& url, const QString& destPath, const TInstallerCheck& check,
                                 const std::shared_ptr<ICancellationToken>& token)
{
    const QString temp = destPath + QStringLiteral(".tmp");
    bool ok = false;
    QString error;
    try
    {
        const QUrl address(url, QUrl::StrictMode);
        QString reason;
        // Both checks come before the folder and the file are created, so a refused address or
        // offer writes nothing to disk.
        if (!IsAllowedUpdateAddress(address, reason))
            throw Exception(reason);
        if (!CheckReleaseOffer(check, reason))
            throw Exception(reason);
        if (!QDir().mkpath(QFileInfo(destPath).absolutePath()))
            throw Exception(Format(T("Cannot create the folder %s"), {QFileInfo(destPath).absolutePath()}));
        QFile file(temp);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Exception(file.errorString());
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        TDownloadProgress progress;
        progress.StartTime = Now();
        QElapsedTimer sinceReport;
        sinceReport.start();
        int64_t lastBytes = 0;
        THttpGet request;
        request.Url = address;
        request.TimeoutMs = TransferTimeoutMs;
        request.Sink = &file;
        // One byte over a known size is enough to know it does not fit.
        request.MaxBodyBytes = check.ExpectedSize >= 1 ? check.ExpectedSize + 1 : MaxInstallerBytes;
        request.IsCancelled = [token] { return token->IsCancelled(); };
        // Called by HttpGet on the worker after a chunk is stored; returning false aborts the
        // transfer.
        request.OnProgress = [&](int64_t total, int64_t received)
        {
            if (token->IsCancelled())
                return false;
            progress.TotalBytes = total;
            progress.DownloadedBytes = received;
            const int64_t spanMs = sinceReport.elapsed();
            // At most two reports a second, the first half a second after the start.
            if (spanMs < ProgressIntervalMs)
                return true;
            // The speed covers the time since the last report, not the whole download: 1,000,000
            // new bytes in 500 ms give 2,000,000 bytes a second. The early return above keeps
            // spanMs at 500 or more, so the divisor is never zero.
            progress.SpeedBytesPerSec = RoundHalfEven(double(received - lastBytes) * 1000.0 / double(spanMs));
            sinceReport.restart();
            lastBytes = received;
            // The main thread gets a copy, since the worker goes on changing progress.
            const TDownloadProgress report = progress;
            RunOnMain(this,
                      [this, token, report]
                      {
                          if (!token->IsCancelled() && OnProgress)
                              OnProgress(nullptr, report);
                      });
            return true;
        };
        const THttpAnswer answer = HttpGet(request);
        // Closing flushes the buffered bytes, so the size and the verification see what was
        // written, and no open handle blocks the rename or removal on Windows.
        file.close();
        // The order of these tests matters: a cancel can also look like a transport error, and a
        // body that is too long also fills Error. Without a known size that case falls through to
        // the general error text.
        if (token->IsCancelled())
        {
            error = T("Download cancelled");
            LogInfo(LogCategory, T("Download cancelled by user"));
        }
        else if (answer.TooLong && check.ExpectedSize >= 1)
        {
            // With 1000 bytes expected the limit is 1001: a body of 1001 gets past this branch and
            // is left to VerifyInstallerFile, while one of 1002 stops the transfer.
            error = T("Integrity check failed: the downloaded file size is unexpected");
            LogError(LogCategory, T("Integrity check failed: expected %d bytes, got %d"),
                     {check.ExpectedSize, QFileInfo(temp).size()});
        }
        else if (!answer.Error.isEmpty())
            throw Exception(answer.Error);
        else if (answer.Status != 200)
        {
            error = Format(T("HTTP error %d: %s"), {answer.Status, answer.StatusText});
            LogError(LogCategory, T("Download failed: %s"), {error});
        }
        else
        {
            ok = true;
            LogInfo(LogCategory, T("Download completed successfully. Size: %d bytes"), {QFileInfo(temp).size()});
        }
        if (ok && !token->IsCancelled())
            ok = VerifyInstallerFile(temp, check, error);
        // A file that was not verified to the end is never kept, also after a late cancel.
        if (ok && !token->IsCancelled())
        {
            // QFile::rename doesn't overwrite, so an earlier file has to go first. It is touched
            // only once the new one is verified, so a failed check leaves it in place.
            if (QFile::exists(destPath) && !QFile::remove(destPath))
                throw Exception(Format(T("Cannot replace %s"), {destPath}));
            if (!QFile::rename(temp, destPath))
                throw Exception(Format(T("Cannot move the download to %s"), {destPath}));
        }
        else
            RemoveTemporary(temp);
    }
    catch (const std::exception& failure)
    {
        // The QFile is local to the try block and so already closed here, which lets Windows
        // delete the temporary.
        ok = false;
        error = ExceptionMessage(failure);
        LogError(LogCategory, T("Download exception: %s"), {error});
        RemoveTemporary(temp);
    }
    // A cancel that comes after the rename also reports nothing, though the file stays at
    // destPath.
    if (token->IsCancelled())
        return;
    const bool success = ok;
    RunOnMain(this,
              [this, token, success, destPath, error]
              {
                  // A cancel can arrive between the worker's last test and this call, hence the
                  // second test.
                  if (token->IsCancelled() || !OnCompleted)
                      return;
                  if (success)
                      OnCompleted(nullptr, destPath, true, QString());
                  else
                      OnCompleted(nullptr, QString(), false, error);
              });
}
