/*
 * Ties the shared options manager to TGeneralOptions: each hook passes its step on to the record,
 * and loading and saving use one section name, so both meet the same keys.
 */
#include "General.Manager.h"

namespace GeneralManagerUnit
{
const QString Section = QStringLiteral("Defaults");
} // namespace GeneralManagerUnit

void TGeneralManager::DoSetDefaults()
{
    FOptions.SetDefaults();
}

void TGeneralManager::DoLoadFromStorage(ISettingsStorage& storage)
{
    FOptions.LoadFromStorage(storage, GeneralManagerUnit::Section);
}

void TGeneralManager::DoSaveToStorage(ISettingsStorage& storage)
{
    FOptions.SaveToStorage(storage, GeneralManagerUnit::Section);
}

void TGeneralManager::DoValidate(TGeneralOptions& options)
{
    options.Normalize();
}

TGeneralManager& GeneralManager()
{
    return TGeneralManager::GetInstance();
}
