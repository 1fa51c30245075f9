/*
 * Keeps the logging settings in step with the settings storage and turns them into the logger's
 * writers. Loading resets the record, reads each value and clamps the numbers; ApplyToLogger then
 * replaces the installed chain with the one CreateWriters builds from the record.
 */
#include "Logging.Options.h"

#include "Common.Defaults.h"
#include "Logging.Writer.Filtered.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>

QString GetDefaultLogPath()
{
    QString base = AppDataDir;
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Drops trailing separators so that the join below does not double them: "/data//" gives
    // "/data/Logs". The size test stops at one character.
    while (base.size() > 1 && (base.endsWith(u'/') || base.endsWith(u'\\')))
        base.chop(1);
    return base + QStringLiteral("/Logs");
}

void TLoggingOptions::SetDefaults()
{
    *this = TLoggingOptions();
    // Must follow the assignment above, which leaves the path empty.
    FilePath = GetDefaultLogPath();
}

// Touches only the two numbers; the levels, the path and the prefix stay as they are.
void TLoggingOptions::Normalize()
{
    FileMaxSizeMB = std::clamp(FileMaxSizeMB, MinFileMaxSizeMB, MaxFileMaxSizeMB);
    FileMaxFiles = std::clamp(FileMaxFiles, MinFileMaxFiles, MaxFileMaxFiles);
}

void TLoggingOptions::LoadFromStorage(ISettingsStorage& storage, const QString& section)
{
    // Each read below passes the field's present value as its fallback, so without this reset a
    // missing entry would keep whatever the record held before.
    SetDefaults();
    MinLevel = LogLevelFromInt(storage.ReadInteger(section, QStringLiteral("MinLevel"), int(MinLevel)));
    FileEnabled = storage.ReadBool(section, QStringLiteral("FileEnabled"), FileEnabled);
    FileMinLevel = LogLevelFromInt(storage.ReadInteger(section, QStringLiteral("FileMinLevel"), int(FileMinLevel)));
    FilePath = storage.ReadString(section, QStringLiteral("FilePath"), FilePath);
    FileFormat = LogFileFormatFromInt(storage.ReadInteger(section, QStringLiteral("FileFormat"), int(FileFormat)));
    FilePrefix = storage.ReadString(section, QStringLiteral("FilePrefix"), FilePrefix);
    FileMaxSizeMB = storage.ReadInteger(section, QStringLiteral("FileMaxSizeMB"), FileMaxSizeMB);
    FileMaxFiles = storage.ReadInteger(section, QStringLiteral("FileMaxFiles"), FileMaxFiles);
    // Brings hand-edited numbers into range: a stored count of 0 becomes 1, and 5000 becomes 100.
    Normalize();
}

void TLoggingOptions::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    storage.WriteInteger(section, QStringLiteral("MinLevel"), int(MinLevel));
    storage.WriteBool(section, QStringLiteral("FileEnabled"), FileEnabled);
    storage.WriteInteger(section, QStringLiteral("FileMinLevel"), int(FileMinLevel));
    storage.WriteString(section, QStringLiteral("FilePath"), FilePath);
    storage.WriteInteger(section, QStringLiteral("FileFormat"), int(FileFormat));
    storage.WriteString(section, QStringLiteral("FilePrefix"), FilePrefix);
    storage.WriteInteger(section, QStringLiteral("FileMaxSizeMB"), FileMaxSizeMB);
    storage.WriteInteger(section, QStringLiteral("FileMaxFiles"), FileMaxFiles);
}

QList<ILogWriterPtr> TLoggingOptions::CreateWriters() const
{
    if (!FileEnabled)
        return {};
    const QString folder = FilePath.isEmpty() ? GetDefaultLogPath() : FilePath;
    // A folder that cannot be made here makes the writer's constructor throw with the system's reason.
    QDir().mkpath(folder);
    auto fileWriter = std::make_shared<TFileLogWriter>(folder, FileMaxSizeMB, FileMaxFiles, FilePrefix, FileFormat);
    // Only the filter is handed out; it holds the file writer, so records reach the file through
    // the level check.
    return {std::make_shared<TFilteredLogWriter>(fileWriter, FileMinLevel)};
}

void TLoggingOptions::ApplyToLogger() const
{
    // Set before the logger is looked up, so the level applies even when there is no logger.
    SetLogLevel(MinLevel);
    const std::shared_ptr<TLogger> logger = Logger();
    if (!logger)
        return;
    logger->RemoveWritersByClass<TFilteredLogWriter>();
    // Covers file writers installed without a filter in front. Both removals come before
    // CreateWriters runs, so the old chain has left the logger when the new file writer is
    // constructed.
    logger->RemoveWritersByClass<TFileLogWriter>();
    logger->AddWriters(CreateWriters());
}
