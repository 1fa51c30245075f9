/*
 * Writes a file through a QSaveFile, so the target changes only in the final rename, and turns a
 * failure into an EFileWriteError worded for the user. The order is open in the constructor, any
 * number of writes, then Commit; leaving without Commit discards the temporary file. FDone marks
 * the end by success, failure or cancel, after which Write and Commit throw. The constructor,
 * Write and Commit clear errno before the device call and read it right after a failure, because
 * ErrorCodeOf weighs it against the device's message.
 */
#include "Common.AtomicFile.h"

#include "Common.Format.h"
#include "LangChanger.Core.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace CommonAtomicFile
{
// The causes told in plain words.
constexpr int WordedErrors[] = {ENOSPC, EDQUOT, EROFS,   EACCES,       EPERM, EFBIG,
                                EIO,    ENOENT, ENOTDIR, ENAMETOOLONG, EISDIR};

bool IsWorded(int code)
{
    return std::find(std::begin(WordedErrors), std::end(WordedErrors), code) != std::end(WordedErrors);
}

// The error number behind the device's error: the one whose system text the device's message carries,
// else errno as read right after the failing call when it is one of the worded causes; 0 when unknown.
int ErrorCodeOf(const QFileDevice& file, int savedErrno)
{
    const QString text = file.errorString();
    if (savedErrno != 0 && text.contains(qt_error_string(savedErrno)))
        return savedErrno;
    // The message can name the cause when errno does not: with errno 0 and a message carrying the
    // system text of ENOSPC, this returns ENOSPC.
    for (const int code : WordedErrors)
        if (text.contains(qt_error_string(code)))
            return code;
    // An errno that neither matches the message nor is worded becomes 0, so FileWriteReasonText
    // falls back to the device's text.
    return IsWorded(savedErrno) ? savedErrno : 0;
}

QString SystemTextOf(const QFileDevice& file)
{
    // Without an error errorString() still answers a placeholder, so an empty text is passed on
    // instead.
    return file.error() == QFileDevice::NoError ? QString() : file.errorString();
}
} // namespace CommonAtomicFile

QString FileWriteReasonText(int errorCode, const QString& systemText)
{
    switch (errorCode)
    {
    case ENOSPC:
        return TLangChanger::T(QStringLiteral("The disk is full"));
    case EDQUOT:
        return TLangChanger::T(QStringLiteral("Your disk quota is used up"));
    case EROFS:
        return TLangChanger::T(QStringLiteral("The disk is read-only"));
    case EACCES:
    case EPERM:
        return TLangChanger::T(QStringLiteral("You have no permission to write there"));
    case EFBIG:
        return TLangChanger::T(QStringLiteral("The file is too large for the disk"));
    case EIO:
        return TLangChanger::T(QStringLiteral("The disk reported a write error"));
    case ENOENT:
    case ENOTDIR:
        return TLangChanger::T(QStringLiteral("The folder does not exist"));
    case ENAMETOOLONG:
        return TLangChanger::T(QStringLiteral("The file name is too long"));
    case EISDIR:
        return TLangChanger::T(QStringLiteral("A folder of that name is in the way"));
    default:
        break;
    }
    QString text = systemText.trimmed();
    if (text.isEmpty() || text == QLatin1String("Unknown error"))
        return TLangChanger::T(QStringLiteral("The system gave no reason"));
    return text;
}

QString FileWriteReasonOf(const QFileDevice& file, int savedErrno)
{
    return FileWriteReasonText(CommonAtomicFile::ErrorCodeOf(file, savedErrno), CommonAtomicFile::SystemTextOf(file));
}

QString FileSaveFailureText(const QString& fileName, const QString& reason, bool previousKept)
{
    // The sentence sets its own full stop after the reason, so the reason texts carry none. A
    // relative name is shown as the absolute path it resolves to.
    return Format(TLangChanger::T(previousKept ? QStringLiteral("Couldn't save \"%s\": %s. The previous file was kept.")
                                               : QStringLiteral("Couldn't save \"%s\": %s. No file was written.")),
                  {QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()), reason});
}

EFileWriteError::EFileWriteError(const QString& fileName, int errorCode, const QString& systemText, bool previousKept)
    : EFileWriteError(fileName, errorCode, FileWriteReasonText(errorCode, systemText), previousKept, 0)
{
}

EFileWriteError::EFileWriteError(const QString& fileName, int errorCode, const QString& reason, bool previousKept, int)
    : Exception(FileSaveFailureText(fileName, reason, previousKept)), FFileName(fileName), FErrorCode(errorCode),
      FReason(reason)
{
}

// FTargetExisted is recorded before any write, because it decides whether a later failure says
// that the previous file was kept.
TAtomicFile::TAtomicFile(const QString& fileName)
    : FFileName(fileName), FFile(fileName), FTargetExisted(QFileInfo::exists(fileName))
{
    errno = 0;
    if (!FFile.open(QIODevice::WriteOnly))
    {
        const int savedErrno = errno;
        FDone = true;
        // Raise and not Fail, as no temporary file is open to cancel. The throw leaves the
        // constructor, so ~TAtomicFile does not run.
        Raise(savedErrno);
    }
}

TAtomicFile::~TAtomicFile()
{
    if (!FDone)
        FFile.cancelWriting(); // the temporary file is removed when FFile goes
}

void TAtomicFile::Raise(int savedErrno)
{
    throw EFileWriteError(FFileName, CommonAtomicFile::ErrorCodeOf(FFile, savedErrno),
                          CommonAtomicFile::SystemTextOf(FFile), FTargetExisted);
}

void TAtomicFile::Fail(int savedErrno)
{
    // The device's error goes with the cancel: read it first.
    const int code = CommonAtomicFile::ErrorCodeOf(FFile, savedErrno);
    const QString systemText = CommonAtomicFile::SystemTextOf(FFile);
    FFile.cancelWriting();
    FDone = true;
    throw EFileWriteError(FFileName, code, systemText, FTargetExisted);
}

void TAtomicFile::Write(const char* data, qsizetype size)
{
    if (FDone)
        throw EFileWriteError(QStringLiteral("The file is closed"));
    errno = 0;
    // A short count is a failure just like -1. A size of 0 or less writes nothing.
    if (size > 0 && FFile.write(data, size) != size)
        Fail(errno);
}

void TAtomicFile::Write(const QByteArray& bytes)
{
    Write(bytes.constData(), bytes.size());
}

void TAtomicFile::Commit()
{
    if (FDone)
        throw EFileWriteError(QStringLiteral("The file is closed"));
    // A failure of a buffered write shows only here: commit() would close the file, drop the error and
    // rename the cut file over the old one.
    errno = 0;
    if (!FFile.flush() || FFile.error() != QFileDevice::NoError)
        Fail(errno);
    // Set before commit(), which ends the file whether it succeeds or not: the destructor must not
    // cancel afterwards, and a failure goes through Raise.
    FDone = true;
    errno = 0;
    if (!FFile.commit())
        Raise(errno);
}

void TAtomicFile::FailWithDeviceError()
{
    if (FDone)
        throw EFileWriteError(QStringLiteral("The file is closed"));
    Fail(errno);
}

void TAtomicFile::Cancel()
{
    if (FDone)
        return;
    FFile.cancelWriting();
    FDone = true;
}

void WriteFileAtomically(const QString& fileName, const QByteArray& bytes)
{
    // Empty bytes still replace the target, with an empty file.
    TAtomicFile file(fileName);
    file.Write(bytes);
    file.Commit();
}
