/*
 * Performs a blocking GET on top of Qt's asynchronous network classes and decides which addresses
 * may be asked. HttpGet runs a local event loop until the reply finishes, passes the chunks to a
 * sink or collects them in the answer, and folds limits, cancels and transport failures into one
 * THttpAnswer. It doesn't call IsAllowedUpdateAddress itself, so a caller has to run that check
 * first, as the downloader does.
 */
#include "AutoUpdate.Http.h"

#include "Common.Format.h"
#include "LangChanger.Core.h"
#include "NetworkUtils.Transport.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace AutoUpdateHttp
{
// Where a request went, as a user reads it: the host (and a port other than the scheme's), never the path
// and query with the product and version in it.
QString ServerName(const QUrl& url)
{
    // QUrl::port gives -1 when the address names no port, so only an explicit one is added, as in
    // "host:8443".
    return url.port() > 0 ? url.host() + u':' + QString::number(url.port()) : url.host();
}

// The transport's failure in words: the common ones say what to look at, the rest keep the network
// library's text without the request's address.
QString TransportErrorText(QNetworkReply::NetworkError error, QString text, const QUrl& url)
{
    const QString server = ServerName(url);
    switch (error)
    {
    case QNetworkReply::HostNotFoundError:
        return Format(TLangChanger::T(QStringLiteral(
                          "The update server %s wasn't found: the computer may be offline, or its name doesn't "
                          "resolve.")),
                      {server});
    case QNetworkReply::ConnectionRefusedError:
        return Format(TLangChanger::T(QStringLiteral("The update server %s refused the connection.")), {server});
    case QNetworkReply::TimeoutError:
        return Format(TLangChanger::T(QStringLiteral("The update server %s didn't answer in time.")), {server});
    default:
        break;
    }
    // The library's text may spell the address encoded or decoded, so more than one form is looked
    // for.
    for (const QUrl::FormattingOptions options :
         {QUrl::FormattingOptions(QUrl::FullyEncoded), QUrl::FormattingOptions(QUrl::PrettyDecoded),
          QUrl::FormattingOptions(QUrl::FullyDecoded)})
        text.replace(url.toString(options), server);
    return text;
}
} // namespace AutoUpdateHttp

using namespace AutoUpdateHttp;

THttpAnswer HttpGet(const THttpGet& request)
{
    THttpAnswer answer;
    QNetworkAccessManager manager;
    QNetworkRequest networkRequest(request.Url);
    networkRequest.setTransferTimeout(request.TimeoutMs);
    // A redirect may not leave https for http.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& [name, value] : request.Headers)
        networkRequest.setRawHeader(name, value);

    // The manager is the reply's parent. Declared after it, the reply is destroyed first, so it
    // isn't deleted twice.
    std::unique_ptr<QNetworkReply> reply(manager.get(networkRequest));
    QEventLoop loop;
    int64_t received = 0;
    bool tooLong = false;
    bool sinkFailed = false;
    const auto cancelled = [&request] { return request.IsCancelled && request.IsCancelled(); };
    // Aborting makes the reply emit finished, which ends the loop below; the flags set beforehand
    // keep the real cause.
    const auto abort = [&]
    {
        answer.Aborted = true;
        reply->abort();
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop,
                     [&]
                     {
                         const QByteArray chunk = reply->readAll();
                         // Counting comes before storing, so the chunk that crosses the limit is
                         // dropped whole: with a limit of 1001 and 1000 bytes stored, a chunk of
                         // 500 makes 1500 and aborts. A body of exactly the limit passes.
                         received += chunk.size();
                         if (received > request.MaxBodyBytes)
                         {
                             tooLong = true;
                             abort();
                             return;
                         }
                         if (request.Sink)
                         {
                             // A short write, as on a full disk, ends the transfer; the text is
                             // taken from the sink after the loop.
                             if (request.Sink->write(chunk) != chunk.size())
                             {
                                 sinkFailed = true;
                                 abort();
                                 return;
                             }
                         }
                         else
                             answer.Body += chunk;
                         const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                         // Without a Content-Length header the total is reported as -1, meaning
                         // unknown.
                         const int64_t total = length.isValid() ? length.toLongLong() : -1;
                         if (cancelled() || (request.OnProgress && !request.OnProgress(total, received)))
                             abort();
                     });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // readyRead stays quiet while connecting or while the server is silent, so cancelling is also
    // polled every 50 ms.
    QTimer cancelPoll;
    cancelPoll.setInterval(50);
    QObject::connect(&cancelPoll, &QTimer::timeout, &loop,
                     [&]
                     {
                         if (cancelled())
                             abort();
                     });
    cancelPoll.start();
    // A reply that has already finished won't emit the signal again, and the loop would never end.
    if (!reply->isFinished())
        loop.exec();
    cancelPoll.stop();

    // Stays 0 when no HTTP response arrived; the error handling below relies on that.
    answer.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.StatusText = QString::fromUtf8(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    answer.LastModified = QString::fromLatin1(reply->rawHeader("Last-Modified"));
    answer.TooLong = tooLong;
    // The causes found here go first, because abort also leaves an error on the reply that would
    // hide them. Qt reports a status such as 404 as an error too, so once a status is known Error
    // stays empty and the caller judges by Status. A cancel after that point shows only in
    // Aborted.
    if (tooLong)
        answer.Error = TLangChanger::T(QStringLiteral("The answer is longer than expected"));
    else if (sinkFailed)
        answer.Error = request.Sink->errorString();
    else if (reply->error() != QNetworkReply::NoError && answer.Status == 0)
        answer.Error = TransportErrorText(reply->error(), reply->errorString(), request.Url);
    if (answer.Aborted && answer.Error.isEmpty() && answer.Status == 0)
        answer.Error = TLangChanger::T(QStringLiteral("Operation cancelled"));
    return answer;
}

bool IsLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Only literal addresses parse, such as ::1; other names give a null address and count as not
    // loopback, without a lookup.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Fills reason only when it returns false. Plain http passes for a loopback host alone; https
// passes for other hosts too, unless the network is limited to loopback.
bool IsAllowedUpdateAddress(const QUrl& url, QString& reason)
{
    const QString scheme = url.scheme().toLower();
    const bool loopback = IsLoopbackHost(url.host());
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https" && scheme != u"http"))
    {
        // The query, user info and fragment are cut from the message, as they may carry product
        // details or credentials.
        reason = Format(TLangChanger::T(QStringLiteral("The address is not an http or https address: %s")),
                        {url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment)});
        return false;
    }
    if (scheme == u"http" && !loopback)
    {
        reason = Format(TLangChanger::T(QStringLiteral("The update service must be reached over https: %s")),
                        {ServerName(url)});
        return false;
    }
    if (IsLoopbackOnlyNetwork() && !loopback)
    {
        reason = Format(TLangChanger::T(QStringLiteral("Only loopback addresses may be reached on this network: %s")),
                        {ServerName(url)});
        return false;
    }
    return true;
}
