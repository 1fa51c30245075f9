// Where the program, its seed files, its languages and its writable data live, and how a data
// file is provided on first use. The folder variables are filled once at start-up and only read
// afterwards; each folder ends with "/".
#pragma once

#include "Common.Exception.h"

#include <QString>

extern QString ProgramDir;   // folder of the executable
extern QString DefaultDir;   // ProgramDir + "Default/": read-only seed copies of data files
extern QString AppDataDir;   // the writable data folder (GetCurrentAppDataDir)
extern QString DatabasePath; // AppDataDir + "database.sqlite"
extern QString LanguagesDir; // ProgramDir + "languages/"

// How a computer's reachability is tested.
enum class TCheckStateType
{
    cstNone,
    cstPing,
    cstTCPConnect,
};

// A portable build keeps its data beside the program whatever the command line says.
constexpr bool PortableBuild = false;

// The folder of the running executable, with a trailing "/".
QString ExecutableDir();
// The data folder: the program folder for a portable build or with "portable"; otherwise the
// base folder + company + product, created when missing; any failure falls back to the program folder.
QString GetCurrentAppDataDir();
// Why the last GetCurrentAppDataDir fell back to the program folder: the folder it wanted (empty when
// there was no base folder) and the reason. Empty Reason when it did not fall back; the start tells it.
struct TDataFolderFallback
{
    QString Wanted;
    QString Reason;
};
TDataFolderFallback DataFolderFallback();
// The command line holds "systemwideconfig".
bool IsSystemWideConfig();
// The machine-wide data folder with "systemwideconfig", else the user's; empty when there is none.
QString GetBaseAppDataDir();
// The full path of a data file in AppDataDir, copied from DefaultDir on first use or, when asked,
// created empty. Names with ".." or a root are refused with EArgumentException.
QString EnsureDataFile(const QString& fileName, bool createIfMissing);
// Sets LanguagesDir from ProgramDir and returns it.
QString GetLanguagesDir();
// The language the installer chose, as a language name ("German"), or empty.
QString GetInstallerLanguage();
