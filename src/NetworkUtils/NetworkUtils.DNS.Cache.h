// Forward (name to address) and reverse (address to name) answers of the system's resolver, kept for a
// while. Keys ignore the case of ASCII letters. An insertion into a full dictionary purges expired
// entries first; when none has expired the dictionary grows past the limit (it never evicts).
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstdint>
#include <mutex>

struct TDNSCacheEntry
{
    QString Value;     // the address of a forward entry, the host name of a reverse entry
    QDateTime Expires; // local clock
};

class TDNSCache
{
public:
    TDNSCache(int32_t cacheTTL, int32_t maxEntries);
    TDNSCache(const TDNSCache&) = delete;
    TDNSCache& operator=(const TDNSCache&) = delete;

    bool TryGetForward(const QString& hostName, QString& ip);
    bool TryGetReverse(const QString& ip, QString& hostName);
    void AddForward(const QString& hostName, const QString& ip);
    void AddReverse(const QString& ip, const QString& hostName);
    void Invalidate();
    void CleanExpired();

    // Seconds an entry lives; a new value applies to entries added afterwards.
    int32_t CacheTTL() const;
    void SetCacheTTL(int32_t seconds);

private:
    bool TryGet(QHash<QString, TDNSCacheEntry>& cache, const QString& key, QString& value);
    void Add(QHash<QString, TDNSCacheEntry>& cache, const QString& key, const QString& value);
    void PurgeExpired(); // caller holds FLock

    QHash<QString, TDNSCacheEntry> FForwardCache;
    QHash<QString, TDNSCacheEntry> FReverseCache;
    mutable std::mutex FLock;
    int32_t FCacheTTL;
    int32_t FMaxEntries;
};

// The process-wide cache: entries live 300 seconds, a purge runs from 1000 entries on.
TDNSCache& DNSCache();
