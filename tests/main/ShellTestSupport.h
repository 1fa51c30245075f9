// Shared pieces of the shell tests: a settings storage on a private file that counts its writes, installed
// as the program's settings for the length of a test.
#pragma once

#include "Common.ProgramOptions.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"

#include <QTemporaryDir>

#include <memory>

namespace ShellTests
{
class TCountingStorage : public TIniSettingsStorage
{
public:
    explicit TCountingStorage(const QString& path) : TIniSettingsStorage(path) {}
    void Flush() override
    {
        ++Flushes;
        TIniSettingsStorage::Flush();
    }
    int Flushes = 0;
};

// "options.ini" in a temporary folder as the settings of the program while the scope lives, with the program's
// features installed (Preferences writes their options).
class TSettingsScope
{
public:
    TSettingsScope()
    {
        InstallProgramFeatures();
        FPrevious = SettingsManager().Storage();
        Storage = std::make_shared<TCountingStorage>(FFolder.path() + QStringLiteral("/options.ini"));
        SettingsManager().Initialize(Storage);
    }
    ~TSettingsScope()
    {
        if (FPrevious)
            SettingsManager().Initialize(FPrevious);
    }
    QString FilePath() const { return FFolder.path() + QStringLiteral("/options.ini"); }

    std::shared_ptr<TCountingStorage> Storage;

private:
    QTemporaryDir FFolder;
    std::shared_ptr<ISettingsStorage> FPrevious;
};
} // namespace ShellTests
