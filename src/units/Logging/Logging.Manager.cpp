/*
 * Every override here hands the work to the options record, under one section name for both
 * reading and saving. Loading ends in DoApply, so stored values take effect at once.
 */
#include "Logging.Manager.h"

#include "Common.DebugOutput.h"

namespace LoggingManagerUnit
{
const QString Section = QStringLiteral("Logging");
} // namespace LoggingManagerUnit

void TLoggingManager::Initialize()
{
    DoApply();
}

void TLoggingManager::DoSetDefaults()
{
    FOptions.SetDefaults();
}

void TLoggingManager::DoLoadFromStorage(ISettingsStorage& storage)
{
    FOptions.LoadFromStorage(storage, LoggingManagerUnit::Section);
    DoApply();
}

void TLoggingManager::DoSaveToStorage(ISettingsStorage& storage)
{
    FOptions.SaveToStorage(storage, LoggingManagerUnit::Section);
}

void TLoggingManager::DoValidate(TLoggingOptions& options)
{
    options.Normalize();
}

void TLoggingManager::DoApply()
{
    // ApplyToLogger has already set the level and removed the old writers when CreateWriters
    // throws, so after a caught exception the new level still holds.
    try
    {
        GetOptions().ApplyToLogger();
    }
    catch (const std::exception& e)
    {
        DebugOutput(QStringLiteral("Failed to create log file writer: ") + ExceptionMessage(e));
    }
}

TLoggingManager& LoggingManager()
{
    return TLoggingManager::GetInstance();
}
