// The thread pools for blocking work. QThreadPool::globalInstance() is for short CPU tasks and has only
// as many threads as there are cores, so a reachability check, a range scan or a name look-up that
// waits on the network never runs there:
// - the probe pool runs the probes (status refresh, IP range scans, bulk previews, discovery);
// - the look-up pool runs the name look-ups that a caller waits for with a deadline, since the system
//   resolver has no time-out of its own. It is a pool of its own, so a probe waiting for a look-up never
//   waits behind the probes that fill its own pool.
// Both are bounded. The program creates them at start and releases them at the end, in order.
#pragma once

#include <QThreadPool>

#include <chrono>
#include <memory>

struct TWorkerPoolSizes
{
    int ProbeThreads = 32;
    int LookupThreads = 8;
};

// Creates both pools (once; a second call changes nothing).
void CreateWorkerPools(const TWorkerPoolSizes& sizes = {});
// Drops the queued tasks and waits for the running ones: probes end within their time-outs, so the probe
// pool is waited for fully; a look-up stuck in the system resolver is waited for at most lookupWait and
// then left behind with its pool, which is never freed while one of its threads may still run.
void ReleaseWorkerPools(std::chrono::milliseconds lookupWait = std::chrono::milliseconds(2000));

// The pools; each throws EArgumentException when the pools were not created (or were released).
QThreadPool& ProbePool();
QThreadPool& LookupPool();
