// The options manager of the live-view charts: the behaviour flags of the live lists and, per list,
// the shown chart tabs and the last shown one, in section "Graph" of "options.ini" (keys distinct
// from those of the time-chart options).
#pragma once

#include "Common.OptionsManager.h"
#include "Graph.WTSOptions.h"

class ISettingsStorage;

// The record at its defaults: the flags, and every list's tabs as its metric table says.
void WTSGraphOptionsSetDefaults(TWTSGraphOptions& options);
// Active metrics outside -1 .. count - 1 become -1; visibility lists take the length of their table.
void WTSGraphOptionsNormalize(TWTSGraphOptions& options);
void WTSGraphOptionsLoad(TWTSGraphOptions& options, ISettingsStorage& storage, const QString& section);
void WTSGraphOptionsSave(const TWTSGraphOptions& options, ISettingsStorage& storage, const QString& section);

class TWTSGraphManager : public TOptionsManager<TWTSGraphOptions, TWTSGraphManager>
{
public:
    static inline const QString Section = QStringLiteral("Graph");

    // Stores the three active metric indexes, normalised; the caller saves the manager.
    void SetActiveMetrics(int32_t server, int32_t user, int32_t process);

protected:
    void DoSetDefaults() override;
    void DoLoadFromStorage(ISettingsStorage& storage) override;
    void DoSaveToStorage(ISettingsStorage& storage) override;
    void DoValidate(TWTSGraphOptions& options) override;
};

TWTSGraphManager& WTSGraphManagerInstance();
