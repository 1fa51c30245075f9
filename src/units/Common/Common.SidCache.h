// Remote Desktop session connect-state texts, the program's own session id, SID texts, and the
// account names of SIDs through a time-limited cache shared by every thread, so that the process
// lists of many servers do not look up the same accounts on every refresh.
#pragma once

#include "Common.DateTime.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <mutex>
#include <vector>

// Connect states as the Remote Desktop Services report them (0 Active ... 9 Init).
QString ConnectStateToStr(uint32_t state, bool oneLetter); // "Active" or "A"; "Unknown" or "?"
QString ConnectStateName(uint32_t state);
QString ConnectStateToDisplayText(uint32_t state); // translated
QString UnknownStateText();                        // "Unknown", not translated
bool IsActiveState(uint32_t state);
bool IsDisconnectedState(uint32_t state);

// The session the program's own process runs in; 0xFFFFFFFF when the system cannot tell.
uint32_t GetCurrentSessionId();

// A binary SID; an empty one stands for "no SID".
using TSidBytes = std::vector<uint8_t>;

QString SidToString(const TSidBytes& sid); // "S-1-5-18"; empty for no SID or a malformed one
// The name the global cache holds for a SID text, or empty; never looks anything up.
QString CachedAccountName(const QString& sidString);
// DOMAIN\user (the bare name when the domain is empty), cached; empty when it cannot be found.
QString SidToAccountName(const TSidBytes& sid);
// The same for a caller that has the SID's text already (SidToString of the same SID).
QString SidToAccountName(const TSidBytes& sid, const QString& sidString);

struct TSidCacheEntry
{
    QString UserName;
    uint64_t Inserted = 0; // the clock's tick count at insertion
};

class TSidCache
{
public:
    TSidCache() = default;
    TSidCache(const TSidCache&) = delete;
    TSidCache& operator=(const TSidCache&) = delete;

    // False for an empty key, an unknown key, or an expired entry (which is removed).
    bool TryGetValue(const QString& sidString, QString& userName);
    // Ignored when either text is empty; replaces an older entry.
    void AddOrUpdate(const QString& sidString, const QString& userName);
    void Clear();
    void RemoveExpired();
    int32_t Count() const;

    // Seconds an entry stays valid (an entry is still valid at exactly this age).
    int32_t CacheLifetime() const;
    void SetCacheLifetime(int32_t seconds);

private:
    bool IsExpired(const TSidCacheEntry& entry, uint64_t now) const;

    QHash<QString, TSidCacheEntry> FCache; // keys compare case-sensitively
    mutable std::mutex FLock;
    int32_t FCacheLifetime = 3600;
};

// The process-wide cache behind CachedAccountName and SidToAccountName.
TSidCache& SidCache();
