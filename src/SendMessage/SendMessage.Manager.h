// The options manager of the message defaults (section "Defaults").
#pragma once

#include "Common.OptionsManager.h"
#include "SendMessage.Options.h"

class TSendMessageManager : public TOptionsManager<TSendMessageOptions, TSendMessageManager>
{
protected:
    void DoSetDefaults() override;
    void DoLoadFromStorage(ISettingsStorage& storage) override;
    void DoSaveToStorage(ISettingsStorage& storage) override;
};

TSendMessageManager& SendMessageManagerInstance();
