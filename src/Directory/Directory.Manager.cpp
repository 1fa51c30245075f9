/*
 * Decides whether a question about an account, its details, a computer or a host address may go to
 * the directory, claims it in the shared cache and starts a background task that files the answer
 * there. Each Request call first consults the gate in CheckDomain, then the cache, then takes a
 * claim, and only a granted claim starts a task. Details need the account's DN and an address
 * needs its name first, so those requests may stop early and must be called again once the earlier
 * answer is cached. Tasks capture the cache, options and token by value and never touch the
 * manager, so Clear can replace the cache while they run.
 */
#include "Directory.Manager.h"

#include "Common.AsciiText.h"
#include "Common.Exception.h"
#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"
#include "Directory.Lookups.h"
#include "Directory.Search.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "NetworkUtils.AD.h"
#include "NetworkUtils.LocalHost.h"
#include "NetworkUtils.Winsock.h"

#include <QElapsedTimer>
#include <QThreadPool>

namespace DirectoryManager
{
const QString Category = QStringLiteral("Directory.Manager");
const QString Section = QStringLiteral("Directory");
// Dates here count in days, so 300 seconds is 300/86400, about 0.0035 of a day, or 5 minutes. It
// is the expiry given to a claim, while the task itself normally ends the claim sooner.
constexpr double ClaimDays = 300.0 / 86400.0;
// 900 seconds, or 15 minutes, during which an address that gave no name is not resolved again.
// Resolved addresses are filed without a practical end instead.
constexpr double FailedAddressDays = 900.0 / 86400.0;

// These names qualify built-in Windows accounts and stand for no directory domain, so CheckDomain
// refuses them before any traffic. The whole name is compared, not a prefix.
bool IsPseudoDomain(const QString& domain)
{
    for (const char16_t* name : {u"NT AUTHORITY", u"BUILTIN", u"Window Manager", u"Font Driver Host"})
        if (SameTextAscii(domain, QStringView(name)))
            return true;
    return false;
}

// A pending entry is only a claim held by a running task, so it is reported apart from real
// answers, whose state is appended to the text.
QString CacheReason(TDirectoryLookupState state)
{
    if (state == TDirectoryLookupState::dlsPending)
        return QStringLiteral("a lookup is already in flight");
    return QStringLiteral("answered from the cache: ") + LookupStateName(state);
}

// Any state other than found or missing is logged as no answer. That text names the domain before
// the account or host, so its arguments are in a different order from the other two.
void LogOutcome(TDirectoryLookupState state, const QString& name, const QString& domain, int64_t ms)
{
    if (state == TDirectoryLookupState::dlsFound)
        LogInfo(Category, TLangChanger::T(QStringLiteral("Found %s in %s in %d ms")), {name, domain, ms});
    else if (state == TDirectoryLookupState::dlsMissing)
        LogInfo(Category, TLangChanger::T(QStringLiteral("Didn't find %s in %s, answered in %d ms")),
                {name, domain, ms});
    else
        LogInfo(Category, TLangChanger::T(QStringLiteral("No answer from %s about %s, gave up after %d ms")),
                {domain, name, ms});
}

// The life depends on the state, and it is counted from the moment of this call. Tasks call it
// after the lookup returns, so a slow lookup does not shorten the life of its answer.
TDateTime ExpiryFor(const TDirectoryOptions& options, TDirectoryLookupState state)
{
    return Now() + options.LifeFor(state);
}
} // namespace DirectoryManager

TDirectoryManager& GetDirectoryManager()
{
    return TDirectoryManager::GetInstance();
}

TDirectoryManager::~TDirectoryManager()
{
    // Tasks share ownership of their token and cache, so they may outlive the manager. Cancelling
    // makes them drop their results, and nothing here waits for them to finish.
    if (FAbort)
        FAbort->Cancel();
}

