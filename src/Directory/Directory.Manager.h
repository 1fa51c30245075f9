// The single front of the directory look-ups: the options manager of section "Directory", the decision
// whether a question may be asked at all, claims in the answer cache, the background tasks that ask the
// directory and file the answers, the resolution of hosts given by address, and the cached answers its
// callers poll. Every operation runs on the main thread and returns at once; directory traffic happens only
// in the tasks, whose results reach callers through the cache.
#pragma once

#include "Common.CancellationToken.h"
#include "Common.OptionsManager.h"
#include "Directory.Cache.h"
#include "Directory.Types.h"

#include <QHash>

#include <functional>
#include <memory>
#include <mutex>

class TDirectoryManager : public TOptionsManager<TDirectoryOptions, TDirectoryManager>
{
public:
    // Runs a background task; the program's probe pool unless a test sets its own.
    using TTaskRunner = std::function<void(std::function<void()> task)>;

    ~TDirectoryManager() override;

    bool Available();
    // Not available because this computer's join information could not be read, not because it is
    // known to be outside a domain.
    bool JoinUnknown();
    bool Ready();
    bool CanRetry();
    bool WillAnswer(const QString& domain);
    bool WillAnswer(const QString& domain, const QString& serverName);
    bool WillAnswerAbout(const QString& host);
    bool ServerNameKnown(const QString& server);
    bool AddressUnresolved(const QString& host);
    // The decision codes of CheckDomain; the numbers are the codes themselves.
    enum TDomainCheck : int32_t
    {
        dcAsk = 0,          // ask
        dcSwitchedOff = 1,  // the directory option is off
        dcNotInDomain = 2,  // this machine is in no domain
        dcNoDomain = 3,     // no domain given
        dcPseudoDomain = 4, // a built-in pseudo-domain
        dcOwnName = 5,      // the server's own computer name (a local account)
        dcSupplied = 6,     // answers were handed in
        dcDamped = 7        // damped after a failure
    };
    // Whether a question about the domain is asked, and if not why (the first that applies).
    TDomainCheck CheckDomain(const QString& domain, const QString& serverName = QString());
    QString WhyNotAsking(const QString& domain);

    bool TryGet(const QString& domain, const QString& account, TDirectoryUser& user);
    bool TryGetAdvanced(const QString& domain, const QString& account, TDirectoryAdvanced& advanced);
    bool TryGetComputer(const QString& host, TDirectoryComputer& computer);

    void Request(const QString& domain, const QString& account);
    void Request(const QString& domain, const QStringList& accounts);
    void RequestAdvanced(const QString& domain, const QString& account);
    void RequestComputer(const QString& host);
    void RetryAdvanced(const QString& domain, const QString& account);
    void RefreshAdvanced(const QString& domain, const QString& account);
    void RetryComputer(const QString& host);
    void Supply(const TDirectoryUser& user);
    void Supply(const TDirectoryAdvanced& advanced);
    void Supply(const TDirectoryComputer& computer);
    void Clear();

    void SetTaskRunner(TTaskRunner runner);
    // The decision last logged for a question (tests read the decision log through it).
    QString LastDecision(const QString& key);

protected:
    void DoSetDefaults() override;
    void DoLoadFromStorage(ISettingsStorage& storage) override;
    void DoSaveToStorage(ISettingsStorage& storage) override;
    void DoValidate(TDirectoryOptions& options) override;
    void DoApply() override;

private:
    enum class TAddressState
    {
        asPending,
        asResolved,
        asFailed
    };

    std::shared_ptr<IDirectoryCache> Cache();
    std::shared_ptr<ICancellationToken> AbortToken();
    void NoteDecision(const QString& key, const QString& reason);
    TAddressState AddressState(const QString& address, QString& name, QString& domain);
    QString NameOfHost(const QString& host);
    QString DomainOfHost(const QString& host);
    void StartTask(std::function<void()> task);

    std::shared_ptr<IDirectoryCache> FCache;
    std::shared_ptr<ICancellationTokenSource> FAbort;
    bool FSupplied = false;
    std::mutex FDecisionsLock;
    QHash<QString, QString> FDecisions;
    TTaskRunner FTaskRunner;
};

TDirectoryManager& GetDirectoryManager();
