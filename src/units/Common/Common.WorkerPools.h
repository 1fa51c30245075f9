// The thread pools for blocking work, one owner for all of them: the program creates them at start and
// releases them at the end, in order (the composition root's service stack). Nothing of the program runs on
// Qt's own global pool: Qt's raster engine hands its fills to that pool and waits for them, so a paint would
// wait behind whatever else ran there.
// - the probe pool runs the probes (status refresh, IP range scans, bulk previews, discovery);
// - the look-up pool runs the name look-ups that a caller waits for with a deadline, since the system
//   resolver has no time-out of its own. It is a pool of its own, so a probe waiting for a look-up never
//   waits behind the probes that fill its own pool;
// - the collector set-up pool opens the performance counters of newly monitored servers, so a burst of new
//   servers neither starts a thread per server nor starves the refresh threads;
// - the action pool runs the session, process and server commands;
// - the send pool sends messages to sessions;
// - the update pool runs the release checks and installer downloads, which wait on the network for minutes;
// - the search pool makes a large live list's quick-search buffers ahead of the next key, one list at a time:
//   plain CPU work, but kept off the global pool, which the farm's collection may keep busy for longer than the
//   user takes to type;
// - the compute pool runs the program's short CPU work: the parts of the live lists' commits, sorts and
//   searches, and the charts' series layers, rendered into images while the window shows the last one. It has
//   as many threads as there are cores, and nothing on it waits on anything but its own parts.
// All are bounded.
//
// What may stay alive until the process ends, and why (the one list of it):
// - a pool whose task is still inside a call that cannot be interrupted (a look-up in the system resolver, a
//   counter set-up or a command waiting on a remote server, a send) after its wait at release: its threads
//   still run that task, so the pool object is left behind rather than freed under them;
// - the collectors whose set-up ended during the shutdown (WTS.Server.DataUpdate.cpp), for the same reason;
// - the compute pool, drained at release but kept: such a thread may still split its parts onto it;
// - at the program's end, what freeing would only delay the exit with (hundreds of thousands of objects at a
//   large farm): the live lists, the servers' collectors and last snapshots, the live feed's waiting snapshots
//   (those still in its mailbox and those queued for its next pass), the summary cards' folds (the kept ones,
//   those still on their way from the pool and the replaced ones with the records they hold), the simulated
//   farm, its counters and its sessions' API, the log viewer's records;
// - at the program's end too, every pool and its idle threads: the program ends its process once what it keeps
//   is written (StopWorkerPoolsAtProcessEnd, then App.Services' EndProcess).
// All but the pools are handed to KeepUntilProcessEnd.
#pragma once

#include <QThreadPool>

#include <chrono>
#include <memory>

struct TWorkerPoolSizes
{
    int ProbeThreads = 32;
    int LookupThreads = 8;
    int CollectorSetupThreads = 12;
    int ActionThreads = 8;
    int SendThreads = 4;
    int UpdateThreads = 2;
    int SearchThreads = 1;
    int ComputeThreads = 0; // 0: one per core
};

// Creates the pools (once; a second call changes nothing).
void CreateWorkerPools(const TWorkerPoolSizes& sizes = {});
// Drops the queued tasks and waits for the running ones: probes end within their time-outs, so the probe
// pool is waited for fully; each other pool is waited for at most remoteWait and then left behind when one of
// its tasks still runs (see the list above).
void ReleaseWorkerPools(std::chrono::milliseconds remoteWait = std::chrono::milliseconds(2000));
// At the program's end, when the process ends next without releasing the pools: drops the queued tasks of every
// pool and waits, at most remoteWait as the release does, for the running commands, sends and downloads, which
// reach beyond the process. The probes, look-ups, counter set-ups and CPU work only fill memory: they end with
// the process. Idle threads are not joined (one after the other, some sixty of them took a tenth of a second
// and more under load).
void StopWorkerPoolsAtProcessEnd(std::chrono::milliseconds remoteWait = std::chrono::milliseconds(2000));

// The pools; each throws EArgumentException when the pools were not created (or were released).
QThreadPool& ProbePool();
QThreadPool& LookupPool();
QThreadPool& CollectorSetupPool();
QThreadPool& ActionPool();
QThreadPool& SendPool();
QThreadPool& UpdatePool();
QThreadPool& SearchPool();
QThreadPool& ComputePool();

// Makes the calling pool thread one that, woken for a part of some thread's work, waits for a free processor
// instead of taking the waking thread's: the thread that splits its work and then waits for it (the window's,
// mostly) would otherwise lose its processor at each helper it wakes, for as long as the scheduler gives the
// helper, on a machine with no idle core. Its share of the processor stays the same (on Linux: the batch
// policy). Once per thread; any later call returns at once.
void HelpWithoutPreempting();

// Holds the object until the process ends (still reachable, so no leak checker counts it); any thread.
void KeepUntilProcessEnd(std::shared_ptr<const void> object);