// Creates the cache and the cancellation source. Cache users and AbortToken dereference them
// without a null check, so this has to run before the first request.
void TDirectoryManager::DoSetDefaults()
{
    FOptions.SetDefaults();
    FCache = NewDirectoryCache();
    FAbort = std::make_shared<TCancellationTokenSource>();
    std::lock_guard lock(FDecisionsLock);
    FDecisions.clear();
}

void TDirectoryManager::DoLoadFromStorage(ISettingsStorage& storage)
{
    FOptions.LoadFromStorage(storage, DirectoryManager::Section);
}

void TDirectoryManager::DoSaveToStorage(ISettingsStorage& storage)
{
    FOptions.SaveToStorage(storage, DirectoryManager::Section);
}

void TDirectoryManager::DoValidate(TDirectoryOptions& options)
{
    options.Normalize();
}

// Switching the option off drops every cached answer and cancels running tasks, so switching it on
// again starts from an empty cache.
void TDirectoryManager::DoApply()
{
    if (!GetOptions().Enabled)
        Clear();
}

// Returns a shared copy, because Clear may replace FCache at any later moment. An operation should
// fetch it once and keep it, so that its claim, its answer and the end of its claim all reach the
// same cache.
std::shared_ptr<IDirectoryCache> TDirectoryManager::Cache()
{
    std::lock_guard lock(FLock);
    return FCache;
}

// A token belongs to the source that is current now. After Clear, tokens handed out earlier stay
// cancelled while new requests get tokens from the new source.
std::shared_ptr<ICancellationToken> TDirectoryManager::AbortToken()
{
    std::lock_guard lock(FLock);
    return FAbort->GetToken();
}

void TDirectoryManager::SetTaskRunner(TTaskRunner runner)
{
    std::lock_guard lock(FLock);
    FTaskRunner = std::move(runner);
}

void TDirectoryManager::StartTask(std::function<void()> task)
{
    // The runner is copied out so that it is called without FLock held. A runner that executes the
    // task at once, or calls back into the manager, then cannot block on that lock.
    TTaskRunner runner;
    {
        std::lock_guard lock(FLock);
        runner = FTaskRunner;
    }
    if (runner)
        runner(std::move(task));
    else
        StartOnPool(ProbePool(), std::move(task));
}

QString TDirectoryManager::LastDecision(const QString& key)
{
    std::lock_guard lock(FDecisionsLock);
    return FDecisions.value(key);
}

void TDirectoryManager::NoteDecision(const QString& key, const QString& reason)
{
    // Decisions are kept only at debug level, so at other levels LastDecision finds nothing new.
    if (GetLogLevel() != TLogLevel::llDebug)
        return;
    {
        std::lock_guard lock(FDecisionsLock);
        const auto it = FDecisions.constFind(key);
        // Callers poll, so the same decision comes up again and again. Only a change is logged:
        // "asking" followed by ten times "a lookup is already in flight" gives two lines.
        if (it != FDecisions.constEnd() && *it == reason)
            return;
        FDecisions.insert(key, reason);
    }
    LogDebug(DirectoryManager::Category, QStringLiteral("%s: %s"), {key, reason});
}

bool TDirectoryManager::Available()
{
    // Handed-in answers make the directory count as available even on a machine outside a domain,
    // and the join state is then not looked at.
    return FSupplied || IsDomainJoined();
}

bool TDirectoryManager::JoinUnknown()
{
    return !FSupplied && !IsJoinInformationKnown();
}

bool TDirectoryManager::Ready()
{
    return GetOptions().Enabled && Available();
}

// A retry begins by forgetting the cached answer. A supplied one could not be fetched again,
// because CheckDomain never lets a question out while FSupplied is set.
bool TDirectoryManager::CanRetry()
{
    return Ready() && !FSupplied;
}

