#include "Common.WorkerPools.h"

#include "Common.Exception.h"

#include <mutex>

namespace CommonWorkerPools
{
std::mutex Lock;
QThreadPool* Probes = nullptr;
QThreadPool* Lookups = nullptr;

QThreadPool* NewPool(int threads, const char* name)
{
    auto* pool = new QThreadPool();
    pool->setObjectName(QString::fromLatin1(name));
    pool->setMaxThreadCount(std::max(1, threads));
    return pool;
}

QThreadPool& Existing(QThreadPool* pool, const char* name)
{
    if (!pool)
        throw EArgumentException(QStringLiteral("The %1 pool was not created").arg(QLatin1String(name)));
    return *pool;
}
} // namespace CommonWorkerPools

void CreateWorkerPools(const TWorkerPoolSizes& sizes)
{
    std::lock_guard guard(CommonWorkerPools::Lock);
    if (!CommonWorkerPools::Probes)
        CommonWorkerPools::Probes = CommonWorkerPools::NewPool(sizes.ProbeThreads, "ProbePool");
    if (!CommonWorkerPools::Lookups)
        CommonWorkerPools::Lookups = CommonWorkerPools::NewPool(sizes.LookupThreads, "LookupPool");
}

void ReleaseWorkerPools(std::chrono::milliseconds lookupWait)
{
    QThreadPool* probes = nullptr;
    QThreadPool* lookups = nullptr;
    {
        std::lock_guard guard(CommonWorkerPools::Lock);
        probes = std::exchange(CommonWorkerPools::Probes, nullptr);
        lookups = std::exchange(CommonWorkerPools::Lookups, nullptr);
    }
    if (probes)
    {
        probes->clear();
        delete probes; // waits for the running probes
    }
    if (lookups)
    {
        lookups->clear();
        if (lookups->waitForDone(int(lookupWait.count())))
            delete lookups;
        // Otherwise a look-up is still inside the resolver: its thread and pool stay until the process ends.
    }
}

QThreadPool& ProbePool()
{
    std::lock_guard guard(CommonWorkerPools::Lock);
    return CommonWorkerPools::Existing(CommonWorkerPools::Probes, "probe");
}

QThreadPool& LookupPool()
{
    std::lock_guard guard(CommonWorkerPools::Lock);
    return CommonWorkerPools::Existing(CommonWorkerPools::Lookups, "look-up");
}
