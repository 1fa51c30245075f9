// The cache of directory answers: every answer with its expiry, the questions being asked right now
// (claims, so that one question is never asked twice at a time) and the damping of domains that did not
// answer. One lock guards every operation; readers on the main thread and look-ups on pool threads share it.
#pragma once

#include "Common.RetryBackoff.h"
#include "Directory.Types.h"

#include <QHash>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The end of time: an entry that expires then lives until the cache is cleared.
TDateTime DirectoryEndOfTime();

template <typename T> struct TDirectoryAnswer
{
    T Value;
    TDateTime ExpiresAt = 0;
    bool Claimed = false;
};

// One keyed map of answers with a cap; not safe for concurrent use (the cache serialises it).
template <typename T> class TDirectoryAnswerMap
{
public:
    explicit TDirectoryAnswerMap(int32_t maxEntries) : FMaxEntries(maxEntries) {}

    bool TryGet(const QString& key, T& value) const
    {
        const auto it = FEntries.constFind(key);
        if (it != FEntries.constEnd() && Now() < it->ExpiresAt)
        {
            value = it->Value;
            return true;
        }
        value = T();
        return false;
    }

    void Put(const QString& key, const T& value, TDateTime expiresAt)
    {
        FEntries.insert(key, TDirectoryAnswer<T>{value, expiresAt, false});
        Trim();
    }

    bool TryClaim(const QString& key, const T& pending, TDateTime expiresAt)
    {
        const auto it = FEntries.constFind(key);
        if (it != FEntries.constEnd() && Now() < it->ExpiresAt)
            return false;
        FEntries.insert(key, TDirectoryAnswer<T>{pending, expiresAt, true});
        Trim();
        return true;
    }

    void Release(const QString& key)
    {
        const auto it = FEntries.find(key);
        if (it != FEntries.end() && it->Claimed)
            FEntries.erase(it);
    }

    void Forget(const QString& key)
    {
        const auto it = FEntries.find(key);
        if (it != FEntries.end() && !it->Claimed)
            FEntries.erase(it);
    }

    void Clear() { FEntries.clear(); }
    qsizetype Count() const { return FEntries.size(); }

    // Over the cap: drops every expired entry, then the earliest-expiring ones down to 90 % of the cap, found
    // with one partial sort.
    void Trim()
    {
        if (FEntries.size() <= FMaxEntries)
            return;
        const qsizetype target = qsizetype(FMaxEntries) * 90 / 100;
        const TDateTime now = Now();
        for (auto it = FEntries.begin(); it != FEntries.end();)
            it = it->ExpiresAt <= now ? FEntries.erase(it) : std::next(it);
        const qsizetype excess = FEntries.size() - target;
        if (excess <= 0)
            return;
        std::vector<std::pair<TDateTime, QString>> byExpiry;
        byExpiry.reserve(size_t(FEntries.size()));
        for (auto it = FEntries.cbegin(); it != FEntries.cend(); ++it)
            byExpiry.emplace_back(it->ExpiresAt, it.key());
        const auto cut = byExpiry.begin() + excess;
        std::nth_element(byExpiry.begin(), cut - 1, byExpiry.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto it = byExpiry.begin(); it != cut; ++it)
            FEntries.remove(it->second);
    }

private:
    QHash<QString, TDirectoryAnswer<T>> FEntries;
    int32_t FMaxEntries;
};

