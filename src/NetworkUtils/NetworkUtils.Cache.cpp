/*
 * Keeps results of network look-ups in memory for a limited time, including failures, which are
 * stored as negative entries with their own lifetime. One lock, FLock, guards table, options and
 * statistics; the public methods take it, while Insert, EvictOldest, Purge, UpdateSize and
 * TTLForKey rely on their caller holding it. Expired entries go when they are looked up, on an
 * occasional sweep during adds, or through CleanExpired. When a new key meets a full table, the
 * least recently used entry makes room.
 */
#include "NetworkUtils.Cache.h"

#include "Common.DateTime.h"
#include "Common.Format.h"

#include <QStringList>

// The expiry moment itself already counts as expired, the same rule TryGet and Purge apply, so a
// lifetime of 0 seconds is over at once.
bool TCacheEntry::IsExpired() const
{
    return LocalNow() >= ExpiresAt;
}

// Whole seconds, rounded down: with 1999 ms left it gives 1, and with 500 ms left 0, although the
// entry is still valid.
int32_t TCacheEntry::TimeToLive() const
{
    const qint64 msecs = LocalNow().msecsTo(ExpiresAt);
    return msecs > 0 ? int32_t(msecs / 1000) : 0;
}

double TCacheStatistics::HitRatio() const
{
    return TotalQueries > 0 ? double(Hits) / double(TotalQueries) : 0.0;
}

// Clears the counters only; CurrentSize and MaxSize describe the table and stay.
void TCacheStatistics::Reset()
{
    TotalQueries = 0;
    Hits = 0;
    Misses = 0;
    NegativeHits = 0;
    Evictions = 0;
}

QString TCacheStatistics::ToString() const
{
    return Format(QStringLiteral("Cache Stats: Queries=%d, Hits=%d (%.1f%%), Misses=%d, NegativeHits=%d, "
                                 "Evictions=%d, Size=%d/%d"),
                  {TotalQueries, Hits, HitRatio() * 100.0, Misses, NegativeHits, Evictions, CurrentSize, MaxSize});
}

TNetworkCache::TNetworkCache() : TNetworkCache(TCacheOptions::Default()) {}

TNetworkCache::TNetworkCache(const TCacheOptions& options) : FOptions(options)
{
    FStatistics.MaxSize = FOptions.MaxSize;
    FLastCleanup = LocalNow();
}

// The lambda builds complete options before delegating, so the settings not passed here, such as
// DNSTTL and MACTTL, keep their defaults.
TNetworkCache::TNetworkCache(int32_t positiveTTL, int32_t negativeTTL, int32_t maxEntries)
    : TNetworkCache(
          [&]
          {
              TCacheOptions options = TCacheOptions::Default();
              options.DefaultTTL = positiveTTL;
              options.NegativeTTL = negativeTTL;
              options.MaxSize = maxEntries;
              return options;
          }())
{
}

// True means a live entry exists, even a negative one, whose value is empty; isNegative tells a
// remembered failure from a stored result. A negative hit raises both Hits and NegativeHits, so
// Hits plus Misses equals TotalQueries.
bool TNetworkCache::TryGet(const QString& key, QString& value, bool& isNegative)
{
    value.clear();
    isNegative = false;
    const QDateTime now = LocalNow();
    std::lock_guard lock(FLock);
    ++FStatistics.TotalQueries;
    bool found = false;
    auto it = FCache.find(key);
    if (it == FCache.end())
        ++FStatistics.Misses;
    else if (now >= it->Entry.ExpiresAt)
    {
        FCache.erase(it);
        ++FStatistics.Misses;
    }
    else
    {
        // Marks the entry as recently used for EvictOldest. ExpiresAt is left alone, so frequent
        // reading does not prolong an entry's life.
        it->Entry.LastAccess = now;
        it->AccessOrder = ++FAccessCounter;
        ++it->Entry.HitCount;
        value = it->Entry.Value;
        isNegative = it->Entry.IsNegative;
        ++FStatistics.Hits;
        if (isNegative)
            ++FStatistics.NegativeHits;
        found = true;
    }
    UpdateSize();
    return found;
}

bool TNetworkCache::TryGet(const QString& key, QString& value)
{
    bool isNegative;
    return TryGet(key, value, isNegative);
}

// The lifetime follows the key's prefix. Other keys, such as "ad:" ones, get DefaultTTL; negative
// entries do not pass through here.
int32_t TNetworkCache::TTLForKey(const QString& key) const
{
    if (key.startsWith(u"dns:f:") || key.startsWith(u"dns:r:"))
        return FOptions.DNSTTL;
    if (key.startsWith(u"mac:"))
        return FOptions.MACTTL;
    return FOptions.DefaultTTL;
}

void TNetworkCache::Add(const QString& key, const QString& value)
{
    int32_t ttl;
    {
        // The lock covers only reading the options and is released before AddWithTTL, which locks
        // for itself.
        std::lock_guard lock(FLock);
        ttl = TTLForKey(key);
    }
    AddWithTTL(key, value, ttl);
}

void TNetworkCache::AddWithTTL(const QString& key, const QString& value, int32_t ttlSeconds)
{
    if (key.isEmpty())
        return;
    TCacheEntry entry;
    entry.Value = value;
    entry.CreatedAt = LocalNow();
    entry.LastAccess = entry.CreatedAt;
    entry.ExpiresAt = entry.CreatedAt.addSecs(ttlSeconds);
    std::lock_guard lock(FLock);
    // Sweeps at most about once a minute, so the cost of walking the table is not paid on every
    // add. Without it, expired keys nobody asks for again would stay until evicted.
    if (FLastCleanup.msecsTo(entry.CreatedAt) > 60000)
        Purge();
    Insert(key, entry);
}

