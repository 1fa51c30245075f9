/*
 * Hands the bar options to the one cell bar renderer whenever they are reset, loaded, applied or
 * restored; DoSetDefaults creates that renderer, so it has to run before the rest.
 */
#include "ProgressBar.Manager.h"

void TProgressBarManager::DoSetDefaults()
{
    FOptions.SetDefaults();
    // Created once and then kept, so lists that hold the shared pointer see later option changes.
    if (!FRenderer)
        FRenderer = std::make_shared<TCellBarRenderer>();
    FRenderer->ApplyOptions(FOptions);
}

void TProgressBarManager::DoLoadFromStorage(ISettingsStorage& storage)
{
    FOptions.LoadFromStorage(storage, Section);
    FRenderer->ApplyOptions(FOptions);
}

void TProgressBarManager::DoSaveToStorage(ISettingsStorage& storage)
{
    FOptions.SaveToStorage(storage, Section);
}

void TProgressBarManager::DoApply()
{
    FRenderer->ApplyOptions(GetOptions());
}

void TProgressBarManager::RestoreRenderer()
{
    FRenderer->ApplyOptions(GetOptions());
}

TProgressBarManager& ProgressBarManagerInstance()
{
    return TProgressBarManager::GetInstance();
}