// The order of the tests decides which reason is reported: with the option off and an empty domain
// the result is dcSwitchedOff, not dcNoDomain. A new test must be placed with that in mind, since
// WillAnswer and WhyNotAsking both build on the code.
TDirectoryManager::TDomainCheck TDirectoryManager::CheckDomain(const QString& domain, const QString& serverName)
{
    if (!GetOptions().Enabled)
        return dcSwitchedOff;
    if (!Available())
        return dcNotInDomain;
    if (domain.isEmpty())
        return dcNoDomain;
    if (DirectoryManager::IsPseudoDomain(domain))
        return dcPseudoDomain;
    // A server given by address is resolved through NameOfHost, which may start a background task.
    // Until the name is there the address itself is compared, so a later call can change its
    // result to dcOwnName.
    if (!serverName.isEmpty() && MatchesNetBIOSName(domain, NameOfHost(serverName)))
        return dcOwnName;
    if (FSupplied)
        return dcSupplied;
    if (!Cache()->DomainAvailable(domain))
        return dcDamped;
    return dcAsk;
}

// An empty result means the question may be asked; callers test for that rather than for a code.
// No server name is passed on, so dcOwnName cannot come up on this path.
QString TDirectoryManager::WhyNotAsking(const QString& domain)
{
    switch (CheckDomain(domain))
    {
    case dcSwitchedOff:
        return QStringLiteral("not asking, the directory is switched off");
    case dcNotInDomain:
        return QStringLiteral("not asking, this machine is in no domain");
    case dcNoDomain:
        return QStringLiteral("not asking, no domain to ask");
    case dcPseudoDomain:
        return QStringLiteral("not asking, ") + domain + QStringLiteral(" is not a domain");
    case dcOwnName:
        return QStringLiteral("not asking, ") + domain + QStringLiteral(" is the machine's own name");
    case dcSupplied:
        return QStringLiteral("not asking, answers were handed in");
    case dcDamped:
        return QStringLiteral("not asking, ") + domain + QStringLiteral(" is damped after a failure");
    case dcAsk:
        break;
    }
    return QString();
}

bool TDirectoryManager::WillAnswer(const QString& domain)
{
    return WillAnswer(domain, QString());
}

bool TDirectoryManager::WillAnswer(const QString& domain, const QString& serverName)
{
    const TDomainCheck code = CheckDomain(domain, serverName);
    // Supplied and damped domains count as answering although nothing is sent: an answer may
    // already be cached, and otherwise RequestAdvanced files a failed one. The remaining codes
    // mean that no answer is to be expected.
    return code == dcAsk || code == dcSupplied || code == dcDamped;
}

// For an address this may start its resolution. A pending address counts as yes because its domain
// may still turn up; a resolved one without a domain counts as no.
bool TDirectoryManager::WillAnswerAbout(const QString& host)
{
    if (host.isEmpty() || !Ready())
        return false;
    if (FSupplied)
        return true;
    if (IsIPAddress(host))
    {
        QString name;
        QString domain;
        const TAddressState state = AddressState(host, name, domain);
        return state == TAddressState::asPending || (state == TAddressState::asResolved && !domain.isEmpty());
    }
    return !DomainOfHost(host).isEmpty();
}

bool TDirectoryManager::ServerNameKnown(const QString& server)
{
    if (FSupplied || !IsIPAddress(server) || IsLocalHost(server))
        return true;
    QString name;
    QString domain;
    // A failed resolution also counts as settled, so a caller waiting for the name does not wait
    // for one that will not come.
    return AddressState(server, name, domain) != TAddressState::asPending;
}

// Reads the cache only and starts no lookup, unlike AddressState. A name found without a domain
// counts as unresolved too, since it leaves no domain to ask.
bool TDirectoryManager::AddressUnresolved(const QString& host)
{
    if (FSupplied || !IsIPAddress(host))
        return false;
    TDirectoryAddress entry;
    if (!Cache()->TryGetAddress(host, entry))
        return false;
    return entry.State == TDirectoryLookupState::dlsFailed ||
           (entry.State == TDirectoryLookupState::dlsFound && entry.Domain.isEmpty());
}

