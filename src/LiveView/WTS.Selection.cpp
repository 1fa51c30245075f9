/*
 * Answers what is selected in the three trees and how much the monitored servers hold. Selection
 * queries go from the selection's ranges to view rows and from there to entities; they return
 * either entity pointers or plain target records that name a session or process by server, id and
 * name. Permission checks for connecting and shadowing sit on top of these. Nothing is cached:
 * each call reads the selection or the server list again, so an answer holds only for the moment
 * it is given. The statistics ignore selection and filters and add up the servers' own lists.
 */
#include "WTS.Selection.h"

#include "Common.AsciiText.h"
#include "Tree.ListTree.h"

#include <QItemSelectionModel>
#include <QSet>

#include <algorithm>

namespace WTSSelection
{
// The selected rows of a tree's view model in view order, column 0. Read from the selection's ranges:
// asking the selection model for its selected rows tests every row against every range.
// Calls visit for each selected row of the tree (column 0) in tree order while it returns true; rows
// of overlapping ranges (several columns) once.
void VisitSelectedViewRows(const TListTree* tree, const std::function<bool(const QModelIndex&)>& visit)
{
    const QItemSelectionModel* selection = tree ? tree->selectionModel() : nullptr;
    if (!selection || !selection->hasSelection())
        return;
    const QItemSelection ranges = selection->selection();
    std::vector<std::pair<int, int>> spans; // top, bottom
    spans.reserve(size_t(ranges.size()));
    // Only top-level ranges are taken, because the rows are later indexed without a parent; a
    // nested range would be mistaken for top-level rows with the same numbers.
    for (const QItemSelectionRange& range : ranges)
        if (range.isValid() && !range.parent().isValid())
            spans.emplace_back(range.top(), range.bottom());
    // Ranges come in the order they were selected; sorting by top row gives view order and lets
    // one counter detect overlaps.
    std::sort(spans.begin(), spans.end());
    const QAbstractItemModel* model = selection->model();
    int next = 0; // the first row not taken yet
    for (const auto& [top, bottom] : spans)
    {
        // With spans 2–5 and 4–7 the first yields rows 2 to 5 and sets next to 6, so the second
        // starts at 6 and yields 6 and 7.
        for (int row = std::max(top, next); row <= bottom; ++row)
            if (!visit(model->index(row, 0)))
                return;
        // The maximum keeps next from moving back when a span lies inside an earlier one: after
        // 2–9, the span 3–4 yields nothing and next stays 10.
        next = std::max(next, bottom + 1);
    }
}

// Keeps the order of first appearance and ignores null, so callers can pass a process's server or
// session unchecked. The set spares a search through the list for every item, which counts when
// many processes are selected.
template <class T> void AppendDistinct(QList<T*>& list, QSet<const T*>& seen, T* item)
{
    if (item && !seen.contains(item))
    {
        seen.insert(item);
        list.append(item);
    }
}

// Names without repeats: a name equal to an earlier one, ASCII case ignored, is left out.
QStringList DistinctNames(const QStringList& names)
{
    // The first spelling wins: "SRV1", "srv1", "SRV2" gives "SRV1", "SRV2". The lowered key serves
    // only for comparison and is not returned.
    QStringList result;
    QSet<QString> seen;
    for (const QString& name : names)
    {
        const QString key = LowerAscii(name);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(name);
    }
    return result;
}
} // namespace WTSSelection

using namespace WTSSelection;

// The user name travels with the session id so that AllowConnectToUser can later tell whether the
// id still belongs to the same user.
TSessionTarget SessionTargetFrom(const TWTSUser& session)
{
    return {session.ServerName(), session.Data().SessionId, session.Data().UserName};
}

// The values are matched to the record's fields by position, so their order here must follow the
// declaration of TProcessTarget. Display name and process name are both passed, in that order.
TProcessTarget ProcessTargetFrom(const TWTSProcess& process)
{
    const TWTSProcessData& data = process.Data();
    return {process.ServerName(), data.ProcessId, process.DisplayName(), data.ProcessName, data.SessionId};
}

