/*
 * Builds requests for the prompt service to ask for files or folders, and writes the answer back
 * into the caller's data only on acceptance. ExecuteFileDialog also reads and updates one
 * remembered folder, held in a static, which the load and save functions carry between runs
 * through the settings storage. The two filter helpers work on the filter text alone: they split
 * it at "|" into pairs of description and mask.
 */
#include "Common.FileDlgUtils.h"

#include <QDir>
#include <QFileInfo>

#include "Common.Prompts.h"
#include "Settings.Storage.h"

namespace FileDlgUtilsUnit
{
const QString FolderSection = QStringLiteral("Defaults");
const QString FolderKey = QStringLiteral("sLastFileDialogFolder");

// The folder of the last file the user confirmed in a file dialog (of this run, else as stored by the last
// one). A dialog that starts in the current directory starts here instead, as the system's dialogs do when
// they move the current directory along (the process's own directory is left alone).
QString& LastDialogFolder()
{
    static QString folder;
    return folder;
}
} // namespace FileDlgUtilsUnit

QString LastFileDialogFolder()
{
    return FileDlgUtilsUnit::LastDialogFolder();
}

void SetLastFileDialogFolder(const QString& folder)
{
    FileDlgUtilsUnit::LastDialogFolder() = folder;
}

void LoadLastFileDialogFolder(ISettingsStorage& storage)
{
    SetLastFileDialogFolder(
        storage.ReadString(FileDlgUtilsUnit::FolderSection, FileDlgUtilsUnit::FolderKey, QString()));
}

void SaveLastFileDialogFolder(ISettingsStorage& storage)
{
    const QString& folder = FileDlgUtilsUnit::LastDialogFolder();
    // An empty folder is not written, so a value already stored stays as it was.
    if (!folder.isEmpty())
        storage.WriteString(FileDlgUtilsUnit::FolderSection, FileDlgUtilsUnit::FolderKey, folder);
}

bool ExecuteFileDialog(TFileDialog& dialog)
{
    using FileDlgUtilsUnit::LastDialogFolder;
    TPromptRequest request;
    request.Type = dialog.Kind == TFileDialogKind::fdkOpen ? TPromptType::ptOpenFile : TPromptType::ptSaveFile;
    request.Caption = dialog.Title;
    request.Filter = dialog.Filter;
    request.FilterIndex = dialog.FilterIndex;
    request.InitialDir = dialog.InitialDir;
    const bool startsInCurrent = dialog.InitialDir.isEmpty() || QDir(dialog.InitialDir) == QDir(QDir::currentPath());
    // The remembered folder may have been deleted since, hence the exists test. A FileName with an
    // absolute path already says where to start, so it keeps the dialog's own InitialDir.
    if (startsInCurrent && !LastDialogFolder().isEmpty() && QDir(LastDialogFolder()).exists() &&
        QFileInfo(dialog.FileName).isRelative())
        request.InitialDir = LastDialogFolder();
    request.FileName = dialog.FileName;
    request.DefaultExt = dialog.DefaultExt;
    request.MultiSelect = dialog.MultiSelect && dialog.Kind == TFileDialogKind::fdkOpen;
    request.OverwritePrompt = dialog.OverwritePrompt;
    const TPromptResult result = TPromptService::Show(request);
    // Cancelling, or an acceptance without files, leaves dialog as it was.
    if (!result.Accepted() || result.Files.isEmpty())
        return false;
    dialog.Files = result.Files;
    dialog.FileName = result.Files.first();
    dialog.FilterIndex = result.FilterIndex;
    LastDialogFolder() = QFileInfo(dialog.FileName).absolutePath();
    return true;
}

// Leaves the remembered file dialog folder alone; folder changes only when the result is true.
bool SelectFolder(const QString& title, QString& folder)
{
    TPromptRequest request;
    request.Type = TPromptType::ptSelectFolder;
    request.Caption = title;
    if (!folder.isEmpty() && QDir(folder).exists())
        request.InitialDir = folder;
    const TPromptResult result = TPromptService::Show(request);
    if (!result.Accepted() || result.Files.isEmpty())
        return false;
    folder = result.Files.first();
    return true;
}

int FilterIndexForExtension(const QString& filter, const QString& extension)
{
    if (filter.isEmpty() || extension.isEmpty())
        return 1;
    QString ext = extension.trimmed();
    if (!ext.startsWith(QLatin1Char('.')))
        ext.prepend(QLatin1Char('.'));
    // With the filter "Text|*.txt|Images|*.png;*.jpg|All|*.*", "jpg" becomes "*.jpg", equals no
    // mask, is contained in the second and gives 2; "zip" falls through to "*.*" and gives 3.
    const QString wanted = QLatin1Char('*') + ext;
    const QStringList parts = filter.split(QLatin1Char('|'));
    int containing = 0;
    int allFiles = 0;
    // Entry i has its description at 2i and its mask at 2i + 1; a last description without a mask
    // is ignored.
    for (int i = 0; 2 * i + 1 < parts.size(); ++i)
    {
        const QString mask = parts[2 * i + 1].trimmed();
        if (mask == wanted)
            return i + 1;
        if (containing == 0 && mask != QLatin1String("*.*") && mask.contains(wanted))
            containing = i + 1;
        if (mask == QLatin1String("*.*"))
            allFiles = i + 1;
    }
    if (containing)
        return containing;
    return allFiles ? allFiles : 1;
}

QStringList FileDialogFilterToQt(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; 2 * i + 1 < parts.size(); ++i)
    {
        QStringList masks;
        for (const QString& mask : parts[2 * i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            masks << mask.trimmed();
        // The two-argument arg() fills both places in one pass, so a "%2" inside a description is
        // not replaced.
        result << QStringLiteral("%1 (%2)").arg(parts[2 * i].trimmed(), masks.join(QLatin1Char(' ')));
    }
    return result;
}