bool TDirectoryManager::TryGet(const QString& domain, const QString& account, TDirectoryUser& user)
{
    // The output is reset while the option is off, so a caller that reuses its variable does not
    // go on showing an earlier answer. The other two readers do the same.
    if (!GetOptions().Enabled)
    {
        user = TDirectoryUser();
        return false;
    }
    return Cache()->TryGet(domain, account, user);
}

bool TDirectoryManager::TryGetAdvanced(const QString& domain, const QString& account, TDirectoryAdvanced& advanced)
{
    if (!GetOptions().Enabled)
    {
        advanced = TDirectoryAdvanced();
        return false;
    }
    return Cache()->TryGetAdvanced(domain, account, advanced);
}

bool TDirectoryManager::TryGetComputer(const QString& host, TDirectoryComputer& computer)
{
    if (!GetOptions().Enabled)
    {
        computer = TDirectoryComputer();
        return false;
    }
    return Cache()->TryGetComputer(host, computer);
}

void TDirectoryManager::Request(const QString& domain, const QString& account)
{
    Request(domain, QStringList{account});
}

void TDirectoryManager::Request(const QString& domain, const QStringList& accounts)
{
    using namespace DirectoryManager;
    if (accounts.isEmpty())
        return;
    const QString why = WhyNotAsking(domain);
    if (!why.isEmpty())
    {
        // The refusal is noted for each account, but no record is filed in the cache.
        // RequestAdvanced files a failed record of its own when it depends on a refused account.
        for (const QString& account : accounts)
            NoteDecision(AccountKey(domain, account), why);
        return;
    }
    const std::shared_ptr<IDirectoryCache> cache = Cache();
    // Only the accounts returned here belong to this call; the others are already cached or in
    // flight. If one of three is cached, the task asks for the other two.
    const QStringList claimed = cache->BeginLookup(domain, accounts, Now() + ClaimDays);
    // The level is tested before the loop to spare the cache reads and texts that NoteDecision
    // would throw away.
    if (GetLogLevel() == TLogLevel::llDebug)
        for (const QString& account : accounts)
        {
            if (claimed.contains(account))
                NoteDecision(AccountKey(domain, account), QStringLiteral("asking"));
            else
            {
                TDirectoryUser entry;
                if (cache->TryGet(domain, account, entry))
                    NoteDecision(AccountKey(domain, account), CacheReason(entry.State));
            }
        }
    if (claimed.isEmpty())
        return;
    const TDirectoryOptions options = GetOptions();
    const std::shared_ptr<ICancellationToken> token = AbortToken();
    StartTask(
        [options, cache, token, domain, claimed]
        {
            try
            {
                QElapsedTimer timer;
                timer.start();
                const TDirectoryLookupResult result = TDirectoryService::Lookup(domain, claimed, token);
                // After Clear or destruction the results are dropped, and neither the cache nor
                // the domain's standing is touched by the cancelled task.
                if (!token->IsCancelled())
                {
                    int32_t found = 0, missing = 0, failed = 0;
                    for (const TDirectoryUser& user : result.Users)
                    {
                        // Each record gets its own expiry, so found, missing and failed accounts
                        // of one batch can run out at different times.
                        cache->Put(user, ExpiryFor(options, user.State));
                        if (user.State == TDirectoryLookupState::dlsFound)
                            ++found;
                        else if (user.State == TDirectoryLookupState::dlsMissing)
                            ++missing;
                        else
                            ++failed;
                    }
                    // What counts here is whether the domain answered, not what it said. An
                    // account reported missing is still an answer and must not damp the domain.
                    cache->NoteDomainResult(domain, result.DomainAnswered);
                    LogInfo(Category,
                            TLangChanger::T(QStringLiteral(
                                "Looked up %d account(s) in %s: %d found, %d not found, %d failed, in %d ms")),
                            {int32_t(claimed.size()), domain, found, missing, failed, int64_t(timer.elapsed())});
                }
            }
            catch (const EOperationCancelledException&)
            {
            }
            catch (const std::exception& e)
            {
                LogError(Category, TLangChanger::T(QStringLiteral("Looking up accounts in %s failed: %s: %s")),
                         {domain, ClassNameOf(e), ExceptionMessage(e)});
            }
            // Placed after the catch blocks so that the claims are also released when the lookup
            // was cancelled or raised. Otherwise the accounts would stay pending until the claim
            // ran out.
            cache->EndLookup(domain, claimed);
        });
}

