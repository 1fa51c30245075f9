/*
 * Asks the release service for its list and turns the answer into one TUpdateCheckResult.
 * CheckForUpdates builds the address, has it approved, sends the request and sorts the outcome
 * into cancelled, not modified, update, no update or failure; exceptions derived from
 * std::exception end up as an error message in the result. Cancel only sets an atomic flag, which
 * the running check polls, so it can come from another thread. The failure text last logged is
 * kept under a lock of its own, and a successful check clears it.
 */
#include "AutoUpdate.APIClient.h"

#include "AutoUpdate.Http.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.VersionInfo.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"

namespace AutoUpdateAPIClient
{
const QString LogCategory = QStringLiteral("AutoUpdate");
const QString ReleasesPath = QStringLiteral("/api/v2/releases/");

QString T(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}

// Several newer releases: the first one's notes become the notes of all of them, each under its version.
QString MergedNotes(const QList<const TReleaseInfo*>& newer)
{
    QStringList lines;
    // The list must hold at least one release, as newer[0] is read unchecked. Releases 2.1 and 2.0
    // give "Version 2.1", a blank line, its notes, a blank line, "Version 2.0", a blank line and
    // its notes.
    lines << Format(QStringLiteral("Version %s"), {newer[0]->Version}) << QString() << newer[0]->Description;
    for (qsizetype i = 1; i < newer.size(); ++i)
        lines << QString() << Format(QStringLiteral("Version %s"), {newer[i]->Version}) << QString()
              << newer[i]->Description;
    QString text;
    for (const QString& line : lines)
        text += line + u'\n';
    return text;
}
} // namespace AutoUpdateAPIClient

using namespace AutoUpdateAPIClient;

TUpdateAPIClient::TUpdateAPIClient(int timeoutMs, const QString& serviceRoot)
    : FTimeout(timeoutMs), FServiceRoot(serviceRoot)
{
    // ReleasesPath brings its own leading slash, so all trailing ones go: a root ending in "//"
    // would otherwise give three in a row.
    while (FServiceRoot.endsWith(u'/'))
        FServiceRoot.chop(1);
}

QString TUpdateAPIClient::UserAgent()
{
    return Format(QStringLiteral("%s/%s (Linux)"), {GetProductName(), GetFileVersionString()});
}

QString TUpdateAPIClient::ReleaseQueryUrl(const QString& productSku, const QString& currentVersion) const
{
    return Format(QStringLiteral("%s?product__sku=%s&current_version=%s"),
                  {QString(FServiceRoot + ReleasesPath), productSku, currentVersion});
}

void TUpdateAPIClient::Cancel()
{
    FCancelled.exchange(1);
}

bool TUpdateAPIClient::IsCancelled() const
{
    return FCancelled.load() != 0;
}

bool TUpdateAPIClient::IsBusy() const
{
    return FBusy.load() != 0;
}

TUpdateCheckResult TUpdateAPIClient::CheckForUpdates(const QString& productSku, const QString& currentVersion,
                                                     const QString& ifModifiedSince)
{
    TUpdateCheckResult result;
    // Clears the flag left by an earlier cancelled check; only a Cancel made after this line stops
    // the new one.
    FCancelled.exchange(0);
    FBusy.exchange(1);
    const QString url = ReleaseQueryUrl(productSku, currentVersion);
    LogDebug(LogCategory, QStringLiteral("Checking for updates: %s"), {url});
    // The common exit for both cancel tests. It resets FBusy, which a plain return would leave at
    // 1, and it logs nothing, so the last logged failure stays as it is.
    const auto cancelledResult = [this, &result]
    {
        result.ErrorMessage = T("Operation cancelled");
        FBusy.exchange(0);
        return result;
    };
    if (IsCancelled())
        return cancelledResult();
    try
    {
        const QUrl address(url, QUrl::StrictMode);
        QString reason;
        // A refused address takes the same way as a failed request: the reason is thrown and
        // becomes the result's error message.
        if (!IsAllowedUpdateAddress(address, reason))
            throw Exception(reason);
        THttpGet request;
        request.Url = address;
        request.TimeoutMs = FTimeout;
        request.Headers = {
            {"User-Agent", UserAgent().toUtf8()}, {"Accept-Charset", "utf-8"}, {"Accept", "application/json"}};
        // The header is sent only when the caller has a date; it is what lets the server answer
        // 304 instead of sending the list.
        if (!ifModifiedSince.isEmpty())
            request.Headers.append({"If-Modified-Since", ifModifiedSince.toLatin1()});
        request.IsCancelled = [this] { return IsCancelled(); };
        const THttpAnswer answer = HttpGet(request);
        // Comes before the error test, so that a request broken off by Cancel is reported as
        // cancelled and not logged as a failure.
        if (IsCancelled())
            return cancelledResult();
        if (!answer.Error.isEmpty())
            throw Exception(answer.Error);
        result.LastModified = answer.LastModified;
        if (answer.Status == 304)
        {
            result.Success = true;
            result.NotModified = true;
            LogInfo(LogCategory, T("No updates (304 Not Modified). Current version: %s"), {currentVersion});
        }
        else if (answer.Status == 200)
        {
            result.Success = true;
            const QList<TReleaseInfo> releases = ParseReleaseList(answer.Body);
            // Holds pointers into releases, which must therefore stay alive and unchanged until
            // the chosen release has been copied into the result.
            QList<const TReleaseInfo*> newer;
            for (const TReleaseInfo& release : releases)
                if (release.IsValid() && release.IsNewerThan(currentVersion))
                    newer << &release;
            if (newer.isEmpty())
                LogInfo(LogCategory, T("No updates available. Current version: %s"), {currentVersion});
            else
            {
                // The service lists the newest first: the first newer release is offered.
                result.Release = *newer[0];
                if (newer.size() > 1)
                    result.Release.Description = MergedNotes(newer);
                result.HasUpdate = true;
                LogInfo(LogCategory, T("Update available. Current: %s, Latest: %s (%d releases)"),
                        {currentVersion, result.Release.Version, int(newer.size())});
            }
        }
        else
        {
            result.ErrorMessage = Format(T("Server returned status %d: %s"), {answer.Status, answer.StatusText});
            LogFailure(T("Update check failed: %s"), result.ErrorMessage);
        }
    }
    catch (const std::exception& error)
    {
        // Success may already be true here, because it is set before the list is parsed.
        result.Success = false;
        result.ErrorMessage = ExceptionMessage(error);
        LogFailure(T("Update check exception: %s"), result.ErrorMessage);
    }
    if (result.Success)
    {
        // Forgetting the last failure after a success lets the same failure be logged again when
        // it returns later.
        std::lock_guard lock(FLogLock);
        FLastLoggedFailure.clear();
    }
    FBusy.exchange(0);
    return result;
}

void TUpdateAPIClient::LogFailure(const QString& format, const QString& message)
{
    // The template counts too: a failed answer and a failed request with the same words are two failures.
    const QString logged = format + u'\n' + message;
    {
        // The lock covers just the comparison and the assignment; the logger is called after it
        // has been released.
        std::lock_guard lock(FLogLock);
        if (logged == FLastLoggedFailure)
            return;
        FLastLoggedFailure = logged;
    }
    LogWarning(LogCategory, format, {message});
}
