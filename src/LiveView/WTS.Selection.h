// What is selected in the three live trees, asked in one place: the main window enables its commands
// from it and the action dispatcher picks its targets from it. And the counts over all servers for
// the status bar and the section counters. Main thread only.
//
// Every query reads the tree's selection model (ranges of rows), never every row of the tree.
#pragma once

#include "WTS.ActionDispatcher.h"
#include "WTS.Servers.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TListTree;

class TWTSSelectionService : public IActionSelection
{
public:
    // None of the four is owned; any tree may be null.
    TWTSSelectionService(TListTree* treeServers, TListTree* treeUsers, TListTree* treeProcesses,
                         TWTServerList* serverList);

    // The entity of the tree's first selected row in tree order; null without tree or selection.
    static TWTSEntity* FirstSelectedEntity(const TListTree* tree);
    // The entities of one kind behind the tree's selected rows, in tree order.
    template <class T> static QList<T*> SelectedEntities(const TListTree* tree)
    {
        QList<T*> entities;
        VisitSelectedEntities(tree,
                              [&](TWTSEntity* entity)
                              {
                                  if (auto* typed = dynamic_cast<T*>(entity))
                                      entities.append(typed);
                                  return true;
                              });
        return entities;
    }
    // The first entity of one kind behind the tree's selected rows (in tree order) that matches;
    // the rows after it are not looked at.
    template <class T, class TPredicate> static T* FindSelectedEntity(const TListTree* tree, TPredicate matches)
    {
        T* found = nullptr;
        VisitSelectedEntities(tree,
                              [&](TWTSEntity* entity)
                              {
                                  auto* typed = dynamic_cast<T*>(entity);
                                  if (typed && matches(*typed))
                                      found = typed;
                                  return found == nullptr;
                              });
        return found;
    }

    TWTServer* GetFirstSelectedServer() const;
    TWTSUser* GetFirstSelectedUser() const;
    TWTSProcess* GetFirstSelectedProcess() const;
    // Empty when no server is selected.
    QString GetFirstSelectedServerName() const;
    bool HasSelectedServers() const;
    bool HasSelectedUsers() const;
    bool HasFocusedServer() const { return GetFirstSelectedServer() != nullptr; }

    // A session with an id other than 0, disconnected, with a user name.
    static bool AllowConnectToUser(const TWTSUser* session);
    bool AllowConnectToSelectedUser() const { return AllowConnectToUser(GetFirstSelectedUser()); }
    // An active session.
    static bool AllowShadowUser(const TWTSUser* session);
    bool AllowShadowSelectedUser() const { return AllowShadowUser(GetFirstSelectedUser()); }

    bool HasSelectedProcessesWithNonZeroSession() const;
    // The server of the first selected process that has one; null otherwise.
    TWTServer* GetServerFromSelectedProcess() const;
    bool HasServersFromSelectedProcesses() const { return GetServerFromSelectedProcess() != nullptr; }
    bool HasUsersFromSelectedProcesses() const;
    // Distinct by identity, in order of first appearance; empty when there is none.
    QList<TWTServer*> GetServerListFromSelectedProcesses() const;
    QList<TWTSUser*> GetUserListFromSelectedProcesses() const;
    // The names of the selected servers; a name equal to an earlier one (ASCII case ignored) is left
    // out, so the first of such names stays.
    QStringList SelectedServerNames() const override;
    QStringList ServerNamesOfSelectedProcesses() const override;
    // SelectedServerNames joined with "," and upper-cased as a whole.
    QString SelectedServersToString() const;
    // The owner session of the first selected process that has one (null when none has); the result
    // is AllowShadowUser of it.
    bool ShadowTargetOfSelectedProcesses(TWTSUser*& session) const;

    // IActionSelection: the dispatcher's targets.
    QList<TSessionTarget> SelectedSessions() const override;
    QList<TSessionTarget> OwnersOfSelectedProcesses() const override;
    QList<TProcessTarget> SelectedProcesses() const override;
    QList<TProcessTarget> AllProcesses() const override;
    std::optional<TSessionTarget> ShadowTargetOfSelectedProcesses() const override;
    QString ServerOfFirstSelectedProcess() const override;
    bool AllowConnectToUser(const TSessionTarget& target) const override;

    TListTree* TreeServers() const { return FTreeServers; }
    TListTree* TreeUsers() const { return FTreeUsers; }
    TListTree* TreeProcesses() const { return FTreeProcesses; }

private:
    // Calls visit for the entity of each selected row in tree order while it returns true.
    static void VisitSelectedEntities(const TListTree* tree, const std::function<bool(TWTSEntity*)>& visit);
    static bool HasSelection(const TListTree* tree);

    TListTree* FTreeServers;
    TListTree* FTreeUsers;
    TListTree* FTreeProcesses;
    TWTServerList* FWTServerList;
};

TSessionTarget SessionTargetFrom(const TWTSUser& session);
TProcessTarget ProcessTargetFrom(const TWTSProcess& process);

// Counts over every server of the list, whatever its availability: a server whose last refresh
// failed still counts the sessions and processes of its last good one.
class TWTSStatisticsAggregator
{
public:
    explicit TWTSStatisticsAggregator(const TWTServerList* serverList) : FServerList(serverList) {}

    int32_t GetServerCount() const;
    int32_t GetUserCount() const;
    int32_t GetActiveUserCount() const;
    int32_t GetIdleUserCount() const;
    int32_t GetDisconnectedUserCount() const;
    int32_t GetProcessCount() const;

private:
    int32_t SumOverServers(const std::function<int32_t(const TWTServer&)>& count) const;

    const TWTServerList* FServerList;
};
