// The log on disk: one file a day in a log folder, in one of three line formats, moved aside under a
// running number when it reaches its size limit, with the oldest files deleted beyond a count.
#pragma once

#include "Common.Exception.h"
#include "Logging.Logger.h"

#include <QString>

#include <cstdint>

KORVANE_DECLARE_EXCEPTION(ELogFileError, Exception)

enum class TLogFileFormat
{
    lffCSV,
    lffText,
    lffJSON
};

// 0..2 give that format; anything else gives lffCSV.
TLogFileFormat LogFileFormatFromInt(int value);
// ".csv", ".json", or ".log" for text and any other value.
QString LogFileExtension(TLogFileFormat format);

class TLogFormatter
{
public:
    // The first line of a new file: the CSV column names, "[" for JSON, nothing for text.
    static QString GetFileHeader(TLogFileFormat format);
    // The closing line of a JSON file; no writer appends it, since later batches and runs append.
    static QString GetFileFooter(TLogFileFormat format);
    // One record as a line of the format, without the line end.
    static QString FormatRecord(const TLogRecord& record, TLogFileFormat format);
};

// Every batch opens, appends and closes the day's file, so other programs may read the files
// between batches and nothing stays open. Runs on the logger's writer thread.
class TFileLogWriter : public TLogWriter
{
public:
    // Creates the folder with its missing parents; a folder that cannot be created throws ELogFileError.
    TFileLogWriter(const QString& logPath, int32_t maxFileSizeMB, int32_t maxFiles, const QString& filePrefix,
                   TLogFileFormat fileFormat);

    void Write(const TLogRecordArray& records) override;

    const QString& LogPath() const { return FLogPath; }
    const QString& FilePrefix() const { return FFilePrefix; }
    TLogFileFormat FileFormat() const { return FFileFormat; }
    int64_t MaxFileSize() const { return FMaxFileSize; }
    int32_t MaxFiles() const { return FMaxFiles; }
    int64_t CurrentFileSize();
    int64_t TotalBytesWritten();

    // The size on disk of the current file; 0 when there is none.
    int64_t GetCurrentFileSize();
    // The file the last batch went to; empty before the first batch.
    QString GetCurrentFilePath();
    // Files of this prefix ("<prefix>_", case-sensitive) and this format's extension in the folder.
    int GetLogFileCount() const;
    // Nothing is buffered between batches.
    void FlushBuffer() {}

private:
    QString DailyFilePath(const QString& date) const;
    QString RotatedFilePath(const QString& date, int number) const;
    void RotateFile(const QString& date);
    void CleanupOldFiles();

    const QString FLogPath;
    const QString FFilePrefix;
    const TLogFileFormat FFileFormat;
    const QString FExtension;
    const int64_t FMaxFileSize;
    const int32_t FMaxFiles;
    // Guarded by FLock.
    QString FCurrentFilePath;
    int64_t FCurrentFileSize = 0;
    int64_t FTotalBytesWritten = 0;
};
