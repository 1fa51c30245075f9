/*
 * Holds one process-wide reason text that doubles as the read-only flag: empty means writable.
 * Code about to save a file calls CheckDataFileWritable first, which throws instead of returning a
 * result.
 */
#include "Common.DataFolder.h"

#include "Common.Defaults.h"
#include "Common.Format.h"
#include "LangChanger.Core.h"

#include <QDir>
#include <QFileInfo>

namespace CommonDataFolder
{
QString& ReadOnlyReason()
{
    static QString reason;
    return reason;
}
} // namespace CommonDataFolder

void SetDataFolderReadOnly(const QString& reason)
{
    CommonDataFolder::ReadOnlyReason() = reason;
}

QString DataFolderReadOnlyReason()
{
    return CommonDataFolder::ReadOnlyReason();
}

void CheckDataFileWritable(const QString& fileName)
{
    const QString reason = DataFolderReadOnlyReason();
    if (reason.isEmpty() || AppDataDir.isEmpty())
        return;
    // The trailing slash keeps the match to whole folder names: with "/data" as the folder,
    // "/data2/a" does not match.
    const QString folder = QDir::cleanPath(QFileInfo(AppDataDir).absoluteFilePath()) + u'/';
    const QString file = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
    if (file.startsWith(folder))
        throw Exception(
            Format(TLangChanger::T(QStringLiteral("The data folder is open read-only (%s): \"%s\" is not saved")),
                   {reason, QDir::toNativeSeparators(file)}));
}
