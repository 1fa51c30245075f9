// The general options manager (section "Defaults"): validates with TGeneralOptions::Normalize.
#pragma once

#include "Common.OptionsManager.h"
#include "General.Options.h"

// Holds no fields of its own: the hooks act on the options record inherited from the base, and
// GeneralManager() is the short way to GetInstance.
class TGeneralManager : public TOptionsManager<TGeneralOptions, TGeneralManager>
{
protected:
    void DoSetDefaults() override;
    void DoLoadFromStorage(ISettingsStorage& storage) override;
    void DoSaveToStorage(ISettingsStorage& storage) override;
    void DoValidate(TGeneralOptions& options) override;
};

TGeneralManager& GeneralManager();
