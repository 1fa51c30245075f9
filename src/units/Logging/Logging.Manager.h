// The logging options manager (section "Logging"): loading and applying set the logger's level and
// rebuild the file chain.
#pragma once

#include "Common.OptionsManager.h"
#include "Logging.Options.h"

class TLoggingManager : public TOptionsManager<TLoggingOptions, TLoggingManager>
{
public:
    // Applies the stored options once more (start-up calls it after loading).
    void Initialize();

protected:
    void DoSetDefaults() override;
    // Reads the section, then applies it.
    void DoLoadFromStorage(ISettingsStorage& storage) override;
    void DoSaveToStorage(ISettingsStorage& storage) override;
    void DoValidate(TLoggingOptions& options) override;
    // A file chain that cannot be built (its folder cannot be created) leaves the program without file
    // logging: the reason goes to the debug output, never to the caller, the log or the user.
    void DoApply() override;
};

TLoggingManager& LoggingManager();
