#include "ComputerList.Sources.Base.h"

#include "LangChanger.Core.h"
#include "Logging.Logger.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace ComputerListSourcesBase
{
const QString Category = QStringLiteral("Discovery");

// What a worker thread knows of the run whose body it executes (set by the task wrapper). The
// display name is taken when the run starts: the worker never calls a virtual function of the
// source, which may be half destroyed while the destructor waits for the body.
struct TRunState
{
    std::shared_ptr<ICancellationToken> Token;
    QString DisplayName;
};
thread_local const TRunState* RunOfThread = nullptr;

class TRunScope
{
public:
    explicit TRunScope(const TRunState& run) : FPrevious(RunOfThread) { RunOfThread = &run; }
    ~TRunScope() { RunOfThread = FPrevious; }
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;

private:
    const TRunState* FPrevious;
};

bool Cancelled(const std::shared_ptr<ICancellationToken>& token)
{
    return token && token->IsCancelled();
}

std::mutex RegistryLock;
std::vector<TComputerSourceClass>& RegistryList()
{
    static std::vector<TComputerSourceClass> list;
    return list;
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

TComputerSourceBase::TComputerSourceBase() : FContext(std::make_unique<QObject>()) {}

TComputerSourceBase::~TComputerSourceBase()
{
    StopAndWait();
}

void TComputerSourceBase::StopAndWait()
{
    Cancel();
    // A body may still be inside a probe and report to this object: wait until every run has ended.
    for (QFuture<void>& run : FRuns)
        run.waitForFinished();
}

void TComputerSourceBase::Cancel()
{
    FOperationManager.CancelCurrent();
    if (FTask.isValid())
    {
        if (IsRunning())
            FTask.cancel();
        FTask = QFuture<void>();
        OnComputerDiscovered = nullptr;
        OnComplete = nullptr;
    }
}

bool TComputerSourceBase::IsRunning() const
{
    return IsTaskActive(FTask);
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

void TComputerSourceBase::ExecuteDiscovery(TDiscoveryBody body)
{
    FDiscoveredCount = 0;
    std::shared_ptr<ICancellationToken> token = FOperationManager.StartNew();
    {
        std::lock_guard lock(FLock);
        FCurrentToken = token;
    }
    const QString displayName = DisplayName();
    LogDebug(Category, QStringLiteral("Starting discovery: %s"), {displayName});

    // Finished runs need no waiting any more.
    std::erase_if(FRuns, [](const QFuture<void>& run) { return run.isFinished(); });
    FTask = QtConcurrent::run(QThreadPool::globalInstance(),
                              [this, run = TRunState{token, displayName}, body = std::move(body)]
                              {
                                  TRunScope scope(run);
                                  const std::shared_ptr<ICancellationToken>& token = run.Token;
                                  try
                                  {
                                      body(token);
                                      DoComplete(FDiscoveredCount, QString(), token);
                                  }
                                  catch (const EOperationCancelledException&)
                                  {
                                      DoComplete(FDiscoveredCount, TLangChanger::T(QStringLiteral("Cancelled")), token);
                                  }
                                  catch (const Exception& e)
                                  {
                                      DoComplete(FDiscoveredCount, e.Message(), token);
                                  }
                              });
    FRuns.push_back(FTask);
}

std::shared_ptr<ICancellationToken> TComputerSourceBase::CurrentToken() const
{
    std::lock_guard lock(FLock);
    return FCurrentToken;
}

std::shared_ptr<ICancellationToken> TComputerSourceBase::TokenOfThisRun() const
{
    return RunOfThread ? RunOfThread->Token : CurrentToken();
}

QString TComputerSourceBase::DisplayNameOfThisRun() const
{
    return RunOfThread ? RunOfThread->DisplayName : DisplayName();
}

void TComputerSourceBase::QueueToMain(std::function<void()> fn)
{
    if (QThread::currentThread() == FContext->thread())
        fn();
    else
        QMetaObject::invokeMethod(FContext.get(), std::move(fn), Qt::QueuedConnection);
}

void TComputerSourceBase::DoComputerDiscovered(const TDiscoveredComputer& computer)
{
    DoComputerDiscovered(computer, TokenOfThisRun());
}

void TComputerSourceBase::DoComputerDiscovered(const TDiscoveredComputer& computer,
                                               const std::shared_ptr<ICancellationToken>& runToken)
{
    FDiscoveredCount.fetch_add(1);
    // The events are read on the main thread only, where Cancel clears them.
    QueueToMain(
        [this, computer, runToken]
        {
            if (!Cancelled(runToken) && OnComputerDiscovered)
                OnComputerDiscovered(this, computer);
        });
}

void TComputerSourceBase::DoComplete(int32_t count, const QString& error)
{
    DoComplete(count, error, TokenOfThisRun());
}

void TComputerSourceBase::DoComplete(int32_t count, const QString& error,
                                     const std::shared_ptr<ICancellationToken>& runToken)
{
    if (error.isEmpty())
        LogDebug(Category, QStringLiteral("Discovery completed: %s, found %d computers"),
                 {DisplayNameOfThisRun(), count});
    else
        LogDebug(Category, QStringLiteral("Discovery failed: %s, found %d computers, error: %s"),
                 {DisplayNameOfThisRun(), count, error});
    QueueToMain(
        [this, count, error, runToken]
        {
            if (!Cancelled(runToken) && OnComplete)
                OnComplete(this, count, error);
        });
}

void TComputerSourceBase::DoProgress(int32_t current, int32_t total, const QString& message)
{
    TProgressCallback callback;
    {
        std::lock_guard lock(FLock);
        callback = FProgressCallback;
    }
    if (!callback)
        return;
    const TDiscoveryProgress progress = TDiscoveryProgress::Create(current, total, message);
    QueueToMain(
        [progress, callback, token = TokenOfThisRun()]
        {
            if (!Cancelled(token))
                callback(progress);
        });
}

void TComputerSourceBase::LogProgress(const QString& message)
{
    LogDebug(Category, QStringLiteral("Discovery progress [%s]: %s"), {DisplayNameOfThisRun(), message});
}

void TComputerSourceBase::RunWithCOM(const std::function<void()>& body)
{
    body();
}

void TSourceRegistry::Register(TComputerSourceClass sourceClass)
{
    std::lock_guard lock(RegistryLock);
    std::vector<TComputerSourceClass>& list = RegistryList();
    if (std::find(list.begin(), list.end(), sourceClass) == list.end())
        list.push_back(sourceClass);
}

std::vector<TComputerSourceClass> TSourceRegistry::GetAvailable()
{
    std::lock_guard lock(RegistryLock);
    return RegistryList();
}
