/*
 * Ties the options manager to the message defaults: loading and saving pass the same section name
 * to FOptions, so what one writes the other finds again.
 */
#include "SendMessage.Manager.h"

namespace SendMessageManagerSection
{
const QString Defaults = QStringLiteral("Defaults");
}

void TSendMessageManager::DoSetDefaults()
{
    FOptions.SetDefaults();
}

void TSendMessageManager::DoLoadFromStorage(ISettingsStorage& storage)
{
    FOptions.LoadFromStorage(storage, SendMessageManagerSection::Defaults);
}

void TSendMessageManager::DoSaveToStorage(ISettingsStorage& storage)
{
    FOptions.SaveToStorage(storage, SendMessageManagerSection::Defaults);
}

TSendMessageManager& SendMessageManagerInstance()
{
    return TSendMessageManager::GetInstance();
}
