/*
 * Keeps resolver answers in two dictionaries, one per direction, which share one mutex and one
 * lifetime. The public look-ups and insertions pick a dictionary and hand over to TryGet or Add,
 * which fold the key before taking the lock. An expired entry leaves when a read finds it or when
 * a purge sweeps both dictionaries.
 */
#include "NetworkUtils.DNS.Cache.h"

#include "Common.AsciiText.h"
#include "Common.DateTime.h"

#include <QStringList>

TDNSCache::TDNSCache(int32_t cacheTTL, int32_t maxEntries) : FCacheTTL(cacheTTL), FMaxEntries(maxEntries) {}

bool TDNSCache::TryGet(QHash<QString, TDNSCacheEntry>& cache, const QString& key, QString& value)
{
    value.clear();
    const QString folded = LowerAscii(key);
    const QDateTime now = LocalNow();
    std::lock_guard lock(FLock);
    auto it = cache.find(folded);
    if (it == cache.end())
        return false;
    // The end is exclusive: with a lifetime of 300 seconds, an entry added at 12:00:00 is gone at
    // exactly 12:05:00.
    if (now >= it->Expires)
    {
        cache.erase(it);
        return false;
    }
    value = it->Value;
    return true;
}

void TDNSCache::Add(QHash<QString, TDNSCacheEntry>& cache, const QString& key, const QString& value)
{
    // Callers pass on a failed look-up's empty text unchecked; dropping it here makes the next
    // call ask the resolver again.
    if (key.isEmpty() || value.isEmpty())
        return;
    const QString folded = LowerAscii(key);
    const QDateTime now = LocalNow();
    std::lock_guard lock(FLock);
    // The size is that of the one dictionary, though the purge sweeps both. PurgeExpired takes no
    // lock itself, because std::mutex is not recursive.
    if (cache.size() >= FMaxEntries)
        PurgeExpired();
    cache.insert(folded, TDNSCacheEntry{value, now.addSecs(FCacheTTL)});
}

bool TDNSCache::TryGetForward(const QString& hostName, QString& ip)
{
    return TryGet(FForwardCache, hostName, ip);
}

bool TDNSCache::TryGetReverse(const QString& ip, QString& hostName)
{
    return TryGet(FReverseCache, ip, hostName);
}

void TDNSCache::AddForward(const QString& hostName, const QString& ip)
{
    Add(FForwardCache, hostName, ip);
}

void TDNSCache::AddReverse(const QString& ip, const QString& hostName)
{
    Add(FReverseCache, ip, hostName);
}

void TDNSCache::Invalidate()
{
    std::lock_guard lock(FLock);
    FForwardCache.clear();
    FReverseCache.clear();
}

void TDNSCache::CleanExpired()
{
    std::lock_guard lock(FLock);
    PurgeExpired();
}

void TDNSCache::PurgeExpired()
{
    const QDateTime now = LocalNow();
    for (auto* cache : {&FForwardCache, &FReverseCache})
    {
        // Keys are collected first, since removing inside the loop would invalidate its iterator.
        QStringList expired;
        for (auto it = cache->cbegin(); it != cache->cend(); ++it)
            if (now >= it->Expires)
                expired.append(it.key());
        for (const QString& key : expired)
            cache->remove(key);
    }
}

int32_t TDNSCache::CacheTTL() const
{
    std::lock_guard lock(FLock);
    return FCacheTTL;
}

void TDNSCache::SetCacheTTL(int32_t seconds)
{
    std::lock_guard lock(FLock);
    FCacheTTL = seconds;
}

TDNSCache& DNSCache()
{
    // Never destroyed: a look-up left running at exit may still store its answer.
    static auto* const instance = new TDNSCache(300, 1000);
    return *instance;
}
