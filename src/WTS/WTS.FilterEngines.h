// The filter engines of the three live lists: which texts the quick search looks in and which value
// each filter field of the list's catalogue reads. A getter is bound to its field by the field's id, the
// index coming from the catalogue; indexes outside a table match.
#pragma once

#include "Filter.Engine.h"
#include "WTS.LiveListModel.h"
#include "WTS.Servers.h"

#include <memory>
#include <optional>

// The value each field id of a list's catalogue stands for.
TFilterFieldGetters<TWTSUser> UserFilterFieldGetters();
TFilterFieldGetters<TWTSProcess> ProcessFilterFieldGetters();
TFilterFieldGetters<TWTServer> ServerFilterFieldGetters();

class TUserFilterEngine : public TFilterEngineBase<TWTSUser>
{
public:
    // Bound to the list's own catalogue, or to the one given.
    TUserFilterEngine();
    explicit TUserFilterEngine(const IFilterFieldsProvider& catalogue);

protected:
    bool MatchesQuickSearch(const TWTSUser& user, const TFilterSearchText& search) const override;
};

class TProcessFilterEngine : public TFilterEngineBase<TWTSProcess>
{
public:
    // Bound to the list's own catalogue, or to the one given.
    TProcessFilterEngine();
    explicit TProcessFilterEngine(const IFilterFieldsProvider& catalogue);

protected:
    bool MatchesQuickSearch(const TWTSProcess& process, const TFilterSearchText& search) const override;
};

class TServerFilterEngine : public TFilterEngineBase<TWTServer>
{
public:
    // Bound to the list's own catalogue, or to the one given.
    TServerFilterEngine();
    explicit TServerFilterEngine(const IFilterFieldsProvider& catalogue);

protected:
    bool MatchesQuickSearch(const TWTServer& server, const TFilterSearchText& search) const override;
};

// Binds a list's engine to its model: the engine's stored query is the model's filter and the stored
// quick search is the model's own. Apply() re-reads the stored filter; every row is asked again only
// when the query changed, while a changed quick search goes the model's quick way (kept answers of the
// query, and only the visible rows when the text grew), as typing in the filter bar does.
template <class TEntity> class TEngineFilterBinding
{
public:
    TEngineFilterBinding(std::shared_ptr<TFilterEngineBase<TEntity>> engine, TLiveListModel* model)
        : FEngine(std::move(engine)), FModel(model)
    {
        // Entities of another kind pass.
        FModel->SetFilter(
            [engine = FEngine](const TWTSEntity& entity)
            {
                const auto* typed = dynamic_cast<const TEntity*>(&entity);
                return !typed || engine->MatchesConditions(*typed);
            });
    }

    void Apply()
    {
        FEngine->InvalidateCache();
        const TFilterOptionsBase& filter = FEngine->CachedFilter();
        if (!FApplied || !SameQuery(*FApplied, filter.CurrentQuery))
        {
            FApplied = filter.CurrentQuery;
            // Without a condition the engine reads nothing: a changed value never changes the answer.
            FModel->SetFilterColumns(filter.CurrentQuery.GetActiveConditionCount() > 0 ? AllColumns : 0);
            FModel->Refilter();
        }
        FModel->SetQuickSearch(filter.QuickSearch);
    }

private:
    static bool SameQuery(const TFilterQuery& a, const TFilterQuery& b)
    {
        if (a.LogicalOperator != b.LogicalOperator || a.Conditions.size() != b.Conditions.size())
            return false;
        for (qsizetype i = 0; i < a.Conditions.size(); ++i)
            if (!a.Conditions[i].Equals(b.Conditions[i]) || a.Conditions[i].Enabled != b.Conditions[i].Enabled)
                return false;
        return true;
    }

    std::shared_ptr<TFilterEngineBase<TEntity>> FEngine;
    TLiveListModel* FModel;
    std::optional<TFilterQuery> FApplied; // the query the rows were last filtered by
};
