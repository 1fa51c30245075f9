/*
 * Appends each batch of log records to the current day's file and keeps the folder within its size
 * and count limits. Write builds the whole batch in memory, appends it in one open and close, then
 * measures the file; at the size limit it calls RotateFile, which renames the file and then runs
 * CleanupOldFiles. Write holds FLock throughout, so rotation and cleanup run under it too, and the
 * getters that take it wait for a batch in progress. TLogFormatter supplies the text for each
 * format, and the extension chosen in the constructor ties naming, counting and cleanup to one
 * format.
 */
#include "Logging.Writer.File.h"

#include "Common.DateTime.h"
#include "Common.DebugOutput.h"
#include "Common.Format.h"
#include "Common.JsonWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace LoggingWriterFile
{
const QByteArray Utf8Bom("\xEF\xBB\xBF");
const QByteArray LineEnd("\r\n");

QByteArray HeaderBytes(TLogFileFormat format)
{
    QByteArray bytes = TLogFormatter::GetFileHeader(format).toUtf8();
    // A format without a header gets no line end either; otherwise its files would begin with a
    // blank line.
    if (!bytes.isEmpty())
        bytes += LineEnd;
    return bytes;
}

TJsonWriteOptions FileJsonOptions()
{
    TJsonWriteOptions options;
    options.EscapeNonAscii = true;
    options.LastPlainChar = 0x7F;
    options.UpperCaseHex = true;
    return options;
}
} // namespace LoggingWriterFile

using namespace LoggingWriterFile;

// The accepted range follows the order of the enumerators: 1 gives lffText and 2 lffJSON, while -1
// or 3 falls back to lffCSV. A new enumerator needs a higher bound here.
TLogFileFormat LogFileFormatFromInt(int value)
{
    return (value >= 0 && value <= 2) ? static_cast<TLogFileFormat>(value) : TLogFileFormat::lffCSV;
}

// Counting and cleanup select files by this extension, so writers of different formats can share a
// folder and prefix without counting or deleting each other's files.
QString LogFileExtension(TLogFileFormat format)
{
    switch (format)
    {
    case TLogFileFormat::lffCSV:
        return QStringLiteral(".csv");
    case TLogFileFormat::lffJSON:
        return QStringLiteral(".json");
    default:
        return QStringLiteral(".log");
    }
}

QString TLogFormatter::GetFileHeader(TLogFileFormat format)
{
    switch (format)
    {
    case TLogFileFormat::lffCSV:
        return TLogRecord::CSVHeader();
    case TLogFileFormat::lffJSON:
        return QStringLiteral("[");
    default:
        return QString();
    }
}

QString TLogFormatter::GetFileFooter(TLogFileFormat format)
{
    return format == TLogFileFormat::lffJSON ? QStringLiteral("]") : QString();
}

QString TLogFormatter::FormatRecord(const TLogRecord& record, TLogFileFormat format)
{
    switch (format)
    {
    case TLogFileFormat::lffCSV:
        return record.ToCSV();
    case TLogFileFormat::lffJSON:
        return JsonToString(record.ToJSON(), FileJsonOptions());
    default:
        return record.ToString();
    }
}

// The size is widened to 64 bits before the multiplication, since 2048 MB times 1048576 already
// exceeds the 32-bit range. A limit of 5 MB becomes 5242880 bytes.
TFileLogWriter::TFileLogWriter(const QString& logPath, int32_t maxFileSizeMB, int32_t maxFiles,
                               const QString& filePrefix, TLogFileFormat fileFormat)
    : FLogPath(logPath), FFilePrefix(filePrefix), FFileFormat(fileFormat), FExtension(LogFileExtension(fileFormat)),
      FMaxFileSize(int64_t(maxFileSizeMB) * 1048576), FMaxFiles(maxFiles)
{
    if (QFileInfo(FLogPath).isDir())
        return;
    std::error_code code;
    std::filesystem::create_directories(std::filesystem::path(FLogPath.toStdU16String()), code);
    // An error is ignored when the folder exists all the same, for example because another process
    // created it in the meantime.
    if (code && !QFileInfo(FLogPath).isDir())
        throw ELogFileError(Format(QStringLiteral("%s: \"%s\""), {QString::fromLocal8Bit(code.message()), FLogPath}));
    if (!QFileInfo(FLogPath).isDir())
        throw ELogFileError(Format(QStringLiteral("Couldn't create the log folder \"%s\""), {FLogPath}));
}

int64_t TFileLogWriter::CurrentFileSize()
{
    std::lock_guard guard(FLock);
    return FCurrentFileSize;
}

int64_t TFileLogWriter::TotalBytesWritten()
{
    std::lock_guard guard(FLock);
    return FTotalBytesWritten;
}