// Works in steps, because the search needs the DN from the account record. A first call may only
// start the account lookup; the caller has to call again, and the details are asked for once the
// account is cached as found.
void TDirectoryManager::RequestAdvanced(const QString& domain, const QString& account)
{
    using namespace DirectoryManager;
    if (account.isEmpty())
        return;
    const QString label = QStringLiteral("details of ") + AccountKey(domain, account);
    if (!WillAnswer(domain))
    {
        NoteDecision(label, WhyNotAsking(domain));
        return;
    }
    const std::shared_ptr<IDirectoryCache> cache = Cache();
    const TDirectoryOptions options = GetOptions();
    TDirectoryAdvanced advanced;
    if (cache->TryGetAdvanced(domain, account, advanced))
    {
        NoteDecision(label, CacheReason(advanced.State));
        return;
    }
    TDirectoryUser user;
    // Without an account record there is no DN, so the account is requested first. If the domain
    // is not being asked, that request started nothing, and a failed record is filed here so that
    // pollers get an end instead of waiting.
    if (!cache->TryGet(domain, account, user))
    {
        Request(domain, account);
        const QString why = WhyNotAsking(domain);
        if (!why.isEmpty())
        {
            NoteDecision(label, why);
            cache->PutAdvanced(TDirectoryAdvanced::Make(domain, account, TDirectoryLookupState::dlsFailed),
                               ExpiryFor(options, TDirectoryLookupState::dlsFailed));
        }
        else
            NoteDecision(label, QStringLiteral("waiting for the account itself"));
        return;
    }
    if (user.State == TDirectoryLookupState::dlsPending)
    {
        NoteDecision(label, QStringLiteral("waiting for the account lookup in flight"));
        return;
    }
    QString reason;
    if (user.State != TDirectoryLookupState::dlsFound)
        reason = QStringLiteral("not asking, the account is ") + LookupStateName(user.State);
    else if (user.DistinguishedName.isEmpty())
        reason = QStringLiteral("not asking, the account came without a DN");
    else
        reason = WhyNotAsking(domain);
    if (!reason.isEmpty())
    {
        NoteDecision(label, reason);
        // Missing is passed on from a missing account. Everything else becomes failed, such as a
        // found account without a DN or a domain that is damped by now.
        const TDirectoryLookupState state = user.State == TDirectoryLookupState::dlsMissing
                                                ? TDirectoryLookupState::dlsMissing
                                                : TDirectoryLookupState::dlsFailed;
        cache->PutAdvanced(TDirectoryAdvanced::Make(domain, account, state), ExpiryFor(options, state));
        return;
    }
    // The claim comes after all checks, because every return between it and the task would leave
    // the details pending with no task to end them.
    if (!cache->BeginAdvancedLookup(domain, account, Now() + ClaimDays))
    {
        NoteDecision(label, QStringLiteral("a lookup is already in flight"));
        return;
    }
    NoteDecision(label, QStringLiteral("asking"));
    const std::shared_ptr<ICancellationToken> token = AbortToken();
    const QString dn = user.DistinguishedName;
    StartTask(
        [options, cache, token, domain, account, dn]
        {
            try
            {
                QElapsedTimer timer;
                timer.start();
                const TDirectoryAdvancedResult result = TDirectoryService::LookupAdvanced(domain, account, dn, token);
                if (!token->IsCancelled())
                {
                    cache->PutAdvanced(result.Advanced, ExpiryFor(options, result.Advanced.State));
                    cache->NoteDomainResult(domain, result.DomainAnswered);
                    LogOutcome(result.Advanced.State, account, domain, timer.elapsed());
                }
            }
            catch (const EOperationCancelledException&)
            {
            }
            catch (const std::exception& e)
            {
                LogError(Category, TLangChanger::T(QStringLiteral("Looking up details for %s in %s failed: %s: %s")),
                         {account, domain, ClassNameOf(e), ExceptionMessage(e)});
            }
            cache->EndAdvancedLookup(domain, account);
        });
}

