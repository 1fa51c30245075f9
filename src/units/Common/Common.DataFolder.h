// Whether this program may write its data folder. A program started while another one holds the folder
// opens it read-only: nothing it saves may then change a file there, an explicit Save included.
#pragma once

#include <QString>

// Set once at start; an empty reason makes the folder writable again.
void SetDataFolderReadOnly(const QString& reason);
// Empty while the folder is this program's.
QString DataFolderReadOnlyReason();
// Throws Exception with the reason when the file lies in the data folder (AppDataDir) and the folder
// is read-only.
void CheckDataFileWritable(const QString& fileName);
