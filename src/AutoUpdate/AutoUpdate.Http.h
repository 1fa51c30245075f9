// The update service's HTTP: one blocking GET on a worker thread (its own network manager and event
// loop), bounded by an inactivity time-out, a body limit and a cancellation test, and the rule for which
// addresses it may reach.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>

class QIODevice;

struct THttpAnswer
{
    int Status = 0; // 0 when no answer arrived
    QString StatusText;
    QByteArray Body; // empty when the body went to a sink
    QString LastModified;
    QString Error; // transport failure; empty when an answer arrived
    bool Aborted = false;
    bool TooLong = false; // the body passed MaxBodyBytes
};

struct THttpGet
{
    QUrl Url;
    QList<QPair<QByteArray, QByteArray>> Headers;
    int TimeoutMs = 30000;                  // without a byte in this time the request fails
    int64_t MaxBodyBytes = 4 * 1024 * 1024; // a longer body aborts the request
    QIODevice* Sink = nullptr;              // receives the body instead of Body when set
    // Called as bytes arrive (total from Content-Length or -1, received so far); false aborts.
    std::function<bool(int64_t total, int64_t received)> OnProgress;
    // Tested every 50 ms and at every progress step; true aborts.
    std::function<bool()> IsCancelled;
};

// Runs the request to its end on the calling thread (never the GUI thread).
THttpAnswer HttpGet(const THttpGet& request);

// 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackHost(const QString& host);
// The release service and installer addresses: https, or http to a loopback host; with the loopback-only
// network of tests and scripts, loopback hosts alone. False with a translated reason.
bool IsAllowedUpdateAddress(const QUrl& url, QString& reason);
