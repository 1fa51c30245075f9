#include "Common.WorkerPools.h"

#include "Common.Exception.h"

#include <QThread>

#ifdef __linux__
#include <sched.h>
#endif

#include <mutex>
#include <vector>

namespace CommonWorkerPools
{
enum TPoolKind
{
    pkProbe,
    pkLookup,
    pkCollectorSetup,
    pkAction,
    pkSend,
    pkUpdate,
    pkSearch,
    pkCompute,
    PoolKindCount
};

const char* const PoolNames[PoolKindCount] = {"probe", "look-up", "collector set-up", "action",
                                              "send",  "update",  "search",           "compute"};
const char* const PoolObjectNames[PoolKindCount] = {"ProbePool", "LookupPool", "CollectorSetupPool", "ActionPool",
                                                    "SendPool",  "UpdatePool", "SearchPool",         "ComputePool"};

std::mutex Lock;
QThreadPool* Pools[PoolKindCount] = {};

QThreadPool* NewPool(TPoolKind kind, int threads)
{
    auto* pool = new QThreadPool();
    pool->setObjectName(QString::fromLatin1(PoolObjectNames[kind]));
    pool->setMaxThreadCount(std::max(1, threads));
    return pool;
}

QThreadPool& Existing(TPoolKind kind)
{
    std::lock_guard guard(Lock);
    if (!Pools[kind])
        throw EArgumentException(QStringLiteral("The %1 pool was not created").arg(QLatin1String(PoolNames[kind])));
    return *Pools[kind];
}
} // namespace CommonWorkerPools

void CreateWorkerPools(const TWorkerPoolSizes& sizes)
{
    using namespace CommonWorkerPools;
    const int threads[PoolKindCount] = {
        sizes.ProbeThreads,          sizes.LookupThreads,
        sizes.CollectorSetupThreads, sizes.ActionThreads,
        sizes.SendThreads,           sizes.UpdateThreads,
        sizes.SearchThreads,         sizes.ComputeThreads > 0 ? sizes.ComputeThreads : QThread::idealThreadCount()};
    std::lock_guard guard(Lock);
    for (int kind = 0; kind < PoolKindCount; ++kind)
        if (!Pools[kind])
            Pools[kind] = NewPool(TPoolKind(kind), threads[kind]);
}

void ReleaseWorkerPools(std::chrono::milliseconds remoteWait)
{
    using namespace CommonWorkerPools;
    // The commands and sends first: they may start probes, never the other way round. A pool leaves its slot only
    // once its work is done, so the work still running (a search splitting its parts onto the compute pool, a
    // chart's render splitting its layers onto its own pool) finds every pool it hands work to.
    for (const TPoolKind kind : {pkUpdate, pkAction, pkSend, pkCollectorSetup, pkProbe, pkLookup, pkSearch, pkCompute})
    {
        QThreadPool* pool = nullptr;
        {
            std::lock_guard guard(Lock);
            pool = Pools[kind];
        }
        if (!pool)
            continue;
        pool->clear();
        // The probes end within their time-outs and CPU work ends by itself; the rest get the remote wait.
        const bool ends = kind == pkProbe || kind == pkSearch || kind == pkCompute;
        const bool done = ends ? pool->waitForDone() : pool->waitForDone(int(remoteWait.count()));
        // The compute pool is drained but stays: a thread that outlives the release (a collector left behind)
        // may still split a commit's parts onto it.
        if (kind == pkCompute)
            continue;
        {
            std::lock_guard guard(Lock);
            Pools[kind] = nullptr;
        }
        if (done)
            delete pool;
        // Otherwise a task is still inside a call that cannot be interrupted: its thread and pool stay until
        // the process ends (Common.WorkerPools.h lists why).
    }
}

void StopWorkerPoolsAtProcessEnd(std::chrono::milliseconds remoteWait)
{
    using namespace CommonWorkerPools;
    // The pools stay: a running task may still ask for one (a command starts probes).
    std::vector<QThreadPool*> pools;
    {
        std::lock_guard guard(Lock);
        pools.assign(std::begin(Pools), std::end(Pools));
    }
    for (QThreadPool* pool : pools)
        if (pool)
            pool->clear();
    for (const TPoolKind kind : {pkUpdate, pkAction, pkSend})
        // Waiting joins the pool's threads too: only a pool with a task still running is waited for.
        if (pools[kind] && pools[kind]->activeThreadCount() > 0)
            pools[kind]->waitForDone(int(remoteWait.count()));
}

QThreadPool& ProbePool()
{
    return CommonWorkerPools::Existing(CommonWorkerPools::pkProbe);
}

QThreadPool& LookupPool()
{
    return CommonWorkerPools::Existing(CommonWorkerPools::pkLookup);
}

QThreadPool& CollectorSetupPool()
{
    return CommonWorkerPools::Existing(CommonWorkerPools::pkCollectorSetup);
}

QThreadPool& ActionPool()
{
    return CommonWorkerPools::Existing(CommonWorkerPools::pkAction);
}

QThreadPool& SendPool()
{
    return CommonWorkerPools::Existing(CommonWorkerPools::pkSend);
}

QThreadPool& UpdatePool()
{
    return CommonWorkerPools::Existing(CommonWorkerPools::pkUpdate);
}

QThreadPool& SearchPool()
{
    return CommonWorkerPools::Existing(CommonWorkerPools::pkSearch);
}

QThreadPool& ComputePool()
{
    return CommonWorkerPools::Existing(CommonWorkerPools::pkCompute);
}

void HelpWithoutPreempting()
{
    thread_local bool done = false;
    if (done)
        return;
    done = true;
#ifdef __linux__
    // A batch thread is never given the processor at its wake-up over a running one; the tick shares it out.
    sched_param param{};
    param.sched_priority = 0;
    (void)sched_setscheduler(0, SCHED_BATCH, &param);
#endif
}

void KeepUntilProcessEnd(std::shared_ptr<const void> object)
{
    static auto* const lock = new std::mutex();
    static auto* const kept = new std::vector<std::shared_ptr<const void>>();
    std::lock_guard guard(*lock);
    kept->push_back(std::move(object));
}