// Looks a computer up under the name it was asked by, which may be an address. An address is first
// turned into a name and domain, so the caller may have to repeat the call until that is settled.
void TDirectoryManager::RequestComputer(const QString& host)
{
    using namespace DirectoryManager;
    if (host.isEmpty())
        return;
    const QString label = QStringLiteral("host ") + HostKey(host);
    if (!WillAnswerAbout(host))
    {
        NoteDecision(label, WhyNotAsking(DomainOfHost(host)));
        return;
    }
    const std::shared_ptr<IDirectoryCache> cache = Cache();
    const TDirectoryOptions options = GetOptions();
    TDirectoryComputer computer;
    if (cache->TryGetComputer(host, computer))
    {
        NoteDecision(label, CacheReason(computer.State));
        return;
    }
    QString name = host;
    QString domain;
    // With supplied answers an address is not resolved, and the domain is then whatever
    // DomainOfHost can tell from the text.
    if (IsIPAddress(host) && !FSupplied)
    {
        QString resolvedName;
        QString resolvedDomain;
        // WillAnswerAbout has already turned away failed addresses and names without a domain, so
        // this is normally a pending resolution. No record is filed, which lets the next call go
        // on.
        if (AddressState(host, resolvedName, resolvedDomain) != TAddressState::asResolved)
        {
            NoteDecision(label, QStringLiteral("waiting for the name of the address"));
            return;
        }
        name = resolvedName;
        domain = resolvedDomain;
    }
    else
        domain = DomainOfHost(host);
    const QString why = WhyNotAsking(domain);
    // Reached when the domain is damped, for example, or when answers were supplied but none for
    // this host. The failed record gives pollers a result and expires like any other failure.
    if (!why.isEmpty())
    {
        NoteDecision(label, why);
        cache->PutComputer(TDirectoryComputer::Make(host, TDirectoryLookupState::dlsFailed),
                           ExpiryFor(options, TDirectoryLookupState::dlsFailed));
        return;
    }
    if (!cache->BeginComputerLookup(host, Now() + ClaimDays))
    {
        NoteDecision(label, QStringLiteral("a lookup is already in flight"));
        return;
    }
    NoteDecision(label, QStringLiteral("asking in ") + domain);
    const std::shared_ptr<ICancellationToken> token = AbortToken();
    StartTask(
        [options, cache, host, token, name, domain]
        {
            try
            {
                QElapsedTimer timer;
                timer.start();
                TDirectoryComputerResult result = TDirectoryService::LookupComputer(domain, name, token);
                if (!token->IsCancelled())
                {
                    // The search ran under the resolved name, but callers poll with the host they
                    // asked for. The record has to carry that host, or an answer for an address
                    // would be filed where they do not look.
                    result.Computer.HostName = host;
                    cache->PutComputer(result.Computer, ExpiryFor(options, result.Computer.State));
                    cache->NoteDomainResult(domain, result.DomainAnswered);
                    LogOutcome(result.Computer.State, host, domain, timer.elapsed());
                }
            }
            catch (const EOperationCancelledException&)
            {
            }
            catch (const std::exception& e)
            {
                LogError(Category, TLangChanger::T(QStringLiteral("Looking up host %s in %s failed: %s: %s")),
                         {host, domain, ClassNameOf(e), ExceptionMessage(e)});
            }
            cache->EndComputerLookup(host);
        });
}

