// The computer-list options manager (section "Defaults") and short access to the caption style and
// the default list file.
#pragma once

#include "Common.OptionsManager.h"
#include "ComputerList.Options.h"

#include <functional>

using TComputerListOptionsChangedEvent = std::function<void(const TComputerListOptions& options)>;

class TComputerListManager : public TOptionsManager<TComputerListOptions, TComputerListManager>
{
public:
    // Single-field access: reads take a copy of the record; writes store the field under the lock and
    // neither apply, announce nor persist.
    TCaptionStyle CaptionStyle();
    void SetCaptionStyle(TCaptionStyle value);
    QString DefaultHostsFile();
    void SetDefaultHostsFile(const QString& value);

    // Called by DoApply with a copy of the new record (one listener: the list controller).
    TComputerListOptionsChangedEvent OnOptionsChanged;

protected:
    void DoSetDefaults() override;
    // Reads the record, then resolves the default list file in the data folder.
    void DoLoadFromStorage(ISettingsStorage& storage) override;
    void DoSaveToStorage(ISettingsStorage& storage) override;
    void DoApply() override;
};

TComputerListManager& ComputerListManager();
TCaptionStyle GetComputerCaptionStyle();
QString DefaultHostsFilePath();
// Takes effect in the settings file when the manager is next saved.
void StoreDefaultHostsFile(const QString& fileName);