// ---------------------------------------------------------------------------------------------------------------------
// TWTSSelectionService

TWTSSelectionService::TWTSSelectionService(TListTree* treeServers, TListTree* treeUsers, TListTree* treeProcesses,
                                           TWTServerList* serverList)
    : FTreeServers(treeServers), FTreeUsers(treeUsers), FTreeProcesses(treeProcesses), FWTServerList(serverList)
{
}

// A row without an entity counts as "go on": returning false for it would end the walk before the
// remaining selected rows were seen.
void TWTSSelectionService::VisitSelectedEntities(const TListTree* tree, const std::function<bool(TWTSEntity*)>& visit)
{
    VisitSelectedViewRows(tree,
                          [&](const QModelIndex& index)
                          {
                              TWTSEntity* entity = TLiveListModel::EntityOf(index);
                              return !entity || visit(entity);
                          });
}

bool TWTSSelectionService::HasSelection(const TListTree* tree)
{
    return tree && tree->selectionModel() && tree->selectionModel()->hasSelection();
}

TWTSEntity* TWTSSelectionService::FirstSelectedEntity(const TListTree* tree)
{
    if (!HasSelection(tree))
        return nullptr;
    // The topmost selected row: the smallest top of the selection's ranges, without listing every row.
    QModelIndex first;
    // One pass over the ranges without sorting: for ranges 8–9 and 3–5 it ends at row 3. The index
    // is taken in column 0 whatever column the range starts in.
    for (const QItemSelectionRange& range : tree->selectionModel()->selection())
        if (range.isValid() && (!first.isValid() || range.top() < first.row()))
            first = range.model()->index(range.top(), 0, range.parent());
    return first.isValid() ? TLiveListModel::EntityOf(first) : nullptr;
}

// The cast gives null both when nothing is selected and when the entity is of another kind; the
// same holds for the session and process variants below.
TWTServer* TWTSSelectionService::GetFirstSelectedServer() const
{
    return dynamic_cast<TWTServer*>(FirstSelectedEntity(FTreeServers));
}

TWTSUser* TWTSSelectionService::GetFirstSelectedUser() const
{
    return dynamic_cast<TWTSUser*>(FirstSelectedEntity(FTreeUsers));
}

TWTSProcess* TWTSSelectionService::GetFirstSelectedProcess() const
{
    return dynamic_cast<TWTSProcess*>(FirstSelectedEntity(FTreeProcesses));
}

QString TWTSSelectionService::GetFirstSelectedServerName() const
{
    const TWTServer* server = GetFirstSelectedServer();
    return server ? server->ServerName() : QString();
}

bool TWTSSelectionService::HasSelectedServers() const
{
    return HasSelection(FTreeServers);
}

bool TWTSSelectionService::HasSelectedUsers() const
{
    return HasSelection(FTreeUsers);
}

// All conditions must hold: a session, not number 0, which Windows keeps for services,
// disconnected, and with a user name. A null session is simply refused.
bool TWTSSelectionService::AllowConnectToUser(const TWTSUser* session)
{
    return session && session->Data().SessionId != 0 && session->IsDisconnected() &&
           !session->Data().UserName.isEmpty();
}

// Only the active state qualifies; a disconnected session, which AllowConnectToUser may accept, is
// refused here.
bool TWTSSelectionService::AllowShadowUser(const TWTSUser* session)
{
    return session && session->Data().State == WTSActive;
}

// One selected process outside session 0 is enough, whatever the others are.
bool TWTSSelectionService::HasSelectedProcessesWithNonZeroSession() const
{
    return FindSelectedEntity<TWTSProcess>(FTreeProcesses, [](const TWTSProcess& process)
                                           { return process.Data().SessionId != 0; }) != nullptr;
}