// Reads the state of an address and, if nothing is cached, starts its resolution, so even a plain
// query can cause a background task. The name and domain are filled only for asResolved and are
// empty otherwise.
TDirectoryManager::TAddressState TDirectoryManager::AddressState(const QString& address, QString& name, QString& domain)
{
    using namespace DirectoryManager;
    name.clear();
    domain.clear();
    const std::shared_ptr<IDirectoryCache> cache = Cache();
    TDirectoryAddress entry;
    if (cache->TryGetAddress(address, entry))
    {
        if (entry.State == TDirectoryLookupState::dlsPending)
            return TAddressState::asPending;
        if (entry.State == TDirectoryLookupState::dlsFound)
        {
            name = entry.Name;
            domain = entry.Domain;
            return TAddressState::asResolved;
        }
        return TAddressState::asFailed;
    }
    if (cache->BeginAddressLookup(address, Now() + ClaimDays))
    {
        NoteDecision(QStringLiteral("address ") + address, QStringLiteral("asking"));
        const std::shared_ptr<ICancellationToken> token = AbortToken();
        StartTask(
            [cache, token, address]
            {
                try
                {
                    QElapsedTimer timer;
                    timer.start();
                    QString hostName;
                    QString dnsDomain;
                    const bool found = GetRemoteNameAndDomain(address, hostName, dnsDomain);
                    if (!token->IsCancelled())
                    {
                        TDirectoryAddress answer;
                        if (found)
                        {
                            answer.State = TDirectoryLookupState::dlsFound;
                            answer.Name = hostName;
                            answer.Domain = dnsDomain;
                            // A resolved address stays until Clear or RetryComputer forgets it.
                            // This holds for a name without a domain as well, which is still filed
                            // as found.
                            cache->PutAddress(address, answer, DirectoryEndOfTime());
                            LogDebug(Category, QStringLiteral("Address %s is %s, domain \"%s\", in %d ms"),
                                     {address, hostName, dnsDomain, int64_t(timer.elapsed())});
                        }
                        else
                        {
                            answer.State = TDirectoryLookupState::dlsFailed;
                            cache->PutAddress(address, answer, Now() + FailedAddressDays);
                            LogDebug(Category, QStringLiteral("Address %s gave no name, in %d ms"),
                                     {address, int64_t(timer.elapsed())});
                        }
                    }
                }
                catch (const EOperationCancelledException&)
                {
                }
                catch (const std::exception& e)
                {
                    LogError(Category, TLangChanger::T(QStringLiteral("Looking up the name of %s failed: %s: %s")),
                             {address, ClassNameOf(e), ExceptionMessage(e)});
                }
                cache->EndAddressLookup(address);
            });
    }
    // Covers both a task just started here and a claim already held by another call; in either
    // case the caller has to ask again later.
    return TAddressState::asPending;
}

// Falls back to the host as given while an address is pending or failed, so the result is not
// certain to be a name.
QString TDirectoryManager::NameOfHost(const QString& host)
{
    if (IsIPAddress(host) && !IsLocalHost(host) && !FSupplied)
    {
        QString name;
        QString domain;
        if (AddressState(host, name, domain) == TAddressState::asResolved)
            return name;
    }
    return host;
}

// A domain written in the host itself wins. Otherwise a name without a dot is taken to be in this
// computer's joined domain, and a dotted name yields nothing. Only addresses go through
// AddressState, which may start a resolution.
QString TDirectoryManager::DomainOfHost(const QString& host)
{
    QString part = GetDomainPart(host);
    if (!part.isEmpty())
        return part;
    if (!IsIPAddress(host))
        return host.contains(u'.') ? QString() : GetJoinedDomainName();
    if (FSupplied)
        return QString();
    QString name;
    QString domain;
    if (AddressState(host, name, domain) == TAddressState::asResolved)
        return domain;
    return QString();
}

