// Writing a file whole or not at all. The bytes go to a temporary file beside the target, which replaces the
// target only when every write, the flush and the rename succeeded; on any failure the old file stays as it
// was and EFileWriteError tells why. QSaveFile alone is not enough: its commit() reports success after a
// buffered write failed in the final flush (a full disk), leaving an empty or cut file in place of the old.
#pragma once

#include "Common.Exception.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <functional>

// A file that could not be written; the message is the system's reason.
KORVANE_DECLARE_EXCEPTION(EFileWriteError, Exception)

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

private:
    [[noreturn]] void Fail(const QString& reason);

    QSaveFile FFile;
    bool FDone = false;
};

// Writes the bytes to the file through a TAtomicFile.
void WriteFileAtomically(const QString& fileName, const QByteArray& bytes);