void TNetworkCache::AddNegative(const QString& key)
{
    if (key.isEmpty())
        return;
    TCacheEntry entry;
    entry.IsNegative = true;
    entry.CreatedAt = LocalNow();
    entry.LastAccess = entry.CreatedAt;
    std::lock_guard lock(FLock);
    // Set after locking because NegativeTTL can be changed by another thread.
    entry.ExpiresAt = entry.CreatedAt.addSecs(FOptions.NegativeTTL);
    Insert(key, entry);
}

// The stored entry is replaced as a whole, so its hit count starts over, and it gets the newest
// access number.
void TNetworkCache::Insert(const QString& key, const TCacheEntry& entry)
{
    // Replacing an entry does not grow the cache, so it must not push another one out.
    if (!FCache.contains(key) && FCache.size() >= FOptions.MaxSize)
        EvictOldest();
    FCache.insert(key, TStoredEntry{entry, ++FAccessCounter});
    UpdateSize();
}

// Scans the whole table for the earliest LastAccess. Clock readings can be equal, so AccessOrder
// breaks the tie: of two entries with the same time and numbers 4 and 9, number 4 goes. An empty
// table is left as it is.
void TNetworkCache::EvictOldest()
{
    auto oldest = FCache.end();
    for (auto it = FCache.begin(); it != FCache.end(); ++it)
    {
        if (oldest == FCache.end() || it->Entry.LastAccess < oldest->Entry.LastAccess ||
            (it->Entry.LastAccess == oldest->Entry.LastAccess && it->AccessOrder < oldest->AccessOrder))
            oldest = it;
    }
    if (oldest != FCache.end())
    {
        FCache.erase(oldest);
        ++FStatistics.Evictions;
    }
}

void TNetworkCache::Purge()
{
    FLastCleanup = LocalNow();
    // Keys are collected first and removed afterwards, so the table does not change while it is
    // being walked.
    QStringList expired;
    for (auto it = FCache.cbegin(); it != FCache.cend(); ++it)
        if (FLastCleanup >= it->Entry.ExpiresAt)
            expired.append(it.key());
    for (const QString& key : expired)
        FCache.remove(key);
    UpdateSize();
}

void TNetworkCache::UpdateSize()
{
    FStatistics.CurrentSize = int32_t(FCache.size());
}

void TNetworkCache::Remove(const QString& key)
{
    std::lock_guard lock(FLock);
    FCache.remove(key);
    UpdateSize();
}

// Drops entries and counters but keeps the options, from which the reported MaxSize is set again.
void TNetworkCache::Clear()
{
    std::lock_guard lock(FLock);
    FCache.clear();
    FStatistics.Reset();
    FStatistics.MaxSize = FOptions.MaxSize;
    FStatistics.CurrentSize = 0;
}

void TNetworkCache::CleanExpired()
{
    std::lock_guard lock(FLock);
    Purge();
}

// Counts what is stored, including expired entries not yet removed. With 5 entries of which 2 are
// negative, positiveCount is 3.
void TNetworkCache::GetStats(int32_t& count, int32_t& positiveCount, int32_t& negativeCount)
{
    std::lock_guard lock(FLock);
    count = int32_t(FCache.size());
    negativeCount = 0;
    for (const TStoredEntry& stored : FCache)
        if (stored.Entry.IsNegative)
            ++negativeCount;
    positiveCount = count - negativeCount;
}

// Looks without touching: no statistics, no access time and no expiry check, so the entry may be
// out of date and the caller has to ask IsExpired. A missing key resets entry to its defaults.
bool TNetworkCache::TryGetEntry(const QString& key, TCacheEntry& entry)
{
    std::lock_guard lock(FLock);
    auto it = FCache.constFind(key);
    if (it == FCache.cend())
    {
        entry = TCacheEntry();
        return false;
    }
    entry = it->Entry;
    return true;
}

TCacheOptions TNetworkCache::Options() const
{
    std::lock_guard lock(FLock);
    return FOptions;
}

// Entries already stored keep the expiry computed when they were added; new lifetimes apply to
// later adds.
void TNetworkCache::SetOptions(const TCacheOptions& options)
{
    std::lock_guard lock(FLock);
    FOptions = options;
}

// Returns a copy taken under the lock, so its numbers belong together but do not follow later
// changes.
TCacheStatistics TNetworkCache::Statistics() const
{
    std::lock_guard lock(FLock);
    return FStatistics;
}

int32_t TNetworkCache::PositiveTTL() const
{
    std::lock_guard lock(FLock);
    return FOptions.DefaultTTL;
}

void TNetworkCache::SetPositiveTTL(int32_t seconds)
{
    std::lock_guard lock(FLock);
    FOptions.DefaultTTL = seconds;
}

int32_t TNetworkCache::NegativeTTL() const
{
    std::lock_guard lock(FLock);
    return FOptions.NegativeTTL;
}

void TNetworkCache::SetNegativeTTL(int32_t seconds)
{
    std::lock_guard lock(FLock);
    FOptions.NegativeTTL = seconds;
}

// The one cache shared by the process, created on first call; C++ makes that initialisation safe
// when threads arrive together.
TNetworkCache& NetworkCache()
{
    // Never destroyed: a probe still running while the process exits may store its answer.
    static auto* const instance = new TNetworkCache();
    return *instance;
}
