/*
 * Connects the metric definitions to the three filter engines. Each engine's constructor takes the
 * getters of its metrics, turns them into a table laid out by a catalogue and hands that table to
 * the base engine with the filter's name. Quick searches bypass the table: all three engines pass
 * them to one shared text search.
 */
#include "WTS.FilterEngines.h"

#include "WTS.Filter.Fields.Process.h"
#include "WTS.Filter.Fields.Server.h"
#include "WTS.Filter.Fields.User.h"
#include "WTS.MetricDefs.h"

namespace WTSFilterEngines
{
// The comparison is case-sensitive, so SearchText must be in lower case like the search. An empty
// search matches every entity.
bool SearchIn(const TWTSEntity& entity, const TFilterSearchText& search)
{
    // The texts are joined by line feeds, which a search box cannot hold: a match never spans two.
    return !search.Lower.contains(u'\n') && entity.SearchText().contains(search.Lower);
}
} // namespace WTSFilterEngines

using namespace WTSFilterEngines;

TFilterFieldGetters<TWTSUser> UserFilterFieldGetters()
{
    return MetricFieldGetters(UserMetricDefs());
}

TFilterFieldGetters<TWTSProcess> ProcessFilterFieldGetters()
{
    return MetricFieldGetters(ProcessMetricDefs());
}

TFilterFieldGetters<TWTServer> ServerFilterFieldGetters()
{
    return MetricFieldGetters(ServerMetricDefs());
}

// The temporary catalogue dies once the delegated constructor returns, so the table must not
// depend on it afterwards.
TUserFilterEngine::TUserFilterEngine() : TUserFilterEngine(TUserFilterFieldsProvider()) {}

TUserFilterEngine::TUserFilterEngine(const IFilterFieldsProvider& catalogue)
    : TFilterEngineBase(QStringLiteral("UserFilter"), UserFilterFieldGetters().ToTable(catalogue))
{
}

bool TUserFilterEngine::MatchesQuickSearch(const TWTSUser& user, const TFilterSearchText& search) const
{
    return SearchIn(user, search);
}

TProcessFilterEngine::TProcessFilterEngine() : TProcessFilterEngine(TProcessFilterFieldsProvider()) {}

TProcessFilterEngine::TProcessFilterEngine(const IFilterFieldsProvider& catalogue)
    : TFilterEngineBase(QStringLiteral("ProcessFilter"), ProcessFilterFieldGetters().ToTable(catalogue))
{
}

bool TProcessFilterEngine::MatchesQuickSearch(const TWTSProcess& process, const TFilterSearchText& search) const
{
    return SearchIn(process, search);
}

TServerFilterEngine::TServerFilterEngine() : TServerFilterEngine(TServerFilterFieldsProvider()) {}

// Another catalogue changes how the table is laid out, while the values still come from the server
// metrics' getters.
TServerFilterEngine::TServerFilterEngine(const IFilterFieldsProvider& catalogue)
    : TFilterEngineBase(QStringLiteral("ServerFilter"), ServerFilterFieldGetters().ToTable(catalogue))
{
}

bool TServerFilterEngine::MatchesQuickSearch(const TWTServer& server, const TFilterSearchText& search) const
{
    return SearchIn(server, search);
}