// Everything that could stop a new question is cleared before RequestAdvanced runs: the cached
// details, a failed account record, the damping and the remembered bind failure. Done after it,
// the request would be refused or answered from the cache again.
void TDirectoryManager::RetryAdvanced(const QString& domain, const QString& account)
{
    const std::shared_ptr<IDirectoryCache> cache = Cache();
    cache->ForgetAdvanced(domain, account);
    TDirectoryUser user;
    // Only a failed account is forgotten. A found one is kept, so its DN can be used at once and
    // the account is not searched again.
    if (cache->TryGet(domain, account, user) && user.State == TDirectoryLookupState::dlsFailed)
        cache->Forget(domain, account);
    cache->ClearDomainDamping(domain);
    ForgetBindFailure(domain);
    LogDebug(DirectoryManager::Category, QStringLiteral("Asked again for %s in %s"), {account, domain});
    RequestAdvanced(domain, account);
}

void TDirectoryManager::RefreshAdvanced(const QString& domain, const QString& account)
{
    // Forgetting the account whatever its state makes the DN be read anew. The details then wait
    // for the account lookup, so RequestAdvanced must be called again afterwards.
    Cache()->Forget(domain, account);
    RetryAdvanced(domain, account);
}

void TDirectoryManager::RetryComputer(const QString& host)
{
    const std::shared_ptr<IDirectoryCache> cache = Cache();
    cache->ForgetComputer(host);
    QString domain = GetDomainPart(host);
    if (IsIPAddress(host))
    {
        TDirectoryAddress entry;
        // Taken straight from the cache and before ForgetAddress below. DomainOfHost could start a
        // resolution here whose entry would be forgotten right away.
        if (cache->TryGetAddress(host, entry) && entry.State == TDirectoryLookupState::dlsFound)
            domain = entry.Domain;
    }
    else if (domain.isEmpty() && !host.contains(u'.'))
        domain = GetJoinedDomainName();
    if (!domain.isEmpty())
    {
        cache->ClearDomainDamping(domain);
        ForgetBindFailure(domain);
    }
    // An address is resolved afresh as well, so the request below usually only starts that
    // resolution and leaves the computer to a later call.
    cache->ForgetAddress(host);
    LogDebug(DirectoryManager::Category, QStringLiteral("Asked again for host %s"), {host});
    RequestComputer(host);
}

// One supplied answer switches the whole manager to supplied answers: CheckDomain then stops every
// question to the directory until Clear, including those about other accounts and hosts.
void TDirectoryManager::Supply(const TDirectoryUser& user)
{
    FSupplied = true;
    Cache()->Put(user, DirectoryEndOfTime());
}

void TDirectoryManager::Supply(const TDirectoryAdvanced& advanced)
{
    FSupplied = true;
    Cache()->PutAdvanced(advanced, DirectoryEndOfTime());
}

void TDirectoryManager::Supply(const TDirectoryComputer& computer)
{
    FSupplied = true;
    Cache()->PutComputer(computer, DirectoryEndOfTime());
}

void TDirectoryManager::Clear()
{
    std::shared_ptr<IDirectoryCache> old;
    {
        // The source is cancelled and both objects are replaced under one lock. Tasks still
        // running hold the old pair, so a late write lands in the old cache and cannot bring a
        // forgotten answer back into the new one.
        std::lock_guard lock(FLock);
        if (FAbort)
            FAbort->Cancel();
        FAbort = std::make_shared<TCancellationTokenSource>();
        old = FCache;
        FCache = NewDirectoryCache();
    }
    if (old)
        old->Clear();
    ForgetBindFailure(QString());
    // Ends the supplied state, so later questions may go to the directory again.
    FSupplied = false;
    {
        std::lock_guard lock(FDecisionsLock);
        FDecisions.clear();
    }
    LogDebug(DirectoryManager::Category, QStringLiteral("Forgot every answer"));
}