// Selected processes without a server are passed over, so the answer need not belong to the
// topmost selected row.
TWTServer* TWTSSelectionService::GetServerFromSelectedProcess() const
{
    const TWTSProcess* process =
        FindSelectedEntity<TWTSProcess>(FTreeProcesses, [](const TWTSProcess& p) { return p.ServerObj() != nullptr; });
    return process ? process->ServerObj() : nullptr;
}

bool TWTSSelectionService::HasUsersFromSelectedProcesses() const
{
    return FindSelectedEntity<TWTSProcess>(FTreeProcesses, [](const TWTSProcess& process)
                                           { return process.OwnerSession() != nullptr; }) != nullptr;
}

// Processes on servers A, B, A give A, B: each server once, at the place of its first selected
// process.
QList<TWTServer*> TWTSSelectionService::GetServerListFromSelectedProcesses() const
{
    QList<TWTServer*> servers;
    QSet<const TWTServer*> seen;
    for (const TWTSProcess* process : SelectedEntities<TWTSProcess>(FTreeProcesses))
        AppendDistinct(servers, seen, process->ServerObj());
    return servers;
}

// Several processes of one session yield it once, and a process without an owner session adds
// nothing, so the list can be empty although processes are selected.
QList<TWTSUser*> TWTSSelectionService::GetUserListFromSelectedProcesses() const
{
    QList<TWTSUser*> sessions;
    QSet<const TWTSUser*> seen;
    for (const TWTSProcess* process : SelectedEntities<TWTSProcess>(FTreeProcesses))
        AppendDistinct(sessions, seen, process->OwnerSession());
    return sessions;
}

QStringList TWTSSelectionService::SelectedServerNames() const
{
    QStringList names;
    for (const TWTServer* server : SelectedEntities<TWTServer>(FTreeServers))
        names.append(server->ServerName());
    // Different server entries can carry the same name, so distinct rows do not guarantee distinct
    // names.
    return DistinctNames(names);
}

QStringList TWTSSelectionService::ServerNamesOfSelectedProcesses() const
{
    QStringList names;
    // The servers are already distinct as objects here; the second pass below removes equal names
    // of different objects.
    for (const TWTServer* server : GetServerListFromSelectedProcesses())
        names.append(server->ServerName());
    return DistinctNames(names);
}

// Joined without blanks and in upper case: "srv1" and "Srv2" become "SRV1,SRV2". No selection
// gives an empty string.
QString TWTSSelectionService::SelectedServersToString() const
{
    return SelectedServerNames().join(u',').toUpper();
}

// The session is set even when the result is false, which separates two cases: null means no
// selected process has an owner session, non-null means the one found is not active. Only that one
// is judged; a further process with an active owner is not tried.
bool TWTSSelectionService::ShadowTargetOfSelectedProcesses(TWTSUser*& session) const
{
    const TWTSProcess* process = FindSelectedEntity<TWTSProcess>(FTreeProcesses, [](const TWTSProcess& p)
                                                                 { return p.OwnerSession() != nullptr; });
    session = process ? process->OwnerSession() : nullptr;
    return AllowShadowUser(session);
}

// --- IActionSelection

QList<TSessionTarget> TWTSSelectionService::SelectedSessions() const
{
    QList<TSessionTarget> targets;
    for (const TWTSUser* session : SelectedEntities<TWTSUser>(FTreeUsers))
        targets.append(SessionTargetFrom(*session));
    return targets;
}

QList<TSessionTarget> TWTSSelectionService::OwnersOfSelectedProcesses() const
{
    QList<TSessionTarget> targets;
    for (const TWTSUser* session : GetUserListFromSelectedProcesses())
        targets.append(SessionTargetFrom(*session));
    return targets;
}

QList<TProcessTarget> TWTSSelectionService::SelectedProcesses() const
{
    QList<TProcessTarget> targets;
    for (const TWTSProcess* process : SelectedEntities<TWTSProcess>(FTreeProcesses))
        targets.append(ProcessTargetFrom(*process));
    return targets;
}

