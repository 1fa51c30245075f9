// A small HTTP server on a loopback port for the update tests: it runs in a thread of its own (the client
// under test blocks its caller), answers each path with a scripted response, can send a body slowly in
// chunks, and records every request's head.
#pragma once

#include "AutoUpdate.Signature.h"
#include "Common.TsanHandOff.h"
#include "TestThreads.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSslConfiguration>
#include <QSslServer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <future>
#include <memory>

#include <sodium.h>

namespace UpdateTests
{
struct TScriptedResponse
{
    int Status = 200;
    QByteArray Reason = "OK";
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    int ChunkBytes = 0;   // > 0: the body goes out in chunks of this size
    int ChunkDelayMs = 0; // between the chunks
};

class TUpdateTestServer
{
public:
    // With a TLS configuration the server speaks https.
    explicit TUpdateTestServer(const QSslConfiguration* tls = nullptr)
    {
        FThread.start();
        if (tls)
        {
            auto* server = new QSslServer;
            server->setSslConfiguration(*tls);
            FServer = server;
        }
        else
            FServer = new QTcpServer;
        FScheme = tls ? QStringLiteral("https") : QStringLiteral("http");
        FServer->moveToThread(&FThread);
        RunOnServerThread(
            [this, tls]
            {
                FServer->listen(QHostAddress::LocalHost, 0);
                if (tls)
                    QObject::connect(static_cast<QSslServer*>(FServer), &QSslServer::pendingConnectionAvailable,
                                     FServer, [this] { Accept(); });
                else
                    QObject::connect(FServer, &QTcpServer::newConnection, FServer, [this] { Accept(); });
            });
    }
    ~TUpdateTestServer()
    {
        RunOnServerThread([this] { delete FServer; });
        FThread.quit();
        if (!FThread.wait(QDeadlineTimer(TestSupport::BackgroundWaitLimit)))
            TestSupport::AbortRunningTest("the test server's thread did not end");
    }

    QString Root() const { return QStringLiteral("%1://127.0.0.1:%2").arg(FScheme).arg(FServer->serverPort()); }
    void Set(const QByteArray& path, const TScriptedResponse& response)
    {
        QMutexLocker lock(&FLock);
        FResponses.insert(path, response);
    }
    // Request heads in order of arrival ("GET ... HTTP/1.1\r\nHeader: value\r\n...").
    QList<QByteArray> Requests() const
    {
        QMutexLocker lock(&FLock);
        return FRequests;
    }
    // The value of one header of a recorded request; empty when it was not sent.
    static QByteArray Header(const QByteArray& head, const QByteArray& name)
    {
        for (const QByteArray& line : head.split('\n'))
        {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return QByteArray();
    }

private:
    // Runs fn on the server's thread and waits for it. A blocking queued call would do the same, but Qt's queue
    // is not instrumented: the hand-off carries the caller's state to the thread and the promise brings the
    // thread's writes back, both where the thread sanitizer sees them.
    template <typename Fn> void RunOnServerThread(Fn fn)
    {
        std::promise<void> done;
        QMetaObject::invokeMethod(FServer,
                                  HandOff(
                                      [&fn, &done]
                                      {
                                          fn();
                                          done.set_value();
                                      }),
                                  Qt::QueuedConnection);
        if (done.get_future().wait_for(TestSupport::BackgroundWaitLimit) != std::future_status::ready)
            TestSupport::AbortRunningTest("the test server's thread did not run a call");
    }

    void Accept()
    {
        while (QTcpSocket* socket = FServer->nextPendingConnection())
        {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket, buffer]
                             {
                                 buffer->append(socket->readAll());
                                 const int end = int(buffer->indexOf("\r\n\r\n"));
                                 if (end < 0)
                                     return;
                                 const QByteArray head = buffer->left(end);
                                 buffer->clear();
                                 Answer(socket, head);
                             });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void Answer(QTcpSocket* socket, const QByteArray& head)
    {
        const QByteArray target = head.split(' ').value(1);
        const QByteArray path = target.split('?').value(0);
        TScriptedResponse response;
        {
            QMutexLocker lock(&FLock);
            FRequests << head;
            response = FResponses.value(path, TScriptedResponse{404, "Not Found", {}, "missing", 0, 0});
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.Status) + ' ' + response.Reason + "\r\n";
        for (const auto& [name, value] : response.Headers)
            out += name + ": " + value + "\r\n";
        if (response.Status != 304)
            out += "Content-Length: " + QByteArray::number(response.Body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        socket->write(out);
        if (response.Status == 304)
        {
            socket->disconnectFromHost();
            return;
        }
        if (response.ChunkBytes <= 0)
        {
            socket->write(response.Body);
            socket->disconnectFromHost();
            return;
        }
        auto* timer = new QTimer(socket);
        auto offset = std::make_shared<qsizetype>(0);
        const QByteArray body = response.Body;
        const int chunk = response.ChunkBytes;
        QObject::connect(timer, &QTimer::timeout, socket,
                         [socket, timer, offset, body, chunk]
                         {
                             socket->write(body.mid(*offset, chunk));
                             *offset += chunk;
                             if (*offset >= body.size())
                             {
                                 timer->stop();
                                 socket->disconnectFromHost();
                             }
                         });
        timer->start(response.ChunkDelayMs);
    }

    QThread FThread;
    QTcpServer* FServer = nullptr;
    QString FScheme;
    mutable QMutex FLock;
    QHash<QByteArray, TScriptedResponse> FResponses;
    QList<QByteArray> FRequests;
};

// A release key pair of the test's own, trusted while alive.
class TTestReleaseKey
{
public:
    TTestReleaseKey()
    {
        if (sodium_init() < 0)
            return;
        FPublic.resize(crypto_sign_PUBLICKEYBYTES);
        FSecret.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(FPublic.data()),
                            reinterpret_cast<unsigned char*>(FSecret.data()));
        FPrevious = SetTrustedReleaseKey(FPublic);
    }
    ~TTestReleaseKey() { SetTrustedReleaseKey(FPrevious); }

    // The base64 signature of the installer bytes for the release the check describes.
    QString Sign(const QByteArray& content, const TInstallerCheck& check) const
    {
        crypto_sign_state state;
        crypto_sign_init(&state);
        const QByteArray message = content + SignatureTrailer(check);
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_final_create(&state, reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                                 reinterpret_cast<const unsigned char*>(FSecret.constData()));
        return QString::fromLatin1(signature.toBase64());
    }

private:
    QByteArray FPublic;
    QByteArray FSecret;
    QByteArray FPrevious;
};

inline QString Sha256Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}
} // namespace UpdateTests
