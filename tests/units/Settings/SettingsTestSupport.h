// Helpers shared by the settings tests: fixture files, raw file bytes and a log capture.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <mutex>

#include "Logging.Logger.h"

namespace SettingsTests
{
inline QString FixturePath(const QString& name)
{
    return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/fixtures/") + name;
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Routes the global logger into a list for the life of the object; Lines() drains it first.
class TLogCapture
{
public:
    TLogCapture()
    {
        FinalizeLogging();
        TLoggerTimings fast;
        fast.PopTimeout = std::chrono::milliseconds(10);
        InitializeLogging(fast);
        SetLogLevel(TLogLevel::llDebug);
        FWriter = std::make_shared<TWriter>();
        Logger()->AddWriter(FWriter);
    }
    ~TLogCapture() { FinalizeLogging(); }

    // "LEVEL Category: message" lines, after every queued record has been written.
    QStringList Lines()
    {
        FinalizeLogging();
        std::lock_guard guard(FWriter->Lock);
        return FWriter->Lines;
    }

private:
    struct TWriter : TLogWriter
    {
        void Write(const TLogRecordArray& records) override
        {
            std::lock_guard guard(Lock);
            for (const TLogRecord* r : records)
                Lines.append(LogLevelName(r->Level()) + u' ' + r->Category() + u": " + r->Message());
        }
        std::mutex Lock;
        QStringList Lines;
    };
    std::shared_ptr<TWriter> FWriter;
};
} // namespace SettingsTests
