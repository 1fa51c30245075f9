// Runs the real program offscreen in a data folder of its own, with file logging on, for the tests of
// what happens around its start and its end.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "Logging.Types.h"

namespace ProgramRunSupport
{
inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True once a log file below the folder holds the text.
inline bool LogHolds(const QString& folder, const QByteArray& text)
{
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        if (ReadAll(files.next()).contains(text))
            return true;
    return false;
}

// True once the process has a handler of its own for the signal (the caught-signals mask of /proc/<pid>/status):
// from then on the signal reaches the program's code instead of ending the process.
inline bool CatchesSignal(qint64 pid, int signal)
{
    const QByteArray status = ReadAll(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith("SigCgt:"))
        {
            bool ok = false;
            const qulonglong caught = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (caught & (1ULL << (signal - 1))) != 0;
        }
    return false;
}

// One home for one or more program runs: the data folder with an "options.ini" that logs to a folder
// outside it, so a read-only data folder does not stop the log.
class TProgramHome
{
public:
    TProgramHome()
    {
        DataFolder = FTemp.filePath(QStringLiteral("data/Velmora/Korvane"));
        LogFolder = FTemp.filePath(QStringLiteral("logs"));
        QDir().mkpath(DataFolder);
        OptionsPath = DataFolder + QStringLiteral("/options.ini");
        WriteOptions({});
    }
    // "options.ini" with the logging section and the extra lines.
    void WriteOptions(const QByteArray& extra)
    {
        QFile options(OptionsPath);
        if (options.open(QIODevice::WriteOnly | QIODevice::Truncate))
            options.write(QStringLiteral("[Logging]\r\nFileEnabled=1\r\nFileMinLevel=%1\r\nFilePath=%2\r\n")
                              .arg(int(TLogLevel::llInfo))
                              .arg(LogFolder)
                              .toUtf8() +
                          extra);
    }
    std::unique_ptr<QProcess> Start(const QStringList& arguments = {}) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), FTemp.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), FTemp.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), FTemp.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FTemp.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("KORVANE_NETWORK"), QStringLiteral("loopback"));
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(environment);
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(QStringLiteral(KORVANE_PROGRAM_PATH), arguments);
        return program;
    }
    // Waits for the count-th start line of the log.
    bool WaitForStart(int count = 1) const
    {
        return QTest::qWaitFor([&] { return StartLines() >= count; }, 60000);
    }
    // The program's own start lines, written once the window is there (worker threads log "started" too).
    int StartLines() const
    {
        static const QRegularExpression started(QStringLiteral("Korvane [0-9.]+ started"));
        int lines = 0;
        QDirIterator files(LogFolder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            for (auto match = started.globalMatch(QString::fromUtf8(ReadAll(files.next()))); match.hasNext();
                 match.next())
                ++lines;
        return lines;
    }
    bool LogHolds(const QByteArray& text) const { return ProgramRunSupport::LogHolds(LogFolder, text); }

    QString DataFolder;
    QString LogFolder;
    QString OptionsPath;

private:
    QTemporaryDir FTemp;
};
} // namespace ProgramRunSupport
