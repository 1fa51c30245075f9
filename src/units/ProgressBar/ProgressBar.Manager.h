// The options manager of the cell bars; it owns the one renderer every list paints with and hands it
// the options whenever they are loaded or applied.
#pragma once

#include "Common.OptionsManager.h"
#include "ProgressBar.Options.h"
#include "ProgressBar.Renderer.h"

#include <memory>

class TProgressBarManager : public TOptionsManager<TProgressBarOptions, TProgressBarManager>
{
public:
    static inline const QString Section = QStringLiteral("ProgressBar");

    TCellBarRenderer& Renderer() { return *FRenderer; }
    // Gives the renderer the stored options again, dropping a preview that was never applied.
    void RestoreRenderer();

protected:
    void DoSetDefaults() override;
    void DoLoadFromStorage(ISettingsStorage& storage) override;
    void DoSaveToStorage(ISettingsStorage& storage) override;
    void DoApply() override;

private:
    std::shared_ptr<TCellBarRenderer> FRenderer;

public:
    // The renderer shared with the lists that paint with it.
    std::shared_ptr<TCellBarRenderer> SharedRenderer() { return FRenderer; }
};

TProgressBarManager& ProgressBarManagerInstance();
