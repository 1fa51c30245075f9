/*
 * Keeps directory answers about accounts, account details, computers and addresses in four stores,
 * and a retry record for each domain that failed to answer. A lookup starts with a Begin method,
 * which tries to claim the key with a pending entry; the caller asks the directory itself, files
 * the answer with a Put method and gives the claim back with the matching End method.
 * DomainAvailable and NoteDomainResult hold back questions to a domain that does not answer. One
 * lock covers all of this, but only for the length of a single call, so two calls in a row are not
 * one atomic step.
 */
#include "Directory.Cache.h"

#include "Logging.Logger.h"

namespace DirectoryCache
{
const QString Category = QStringLiteral("Directory.Cache");

QString ExpiryText(TDateTime expiresAt)
{
    // Compares with the start of the last day, so DirectoryEndOfTime() lands here without having
    // to match to the millisecond.
    if (expiresAt >= EncodeDateTime(9999, 12, 31))
        return QStringLiteral("until cleared");
    return QStringLiteral("until ") + DateTimeToQDateTime(expiresAt).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void LogFiled(const QString& kind, const QString& key, TDirectoryLookupState state, TDateTime expiresAt)
{
    LogDebug(Category, QStringLiteral("Filed %s %s: %s, %s"),
             {kind, key, LookupStateName(state), ExpiryText(expiresAt)});
}
} // namespace DirectoryCache

TDateTime DirectoryEndOfTime()
{
    return EncodeDateTime(9999, 12, 31, 23, 59, 59, 999);
}

TDirectoryCache::TDirectoryCache() : FUsers(4000), FAdvanced(200), FComputers(500), FAddresses(500) {}

bool TDirectoryCache::TryGet(const QString& domain, const QString& account, TDirectoryUser& user)
{
    std::lock_guard lock(FLock);
    return FUsers.TryGet(AccountKey(domain, account), user);
}

void TDirectoryCache::Put(const TDirectoryUser& user, TDateTime expiresAt)
{
    if (user.AccountName.isEmpty())
        return;
    {
        // The inner block releases the lock before logging, so other threads do not wait for the
        // log.
        std::lock_guard lock(FLock);
        // Filed under the user's own Key(), while TryGet builds its key with AccountKey. The two
        // must agree, or a filed answer is not found.
        FUsers.Put(user.Key(), user, expiresAt);
    }
    // Asked first so that the key and the expiry text are not built when debug logging is off.
    if (GetLogLevel() == TLogLevel::llDebug)
        DirectoryCache::LogFiled(QStringLiteral("account"), user.Key(), user.State, expiresAt);
}

// Claims a whole batch under one hold of the lock and answers the accounts whose claim succeeded,
// in the order and spelling given. For "anna", "" and "bob" with the claim on "bob" refused, the
// result is just "anna", and the caller should ask for that one alone.
QStringList TDirectoryCache::BeginLookup(const QString& domain, const QStringList& accounts, TDateTime claimExpiresAt)
{
    QStringList claimed;
    std::lock_guard lock(FLock);
    for (const QString& account : accounts)
    {
        if (account.isEmpty())
            continue;
        // The pending entry gets the claim's own expiry; the lifetime of the real answer comes
        // later with Put.
        if (FUsers.TryClaim(AccountKey(domain, account),
                            TDirectoryUser::Make(domain, account, TDirectoryLookupState::dlsPending), claimExpiresAt))
            claimed.append(account);
    }
    return claimed;
}

void TDirectoryCache::EndLookup(const QString& domain, const QStringList& accounts)
{
    std::lock_guard lock(FLock);
    // Domain and account must give the same keys as in BeginLookup, or the claims made there are
    // not released.
    for (const QString& account : accounts)
        FUsers.Release(AccountKey(domain, account));
}

void TDirectoryCache::Forget(const QString& domain, const QString& account)
{
    std::lock_guard lock(FLock);
    FUsers.Forget(AccountKey(domain, account));
}

bool TDirectoryCache::TryGetAdvanced(const QString& domain, const QString& account, TDirectoryAdvanced& advanced)
{
    std::lock_guard lock(FLock);
    const QString key = AccountKey(domain, account);
    if (!FAdvanced.TryGet(key, advanced))
        return false;
    // Pending and other states without details are handed out as they are; only found details
    // depend on the account's own entry.
    if (advanced.State != TDirectoryLookupState::dlsFound)
        return true;
    TDirectoryUser user;
    // Both stores are read under the same hold of the lock, so the account cannot be dropped
    // between the two checks. An account that is missing, expired or filed in another state makes
    // the details count as absent.
    if (FUsers.TryGet(key, user) && user.State == TDirectoryLookupState::dlsFound)
        return true;
    // Details never outlive the account answer they were asked for.
    FAdvanced.Forget(key);
    // TryGet has already copied the old details into the caller's object; without this reset a
    // false answer would still carry them.
    advanced = TDirectoryAdvanced();
    return false;
}

// Does not check that the account itself is on file. Found details without a found account are
// dropped when TryGetAdvanced next reads them.
void TDirectoryCache::PutAdvanced(const TDirectoryAdvanced& advanced, TDateTime expiresAt)
{
    if (advanced.AccountName.isEmpty())
        return;
    {
        std::lock_guard lock(FLock);
        FAdvanced.Put(advanced.Key(), advanced, expiresAt);
    }
    if (GetLogLevel() == TLogLevel::llDebug)
        DirectoryCache::LogFiled(QStringLiteral("details of"), advanced.Key(), advanced.State, expiresAt);
}

bool TDirectoryCache::BeginAdvancedLookup(const QString& domain, const QString& account, TDateTime claimExpiresAt)
{
    // False stands for an empty account as well as for a refused claim; either way the caller
    // holds no claim and has nothing to end.
    if (account.isEmpty())
        return false;
    std::lock_guard lock(FLock);
    return FAdvanced.TryClaim(AccountKey(domain, account),
                              TDirectoryAdvanced::Make(domain, account, TDirectoryLookupState::dlsPending),
                              claimExpiresAt);
}

void TDirectoryCache::EndAdvancedLookup(const QString& domain, const QString& account)
{
    std::lock_guard lock(FLock);
    FAdvanced.Release(AccountKey(domain, account));
}

void TDirectoryCache::ForgetAdvanced(const QString& domain, const QString& account)
{
    std::lock_guard lock(FLock);
    FAdvanced.Forget(AccountKey(domain, account));
}

bool TDirectoryCache::TryGetComputer(const QString& host, TDirectoryComputer& computer)
{
    std::lock_guard lock(FLock);
    return FComputers.TryGet(HostKey(host), computer);
}

void TDirectoryCache::PutComputer(const TDirectoryComputer& computer, TDateTime expiresAt)
{
    if (computer.HostName.isEmpty())
        return;
    {
        std::lock_guard lock(FLock);
        // As with accounts, Key() must match the HostKey that the other computer methods build
        // from the host name.
        FComputers.Put(computer.Key(), computer, expiresAt);
    }
    if (GetLogLevel() == TLogLevel::llDebug)
        DirectoryCache::LogFiled(QStringLiteral("host"), computer.Key(), computer.State, expiresAt);
}

bool TDirectoryCache::BeginComputerLookup(const QString& host, TDateTime claimExpiresAt)
{
    if (host.isEmpty())
        return false;
    std::lock_guard lock(FLock);
    return FComputers.TryClaim(HostKey(host), TDirectoryComputer::Make(host, TDirectoryLookupState::dlsPending),
                               claimExpiresAt);
}

void TDirectoryCache::EndComputerLookup(const QString& host)
{
    std::lock_guard lock(FLock);
    FComputers.Release(HostKey(host));
}

void TDirectoryCache::ForgetComputer(const QString& host)
{
    std::lock_guard lock(FLock);
    FComputers.Forget(HostKey(host));
}

bool TDirectoryCache::TryGetAddress(const QString& address, TDirectoryAddress& entry)
{
    std::lock_guard lock(FLock);
    // The key is the lower-case text, not the parsed address: "FE80::1" and "fe80::1" share an
    // entry, while "::1" and "0:0:0:0:0:0:0:1" do not. Every address method must fold case the
    // same way.
    return FAddresses.TryGet(address.toLower(), entry);
}

void TDirectoryCache::PutAddress(const QString& address, const TDirectoryAddress& entry, TDateTime expiresAt)
{
    if (address.isEmpty())
        return;
    std::lock_guard lock(FLock);
    // The key comes from the argument and not from the entry, so the caller must pass the address
    // that was claimed.
    FAddresses.Put(address.toLower(), entry, expiresAt);
}

bool TDirectoryCache::BeginAddressLookup(const QString& address, TDateTime claimExpiresAt)
{
    if (address.isEmpty())
        return false;
    TDirectoryAddress pending;
    pending.State = TDirectoryLookupState::dlsPending;
    std::lock_guard lock(FLock);
    return FAddresses.TryClaim(address.toLower(), pending, claimExpiresAt);
}

void TDirectoryCache::EndAddressLookup(const QString& address)
{
    std::lock_guard lock(FLock);
    FAddresses.Release(address.toLower());
}

void TDirectoryCache::ForgetAddress(const QString& address)
{
    std::lock_guard lock(FLock);
    FAddresses.Forget(address.toLower());
}

bool TDirectoryCache::DomainAvailable(const QString& domain)
{
    std::lock_guard lock(FLock);
    const auto it = FDomains.constFind(domain.toLower());
    // A domain without a record has no failure on file and may be asked at once.
    return it == FDomains.constEnd() || it->CanTryNow();
}

void TDirectoryCache::NoteDomainResult(const QString& domain, bool succeeded)
{
    bool hadRecord = false;
    TRetryBackoff record;
    {
        std::lock_guard lock(FLock);
        const QString key = domain.toLower();
        auto it = FDomains.find(key);
        hadRecord = it != FDomains.end();
        if (succeeded)
        {
            // Success deletes the record, so a later failure starts with a fresh one instead of
            // adding to the old count.
            if (hadRecord)
                FDomains.erase(it);
        }
        else
        {
            if (!hadRecord)
            {
                it = FDomains.insert(key, TRetryBackoff());
                // Configured only when the record is created; later failures go on counting in the
                // same record.
                it->Configure(30, 900);
            }
            it->Fail(0);
            // Copied under the lock for the log line below, since another thread may erase the
            // entry as soon as the lock is released.
            record = *it;
        }
    }
    // Only a success that ends a run of failures is logged; ordinary successes stay silent.
    if (succeeded && hadRecord)
        LogDebug(DirectoryCache::Category, QStringLiteral("%s answers again, damping lifted"), {domain});
    else if (!succeeded)
        LogDebug(DirectoryCache::Category, QStringLiteral("%s did not answer, failure %d, not asked again before %s"),
                 {domain, record.FailureCount(),
                  DateTimeToQDateTime(record.NotBefore()).toString(QStringLiteral("HH:mm:ss"))});
}

void TDirectoryCache::ClearDomainDamping(const QString& domain)
{
    {
        std::lock_guard lock(FLock);
        // Lets the domain be asked again without waiting for its NotBefore time. A domain without
        // a record is left as it is, though the line is still logged.
        FDomains.remove(domain.toLower());
    }
    LogDebug(DirectoryCache::Category, QStringLiteral("Damping of %s lifted by asking again"), {domain});
}

void TDirectoryCache::Clear()
{
    // Everything is emptied under one hold of the lock, so no other thread sees the accounts gone
    // and their details still there. The domain records go too, so domains that were held back may
    // be asked at once.
    std::lock_guard lock(FLock);
    FUsers.Clear();
    FAdvanced.Clear();
    FComputers.Clear();
    FAddresses.Clear();
    FDomains.clear();
}

qsizetype TDirectoryCache::AccountCount()
{
    std::lock_guard lock(FLock);
    return FUsers.Count();
}

std::shared_ptr<IDirectoryCache> NewDirectoryCache()
{
    return std::make_shared<TDirectoryCache>();
}