class IDirectoryCache
{
public:
    virtual ~IDirectoryCache() = default;
    virtual bool TryGet(const QString& domain, const QString& account, TDirectoryUser& user) = 0;
    virtual void Put(const TDirectoryUser& user, TDateTime expiresAt) = 0;
    // Claims every non-empty account in one go; answers those claimed, as spelled and in order.
    virtual QStringList BeginLookup(const QString& domain, const QStringList& accounts, TDateTime claimExpiresAt) = 0;
    virtual void EndLookup(const QString& domain, const QStringList& accounts) = 0;
    virtual void Forget(const QString& domain, const QString& account) = 0;
    // A found answer counts only while the account's own answer is live and found.
    virtual bool TryGetAdvanced(const QString& domain, const QString& account, TDirectoryAdvanced& advanced) = 0;
    virtual void PutAdvanced(const TDirectoryAdvanced& advanced, TDateTime expiresAt) = 0;
    virtual bool BeginAdvancedLookup(const QString& domain, const QString& account, TDateTime claimExpiresAt) = 0;
    virtual void EndAdvancedLookup(const QString& domain, const QString& account) = 0;
    virtual void ForgetAdvanced(const QString& domain, const QString& account) = 0;
    virtual bool TryGetComputer(const QString& host, TDirectoryComputer& computer) = 0;
    virtual void PutComputer(const TDirectoryComputer& computer, TDateTime expiresAt) = 0;
    virtual bool BeginComputerLookup(const QString& host, TDateTime claimExpiresAt) = 0;
    virtual void EndComputerLookup(const QString& host) = 0;
    virtual void ForgetComputer(const QString& host) = 0;
    virtual bool TryGetAddress(const QString& address, TDirectoryAddress& entry) = 0;
    virtual void PutAddress(const QString& address, const TDirectoryAddress& entry, TDateTime expiresAt) = 0;
    virtual bool BeginAddressLookup(const QString& address, TDateTime claimExpiresAt) = 0;
    virtual void EndAddressLookup(const QString& address) = 0;
    virtual void ForgetAddress(const QString& address) = 0;
    virtual bool DomainAvailable(const QString& domain) = 0;
    // A success lifts the damping; a failure damps the domain for 30, 60, 120 ... up to 900 s.
    virtual void NoteDomainResult(const QString& domain, bool succeeded) = 0;
    virtual void ClearDomainDamping(const QString& domain) = 0;
    virtual void Clear() = 0;
};

class TDirectoryCache : public IDirectoryCache
{
public:
    TDirectoryCache();

    bool TryGet(const QString& domain, const QString& account, TDirectoryUser& user) override;
    void Put(const TDirectoryUser& user, TDateTime expiresAt) override;
    QStringList BeginLookup(const QString& domain, const QStringList& accounts, TDateTime claimExpiresAt) override;
    void EndLookup(const QString& domain, const QStringList& accounts) override;
    void Forget(const QString& domain, const QString& account) override;
    bool TryGetAdvanced(const QString& domain, const QString& account, TDirectoryAdvanced& advanced) override;
    void PutAdvanced(const TDirectoryAdvanced& advanced, TDateTime expiresAt) override;
    bool BeginAdvancedLookup(const QString& domain, const QString& account, TDateTime claimExpiresAt) override;
    void EndAdvancedLookup(const QString& domain, const QString& account) override;
    void ForgetAdvanced(const QString& domain, const QString& account) override;
    bool TryGetComputer(const QString& host, TDirectoryComputer& computer) override;
    void PutComputer(const TDirectoryComputer& computer, TDateTime expiresAt) override;
    bool BeginComputerLookup(const QString& host, TDateTime claimExpiresAt) override;
    void EndComputerLookup(const QString& host) override;
    void ForgetComputer(const QString& host) override;
    bool TryGetAddress(const QString& address, TDirectoryAddress& entry) override;
    void PutAddress(const QString& address, const TDirectoryAddress& entry, TDateTime expiresAt) override;
    bool BeginAddressLookup(const QString& address, TDateTime claimExpiresAt) override;
    void EndAddressLookup(const QString& address) override;
    void ForgetAddress(const QString& address) override;
    bool DomainAvailable(const QString& domain) override;
    void NoteDomainResult(const QString& domain, bool succeeded) override;
    void ClearDomainDamping(const QString& domain) override;
    void Clear() override;

    // Entry counts, for tests of the caps.
    qsizetype AccountCount();

private:
    std::mutex FLock;
    TDirectoryAnswerMap<TDirectoryUser> FUsers;
    TDirectoryAnswerMap<TDirectoryAdvanced> FAdvanced;
    TDirectoryAnswerMap<TDirectoryComputer> FComputers;
    TDirectoryAnswerMap<TDirectoryAddress> FAddresses;
    QHash<QString, TRetryBackoff> FDomains;
};

std::shared_ptr<IDirectoryCache> NewDirectoryCache();
