// The process-wide cache of slow probe answers (SNMP, SMB, directory, name and MAC resolution),
// negative answers included. Each probe builds its keys with its own prefix ("snmp:", "smb:", "ad:",
// "name:", "mac:"); the cache only reads the prefix to choose a lifetime. Time comes from the clock.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstdint>
#include <mutex>

struct TCacheOptions
{
    int32_t MaxSize = 10000;  // entries
    int32_t DefaultTTL = 300; // seconds, positive answers
    int32_t NegativeTTL = 60;
    int32_t DNSTTL = 600;  // keys "dns:f:" and "dns:r:"
    int32_t MACTTL = 3600; // keys "mac:"

    static TCacheOptions Default() { return TCacheOptions(); }
};

struct TCacheEntry
{
    QString Value; // empty for a negative entry
    bool IsNegative = false;
    QDateTime CreatedAt;
    QDateTime ExpiresAt;
    int32_t HitCount = 0;
    QDateTime LastAccess; // the write or the last successful read

    bool IsExpired() const;
    // Whole seconds until ExpiresAt; 0 once expired.
    int32_t TimeToLive() const;
};

struct TCacheStatistics
{
    int64_t TotalQueries = 0;
    int64_t Hits = 0;
    int64_t Misses = 0;
    int64_t NegativeHits = 0;
    int64_t Evictions = 0;
    int32_t CurrentSize = 0;
    int32_t MaxSize = 0;

    double HitRatio() const; // a fraction; 0 without queries
    void Reset();            // the counters, not the sizes
    QString ToString() const;
};

class TNetworkCache
{
public:
    TNetworkCache();
    explicit TNetworkCache(const TCacheOptions& options);
    TNetworkCache(int32_t positiveTTL, int32_t negativeTTL, int32_t maxEntries);
    TNetworkCache(const TNetworkCache&) = delete;
    TNetworkCache& operator=(const TNetworkCache&) = delete;

    // True for a live entry; a negative one gives an empty value.
    bool TryGet(const QString& key, QString& value, bool& isNegative);
    bool TryGet(const QString& key, QString& value);
    void Add(const QString& key, const QString& value); // lifetime chosen from the key's prefix
    void AddWithTTL(const QString& key, const QString& value, int32_t ttlSeconds);
    void AddNegative(const QString& key);
    void Remove(const QString& key);
    void Clear();
    void CleanExpired();
    // Entries stored, positive and negative ones; expired entries not yet purged count.
    void GetStats(int32_t& count, int32_t& positiveCount, int32_t& negativeCount);
    // The stored entry as it is, expired or not; touches neither statistics nor LastAccess.
    bool TryGetEntry(const QString& key, TCacheEntry& entry);

    TCacheOptions Options() const;
    void SetOptions(const TCacheOptions& options);
    TCacheStatistics Statistics() const;
    int32_t PositiveTTL() const;
    void SetPositiveTTL(int32_t seconds);
    int32_t NegativeTTL() const;
    void SetNegativeTTL(int32_t seconds);

private:
    struct TStoredEntry
    {
        TCacheEntry Entry;
        uint64_t AccessOrder = 0; // breaks ties of LastAccess: the clock may not move between accesses
    };

    int32_t TTLForKey(const QString& key) const;
    void Insert(const QString& key, const TCacheEntry& entry); // caller holds FLock
    void EvictOldest();                                        // caller holds FLock
    void Purge();                                              // caller holds FLock
    void UpdateSize();                                         // caller holds FLock

    QHash<QString, TStoredEntry> FCache;
    mutable std::mutex FLock;
    TCacheOptions FOptions;
    TCacheStatistics FStatistics;
    QDateTime FLastCleanup;
    uint64_t FAccessCounter = 0;
};

// The process-wide instance, created on first use with the default options.
TNetworkCache& NetworkCache();
