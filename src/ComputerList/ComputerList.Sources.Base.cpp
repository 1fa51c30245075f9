/*
 * Runs a source's search body on the probe pool and carries its results back to the main thread.
 * ExecuteDiscovery makes a run with a fresh token and starts the body; the body reports to the
 * run, which puts each report with that token into the mailbox; ApplyPosts takes a batch on the
 * main thread and calls the source's events. Run and mailbox are held by shared pointers, so a
 * body can go on reporting after its source is gone. The Do methods skip this path and call the
 * events at once. The registry is separate and has its own lock.
 */
#include "ComputerList.Sources.Base.h"

#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"

#include <QThread>

namespace ComputerListSourcesBase
{
const QString Category = QStringLiteral("Discovery");

// A missing token counts as not cancelled, so a post without one is still delivered.
bool Cancelled(const std::shared_ptr<ICancellationToken>& token)
{
    return token && token->IsCancelled();
}

// Held by Register and GetAvailable while they use RegistryList, which does no locking itself.
std::mutex RegistryLock;
std::vector<TComputerSourceClass>& RegistryList()
{
    // Built at the first call, so the list exists however early a registration comes.
    static std::vector<TComputerSourceClass> list;
    return list;
}

// An empty error means success. The count is logged either way, since a failed run may have found
// computers before it stopped.
void LogCompletion(const QString& displayName, int32_t count, const QString& error)
{
    if (error.isEmpty())
        LogDebug(Category, QStringLiteral("Discovery completed: %s, found %d computers"), {displayName, count});
    else
        LogDebug(Category, QStringLiteral("Discovery failed: %s, found %d computers, error: %s"),
                 {displayName, count, error});
}
} // namespace ComputerListSourcesBase

using namespace ComputerListSourcesBase;

TDiscoveredComputer TDiscoveredComputer::Create(const QString& name, const QString& description,
                                                const QString& groupName)
{
    TDiscoveredComputer computer;
    computer.Name = name;
    computer.Description = description;
    computer.GroupName = groupName;
    return computer;
}

// --- TDiscoveryRun

TDiscoveryRun::TDiscoveryRun(std::shared_ptr<TDiscoveryMailbox> mailbox, std::shared_ptr<ICancellationToken> token,
                             QString displayName)
    : FMailbox(std::move(mailbox)), FToken(std::move(token)), FDisplayName(std::move(displayName))
{
}

void TDiscoveryRun::Post(std::function<void(TComputerSourceBase& source)> fn)
{
    // After the source closed the mailbox this is dropped there.
    FMailbox->Post(TDiscoveryPost{FToken, std::move(fn)});
}

void TDiscoveryRun::ComputerDiscovered(const TDiscoveredComputer& computer)
{
    // Counted at once on the reporting thread, while the event still waits in the mailbox, so
    // DiscoveredCount can be ahead of the events seen so far.
    FDiscoveredCount.fetch_add(1);
    Post(
        [computer](TComputerSourceBase& source)
        {
            if (source.OnComputerDiscovered)
                source.OnComputerDiscovered(&source, computer);
        });
}

void TDiscoveryRun::Progress(int32_t current, int32_t total, const QString& message)
{
    const TDiscoveryProgress progress = TDiscoveryProgress::Create(current, total, message);
    Post(
        [progress](TComputerSourceBase& source)
        {
            // Looked up at delivery, so a callback replaced during a run also gets the reports
            // still queued.
            if (const TProgressCallback callback = source.ProgressCallback())
                callback(progress);
        });
}

void TDiscoveryRun::LogProgress(const QString& message)
{
    LogDebug(Category, QStringLiteral("Discovery progress [%s]: %s"), {FDisplayName, message});
}

void TDiscoveryRun::Complete(const QString& error)
{
    // Read before posting, so helpers of the body must have ended by now or their finds miss the
    // total. The log line is written even when the post is later dropped.
    const int32_t count = DiscoveredCount();
    LogCompletion(FDisplayName, count, error);
    Post(
        [count, error](TComputerSourceBase& source)
        {
            if (source.OnComplete)
                source.OnComplete(&source, count, error);
        });
}

// --- TComputerSourceBase

TComputerSourceBase::TComputerSourceBase()
    : FContext(std::make_unique<QObject>()),
      FMailbox(
          TDiscoveryMailbox::Create(FContext.get(), [this](std::vector<TDiscoveryPost>& posts) { ApplyPosts(posts); }))
{
}

TComputerSourceBase::~TComputerSourceBase()
{
    // First of all no run reaches this object any more: its bodies hold only their run and what they
    // captured, so none of them depends on the parts of the source already gone.
    FMailbox->Close();
    StopAndWait();
}

