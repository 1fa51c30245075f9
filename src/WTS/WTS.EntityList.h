// The generic owning list of one kind of live entity. The server list is alone on its model; the
// session and process lists of every server share one model per kind, each list adding and
// removing only its own rows. Removing an entity removes its row and frees it; freeing the list
// frees its entities and removes their rows.
#pragma once

#include "WTS.LiveListModel.h"

#include <QHash>

#include <algorithm>
#include <memory>
#include <vector>

template <class T> class TWTSEntityList
{
public:
    TWTSEntityList(TLiveListModel* model, std::shared_ptr<ISeriesStyleGenerator> styleGenerator)
        : FModel(model), FSeriesStyleGenerator(std::move(styleGenerator))
    {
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

    bool CollectUncheckedData() const { return FCollectUncheckedData; }
    void SetCollectUncheckedData(bool value) { FCollectUncheckedData = value; }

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
        const auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& item) { return item.get() == entity; });
        if (it == FItems.end())
            return;
        std::unique_ptr<T> owned = std::move(*it);
        FItems.erase(it);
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
        }
    }

protected:
    // Gives the entity its row: the style generator, then the check state the list gives new rows.
    void AddNodeToTree(T* entity, bool checked)
    {
        entity->SetSeriesStyleGenerator(FSeriesStyleGenerator);
        entity->SetChecked(checked);
        if (FModel)
            FModel->Add(entity);
    }
    T* Append(std::unique_ptr<T> entity, bool checked)
    {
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
        FItems.erase(kept, FItems.end());
        if (FModel)
            FModel->EndBatch();
    }
    void Changed(T* entity, TColumnMask columns)
    {
        if (FModel)
            FModel->Changed(entity, columns);
    }
    // A removed entity leaves the list's key index.
    virtual void Forget(T*) {}

    TLiveListModel* FModel;
    std::shared_ptr<ISeriesStyleGenerator> FSeriesStyleGenerator;
    std::vector<std::unique_ptr<T>> FItems;
    bool FCollectUncheckedData = false;
};
