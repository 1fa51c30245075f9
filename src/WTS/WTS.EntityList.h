// The generic owning list of one kind of live entity. The server list is alone on its model; the
// session and process lists of every server share one model per kind, each list adding and
// removing only its own rows. Removing an entity removes its row and frees it; freeing the list
// frees its entities and removes their rows.
#pragma once

#include "WTS.LiveListModel.h"
#include "WTS.Snapshot.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

// The source of the lists' revisions: one counter for every list of the program, so that no two states of
// any two lists share a revision (a list freed and another made at its address start apart).
inline std::atomic<uint64_t> EntityListRevisions{0};

template <class T> class TWTSEntityList
{
public:
    TWTSEntityList(TLiveListModel* model, std::shared_ptr<ISeriesStyleGenerator> styleGenerator)
        : FModel(model), FSeriesStyleGenerator(std::move(styleGenerator))
    {
        Touch();
    }
    virtual ~TWTSEntityList()
    {
        if (FModel)
        {
            FModel->BeginBatch();
            for (auto& item : FItems)
                FModel->Retire(std::move(item));
            FModel->EndBatch();
        }
        FItems.clear();
    }
    TWTSEntityList(const TWTSEntityList&) = delete;
    TWTSEntityList& operator=(const TWTSEntityList&) = delete;

    int Count() const { return int(FItems.size()); }
    T* Item(int index) const { return FItems[size_t(index)].get(); }
    const std::vector<std::unique_ptr<T>>& Items() const { return FItems; }
    TLiveListModel* Model() const { return FModel; }
    const std::shared_ptr<ISeriesStyleGenerator>& SeriesStyleGenerator() const { return FSeriesStyleGenerator; }
    // Changes whenever an entity is added or removed or takes new values, so that what a reader derived from
    // the entities stays good while the revision does.
    uint64_t Revision() const { return FRevision; }

    // The records of a refresh, by key, as the list's entities take them.
    using TRecordMap = std::map<uint32_t, std::decay_t<decltype(std::declval<const T&>().Data())>>;
    // After UpdateFromRecords: notes the records the list applied, when its entities are those records (one per
    // record, with its data: the list's keys are always a subset of the records', so the counts tell), and the
    // list's order of their keys when it is not the records' own. Only a weak hold on the records: they stay with
    // the refresh that brought them.
    template <class TKeyOf> void KeepAppliedRecords(const std::shared_ptr<const TRecordMap>& records, TKeyOf keyOf)
    {
        FAppliedRecords = records && records->size() == FItems.size() ? records : nullptr;
        FAppliedRecordsRevision = FRevision;
        FAppliedOrder.reset();
        if (!records || records->size() != FItems.size())
            return;
        // Entities come in key order and keep their places, so most lists are in key order; one that is not (a
        // lower key came later) gives its order, since whoever reads the records must meet them as the list does.
        const auto outOfOrder = std::adjacent_find(
            FItems.begin(), FItems.end(), [&](const auto& a, const auto& b) { return keyOf(*a) >= keyOf(*b); });
        if (outOfOrder == FItems.end())
            return;
        auto order = std::make_shared<std::vector<uint32_t>>();
        order->reserve(FItems.size());
        for (const auto& item : FItems)
            order->push_back(keyOf(*item));
        FAppliedOrder = std::move(order);
    }
    // The records the entities hold now (an immutable copy any thread may read): null once the list changed
    // since, or when the records are gone.
    std::shared_ptr<const TRecordMap> AppliedRecords() const
    {
        return FAppliedRecordsRevision == FRevision ? FAppliedRecords.lock() : nullptr;
    }
    // The keys of AppliedRecords in the list's order; null when that is the records' key order.
    std::shared_ptr<const std::vector<uint32_t>> AppliedOrder() const
    {
        return FAppliedRecordsRevision == FRevision ? FAppliedOrder : nullptr;
    }

    bool CollectUncheckedData() const { return FCollectUncheckedData; }
    void SetCollectUncheckedData(bool value) { FCollectUncheckedData = value; }

    // Hands the model the entities PrepareFromDiff noted changed (on the GUI thread). UpdateFromRecords
    // does it first; whoever prepared lists calls it for each when their updates may not all have come
    // (one threw), so that no noted row is left out of the model's queue.
    void SettlePrepared()
    {
        if (FModel && !FPrepared.Noted.empty())
            FModel->QueueChanged(FPrepared.Noted);
        FPrepared.Noted.clear();
    }

    // Removes every row from the model; the entities stay in the list.
    void ClearTree()
    {
        if (!FModel)
            return;
        FModel->BeginBatch();
        for (auto& item : FItems)
            FModel->Detach(item.get());
        FModel->EndBatch();
    }

    // Removes the entity's row, then frees it.
    void RemoveItem(T* entity)
    {
        const auto it =
            std::find_if(FItems.begin(), FItems.end(), [&](const auto& item) { return item.get() == entity; });
        if (it == FItems.end())
            return;
        std::unique_ptr<T> owned = std::move(*it);
        FItems.erase(it);
        Touch();
        Forget(owned.get());
        if (FModel)
            FModel->Retire(std::move(owned));
    }

    // Chart points: every checked entity (or every one when unchecked ones collect too) gets its
    // values, or a gap when the refresh had no data for this list.
    void UpdateSeries(TDateTime time, bool hasData)
    {
        for (const auto& item : FItems)
        {
            if (!item->Checked() && !FCollectUncheckedData)
                continue;
            if (hasData)
                item->UpdateSeriesValues(time);
            else if (item->Series())
                item->Series()->AddPoint(time, {});
            item->TrimSeries(time);
        }
    }

protected:
    // Gives the entity its row: the style generator, then the check state the list gives new rows.
    void AddNodeToTree(T* entity, bool checked)
    {
        entity->SetSampleClock(&FRefreshCount);
        entity->SetSeriesStyleGenerator(FSeriesStyleGenerator);
        entity->SetChecked(checked);
        if (FModel)
            FModel->Add(entity);
    }
    T* Append(std::unique_ptr<T> entity, bool checked)
    {
        Touch();
        T* added = entity.get();
        FItems.push_back(std::move(entity));
        AddNodeToTree(added, checked);
        return added;
    }
    // Removes the entities the predicate picks, keeping the order of the others.
    template <class TPredicate> void RemoveWhere(TPredicate remove)
    {
        if (FModel)
            FModel->BeginBatch();
        auto kept = FItems.begin();
        for (auto& item : FItems)
        {
            if (remove(item.get()))
            {
                Forget(item.get());
                if (FModel)
                    FModel->Retire(std::move(item));
                else
                    item.reset();
            }
            else
                *kept++ = std::move(item);
        }
        if (kept != FItems.end())
            Touch();
        FItems.erase(kept, FItems.end());
        if (FModel)
            FModel->EndBatch();
    }
    void Changed(T* entity, TColumnMask columns)
    {
        if (FModel)
            FModel->Changed(entity, columns);
    }
    // A new revision, on any thread that may change the list (preparations run on the pool).
    void Touch() { FRevision = EntityListRevisions.fetch_add(1, std::memory_order_relaxed) + 1; }
    // A removed entity leaves the list's key index.
    virtual void Forget(T*) {}

    // Brings the list up to date with a refresh's records (a map from key to record). With a diff
    // against the snapshot the list applied last, only the keys it names are looked at; otherwise
    // every entity is matched against the records: one that is gone, or whose record makes a new
    // entity (same says no), is removed, the others take their new records, and the records left
    // over become new entities, in key order. Every kept entity records one usage sample (those
    // the refresh did not change when they are next sampled or read).
    template <class TMap, class TKey, class TFind, class TSame, class TChanges, class TAdd>
    void UpdateFromRecords(const TMap& records, const TEntityDiff<typename TMap::mapped_type>* diff, uint64_t sequence,
                           TKey keyOf, TFind find, TSame same, TChanges changes, TAdd add)
    {
        if (FModel)
            FModel->BeginBatch();
        const bool prepared = diff && FPrepared.Diff == diff && FPrepared.Sequence == sequence;
        SettlePrepared();
        if (!prepared)
            ++FRefreshCount; // PrepareFromDiff counted this refresh
        if (diff && diff->BaseSequence != 0 && diff->BaseSequence == FAppliedSequence)
        {
            const uint32_t removedMark = ++FMarkCounter;
            bool anyRemoved = false;
            for (uint32_t key : diff->Removed)
                if (T* entity = find(key))
                {
                    entity->ListMark = removedMark;
                    anyRemoved = true;
                }
            if (anyRemoved)
                RemoveWhere([&](T* entity) { return entity->ListMark == removedMark; });
            bool changed = false;
            for (size_t i = 0; i < diff->Changed.size(); ++i)
            {
                if (prepared && FPrepared.Assigned[i])
                    continue; // given its numbers and noted changed ahead
                const auto& change = diff->Changed[i];
                // A diff names each key once, so no entity of a changed key left with the removed ones.
                T* entity = prepared ? FPrepared.Entities[i] : find(change.Key);
                if (!entity)
                    continue;
                Q_ASSERT(entity == find(change.Key));
                changed = true;
                entity->AssignChangedFromData(*change.Record, change.Columns);
                Changed(entity, change.Columns & ~UnshownFieldBits);
            }
            if (changed)
                Touch();
            for (const auto& added : diff->Added)
                add(*added.Record);
        }
        else
        {
            const uint32_t keptMark = ++FMarkCounter;
            bool changed = false;
            RemoveWhere(
                [&](T* entity)
                {
                    const auto it = records.find(keyOf(*entity));
                    if (it == records.end() || !same(entity->Data(), it->second) || find(it->first) != entity)
                        return true;
                    const TColumnMask columns = changes(entity->Data(), it->second);
                    changed = changed || columns != 0;
                    entity->AssignFromData(it->second);
                    entity->ListMark = keptMark;
                    Changed(entity, columns & ~UnshownFieldBits);
                    return false;
                });
            if (changed)
                Touch();
            for (const auto& [key, record] : records)
                if (T* entity = find(key); !entity || entity->ListMark != keptMark)
                    add(record);
        }
        FAppliedSequence = sequence;
        FPrepared.Diff = nullptr;
    }
    // Ahead of UpdateFromRecords with the same diff and sequence, on any thread: finds the entities of
    // the changed keys, gives those whose changes are numbers only their new numbers and notes them
    // changed for the model. Touches only this list's entities and reads only its key index, so the
    // lists of different servers prepare side by side; the texts, the rows and the model's queue stay
    // for the GUI thread: UpdateFromRecords, or SettlePrepared when the list's update does not come.
    template <class TRecord, class TFind>
    void PrepareFromDiff(const TEntityDiff<TRecord>* diff, uint64_t sequence, TFind find)
    {
        FPrepared.Diff = nullptr;
        if (!diff || diff->BaseSequence == 0 || diff->BaseSequence != FAppliedSequence)
            return;
        ++FRefreshCount; // the clock of the samples taken here
        FPrepared.Diff = diff;
        FPrepared.Sequence = sequence;
        FPrepared.Entities.resize(diff->Changed.size());
        FPrepared.Assigned.resize(diff->Changed.size());
        FPrepared.Noted.clear();
        bool assigned = false;
        for (size_t i = 0; i < diff->Changed.size(); ++i)
        {
            const auto& change = diff->Changed[i];
            T* entity = find(change.Key);
            FPrepared.Entities[i] = entity;
            FPrepared.Assigned[i] = entity && entity->AssignNumbersFromData(*change.Record, change.Columns);
            assigned = assigned || FPrepared.Assigned[i];
            if (FPrepared.Assigned[i] && TLiveListModel::NoteChanged(entity, change.Columns & ~UnshownFieldBits))
                FPrepared.Noted.push_back(entity);
        }
        if (assigned)
            Touch();
    }
    // Closes the batch UpdateFromRecords opened (after the list's own bookkeeping).
    void EndUpdate()
    {
        if (FModel)
            FModel->EndBatch();
    }

    TLiveListModel* FModel;
    std::shared_ptr<ISeriesStyleGenerator> FSeriesStyleGenerator;
    std::vector<std::unique_ptr<T>> FItems;
    bool FCollectUncheckedData = false;
    uint64_t FAppliedSequence = 0; // the snapshot the list applied last
    uint32_t FRefreshCount = 0;    // refreshes applied: the entities' sample clock
    uint32_t FMarkCounter = 0;
    uint64_t FRevision = 0;
    std::weak_ptr<const TRecordMap> FAppliedRecords;
    std::shared_ptr<const std::vector<uint32_t>> FAppliedOrder; // null: key order
    uint64_t FAppliedRecordsRevision = 0;
    // What PrepareFromDiff found and assigned for the diff it names (none when Diff is null).
    struct
    {
        const void* Diff = nullptr;
        uint64_t Sequence = 0;
        std::vector<T*> Entities;       // of each changed key; null when the list has none
        std::vector<uint8_t> Assigned;  // whether that entity has its new numbers (and is noted changed)
        std::vector<TWTSEntity*> Noted; // to queue in the model: noted changed with no change pending before
    } FPrepared;
};