void TComputerSourceBase::ApplyPosts(std::vector<TDiscoveryPost>& posts)
{
    // The events are read on the main thread only, where Cancel clears them. An event handler may free this
    // source (the wizard closing on completion): the mailbox is closed then, and the rest of the batch dropped.
    const std::shared_ptr<TDiscoveryMailbox> mailbox = FMailbox;
    for (TDiscoveryPost& post : posts)
    {
        // Asked through the local pointer, because FMailbox is gone once a handler has freed this
        // source.
        if (mailbox->IsClosed())
            return;
        // Checked for each post, because a handler earlier in the same batch may have cancelled
        // the run.
        if (!Cancelled(post.Token))
            post.Apply(*this);
    }
}

// The token is what stops the body, and ApplyPosts drops the queued posts that carry it. Without a
// valid task the events stay set, so handlers attached before the first run survive a call.
void TComputerSourceBase::Cancel()
{
    FOperationManager.CancelCurrent();
    if (FTask.isValid())
    {
        if (IsRunning())
            FTask.cancel();
        // FRuns holds its own copy of this future, so StopAndWait can still wait for the body
        // after the reset.
        FTask = QFuture<void>();
        OnComputerDiscovered = nullptr;
        OnComplete = nullptr;
    }
}

void TComputerSourceBase::StopAndWait()
{
    Cancel();
    for (QFuture<void>& run : FRuns)
        run.waitForFinished();
    FRuns.clear();
}

bool TComputerSourceBase::IsRunning() const
{
    return IsTaskActive(FTask);
}

// Cancel leaves FCurrentRun in place, so the count of a cancelled run can still be read.
int32_t TComputerSourceBase::DiscoveredCount() const
{
    return FCurrentRun ? FCurrentRun->DiscoveredCount() : FCountOutsideRuns;
}

void TComputerSourceBase::ReportProgress(int32_t current, int32_t total, const QString& message)
{
    DoProgress(current, total, message);
}

void TComputerSourceBase::SetProgressCallback(TProgressCallback callback)
{
    std::lock_guard lock(FLock);
    FProgressCallback = std::move(callback);
}

// Returns a copy made under the lock. Callers invoke it after the lock is released, so a callback
// may itself call SetProgressCallback without a deadlock.
TProgressCallback TComputerSourceBase::ProgressCallback() const
{
    std::lock_guard lock(FLock);
    return FProgressCallback;
}

void TComputerSourceBase::ExecuteDiscovery(TDiscoveryBody body)
{
    // The virtual call is made here, while the source is alive; the pool thread works with the
    // copied text.
    const QString displayName = DisplayName();
    auto run = std::make_shared<TDiscoveryRun>(FMailbox, FOperationManager.StartNew(), displayName);
    FCurrentRun = run;
    FCountOutsideRuns = 0;
    LogDebug(Category, QStringLiteral("Starting discovery: %s"), {displayName});

    // Finished runs need no waiting any more.
    std::erase_if(FRuns, [](const QFuture<void>& future) { return future.isFinished(); });
    // The task owns the run and the body. A normal end, a cancellation and a std::exception all
    // lead to Complete, so each is logged and posted.
    FTask = StartWaitableOnPool(ProbePool(),
                                [run, body = std::move(body)]
                                {
                                    try
                                    {
                                        body(*run);
                                        run->Complete(QString());
                                    }
                                    catch (const EOperationCancelledException&)
                                    {
                                        // Caught ahead of std::exception, so a cancellation is
                                        // logged under this word and not under the exception's own
                                        // message.
                                        run->Complete(TLangChanger::T(QStringLiteral("Cancelled")));
                                    }
                                    catch (const std::exception& e)
                                    {
                                        run->Complete(ExceptionMessage(e));
                                    }
                                });
    FRuns.push_back(FTask);
}

void TComputerSourceBase::DoComputerDiscovered(const TDiscoveredComputer& computer)
{
    ++FCountOutsideRuns;
    if (OnComputerDiscovered)
        OnComputerDiscovered(this, computer);
}

void TComputerSourceBase::DoComplete(int32_t count, const QString& error)
{
    LogCompletion(DisplayName(), count, error);
    if (OnComplete)
        OnComplete(this, count, error);
}

void TComputerSourceBase::DoProgress(int32_t current, int32_t total, const QString& message)
{
    if (const TProgressCallback callback = ProgressCallback())
        callback(TDiscoveryProgress::Create(current, total, message));
}

void TComputerSourceBase::RunWithCOM(const std::function<void()>& body)
{
    body();
}

// Classes are compared by the address of their record. SourceClassOf keeps one record per type, so
// registering a source again leaves the list and its order unchanged.
void TSourceRegistry::Register(TComputerSourceClass sourceClass)
{
    std::lock_guard lock(RegistryLock);
    std::vector<TComputerSourceClass>& list = RegistryList();
    if (std::find(list.begin(), list.end(), sourceClass) == list.end())
        list.push_back(sourceClass);
}

// Hands out a copy, so the caller can walk it without holding the lock.
std::vector<TComputerSourceClass> TSourceRegistry::GetAvailable()
{
    std::lock_guard lock(RegistryLock);
    return RegistryList();
}
