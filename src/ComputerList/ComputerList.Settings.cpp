/*
 * Holds the computer-list options and settles which file is the default list. Loading fills
 * FOptions from storage and then puts a resolved path in place of the stored one, so later readers
 * get the result of that choice. The free functions at the end forward to the one manager
 * instance.
 */
#include "ComputerList.Settings.h"

#include "Common.Defaults.h"

#include <QFileInfo>

namespace ComputerListSettings
{
const QString Section = QStringLiteral("Defaults");

// Keeps an existing file; otherwise "default.json" in the data folder (seeded or created), unless
// only the legacy "default.zqf" exists there.
QString ResolveDefaultHostsFile(const QString& stored)
{
    // A path that is empty, gone or names a folder falls through to the data folder.
    if (!stored.isEmpty() && QFileInfo(stored).isFile())
        return stored;
    QString zqf = AppDataDir + QStringLiteral("default.zqf");
    QString json = AppDataDir + QStringLiteral("default.json");
    // With both files present default.json wins; with default.zqf alone, that one is returned and
    // no JSON file is made beside it.
    if (QFileInfo(zqf).isFile() && !QFileInfo(json).isFile())
        return zqf;
    try
    {
        return EnsureDataFile(QStringLiteral("default.json"), true);
    }
    catch (const std::exception&)
    {
        // A data folder where nothing can be made: the list is kept nowhere, which the start tells.
        return json;
    }
}
} // namespace ComputerListSettings

TCaptionStyle TComputerListManager::CaptionStyle()
{
    return GetOptions().CaptionStyle;
}

void TComputerListManager::SetCaptionStyle(TCaptionStyle value)
{
    std::lock_guard lock(FLock);
    FOptions.CaptionStyle = value;
}

QString TComputerListManager::DefaultHostsFile()
{
    return GetOptions().DefaultHostsFile;
}

void TComputerListManager::SetDefaultHostsFile(const QString& value)
{
    std::lock_guard lock(FLock);
    FOptions.DefaultHostsFile = value;
}

void TComputerListManager::DoSetDefaults()
{
    FOptions.SetDefaults();
}

void TComputerListManager::DoLoadFromStorage(ISettingsStorage& storage)
{
    FOptions.LoadFromStorage(storage, ComputerListSettings::Section);
    // Has to follow the load, since it takes the path just read as its input.
    FOptions.DefaultHostsFile = ComputerListSettings::ResolveDefaultHostsFile(FOptions.DefaultHostsFile);
}

void TComputerListManager::DoSaveToStorage(ISettingsStorage& storage)
{
    FOptions.SaveToStorage(storage, ComputerListSettings::Section);
}

void TComputerListManager::DoApply()
{
    // Calling an empty std::function throws, so having no listener is checked first.
    if (OnOptionsChanged)
        OnOptionsChanged(GetOptions());
}

TComputerListManager& ComputerListManager()
{
    return TComputerListManager::GetInstance();
}

TCaptionStyle GetComputerCaptionStyle()
{
    return ComputerListManager().CaptionStyle();
}

QString DefaultHostsFilePath()
{
    return ComputerListManager().DefaultHostsFile();
}

void StoreDefaultHostsFile(const QString& fileName)
{
    ComputerListManager().SetDefaultHostsFile(fileName);
}
