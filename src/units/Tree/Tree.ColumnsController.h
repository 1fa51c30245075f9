// The column layouts of the main window's four lists (servers, users, processes, application log):
// loaded and applied at start-up with the first-run defaults, saved whenever the user changes one,
// with the header popup on every list mirrored into the "Columns" submenus of the main menu. The
// lists' sections, captions, counts and defaults come from the window that owns them.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include "Tree.ColumnStates.h"

class QMenu;
class TListTree;
class TVTHeaderMenuManager;

// The column tables of the four lists, in the controller's order.
struct TColumnsControllerTables
{
    TColumnListTable Servers;
    TColumnListTable Users;
    TColumnListTable Processes;
    TColumnListTable Log;
};

class TColumnsController : public QObject
{
    Q_OBJECT

public:
    // The trees are not owned; logTree is the log viewer's list (may be null: no log layout).
    TColumnsController(TListTree* vstServers, TListTree* vstUsers, TListTree* vstProcesses, TListTree* logTree,
                       TColumnsControllerTables tables);
    ~TColumnsController() override;

    void Initialize();
    // Keeps the three "Columns" submenus and fills each from its list's header menu now and whenever
    // it is about to show.
    void InitializeMenus(QMenu* mnServerColumns, QMenu* mnUserColumns, QMenu* mnProcessColumns);
    // Copies the column lists into the three menus again (after the captions changed).
    void MirrorMenus();
    // Saves every layout and writes the settings file.
    void SaveAll();
    // Right alignment where none was stored and hidden columns where no layout was stored.
    void SetDefaultAlignments();

    const TColumnSettings& ServersColumnSettings() const { return FServersColumnSettings; }
    const TColumnSettings& UsersColumnSettings() const { return FUsersColumnSettings; }
    const TColumnSettings& ProcessesColumnSettings() const { return FProcessesColumnSettings; }
    const TColumnSettings& LogColumnSettings() const { return FLogColumnSettings; }
    TVTHeaderMenuManager* HeaderMenu(const TListTree* tree) const;

    // After a restore or a column-settings change of one of the three live lists.
    std::function<void(TColumnsController* sender)> OnColumnsApplied;

private:
    const TColumnListTable* TableFor(const TListTree* tree) const;
    void InitializeSettings(TColumnSettings& settings, const TColumnListTable& table);
    TColumnSettings* SettingsFor(const TListTree* tree);
    bool IsLiveTree(const TListTree* tree) const;
    void SaveTree(TListTree* tree);
    void RestoreColumns(TListTree* tree);
    void SelectColumns(TListTree* tree);
    void MirrorMenu(QMenu* menu);
    void HookTree(TListTree* tree);
    void UnhookTree(TListTree* tree);

    TColumnsControllerTables FTables;
    TColumnSettings FServersColumnSettings;
    TColumnSettings FUsersColumnSettings;
    TColumnSettings FProcessesColumnSettings;
    TColumnSettings FLogColumnSettings;
    std::unique_ptr<TVTHeaderMenuManager> FServersHeaderMenu;
    std::unique_ptr<TVTHeaderMenuManager> FUsersHeaderMenu;
    std::unique_ptr<TVTHeaderMenuManager> FProcessesHeaderMenu;
    std::unique_ptr<TVTHeaderMenuManager> FLogHeaderMenu;
    QPointer<TListTree> FVstServers;
    QPointer<TListTree> FVstUsers;
    QPointer<TListTree> FVstProcesses;
    QPointer<TListTree> FLogTree;
    QPointer<QMenu> FmnServerColumns;
    QPointer<QMenu> FmnUserColumns;
    QPointer<QMenu> FmnProcessColumns;
};