// Asks the disk, while CurrentFileSize returns the size remembered from the last batch. The path
// is fetched first, so FLock is not held during the file access.
int64_t TFileLogWriter::GetCurrentFileSize()
{
    const QString path = GetCurrentFilePath();
    if (path.isEmpty())
        return 0;
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

QString TFileLogWriter::GetCurrentFilePath()
{
    std::lock_guard guard(FLock);
    return FCurrentFilePath;
}

// Rotated files count as well, since they keep the prefix and the extension.
int TFileLogWriter::GetLogFileCount() const
{
    const QString begin = FFilePrefix + u'_';
    int count = 0;
    for (const QString& name : QDir(FLogPath).entryList({u'*' + FExtension}, QDir::Files | QDir::Hidden | QDir::System))
        if (name.startsWith(begin))
            ++count;
    return count;
}

QString TFileLogWriter::DailyFilePath(const QString& date) const
{
    return QDir(FLogPath).filePath(Format(QStringLiteral("%s_%s%s"), {FFilePrefix, date, FExtension}));
}

QString TFileLogWriter::RotatedFilePath(const QString& date, int number) const
{
    return QDir(FLogPath).filePath(Format(QStringLiteral("%s_%s_%d%s"), {FFilePrefix, date, number, FExtension}));
}

void TFileLogWriter::Write(const TLogRecordArray& records)
{
    if (IsShutDown())
        return;
    std::lock_guard guard(FLock);

    // The date is read per batch, so the first batch after midnight starts the new day's file.
    const QString date = LocalNow().date().toString(QStringLiteral("yyyyMMdd"));
    const QString path = DailyFilePath(date);
    FCurrentFilePath = path;

    // Taken before the file is opened, because opening for append creates a missing file; the
    // header and the growth count both depend on the earlier state.
    const QFileInfo before(path);
    const bool existed = before.exists();
    const int64_t sizeBefore = existed ? before.size() : 0;

    QByteArray bytes;
    if (!existed)
    {
        bytes += Utf8Bom;
        bytes += HeaderBytes(FFileFormat);
    }
    // JSON records after the first of a file start with a comma, so the file followed by "]" is one
    // well-formed array, whichever batch or run appended each record.
    bool firstJsonRecord = !existed || sizeBefore <= Utf8Bom.size() + HeaderBytes(FFileFormat).size();
    for (const TLogRecord* record : records)
    {
        if (FFileFormat == TLogFileFormat::lffJSON)
        {
            // The byte order mark, "[" and the line end make 6 bytes, so a file of 6 bytes holds
            // no record yet and its next one gets no comma. In a longer file the comma opens the
            // new record's line.
            if (!firstJsonRecord)
                bytes += ',';
            firstJsonRecord = false;
        }
        bytes += TLogFormatter::FormatRecord(*record, FFileFormat).toUtf8();
        bytes += LineEnd;
    }

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw ELogFileError(Format(QStringLiteral("Cannot open file \"%s\". %s"), {path, file.errorString()}));
    // The flush hands QFile's buffer to the system here, so that a full disk shows up as an
    // exception; close returns no result.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw ELogFileError(Format(QStringLiteral("Cannot write file \"%s\". %s"), {path, file.errorString()}));
    file.close();

    // A new QFileInfo is needed, because the earlier one caches what it read before the append.
    const QFileInfo after(path);
    if (after.exists())
    {
        FCurrentFileSize = after.size();
        // Growth is measured on disk and so includes the byte order mark and header: a file going
        // from 1000 to 1500 bytes adds 500.
        const int64_t growth = FCurrentFileSize - sizeBefore;
        if (growth > 0)
            FTotalBytesWritten += growth;
    }
    // The limit is tested after the append, so a file may exceed it by part of a batch, but a
    // batch is never split between two files.
    if (FCurrentFileSize >= FMaxFileSize || (after.exists() && after.size() >= FMaxFileSize))
        RotateFile(date);
}

// Takes the first free number: with _1 and _2 present the file becomes _3. The date comes from
// Write, so the new name keeps the file's own day even if midnight passes meanwhile.
void TFileLogWriter::RotateFile(const QString& date)
{
    int number = 1;
    while (QFileInfo::exists(RotatedFilePath(date, number)))
        ++number;
    QFile current(FCurrentFilePath);
    if (current.exists())
    {
        // FCurrentFilePath keeps the daily name, and the next batch starts a new file there. After
        // a failed rename the file simply grows on, and the next batch tries again.
        if (current.rename(RotatedFilePath(date, number)))
            FCurrentFileSize = 0;
        else
            DebugOutput(QStringLiteral("Failed to rotate log file: ") + current.errorString());
    }
    CleanupOldFiles();
}

// Errors are only reported, never thrown, because the batch that led here is already on disk.
void TFileLogWriter::CleanupOldFiles()
{
    try
    {
        const QFileInfoList entries =
            QDir(FLogPath).entryInfoList({u'*' + FExtension}, QDir::Files | QDir::Hidden | QDir::System);
        // A quick exit: this counts files of every prefix, so if the total is within the limit,
        // this prefix's share is too.
        if (entries.size() <= FMaxFiles)
            return;

        struct TCandidate
        {
            QDateTime LastWrite;
            QString Path;
        };
        std::vector<TCandidate> candidates;
        const QString begin = FFilePrefix + u'_';
        for (const QFileInfo& entry : entries)
        {
            if (!entry.fileName().startsWith(begin))
                continue;
            const QDateTime lastWrite = entry.lastModified();
            if (!lastWrite.isValid())
            {
                DebugOutput(QStringLiteral("Log file cleanup error: ") +
                            Format(QStringLiteral("Couldn't read the last-write time of \"%s\""), {entry.filePath()}));
                // A file without a readable time is neither deleted nor counted towards the limit.
                continue;
            }
            candidates.push_back({lastWrite, entry.filePath()});
        }

        const int64_t keep = std::max<int64_t>(FMaxFiles, 0);
        if (int64_t(candidates.size()) <= keep)
            return;
        std::sort(candidates.begin(), candidates.end(),
                  [](const TCandidate& a, const TCandidate& b) { return a.LastWrite < b.LastWrite; });
        // With a limit of 3 and 5 candidates the excess is 2, and the two oldest at the front are
        // deleted. A negative limit acts as 0.
        const int64_t excess = int64_t(candidates.size()) - keep;
        for (int64_t i = 0; i < excess; ++i)
        {
            QFile file(candidates[size_t(i)].Path);
            if (!file.remove())
                DebugOutput(QStringLiteral("Failed to delete log file: ") + file.errorString());
        }
    }
    catch (const std::exception& e)
    {
        DebugOutput(QStringLiteral("Failed to cleanup old log files: ") + ExceptionMessage(e));
    }
}
