// The one request to the vendor's release service: which releases are newer than the running version,
// and which of them to offer.
#pragma once

#include "AutoUpdate.Types.h"

#include <QString>

#include <atomic>
#include <mutex>

class IUpdateChecker
{
public:
    virtual ~IUpdateChecker() = default;
    virtual TUpdateCheckResult CheckForUpdates(const QString& productSku, const QString& currentVersion,
                                               const QString& ifModifiedSince) = 0;
    virtual void Cancel() = 0;
    virtual bool IsBusy() const = 0;
};

class TUpdateAPIClient : public IUpdateChecker
{
public:
    // serviceRoot: scheme and host in front of "/api/v2/releases/" (the update option).
    TUpdateAPIClient(int timeoutMs, const QString& serviceRoot);

    // Blocking; for a worker thread.
    TUpdateCheckResult CheckForUpdates(const QString& productSku, const QString& currentVersion,
                                       const QString& ifModifiedSince) override;
    // Thread-safe; looked at before and after the request, and while it runs.
    void Cancel() override;
    bool IsCancelled() const;
    bool IsBusy() const override;

    QString ServiceRoot() const { return FServiceRoot; }
    // "%s?product__sku=%s&current_version=%s" of the release list address and the two values as they stand.
    QString ReleaseQueryUrl(const QString& productSku, const QString& currentVersion) const;
    // "Korvane/01.00 (Linux)".
    static QString UserAgent();

private:
    // A failure goes to the log as a warning, in the words of format ("%s": the message), when it differs
    // from the last one logged: an offline machine retrying every hour writes it once, not at every check.
    void LogFailure(const QString& format, const QString& message);

    int FTimeout;
    QString FServiceRoot;
    std::atomic<int> FCancelled{0};
    std::atomic<int> FBusy{0};
    std::mutex FLogLock;
    QString FLastLoggedFailure;
};
