/*
 * Creates the actions of the server, user and process lists, ties them to their handlers, builds
 * the menus and popups from layout tables and computes which actions are enabled. The actions are
 * children of the window and are found again by object name, so the definition table, the layouts,
 * the Connect calls and the names in UpdateActions must agree. Handlers ask the host for the live
 * controller or the tree when they run, not when they are connected. Enabled state is not tracked
 * step by step: UpdateActions works it out anew from the host, the selection and the trees.
 */
#include "Shell.LiveActions.h"

#include "Commands.Palette.Sources.h"
#include "Common.EventBoundary.h"
#include "Common.Features.h"
#include "LangChanger.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"
#include "WTS.ActionDispatcher.h"
#include "WTS.Controller.h"
#include "WTS.Processes.h"
#include "WTS.Selection.h"
#include "WTS.Users.h"
#include "WTS.Utils.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QWidget>

namespace ShellLiveActionsUnit
{
// One row of the action table. The texts are untranslated source strings; Retranslate looks them
// up each time it runs, so a language change needs no new actions.
struct TDefinition
{
    // Becomes the action's object name, the key for every later lookup, so it must be unique among
    // the window's direct child actions.
    const char* Name;
    const char* Caption;
    // Null makes the caption serve as the tool tip too. The hints given mostly drop the dots that
    // end a caption.
    const char* Hint = nullptr;
    // In the text form QKeySequence parses; null leaves the action without a shortcut.
    const char* Shortcut = nullptr;
    const char* Category = nullptr;
};

// Every action of the three lists; a hint only where it differs from the caption.
const TDefinition LiveActionDefinitions[] = {
    {"actWTSServerRefresh", LANG_TEXT("Refresh server"), nullptr, "F5", "Servers"},
    {"actWTSServerRefreshAll", LANG_TEXT("Refresh all servers"), nullptr, "Shift+F5", "Servers"},
    {"actWTSRemoteDesktop", LANG_TEXT("Remote Desktop"), LANG_TEXT("Connect to the server with Remote Desktop"),
     nullptr, "Servers"},
    {"actWTSServerSendMessageToAllUsers", LANG_TEXT("Send message to all users..."),
     LANG_TEXT("Send message to all users"), nullptr, "Servers"},
    {"actWTSServerDisconnectAllUsers", LANG_TEXT("Disconnect users"), nullptr, nullptr, "Servers"},
    {"actWTSServerDisconnectIdleUsers", LANG_TEXT("Disconnect idle users..."), LANG_TEXT("Disconnect idle users"),
     nullptr, "Servers"},
    {"actWTSServerLogOffAllUsers", LANG_TEXT("Log off users"), nullptr, nullptr, "Servers"},
    {"actWTSServerLogOffIdleUsers", LANG_TEXT("Log off idle users..."), LANG_TEXT("Log off idle users"), nullptr,
     "Servers"},
    {"actWTSServerLogOffDisconnectedUsers", LANG_TEXT("Log off disconnected users"), nullptr, nullptr, "Servers"},
    {"actWTSServerReboot", LANG_TEXT("Restart server"), nullptr, nullptr, "Servers"},
    {"actWTSServerPowerOff", LANG_TEXT("Shut down server"), nullptr, nullptr, "Servers"},

    {"actWTSUserConnect", LANG_TEXT("Connect..."), LANG_TEXT("Connect"), nullptr, "Users"},
    {"actWTSUserDisconnect", LANG_TEXT("Disconnect"), nullptr, nullptr, "Users"},
    {"actWTSUserLogOff", LANG_TEXT("Log off"), nullptr, nullptr, "Users"},
    {"actWTSUserResetSession", LANG_TEXT("Reset session"), nullptr, nullptr, "Users"},
    {"actWTSUserSendMessage", LANG_TEXT("Send message..."), LANG_TEXT("Send message"), nullptr, "Users"},
    {"actWTSUserShadow", LANG_TEXT("Shadow..."), LANG_TEXT("Shadow"), nullptr, "Users"},

    {"actWTSProcessTerminate", LANG_TEXT("End task"), nullptr, nullptr, "Processes"},
    {"actProcessSendMessage", LANG_TEXT("Send message..."), LANG_TEXT("Send message"), nullptr, "Processes"},
    {"actProcessRemoteDesktop", LANG_TEXT("Remote Desktop"), LANG_TEXT("Connect to the server with Remote Desktop"),
     nullptr, "Processes"},
    {"actProcessShadow", LANG_TEXT("Shadow user..."), LANG_TEXT("Shadow user"), nullptr, "Processes"},
    {"actProcessDisconnect", LANG_TEXT("Disconnect user"), nullptr, nullptr, "Processes"},
    {"actProcessLogOff", LANG_TEXT("Log off user"), nullptr, nullptr, "Processes"},
    {"actProcessResetSession", LANG_TEXT("Reset session"), nullptr, nullptr, "Processes"},
    {"actProcessRebootServer", LANG_TEXT("Restart server"), nullptr, nullptr, "Processes"},
    {"actProcessShutdownServer", LANG_TEXT("Shut down server"), nullptr, nullptr, "Processes"},

    {"actExportServers", LANG_TEXT("Export servers to CSV..."), LANG_TEXT("Export servers to CSV"), nullptr, "Servers"},
    {"actCopyServerRow", LANG_TEXT("Copy row"), nullptr, nullptr, "Servers"},
    {"actCopyServerCell", LANG_TEXT("Copy cell"), nullptr, nullptr, "Servers"},
    {"actCopyServerAll", LANG_TEXT("Copy all rows"), nullptr, nullptr, "Servers"},
    {"actExportUsers", LANG_TEXT("Export users to CSV..."), LANG_TEXT("Export users to CSV"), nullptr, "Users"},
    {"actCopyUserRow", LANG_TEXT("Copy row"), nullptr, nullptr, "Users"},
    {"actCopyUserCell", LANG_TEXT("Copy cell"), nullptr, nullptr, "Users"},
    {"actCopyUserAll", LANG_TEXT("Copy all rows"), nullptr, nullptr, "Users"},
    {"actExportProcesses", LANG_TEXT("Export processes to CSV..."), LANG_TEXT("Export processes to CSV"), nullptr,
     "Processes"},
    {"actCopyProcessRow", LANG_TEXT("Copy row"), nullptr, nullptr, "Processes"},
    {"actCopyProcessCell", LANG_TEXT("Copy cell"), nullptr, nullptr, "Processes"},
    {"actCopyProcessAll", LANG_TEXT("Copy all rows"), nullptr, nullptr, "Processes"},

    {"actShowServerUsers", LANG_TEXT("Show users"), nullptr, nullptr, "DrillDown"},
    {"actShowServerProcesses", LANG_TEXT("Show processes"), nullptr, nullptr, "DrillDown"},
    {"actShowUserProcesses", LANG_TEXT("Show processes"), nullptr, nullptr, "DrillDown"},
    {"actShowUserServer", LANG_TEXT("Show server"), nullptr, nullptr, "DrillDown"},
    {"actShowProcessUserProcesses", LANG_TEXT("Show user processes"), nullptr, nullptr, "DrillDown"},
    {"actShowProcessUserSession", LANG_TEXT("Show user session"), nullptr, nullptr, "DrillDown"},
    {"actShowProcessServer", LANG_TEXT("Show server"), nullptr, nullptr, "DrillDown"},

    {"actShowDetails", LANG_TEXT("Details"), nullptr, nullptr, "Shell"},
};

// Field indexes of the filter catalogues the drill-downs use.
constexpr int UserFieldUser = 0;
// These numbers go to the host together with the value to filter by. They must follow the order of
// the fields in the catalogues; the compiler can't notice a mismatch, and the drill-down would
// then filter another field.
constexpr int UserFieldServer = 5;
constexpr int ProcessFieldServer = 2;
constexpr int ProcessFieldUser = 4;
constexpr int ServerFieldName = 0;

// Menu layouts: action names, nullptr a separator, and marks for the submenus: "@copy" Copy,
// "@administration" Administration, "@tools" the user tools (popups), "@columns" Columns (top menus; the
// window puts "Summary cards" and "Charts" before it), "@history" the features' session-history commands.
const char* const CopyMark = "@copy";
// BuildMenu compares the marks by address, not by text. A layout must therefore name the constant;
// the same text typed again as a literal may have another address and would then be looked up as
// an action name.
const char* const AdministrationMark = "@administration";
const char* const ToolsMark = "@tools";
const char* const ColumnsMark = "@columns";
const char* const HistoryMark = "@history";

// The two variants of one list's menu. The popup repeats the top menu's commands, adds the user
// tools and leaves out the columns submenu.
struct TMenuLayout
{
    // Used by FillMenus for a menu the caller supplies.
    std::vector<const char*> Menu;
    // Used by the constructor for the popup it creates.
    std::vector<const char*> Popup;
};

// The tools follow the administration submenu without a separator, so both stand in one group of
// the popup.
const TMenuLayout ServerLayout = {{"actWTSRemoteDesktop",
                                   "actWTSServerSendMessageToAllUsers",
                                   nullptr,
                                   "actWTSServerDisconnectAllUsers",
                                   "actWTSServerDisconnectIdleUsers",
                                   nullptr,
                                   "actWTSServerLogOffAllUsers",
                                   "actWTSServerLogOffIdleUsers",
                                   "actWTSServerLogOffDisconnectedUsers",
                                   nullptr,
                                   "actWTSServerReboot",
                                   "actWTSServerPowerOff",
                                   nullptr,
                                   AdministrationMark,
                                   nullptr,
                                   "actShowServerUsers",
                                   "actShowServerProcesses",
                                   nullptr,
                                   "actWTSServerRefresh",
                                   "actWTSServerRefreshAll",
                                   nullptr,
                                   "actExportServers",
                                   CopyMark,
                                   nullptr,
                                   "actShowDetails",
                                   nullptr,
                                   ColumnsMark},
                                  {"actWTSRemoteDesktop",
                                   "actWTSServerSendMessageToAllUsers",
                                   nullptr,
                                   "actWTSServerDisconnectAllUsers",
                                   "actWTSServerDisconnectIdleUsers",
                                   nullptr,
                                   "actWTSServerLogOffAllUsers",
                                   "actWTSServerLogOffIdleUsers",
                                   "actWTSServerLogOffDisconnectedUsers",
                                   nullptr,
                                   "actWTSServerReboot",
                                   "actWTSServerPowerOff",
                                   nullptr,
                                   AdministrationMark,
                                   ToolsMark,
                                   nullptr,
                                   "actShowServerUsers",
                                   "actShowServerProcesses",
                                   nullptr,
                                   "actWTSServerRefresh",
                                   "actWTSServerRefreshAll",
                                   nullptr,
                                   "actExportServers",
                                   CopyMark,
                                   nullptr,
                                   "actShowDetails"}};
// The history mark stands between separators and may add nothing when no feature placed a command
// there. QMenu by default collapses neighbouring separators into one, so no double line shows.
const TMenuLayout UserLayout = {
    {"actWTSUserConnect", "actWTSUserDisconnect", "actWTSUserLogOff", "actWTSUserResetSession", nullptr,
     "actWTSUserSendMessage", "actWTSUserShadow", nullptr, HistoryMark, nullptr, "actShowUserProcesses",
     "actShowUserServer", nullptr, "actExportUsers", CopyMark, nullptr, "actShowDetails", nullptr, ColumnsMark},
    {"actWTSUserConnect", "actWTSUserDisconnect", "actWTSUserLogOff", "actWTSUserResetSession", nullptr,
     "actWTSUserSendMessage", "actWTSUserShadow", nullptr, HistoryMark, ToolsMark, nullptr, "actShowUserProcesses",
     "actShowUserServer", nullptr, "actExportUsers", CopyMark, nullptr, "actShowDetails"}};
// Uses the process list's own actions for messages, sessions and power, not those of the other two
// lists, because each set is enabled by the selection in its own list. There is no administration
// or history mark here.
const TMenuLayout ProcessLayout = {{"actWTSProcessTerminate",
                                    nullptr,
                                    "actProcessSendMessage",
                                    "actProcessRemoteDesktop",
                                    "actProcessShadow",
                                    nullptr,
                                    "actProcessDisconnect",
                                    "actProcessLogOff",
                                    "actProcessResetSession",
                                    nullptr,
                                    "actProcessRebootServer",
                                    "actProcessShutdownServer",
                                    nullptr,
                                    "actShowProcessUserProcesses",
                                    "actShowProcessUserSession",
                                    "actShowProcessServer",
                                    nullptr,
                                    "actExportProcesses",
                                    CopyMark,
                                    nullptr,
                                    "actShowDetails",
                                    nullptr,
                                    ColumnsMark},
                                   {"actWTSProcessTerminate",
                                    nullptr,
                                    "actProcessSendMessage",
                                    "actProcessRemoteDesktop",
                                    "actProcessShadow",
                                    nullptr,
                                    "actProcessDisconnect",
                                    "actProcessLogOff",
                                    "actProcessResetSession",
                                    nullptr,
                                    "actProcessRebootServer",
                                    "actProcessShutdownServer",
                                    ToolsMark,
                                    nullptr,
                                    "actShowProcessUserProcesses",
                                    "actShowProcessUserSession",
                                    "actShowProcessServer",
                                    nullptr,
                                    "actExportProcesses",
                                    CopyMark,
                                    nullptr,
                                    "actShowDetails"}};

// The first index is the section number, so the rows must stay in the order servers, users,
// processes. The second index is fixed as well: row, cell, all; the handlers and UpdateActions
// rely on it.
const char* const CopyActions[ShellSectionCount - 1][3] = {
    {"actCopyServerRow", "actCopyServerCell", "actCopyServerAll"},
    {"actCopyUserRow", "actCopyUserCell", "actCopyUserAll"},
    {"actCopyProcessRow", "actCopyProcessCell", "actCopyProcessAll"}};

// Looks the text up at the moment of the call, so the result holds for the current language only
// and has to be fetched again after a change.
QString Translated(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}
} // namespace ShellLiveActionsUnit

