// The options of the live view (refresh, connect and shadow defaults, idle threshold and the idle
// times the idle commands offer) and the filter of each of the three live lists. All of them live
// in section "Defaults" of "options.ini".
#pragma once

#include "Filter.Options.h"

#include <QString>

#include <cstdint>

class ISettingsStorage;

// The largest idle time the idle-action dialog can show: 1000 in its largest unit (days).
constexpr int32_t MaxIdleActionMinutes = 1000 * 1440;

struct TWTSOptions
{
    uint32_t AutoRefreshInterval = 10000; // ms, 1000 .. 86400000
    uint32_t AutoRefreshThreadCount = 10; // 1 .. 64; stored only
    uint32_t OperationTimeout = 30;       // seconds, 10 .. 300
    bool ConnectWithAdmin = true;
    bool ConnectWithMultimon = true;
    QString ConnectExtraParams;
    QString ShadowExtraParams;
    int32_t IdlePeriod = 5;          // minutes, 1 .. 1440
    int32_t IdleTimeDisconnect = 10; // minutes, 1 .. MaxIdleActionMinutes
    int32_t IdleTimeLogOff = 60;     // minutes, 1 .. MaxIdleActionMinutes
    bool ShadowControl = true;
    bool ShadowConsentPrompt = true;

    void SetDefaults();
    // Defaults first, then each key with the current value as its default; out-of-range values move
    // to the nearest bound.
    void LoadFromStorage(ISettingsStorage& storage, const QString& section);
    // The twelve keys in order; does not flush.
    void SaveToStorage(ISettingsStorage& storage, const QString& section) const;
    uint32_t GetIntervalSeconds() const { return AutoRefreshInterval / 1000; }
    void SetIntervalSeconds(uint32_t seconds) { AutoRefreshInterval = seconds * 1000; }

    bool operator==(const TWTSOptions&) const = default;
};

// The filter of one live list, stored under the list's key prefix.
struct TProcessFilterOptions
{
    static inline const QString Prefix = QStringLiteral("ProcessFilter");
    TFilterOptionsBase Filter;

    void SetDefaults() { Filter.SetDefaults(); }
    void LoadFromStorage(ISettingsStorage& storage, const QString& section);
    void SaveToStorage(ISettingsStorage& storage, const QString& section) const;
};

struct TUserFilterOptions
{
    static inline const QString Prefix = QStringLiteral("UserFilter");
    TFilterOptionsBase Filter;

    void SetDefaults() { Filter.SetDefaults(); }
    void LoadFromStorage(ISettingsStorage& storage, const QString& section);
    void SaveToStorage(ISettingsStorage& storage, const QString& section) const;
};

struct TServerFilterOptions
{
    static inline const QString Prefix = QStringLiteral("ServerFilter");
    TFilterOptionsBase Filter;

    void SetDefaults() { Filter.SetDefaults(); }
    void LoadFromStorage(ISettingsStorage& storage, const QString& section);
    void SaveToStorage(ISettingsStorage& storage, const QString& section) const;
};
