// Writing a file whole or not at all. The bytes go to a temporary file beside the target, which replaces the
// target only when every write, the flush and the rename succeeded; on any failure the old file stays as it
// was and EFileWriteError tells the user which file, why and that the old one was kept. QSaveFile alone is not enough:
// its commit() reports success after a buffered write failed in the final flush (a full disk), leaving an empty or cut
// file in place of the old.
#pragma once

#include "Common.Exception.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <functional>

// A file that could not be written. Made by TAtomicFile, its message says it whole, for the user: which file,
// why in plain words, and that the previous file was kept (FileSaveFailureText).
class EFileWriteError : public Exception
{
public:
    // A failure told in words of the caller's own.
    explicit EFileWriteError(const QString& message) : Exception(message) {}
    // errorCode: the system's error number (0 when unknown); systemText: the system's own words for it.
    EFileWriteError(const QString& fileName, int errorCode, const QString& systemText, bool previousKept);

    const QString& FileName() const { return FFileName; }
    int ErrorCode() const { return FErrorCode; }
    // Why, in plain words ("The disk is full").
    const QString& Reason() const { return FReason; }

private:
    // The reason already in words; the last argument only tells this constructor from the public one.
    EFileWriteError(const QString& fileName, int errorCode, const QString& reason, bool previousKept, int);

    QString FFileName;
    int FErrorCode = 0;
    QString FReason;
};

// Why a file could not be written, in plain words: "The disk is full" for ENOSPC, and the like for a disk
// quota, a read-only file system, a refused permission and the other common causes; otherwise the
// system's text, or "The system gave no reason" without one.
QString FileWriteReasonText(int errorCode, const QString& systemText);
// The reason a file device failed, in those words; savedErrno: errno right after the failing call, or 0.
QString FileWriteReasonOf(const QFileDevice& file, int savedErrno = 0);
// "Couldn't save "<file>": <reason>. The previous file was kept." (or "No file was written." when there was
// none), the file in the system's notation. Every save that fails tells it so.
QString FileSaveFailureText(const QString& fileName, const QString& reason, bool previousKept);

class TAtomicFile
{
public:
    // Opens the temporary file; throws EFileWriteError when it cannot be created.
    explicit TAtomicFile(const QString& fileName);
    // Without Commit the temporary file is removed and the target left alone.
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // Appends the bytes; throws EFileWriteError unless all were taken.
    void Write(const QByteArray& bytes);
    void Write(const char* data, qsizetype size);
    // For writers that take a device (an image encoder): check their result, then Commit.
    QIODevice& Device() { return FFile; }
    // Flushes, checks every error the device met and renames the file over the target; throws
    // EFileWriteError (and keeps the old file) when any of it failed.
    void Commit();
    // Gives up: the temporary file goes, the target stays.
    void Cancel();
    // For writers that take the device and report only that they failed: gives up and raises the device's
    // error as Write would.
    [[noreturn]] void FailWithDeviceError();

private:
    // savedErrno: errno right after the call that failed.
    [[noreturn]] void Fail(int savedErrno);
    [[noreturn]] void Raise(int savedErrno);

    QString FFileName;
    QSaveFile FFile;
    bool FDone = false;
    bool FTargetExisted = false;
};

// Writes the bytes to the file through a TAtomicFile.
void WriteFileAtomically(const QString& fileName, const QByteArray& bytes);
