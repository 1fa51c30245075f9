// Bringing every persistent option into the program at start and out of it at the end: the folders,
// "options.ini" as the settings storage, the one-time conversion of an older installation's settings,
// and every options manager in a fixed order.
#pragma once

#include <QString>

class ISettingsStorage;

// Makes the program's features (Common.Features.h) the list every "all features" step walks; LoadOptions does it.
void InstallProgramFeatures();
// Fixes the folders, opens "options.ini", migrates "options.xml" once and loads every options
// manager. Runs once on the main thread before the main window is built; its errors (a data file
// that cannot be created, a failing flush) reach the caller and stop the start.
void LoadOptions();
// Makes the next LoadOptions open "options.ini" read-only for the reason given (another program holds
// the data folder); an empty reason opens it for writing again.
void SetOptionsReadOnly(const QString& reason);
// Saves every options manager into the settings storage and writes the file once; errors of the
// flush reach the caller.
void SaveOptions();
// Tells that the last save failed: always in the log, and in a message box when tellUser is set.
void ReportFailedSave(const QString& reason, bool tellUser);

// Copies the values of the legacy settings file into the storage. Never raises: a failure is logged
// and the values copied before it stay.
void MigrateXmlSettings(const QString& legacyFilePath, ISettingsStorage& storage);
// Converts "default.zqf" in the data folder into "default.json" when only the first exists, and points
// the default list setting at the new file unless it named another one. Never raises.
void MigrateHostsFile(ISettingsStorage& storage);
// Loads a Zqf list file and saves it as a JSON list file; serializer errors reach the caller.
void ConvertHostsFile(const QString& sourcePath, const QString& targetPath);
