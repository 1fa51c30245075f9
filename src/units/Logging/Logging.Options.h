// The logging settings: the logger's minimum level and whether, where and how the log goes to files.
#pragma once

#include "Logging.Logger.h"
#include "Logging.Writer.File.h"
#include "Settings.Storage.h"

#include <QList>
#include <QString>

#include <cstdint>

// The data folder's "Logs"; the user's application-data folder's "Logs" while the data folder is unset.
QString GetDefaultLogPath();

struct TLoggingOptions
{
    static constexpr int32_t MinFileMaxSizeMB = 1;
    static constexpr int32_t MaxFileMaxSizeMB = 1000;
    static constexpr int32_t MinFileMaxFiles = 1;
    static constexpr int32_t MaxFileMaxFiles = 100;

    TLogLevel MinLevel = TLogLevel::llInfo;
    bool FileEnabled = false;
    TLogLevel FileMinLevel = TLogLevel::llError;
    QString FilePath; // empty: the default log folder
    TLogFileFormat FileFormat = TLogFileFormat::lffCSV;
    QString FilePrefix = QStringLiteral("log");
    int32_t FileMaxSizeMB = 10;
    int32_t FileMaxFiles = 10;

    void SetDefaults();
    // Keeps the file size within 1-1000 MB and the file count within 1-100, the ranges the options
    // page offers: a count below 1 would delete every log file, the current one included, at each rotation.
    void Normalize();
    // Starts from the defaults; levels and formats outside their enumerations read as llDebug and lffCSV.
    void LoadFromStorage(ISettingsStorage& storage, const QString& section);
    void SaveToStorage(ISettingsStorage& storage, const QString& section) const;

    // Empty with file logging off; otherwise a filtered writer holding the file level in front of a
    // new file writer. Throws when the log folder cannot be created.
    QList<ILogWriterPtr> CreateWriters() const;
    // Sets the global minimum level, removes the installed file chain (shutting it down) and installs
    // the one CreateWriters builds. Throws as CreateWriters does, after the old chain is gone.
    void ApplyToLogger() const;
};
