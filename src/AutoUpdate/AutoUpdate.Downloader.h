// Fetches an offered installer into a temporary file on a worker thread, reports progress at most twice
// a second, checks the file against the release (offer, size, SHA-256, signature) and only then moves it
// to its final name. The outcome is reported once, on the main thread, unless the download was cancelled.
#pragma once

#include "AutoUpdate.Signature.h"
#include "AutoUpdate.Types.h"
#include "Common.CancellationToken.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

using TOnDownloadProgress = std::function<void(QObject* sender, const TDownloadProgress& progress)>;
using TOnDownloadCompleted =
    std::function<void(QObject* sender, const QString& filePath, bool success, const QString& error)>;

class TUpdateDownloader : public QObject
{
    Q_OBJECT

public:
    TUpdateDownloader();
    // Cancels a running download and waits for its worker to let go.
    ~TUpdateDownloader() override;

    // Starts a download and returns at once; refused with a warning while one runs.
    void Download(const QString& url, const QString& destPath, const TInstallerCheck& check);
    void Cancel();
    bool IsDownloading() const;
    void WaitFor(int timeoutMs);
    bool WasCancelled() const;

    void SetOnProgress(TOnDownloadProgress handler) { OnProgress = std::move(handler); }
    void SetOnCompleted(TOnDownloadCompleted handler) { OnCompleted = std::move(handler); }

    // Raised on the main thread with no sender, never after Cancel.
    TOnDownloadProgress OnProgress;
    TOnDownloadCompleted OnCompleted;

private:
    void Transfer(const QString& url, const QString& destPath, const TInstallerCheck& check,
                  const std::shared_ptr<ICancellationToken>& token);

    TSerialOperationManager FOperationManager;
    std::shared_ptr<ICancellationToken> FCurrentToken;
    QFuture<void> FTask;
};
