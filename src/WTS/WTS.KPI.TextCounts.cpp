/*
 * Changes gather in a waiting list under a briefly held lock; a pool task or the next count
 * request, whichever gets there first, moves them into the tables under FCountsLock.
 */
#include "WTS.KPI.TextCounts.h"

#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"

void TKPIFarmTexts::Change(size_t row, std::vector<uint64_t> removed, std::vector<uint64_t> added)
{
    if (removed.empty() && added.empty())
        return;
    {
        const std::lock_guard waiting(FWaitingLock);
        FWaiting.push_back({row, std::move(removed), std::move(added)});
        if (FApplyQueued)
            return;
        // Reset under this same lock when the list is taken, so no change is left without a task.
        FApplyQueued = true;
    }
    // The captured pointer keeps the object alive until the task has run.
    StartOnPool(ComputePool(),
                [self = shared_from_this()]
                {
                    const std::lock_guard counts(self->FCountsLock);
                    self->ApplyWaiting();
                });
}

int32_t TKPIFarmTexts::Count(size_t row)
{
    const std::lock_guard counts(FCountsLock);
    ApplyWaiting();
    return FCounts[row].Count();
}

void TKPIFarmTexts::Clear()
{
    // Taken first so that a batch already swapped out is applied before the wipe, not after it.
    const std::lock_guard counts(FCountsLock);
    {
        const std::lock_guard waiting(FWaitingLock);
        FWaiting.clear();
    }
    for (TKPITextCounts& row : FCounts)
        row.Clear();
}

void TKPIFarmTexts::ApplyWaiting()
{
    // Swapped out so Change need not wait while the tables grow.
    std::vector<TChange> changes;
    {
        const std::lock_guard waiting(FWaitingLock);
        changes.swap(FWaiting);
        // What comes from now on queues a task of its own.
        FApplyQueued = false;
    }
    for (const TChange& change : changes)
    {
        FCounts[change.Row].Remove(change.Removed);
        FCounts[change.Row].Add(change.Added);
    }
}
