// Open, save and folder dialogs, asked through the prompt service, and the filter helpers they share.
// Filters are written "Description|*.ext;*.ext2|Other|*.*"; filter indexes count from 1.
#pragma once

#include <QString>
#include <QStringList>

class ISettingsStorage;

enum class TFileDialogKind
{
    fdkOpen,
    fdkSave
};

// The properties of one open or save dialog; the results are written back after it ran.
struct TFileDialog
{
    TFileDialogKind Kind = TFileDialogKind::fdkOpen;
    QString Title;
    QString Filter;
    int FilterIndex = 1;
    QString InitialDir;
    QString FileName;
    QString DefaultExt;
    bool MultiSelect = false;
    bool OverwritePrompt = false;
    QStringList Files; // all chosen files (open with MultiSelect), else the one in FileName
};

// Runs the dialog; true when the user confirmed. FileName, Files and FilterIndex then hold the choice.
// A dialog that would start in the current directory (or in no folder) starts in the folder of the last
// file confirmed in a file dialog of this run.
bool ExecuteFileDialog(TFileDialog& dialog);
// That folder; empty before the first confirmed dialog.
QString LastFileDialogFolder();
void SetLastFileDialogFolder(const QString& folder);
// The folder kept across starts ("sLastFileDialogFolder" in [Defaults]): read at start, written at exit
// when a dialog of this run or an earlier one confirmed a file.
void LoadLastFileDialogFolder(ISettingsStorage& storage);
void SaveLastFileDialogFolder(ISettingsStorage& storage);
// Picks an existing folder; it opens at the given folder when that exists. True when one was chosen.
bool SelectFolder(const QString& title, QString& folder);
// The 1-based index of the filter entry for an extension: an exact mask first, then a mask list that
// contains it, then the last "*.*" entry, else 1. Masks compare case-sensitively.
int FilterIndexForExtension(const QString& filter, const QString& extension);
// The filter as Qt name filters, one per entry: "Description (*.ext *.ext2)".
QStringList FileDialogFilterToQt(const QString& filter);
