#include "Common.AtomicFile.h"

namespace CommonAtomicFile
{
QString ReasonOf(const QFileDevice& file)
{
    const QString reason = file.errorString();
    return reason.isEmpty() || file.error() == QFileDevice::NoError ? QStringLiteral("Write error") : reason;
}
} // namespace CommonAtomicFile

TAtomicFile::TAtomicFile(const QString& fileName) : FFile(fileName)
{
    if (!FFile.open(QIODevice::WriteOnly))
    {
        FDone = true;
        throw EFileWriteError(CommonAtomicFile::ReasonOf(FFile));
    }
}

TAtomicFile::~TAtomicFile()
{
    if (!FDone)
        FFile.cancelWriting(); // the temporary file is removed when FFile goes
}

void TAtomicFile::Fail(const QString& reason)
{
    FFile.cancelWriting();
    FDone = true;
    throw EFileWriteError(reason);
}

void TAtomicFile::Write(const char* data, qsizetype size)
{
    if (FDone)
        throw EFileWriteError(QStringLiteral("The file is closed"));
    if (size > 0 && FFile.write(data, size) != size)
        Fail(CommonAtomicFile::ReasonOf(FFile));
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
    if (!FFile.flush() || FFile.error() != QFileDevice::NoError)
        Fail(CommonAtomicFile::ReasonOf(FFile));
    FDone = true;
    if (!FFile.commit())
        throw EFileWriteError(CommonAtomicFile::ReasonOf(FFile));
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
    TAtomicFile file(fileName);
    file.Write(bytes);
    file.Commit();
}