// Reads the server list and not the tree, so processes that a filter hides are included. They come
// grouped by server, and a server without a process list adds none.
QList<TProcessTarget> TWTSSelectionService::AllProcesses() const
{
    QList<TProcessTarget> targets;
    if (!FWTServerList)
        return targets;
    for (const auto& server : FWTServerList->Items())
        if (const TWTSProcessList* processes = server->ProcessList())
            for (const auto& process : processes->Items())
                targets.append(ProcessTargetFrom(*process));
    return targets;
}

// Gives the session also when it is not active, because the other overload's result is not used;
// empty means only that no selected process has an owner session. Callers that need the state must
// check it themselves.
std::optional<TSessionTarget> TWTSSelectionService::ShadowTargetOfSelectedProcesses() const
{
    TWTSUser* session = nullptr;
    ShadowTargetOfSelectedProcesses(session);
    return session ? std::optional<TSessionTarget>(SessionTargetFrom(*session)) : std::nullopt;
}

QString TWTSSelectionService::ServerOfFirstSelectedProcess() const
{
    const TWTServer* server = GetServerFromSelectedProcess();
    return server ? server->ServerName() : QString();
}

// Looks the session up afresh, since it may have changed after the target was made. If session 3
// was taken for "user1" and now belongs to "user2", the names differ and the answer is false.
bool TWTSSelectionService::AllowConnectToUser(const TSessionTarget& target) const
{
    if (!FWTServerList)
        return false;
    // All servers of that name are searched, as a name can occur more than once. The first session
    // with matching id and user name decides, whatever a later server holds.
    for (const TWTServer* server : FWTServerList->FindAllByName(target.ServerName))
        if (const TWTSUser* session = server->UserList() ? server->UserList()->FindById(target.SessionID) : nullptr)
            if (session->Data().UserName == target.UserName)
                return AllowConnectToUser(session);
    return false;
}

// ---------------------------------------------------------------------------------------------------------------------
// TWTSStatisticsAggregator

// Every server counts whatever its availability: one that stopped answering still adds the sessions and
// processes of its last good refresh, which its rows go on showing (greyed).
int32_t TWTSStatisticsAggregator::SumOverServers(const std::function<int32_t(const TWTServer&)>& count) const
{
    int32_t sum = 0;
    // Without a server list the sum stays 0, so the counts below need no check of their own for
    // it.
    if (FServerList)
        for (const auto& server : FServerList->Items())
            sum += count(*server);
    return sum;
}

int32_t TWTSStatisticsAggregator::GetServerCount() const
{
    return FServerList ? FServerList->Count() : 0;
}

// Counts the sessions in the servers' lists and not the tree's rows, so filtered-out sessions are
// included. A server that has no session list yet counts as 0; the three state counts below treat
// it alike.
int32_t TWTSStatisticsAggregator::GetUserCount() const
{
    return SumOverServers([](const TWTServer& s) { return s.UserList() ? s.UserList()->Count() : 0; });
}

int32_t TWTSStatisticsAggregator::GetActiveUserCount() const
{
    return SumOverServers([](const TWTServer& s) { return s.UserList() ? s.UserList()->CountActive() : 0; });
}

int32_t TWTSStatisticsAggregator::GetIdleUserCount() const
{
    return SumOverServers([](const TWTServer& s) { return s.UserList() ? s.UserList()->CountIdle() : 0; });
}

int32_t TWTSStatisticsAggregator::GetDisconnectedUserCount() const
{
    return SumOverServers([](const TWTServer& s) { return s.UserList() ? s.UserList()->CountDisconnected() : 0; });
}

int32_t TWTSStatisticsAggregator::GetProcessCount() const
{
    return SumOverServers([](const TWTServer& s) { return s.ProcessList() ? s.ProcessList()->Count() : 0; });
}