using namespace ShellLiveActionsUnit;

// The window is the Qt parent of this object and also of the actions and popups made here, so they
// are all deleted with it. The steps below depend on their order.
TLiveListActions::TLiveListActions(QWidget* window, ILiveActionsHost& host, const TPlacedActions& placed)
    : QObject(window), FWindow(window), FHost(host), FPlaced(placed)
{
    setObjectName(QStringLiteral("LiveListActions"));
    // Gathers the features' own row commands, known by their scope property, so that UpdateActions
    // can enable them along with the built-in ones. The search happens once: a feature's action
    // has to be a direct child of the window by now, or it will not follow the selection.
    for (QAction* action : FWindow->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (action->property(FeatureScopeProperty).isValid())
            FScoped << action;
    // The actions must exist before the next two steps, because Retranslate uses each one it looks
    // up without a null check and the popups insert them by name.
    CreateActions();
    Retranslate();
    // The index in FPopups is the section number, as in the other arrays kept per section.
    FPopups[0] = CreatePopup("pmvstServers", TShellSection::shServers, ServerLayout.Popup);
    FPopups[1] = CreatePopup("pmvstWTSUsers", TShellSection::shUsers, UserLayout.Popup);
    FPopups[2] = CreatePopup("pmvstWTSProcesses", TShellSection::shProcesses, ProcessLayout.Popup);
}

// Searches direct children only, so an action of the same name deeper in a nested widget is not
// picked up. An unknown name gives null, which Retranslate and UpdateActions don't test for; every
// name they use must be in the definition table.
QAction* TLiveListActions::Action(const char* name) const
{
    return FWindow->findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

// Works in two passes: first it creates every action of the table, then it connects them by name.
// Connect can only find an action that already exists, so a new command needs its table row as
// well as its handler here.
void TLiveListActions::CreateActions()
{
    for (const TDefinition& definition : LiveActionDefinitions)
    {
        auto* action = new QAction(FWindow);
        action->setObjectName(QString::fromLatin1(definition.Name));
        action->setProperty(PaletteCategoryProperty, QString::fromLatin1(definition.Category));
        if (definition.Shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(definition.Shortcut)));
        // Starts disabled, so nothing can be triggered by menu or key until UpdateActions has
        // found its conditions met.
        action->setEnabled(false);
        // Being a child is not enough for a shortcut to work: Qt needs the action added to a
        // widget. With this, F5 works even when no open menu contains the action.
        FWindow->addAction(action);
    }

    // Connects an action to a dispatcher method without parameters. The controller is fetched at
    // the click and not captured, so a click without a controller does nothing and no stale
    // pointer is kept.
    const auto dispatch = [this](const char* name, void (TWTSActionDispatcher::*method)())
    {
        Connect(name,
                [this, method]
                {
                    if (TWTSController* live = FHost.LiveController())
                        (live->ActionDispatcher()->*method)();
                });
    };
    // The same for the dispatcher methods that take a kind, which lets one method serve logging
    // off, restarting and powering off.
    const auto shutdown =
        [this](const char* name, void (TWTSActionDispatcher::*method)(TShutdownAction), TShutdownAction kind)
    {
        Connect(name,
                [this, method, kind]
                {
                    if (TWTSController* live = FHost.LiveController())
                        (live->ActionDispatcher()->*method)(kind);
                });
    };
    using D = TWTSActionDispatcher;
    // The two refresh commands go to the controller itself and not through the dispatcher.
    Connect("actWTSServerRefresh", [this] { RefreshSelectedServers(); });
    Connect("actWTSServerRefreshAll",
            [this]
            {
                if (TWTSController* live = FHost.LiveController())
                    live->ForceUpdateAll();
            });
    dispatch("actWTSRemoteDesktop", &D::RemoteDesktopToSelectedServer);
    dispatch("actWTSServerSendMessageToAllUsers", &D::SendMessageToAllUsersOnSelectedServers);
    dispatch("actWTSServerDisconnectAllUsers", &D::DisconnectAllUsersOnSelectedServers);
    dispatch("actWTSServerDisconnectIdleUsers", &D::DisconnectIdleUsersOnSelectedServers);
    // Logging off all users is a kind of shutdown for the dispatcher, unlike the idle and
    // disconnected variants next to it, which have methods of their own.
    shutdown("actWTSServerLogOffAllUsers", &D::ShutdownSelectedServers, TShutdownAction::saLogOff);
    dispatch("actWTSServerLogOffIdleUsers", &D::LogOffIdleUsersOnSelectedServers);
    dispatch("actWTSServerLogOffDisconnectedUsers", &D::LogOffDisconnectedUsersOnSelectedServers);
    shutdown("actWTSServerReboot", &D::ShutdownSelectedServers, TShutdownAction::saReboot);
    shutdown("actWTSServerPowerOff", &D::ShutdownSelectedServers, TShutdownAction::saPowerOff);

    dispatch("actWTSUserConnect", &D::ConnectToSelectedUser);
    dispatch("actWTSUserDisconnect", &D::DisconnectSelectedUsers);
    dispatch("actWTSUserLogOff", &D::LogOffSelectedUsers);
    dispatch("actWTSUserResetSession", &D::ResetSelectedUsersSession);
    dispatch("actWTSUserSendMessage", &D::SendMessageToSelectedUsers);
    dispatch("actWTSUserShadow", &D::ShadowSelectedUser);

    // The process commands start from the selected processes; the dispatcher methods named here
    // find the session or server behind them, so the selection in the other two lists plays no
    // part.
    dispatch("actWTSProcessTerminate", &D::TerminateSelectedProcesses);
    dispatch("actProcessSendMessage", &D::SendMessageToSelectedProcessesUsers);
    dispatch("actProcessRemoteDesktop", &D::RemoteDesktopToSelectedProcess);
    dispatch("actProcessShadow", &D::ShadowSelectedProcessSession);
    dispatch("actProcessDisconnect", &D::DisconnectSelectedProcessesUser);
    dispatch("actProcessLogOff", &D::LogOffSelectedProcessesUser);
    dispatch("actProcessResetSession", &D::ResetSelectedProcessesSession);
    shutdown("actProcessRebootServer", &D::ShutdownServersForSelectedProcess, TShutdownAction::saReboot);
    shutdown("actProcessShutdownServer", &D::ShutdownServersForSelectedProcess, TShutdownAction::saPowerOff);

    // What differs between the three lists for export and copy: the section, the export action and
    // the base name given to the CSV export.
    const struct
    {
        TShellSection Section;
        const char* Export;
        const char* Base;
    } lists[] = {{TShellSection::shServers, "actExportServers", "servers"},
                 {TShellSection::shUsers, "actExportUsers", "users"},
                 {TShellSection::shProcesses, "actExportProcesses", "processes"}};
    for (const auto& list : lists)
    {
        // Copied into locals so that the handlers can capture them by value; the table is gone by
        // the time an action is triggered.
        const TShellSection section = list.Section;
        const QString base = QString::fromLatin1(list.Base);
        Connect(list.Export, [this, section, base] { ExportTreeToCsv(Tree(section), base); });
        const auto& copy = CopyActions[int(section)];
        Connect(copy[0], [this, section] { CopySelectedRowsToClipboard(Tree(section)); });
        // Takes the column of the current index at the click, not at connection time.
        // UpdateActions enables this action only while that index is valid.
        Connect(copy[1],
                [this, section] { CopyFocusedCellToClipboard(Tree(section), Tree(section)->currentIndex().column()); });
        Connect(copy[2], [this, section] { CopyAllRowsToClipboard(Tree(section)); });
    }

    // Drill-downs act on the first selected row of their list.
    Connect("actShowServerUsers",
            [this]
            {
                if (TWTSController* live = FHost.LiveController())
                    if (const QString name = live->Selection()->GetFirstSelectedServerName(); !name.isEmpty())
                        Drill(TShellSection::shUsers, UserFieldServer, name, true);
            });
    // An empty server name ends the command here, as in the one above, so the list is never
    // filtered by an empty value.
    Connect("actShowServerProcesses",
            [this]
            {
                if (TWTSController* live = FHost.LiveController())
                    if (const QString name = live->Selection()->GetFirstSelectedServerName(); !name.isEmpty())
                        Drill(TShellSection::shProcesses, ProcessFieldServer, name, true);
            });
    // The process list's user field holds domain and user in one text, so the session's two
    // separate fields are joined into the same form before filtering.
    Connect("actShowUserProcesses",
            [this]
            {
                if (TWTSController* live = FHost.LiveController())
                    if (const TWTSUser* session = live->Selection()->GetFirstSelectedUser())
                        Drill(TShellSection::shProcesses, ProcessFieldUser,
                              JoinDomainUser(session->Data().DomainName, session->Data().UserName), true);
            });
    Connect("actShowUserServer",
            [this]
            {
                if (TWTSController* live = FHost.LiveController())
                    if (const TWTSUser* session = live->Selection()->GetFirstSelectedUser())
                        Drill(TShellSection::shServers, ServerFieldName, session->ServerName(), true);
            });
    // Filters the process list by a value taken from that list, so the name is already in the
    // right form and no change of section is needed, hence the false.
    Connect("actShowProcessUserProcesses",
            [this]
            {
                if (TWTSController* live = FHost.LiveController())
                    if (const TWTSProcess* process = live->Selection()->GetFirstSelectedProcess())
                        Drill(TShellSection::shProcesses, ProcessFieldUser, process->Data().UserName, false);
            });
    Connect("actShowProcessUserSession",
            [this]
            {
                if (TWTSController* live = FHost.LiveController())
                    if (const TWTSProcess* process = live->Selection()->GetFirstSelectedProcess())
                    {
                        QString domain, user;
                        SplitDomainUser(process->Data().UserName, domain, user);
                        Drill(TShellSection::shUsers, UserFieldUser, user, true);
                    }
            });
    Connect("actShowProcessServer",
            [this]
            {
                if (TWTSController* live = FHost.LiveController())
                    if (const TWTSProcess* process = live->Selection()->GetFirstSelectedProcess())
                        Drill(TShellSection::shServers, ServerFieldName, process->ServerName(), true);
            });
    // Asks for the active section when triggered, so one action serves all three lists.
    Connect("actShowDetails", [this] { FHost.ShowDetailsFor(Tree(FHost.ActiveSection())); });
}

// All handlers of this class pass through here and so through Guarded. The inner lambda takes no
// argument, which drops the checked flag that triggered sends. With this object as the context, Qt
// cuts the connection when it is destroyed.
void TLiveListActions::Connect(const char* name, std::function<void()> handler)
{
    connect(Action(name), &QAction::triggered, this, Guarded(this, [handler = std::move(handler)] { handler(); }));
}

// Sets all texts in the current language. The constructor calls it before any menu exists, so the
// menu loops find nothing then; BuildMenu gives its submenus translated titles itself. Later calls
// bring both actions and menus up to date.
void TLiveListActions::Retranslate()
{
    for (const TDefinition& definition : LiveActionDefinitions)
    {
        QAction* action = Action(definition.Name);
        action->setText(Translated(definition.Caption));
        action->setToolTip(Translated(definition.Hint ? definition.Hint : definition.Caption));
    }
    // The same object name is used for the submenu in the top menu and in the popup, and the
    // recursive search returns both. Only menus below the window are found this way.
    for (QMenu* administration : FWindow->findChildren<QMenu*>(QStringLiteral("mnAdministration")))
        administration->setTitle(Translated("Administration"));
    for (QMenu* copy : FWindow->findChildren<QMenu*>(QStringLiteral("mnCopy")))
        copy->setTitle(Translated("Copy"));
    // Entries are null until FillMenus has built the top menus, since the popups have no columns
    // submenu.
    for (QMenu* columns : FColumnsMenus)
        if (columns)
            columns->setTitle(Translated("Columns"));
    // These submenus have a different object name in each section, so they are reached through the
    // stored pointers and not by a name search.
    for (QMenu* tools : FToolsMenus)
        if (tools)
            tools->setTitle(Translated("Tools"));
}

// Turns a layout into menu entries, for top menus and popups alike. Every menu gets the same
// QAction objects, so text, shortcut and enabled state change everywhere at once. It only appends:
// a second call for the same menu would double its entries.
void TLiveListActions::BuildMenu(QMenu* menu, TShellSection section, const TMenuEntries& entries)
{
    for (const char* entry : entries)
    {
        if (!entry)
            menu->addSeparator();
        else if (entry == CopyMark)
        {
            QMenu* copy = menu->addMenu(Translated("Copy"));
            // Repeated on purpose in every menu, because Retranslate collects the copy submenus by
            // this name.
            copy->setObjectName(QStringLiteral("mnCopy"));
            for (const char* name : CopyActions[int(section)])
                copy->addAction(Action(name));
        }
        else if (entry == AdministrationMark)
        {
            QMenu* administration = menu->addMenu(Translated("Administration"));
            administration->setObjectName(QStringLiteral("mnAdministration"));
            // The list is read when the menu is built, and a null entry in it stands for a
            // separator.
            for (QAction* action : AdministrationActions())
                if (action)
                    administration->addAction(action);
                else
                    administration->addSeparator();
        }
        else if (entry == ToolsMark)
        {
            // Indexed by the section number, like the copy actions. The submenu gets its name and
            // title here but no entries.
            static const char* const toolsNames[] = {"mnVstServersTools", "mnVstUsersTools", "mnVstProcessesTools"};
            QMenu* tools = menu->addMenu(Translated("Tools"));
            tools->setObjectName(QString::fromLatin1(toolsNames[int(section)]));
            // Only the popup layouts contain the tools mark, so each section stores one pointer
            // and nothing overwrites it.
            FToolsMenus[size_t(section)] = tools;
        }
        else if (entry == HistoryMark)
            menu->addActions(Placed(FeaturePlaces::SessionHistory));
        else if (entry == ColumnsMark)
        {
            QMenu* columns = menu->addMenu(Translated("Columns"));
            // Derived from the parent menu's name, so a menu called "mnUsers" gets
            // "mnUsersColumns". The caller therefore has to name the menu before it is filled.
            columns->setObjectName(menu->objectName() + QStringLiteral("Columns"));
            FColumnsMenus[size_t(section)] = columns;
        }
        else
            menu->addAction(Action(entry));
    }
}

// Parenting the popup to the window also puts its submenus within reach of the name search in
// Retranslate.
QMenu* TLiveListActions::CreatePopup(const char* name, TShellSection section, const TMenuEntries& entries)
{
    auto* popup = new QMenu(FWindow);
    popup->setObjectName(QString::fromLatin1(name));
    BuildMenu(popup, section, entries);
    return popup;
}

// Fills the caller's top menus, whose order must be the section order because the loop index
// becomes the section. All three pointers are used unchecked, and each menu should be passed only
// once, since filling appends.
void TLiveListActions::FillMenus(QMenu* servers, QMenu* users, QMenu* processes)
{
    const std::array<QMenu*, 3> menus = {servers, users, processes};
    const std::array<const TMenuLayout*, 3> layouts = {&ServerLayout, &UserLayout, &ProcessLayout};
    for (size_t i = 0; i < menus.size(); ++i)
        BuildMenu(menus[i], TShellSection(i), layouts[i]->Menu);
}

// Hands out the very actions the menus use, sorted by their role, so buttons made from them share
// text and enabled state with the menus. The caller gets pointers only; the window stays the
// owner.
TWTSServersCommands TLiveListActions::ServersCommands() const
{
    TWTSServersCommands commands;
    commands.Refresh = Action("actWTSServerRefresh");
    commands.RefreshAll = Action("actWTSServerRefreshAll");
    commands.RemoteDesktop = Action("actWTSRemoteDesktop");
    commands.SendMessage = Action("actWTSServerSendMessageToAllUsers");
    commands.Disconnect = {Action("actWTSServerDisconnectAllUsers"), Action("actWTSServerDisconnectIdleUsers")};
    commands.LogOff = {Action("actWTSServerLogOffAllUsers"), Action("actWTSServerLogOffIdleUsers"),
                       Action("actWTSServerLogOffDisconnectedUsers")};
    commands.Power = {Action("actWTSServerReboot"), Action("actWTSServerPowerOff")};
    commands.Administration = AdministrationActions(); // nullptr: a separator
    return commands;
}

TWTSUsersCommands TLiveListActions::UsersCommands() const
{
    TWTSUsersCommands commands;
    commands.Connect = Action("actWTSUserConnect");
    commands.Disconnect = Action("actWTSUserDisconnect");
    commands.LogOff = Action("actWTSUserLogOff");
    commands.Reset = Action("actWTSUserResetSession");
    commands.SendMessage = Action("actWTSUserSendMessage");
    commands.Shadow = Action("actWTSUserShadow");
    // Comes from the features and is empty when none of them placed a command there.
    commands.History = Placed(FeaturePlaces::SessionHistory);
    return commands;
}

TWTSProcessesCommands TLiveListActions::ProcessesCommands() const
{
    TWTSProcessesCommands commands;
    commands.EndTask = Action("actWTSProcessTerminate");
    commands.SendMessage = Action("actProcessSendMessage");
    commands.RemoteDesktop = Action("actProcessRemoteDesktop");
    commands.Shadow = Action("actProcessShadow");
    // These act on the sessions behind the selected processes, while the group below acts on their
    // servers; UpdateActions enables the two groups by separate conditions.
    commands.Session = {Action("actProcessDisconnect"), Action("actProcessLogOff"), Action("actProcessResetSession")};
    commands.Server = {Action("actProcessRebootServer"), Action("actProcessShutdownServer")};
    return commands;
}

// Joins the features' administration commands and server tools into one list. Two commands and
// three tools give six entries with null as the third; with only one kind present there is no
// null, and with neither the list is empty. Callers must read null as a separator.
QList<QAction*> TLiveListActions::AdministrationActions() const
{
    QList<QAction*> actions = Placed(FeaturePlaces::ServerAdministration);
    const QList<QAction*> tools = Placed(FeaturePlaces::ServerTools);
    if (!actions.isEmpty() && !tools.isEmpty())
        actions.append(nullptr);
    return actions << tools;
}

// Asks the view itself and not the selection service, so it works without a controller. A section
// without a tree, or a tree without a model yet, counts as having no selection.
bool TLiveListActions::HasSelectedRows(TShellSection section) const
{
    const TListTree* tree = Tree(section);
    return tree && tree->selectionModel() && tree->selectionModel()->hasSelection();
}

// rowCount without a parent counts the top-level rows only, which is enough to tell an empty list
// from a filled one.
bool TLiveListActions::HasRows(TShellSection section) const
{
    const TListTree* tree = Tree(section);
    return tree && tree->model() && tree->model()->rowCount() > 0;
}

// The current index is not the selection: in Qt a row can have the focus without being selected,
// and the other way round. Copying a cell and showing details go by the focus.
bool TLiveListActions::HasFocusedRow(TShellSection section) const
{
    const TListTree* tree = Tree(section);
    return tree && tree->currentIndex().isValid();
}

// A drill-down to another list needs a suitable selection, the host's consent, its source list in
// front and a target section that is visible, because the drill will switch to it.
bool TLiveListActions::CanDrill(TShellSection from, TShellSection to, bool condition) const
{
    return condition && FHost.CanDrillDown() && Active(from) && FHost.IsSectionVisible(to);
}

void TLiveListActions::Drill(TShellSection target, int fieldIndex, const QString& value, bool switchSection)
{
    // Tested again although UpdateActions has already done so, because the host's answer may have
    // changed since the action was enabled.
    if (!FHost.CanDrillDown())
        return;
    // The filter is set before the section is shown, so the target list comes up already narrowed.
    FHost.DrillDown(target, fieldIndex, value);
    if (switchSection)
        FHost.ShowSection(target);
}

// Updates each selected server by its name, one call per server. Without a controller or a
// selection nothing happens.
void TLiveListActions::RefreshSelectedServers()
{
    TWTSController* live = FHost.LiveController();
    if (!live)
        return;
    for (const TWTServer* server : TWTSSelectionService::SelectedEntities<TWTServer>(Tree(TShellSection::shServers)))
        live->ForceUpdate(server->ServerName());
}

// Sets the enabled state of every action in the table from the present situation, so it can be
// called at any time and as often as needed. Without a controller the live commands all go off,
// while export, copy and details depend only on the trees and the host. An action added to the
// table stays disabled until it gets a rule here.
void TLiveListActions::UpdateActions()
{
    TWTSController* live = FHost.LiveController();
    // Null without a controller. The flags for servers, sessions and processes are false in that
    // case, and since they stand first in each condition below, the selection is not dereferenced.
    const TWTSSelectionService* selection = live ? live->Selection() : nullptr;
    const auto enable = [this](const char* name, bool on) { Action(name)->setEnabled(on); };

    // The list must also be the active section, so a selection left behind in a hidden server list
    // doesn't keep its commands, or their shortcuts, alive.
    const bool servers = selection && selection->HasSelectedServers() && Active(TShellSection::shServers);
    for (const char* name : {"actWTSServerRefresh", "actWTSRemoteDesktop", "actWTSServerSendMessageToAllUsers",
                             "actWTSServerDisconnectAllUsers", "actWTSServerDisconnectIdleUsers",
                             "actWTSServerLogOffAllUsers", "actWTSServerLogOffIdleUsers",
                             "actWTSServerLogOffDisconnectedUsers", "actWTSServerReboot", "actWTSServerPowerOff"})
        enable(name, servers);
    // Needs rows but neither a selection nor the active section, so Shift+F5 also works while
    // another list is in front.
    enable("actWTSServerRefreshAll", live && HasRows(TShellSection::shServers));

    const bool sessions = live && Active(TShellSection::shUsers) && HasSelectedRows(TShellSection::shUsers);
    // Connecting and shadowing have a further condition that the selection service decides; the
    // other session commands need just a selected row.
    enable("actWTSUserConnect", sessions && selection->AllowConnectToSelectedUser());
    for (const char* name :
         {"actWTSUserDisconnect", "actWTSUserLogOff", "actWTSUserResetSession", "actWTSUserSendMessage"})
        enable(name, sessions);
    enable("actWTSUserShadow", sessions && selection->AllowShadowSelectedUser());

    // The features' commands on rows follow the rule of their list.
    for (QAction* action : FScoped)
    {
        // The property holds the scope as a number. Actions with a scope other than the two below
        // keep the state they have.
        const auto kind = TFeatureScope(action->property(FeatureScopeProperty).toInt());
        if (kind == TFeatureScope::fsSelectedServers)
            action->setEnabled(servers);
        else if (kind == TFeatureScope::fsSelectedSession)
            action->setEnabled(sessions);
    }

    const bool processes = live && Active(TShellSection::shProcesses) && HasSelectedRows(TShellSection::shProcesses);
    // Stricter than having processes selected: messages, disconnecting, logging off and resetting
    // need a user behind at least part of the selection, while ending a task does not.
    const bool withUsers = processes && selection->HasUsersFromSelectedProcesses();
    enable("actWTSProcessTerminate", processes);
    for (const char* name :
         {"actProcessSendMessage", "actProcessDisconnect", "actProcessLogOff", "actProcessResetSession"})
        enable(name, withUsers);
    // Needs a server to connect to and a process outside session 0, which Windows keeps for
    // services and not for signed-in users.
    enable("actProcessRemoteDesktop", processes && selection->GetServerFromSelectedProcess() &&
                                          selection->HasSelectedProcessesWithNonZeroSession());
    // Only here because the call wants somewhere to put the session it finds; the answer alone
    // matters for the enabled state.
    TWTSUser* shadowTarget = nullptr;
    enable("actProcessShadow", processes && selection->ShadowTargetOfSelectedProcesses(shadowTarget));
    // Restart and shutdown act on the servers of the selected processes, so they need a server but
    // no user.
    const bool withServers = processes && selection->HasServersFromSelectedProcesses();
    enable("actProcessRebootServer", withServers);
    enable("actProcessShutdownServer", withServers);

    // Ordered by section number, since the loop index is used both as the section and as the row
    // of CopyActions. Neither the active section nor the controller matters here: what the tree
    // holds can still be exported.
    const char* const exports[] = {"actExportServers", "actExportUsers", "actExportProcesses"};
    for (int i = 0; i < 3; ++i)
    {
        const auto section = TShellSection(i);
        enable(exports[i], HasRows(section));
        // Each copy command has its own condition: a selection for rows, a current cell for the
        // cell, and at least one row for all.
        enable(CopyActions[i][0], HasSelectedRows(section));
        enable(CopyActions[i][1], HasFocusedRow(section));
        enable(CopyActions[i][2], HasRows(section));
    }

    // Unlike the flags above, these leave out the active section, because CanDrill tests it for
    // the source list.
    const bool serverSelected = selection && selection->HasSelectedServers();
    const bool sessionSelected = live && HasSelectedRows(TShellSection::shUsers);
    const bool processSelected = live && HasSelectedRows(TShellSection::shProcesses);
    using S = TShellSection;
    enable("actShowServerUsers", CanDrill(S::shServers, S::shUsers, serverSelected));
    enable("actShowServerProcesses", CanDrill(S::shServers, S::shProcesses, serverSelected));
    enable("actShowUserProcesses", CanDrill(S::shUsers, S::shProcesses, sessionSelected));
    enable("actShowUserServer", CanDrill(S::shUsers, S::shServers, sessionSelected));
    // Stays within the process list, so there is no target section whose visibility would matter,
    // and the flag used already includes the active section.
    enable("actShowProcessUserProcesses", FHost.CanDrillDown() && processes);
    enable("actShowProcessUserSession", CanDrill(S::shProcesses, S::shUsers, processSelected));
    enable("actShowProcessServer", CanDrill(S::shProcesses, S::shServers, processSelected));
    // Tests the same section the handler will use, and needs the inspector to be available as the
    // place where the details appear.
    enable("actShowDetails", FHost.InspectorDockAvailable() && HasFocusedRow(FHost.ActiveSection()));
}

#include "moc_Shell.LiveActions.cpp"
