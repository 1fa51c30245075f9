// The commands of the three live lists (servers, user sessions, processes): administrative actions
// that go to the action dispatcher, refresh, export and copy, and the drill-down actions that filter
// a related list and switch to it. Builds the lists' top menus and popups, hands the command bars
// their records and computes every enabled state from the live selection and the shown section.
#pragma once

#include "Shell.Types.h"
#include "WTS.Processes.CommandBar.h"
#include "WTS.Servers.CommandBar.h"
#include "WTS.Users.CommandBar.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>

#include <vector>

class QAction;
class QMenu;
class QWidget;
class TListTree;
class TWTSController;

// What the actions need of the main window.
class ILiveActionsHost
{
public:
    virtual ~ILiveActionsHost() = default;
    // Null before the live view exists and after it was freed.
    virtual TWTSController* LiveController() const = 0;
    virtual TListTree* SectionTree(TShellSection section) const = 0;
    // The section whose card is shown.
    virtual TShellSection ActiveSection() const = 0;
    virtual bool IsSectionVisible(TShellSection section) const = 0;
    virtual void ShowSection(TShellSection section) = 0;
    // True while the filter bars exist; drill-downs need them.
    virtual bool CanDrillDown() const = 0;
    // Replaces the target list's filter by "field = value" (field: index in that list's catalogue).
    virtual void DrillDown(TShellSection target, int fieldIndex, const QString& value) = 0;
    // True when the inspector has a dock for the shown section.
    virtual bool InspectorDockAvailable() const = 0;
    // Opens the inspector on the focused row of a live list (null or another tree: nothing).
    virtual void ShowDetailsFor(TListTree* tree) = 0;
};

// The features' commands by the place of the window they fill (FeaturePlaces), each list in its order.
using TPlacedActions = QHash<QString, QList<QAction*>>;
// The dynamic property of a feature's action that holds its TFeatureScope.
inline constexpr const char* FeatureScopeProperty = "featureScope";

class TLiveListActions : public QObject
{
    Q_OBJECT

public:
    // Creates the actions as children of window (so their shortcuts work in the whole window). The features'
    // actions, children of the window made before, go to their places (placed) in the menus, popups and bars, and
    // those on rows follow the rule of their list.
    TLiveListActions(QWidget* window, ILiveActionsHost& host, const TPlacedActions& placed);

    QAction* Action(const char* name) const;
    // Enabled states from the current selection and section.
    void UpdateActions();
    // Captions and hints in the current language.
    void Retranslate();

    // Fills the three top menus; "Columns" submenus are created at their end, returned by ColumnsMenu.
    void FillMenus(QMenu* servers, QMenu* users, QMenu* processes);
    QMenu* ColumnsMenu(TShellSection section) const { return FColumnsMenus[size_t(section)]; }
    // The (empty) "Tools" submenu of a list's popup, which the user tools fill; null for the log.
    QMenu* ToolsMenu(TShellSection section) const { return FToolsMenus[size_t(section)]; }
    // The popup of a live list; null for the log.
    QMenu* Popup(TShellSection section) const { return FPopups[size_t(section)]; }

    TWTSServersCommands ServersCommands() const;
    TWTSUsersCommands UsersCommands() const;
    TWTSProcessesCommands ProcessesCommands() const;

private:
    using TMenuEntries = std::vector<const char*>;

    void CreateActions();
    void Connect(const char* name, std::function<void()> handler);
    void BuildMenu(QMenu* menu, TShellSection section, const TMenuEntries& entries);
    QMenu* CreatePopup(const char* name, TShellSection section, const TMenuEntries& entries);
    TListTree* Tree(TShellSection section) const { return FHost.SectionTree(section); }
    bool Active(TShellSection section) const { return FHost.ActiveSection() == section; }
    bool HasSelectedRows(TShellSection section) const;
    bool HasRows(TShellSection section) const;
    bool HasFocusedRow(TShellSection section) const;
    // Drill rule: the condition holds, the filter bars exist, "from" is shown and "to" is visible.
    bool CanDrill(TShellSection from, TShellSection to, bool condition) const;
    void Drill(TShellSection target, int fieldIndex, const QString& value, bool switchSection);
    void RefreshSelectedServers();

    // The actions of a place, with nullptr between two places where a submenu shows a separator.
    QList<QAction*> Placed(const char* place) const { return FPlaced.value(QString::fromLatin1(place)); }
    QList<QAction*> AdministrationActions() const;

    QWidget* FWindow;
    ILiveActionsHost& FHost;
    TPlacedActions FPlaced;
    QList<QAction*> FScoped; // the features' actions on rows, created before these
    std::array<QMenu*, ShellSectionCount> FPopups{};
    std::array<QMenu*, ShellSectionCount> FColumnsMenus{};
    std::array<QMenu*, ShellSectionCount> FToolsMenus{};
};
