// The five user settings of the computer list, stored in the section the manager passes ("Defaults").
#pragma once

#include "ComputerList.Types.h"

#include <QString>

#include <cstdint>

class ISettingsStorage;

struct TComputerListOptions
{
    TCaptionStyle CaptionStyle = TCaptionStyle::csNameDescription;
    QString DefaultHostsFile;            // full path of the list opened at start; empty until resolved
    bool AutoUpdateEnabled = true;       // the periodic reachability refresh runs
    uint32_t AutoUpdateInterval = 60000; // milliseconds
    bool SortOnlineFirst = true;

    void SetDefaults();
    // A stored caption style outside the enumeration keeps the default.
    void LoadFromStorage(ISettingsStorage& storage, const QString& section);
    void SaveToStorage(ISettingsStorage& storage, const QString& section) const;

    bool operator==(const TComputerListOptions&) const = default;
};
