// The filter engines of the three live lists: which texts the quick search looks in and which value
// each filter field of the list's catalogue reads. Indexes outside a table match.
#pragma once

#include "Filter.Engine.h"
#include "WTS.LiveListModel.h"
#include "WTS.Servers.h"

#include <memory>

class TUserFilterEngine : public TFilterEngineBase<TWTSUser>
{
public:
    TUserFilterEngine();

protected:
    bool MatchesQuickSearch(const TWTSUser& user, const TFilterSearchText& search) const override;
};

class TProcessFilterEngine : public TFilterEngineBase<TWTSProcess>
{
public:
    TProcessFilterEngine();

protected:
    bool MatchesQuickSearch(const TWTSProcess& process, const TFilterSearchText& search) const override;
};

class TServerFilterEngine : public TFilterEngineBase<TWTServer>
{
public:
    TServerFilterEngine();

protected:
    bool MatchesQuickSearch(const TWTServer& server, const TFilterSearchText& search) const override;
};

// A model filter that asks the engine for every entity of its kind (entities of another kind pass).
template <class TEntity> TLiveListModel::TFilter EngineFilter(std::shared_ptr<TFilterEngineBase<TEntity>> engine)
{
    return [engine](const TWTSEntity& entity)
    {
        const auto* typed = dynamic_cast<const TEntity*>(&entity);
        return !typed || engine->Matches(*typed);
    };
}
