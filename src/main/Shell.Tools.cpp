/*
 * Connects the tools manager to the window's lists. The manager calls back for the current
 * context, the selected contexts and whether a command is enabled, and these answers start from
 * the tree that ToolsListTree picks. FToolsMenu, set when a hooked menu opens, decides that choice
 * and stays in force until another menu opens or it is cleared. FBarToolsLevel remembers the level
 * the main menu was last built for, so that it is rebuilt only on a change.
 */
#include "Shell.Tools.h"

#include "Common.EventBoundary.h"
#include "ComputerList.Manager.h"
#include "Logging.Audit.h"
#include "Tree.ListTree.h"
#include "WTS.Controller.h"
#include "WTS.Processes.h"
#include "WTS.Selection.h"
#include "WTS.Users.h"

#include <QApplication>
#include <QMenu>

TShellTools::TShellTools(QObject* parent, THost host, const QString& databasePath, const QString& seedPath,
                         QMenu* mainTools, QMenu* computerPopup, QMenu* computerTools,
                         const std::array<QMenu*, 3>& livePopups, const std::array<QMenu*, 3>& liveTools)
    : QObject(parent), FHost(std::move(host)), FMainTools(mainTools), FComputerPopup(computerPopup)
{
    FManager = std::make_unique<TCommandsManager>(databasePath, seedPath);
    // The callbacks capture this and work out their answer on each call, so they follow the
    // current row instead of a stored one.
    FManager->OnGetCommandContext = [this](TCommandsManager*) { return BuildTarget().Context; };
    FManager->OnGetCommandContexts = [this](TCommandsManager*) { return SelectedContexts(); };
    FManager->OnCheckCommandEnabled = [this](TCommandsManager*, TCommand* command)
    { return command && UnavailableReason(*command).isEmpty(); };
    FManager->OnCommandRun = [this](TCommandsManager*, const TCommand& command, const TCommandContext& context,
                                    bool succeeded, int64_t durationMs)
    { CommandRun(command, context, succeeded, durationMs); };

    // The window's handler runs first (connected first): it sets the level before the manager rebuilds.
    const auto hook = [this](QMenu* popup, QMenu* tools)
    {
        // Both menus are needed; a pair with one missing is skipped.
        if (!popup || !tools)
            return;
        connect(popup, &QMenu::aboutToShow, this, Guarded(this, [this, popup] { ToolsMenuOpening(popup); }));
        FManager->SetupPopupMenu(popup, tools);
    };
    hook(computerPopup, computerTools);
    for (size_t i = 0; i < livePopups.size(); ++i)
    {
        FLivePopups[i] = livePopups[i];
        hook(livePopups[i], liveTools[i]);
    }
    if (mainTools)
    {
        connect(mainTools, &QMenu::aboutToShow, this,
                Guarded(this, [this, mainTools] { ToolsMenuOpening(mainTools); }));
        FManager->SetupMainMenuItem(mainTools);
    }
    connect(qApp, &QApplication::focusChanged, this, Guarded(this, [this] { FollowLevel(); }));
    // Gives the main menu its level at once, without waiting for the first focus change.
    FollowLevel();
}

TShellTools::~TShellTools() = default;

// The array position decides the level: 1 is sessions, 2 is processes. The computer list, the
// servers list and a null tree all give lvComputer. The null test keeps a missing tree from
// matching an empty array entry.
TCommandLevel TShellTools::LevelOfTree(const QWidget* tree, const std::array<TListTree*, 3>& trees)
{
    if (tree && tree == trees[1])
        return TCommandLevel::lvSession;
    if (tree && tree == trees[2])
        return TCommandLevel::lvProcess;
    return TCommandLevel::lvComputer;
}

QWidget* TShellTools::ActiveListTree() const
{
    QWidget* focused = QApplication::focusWidget();
    // Focus counts only while the widget is visible and is one of the known lists. Focus in a
    // search box, for example, falls through to the section shown last.
    if (focused && focused->isVisible())
    {
        if (focused == FHost.ComputerTree)
            return focused;
        for (TListTree* tree : FHost.LiveTrees)
            if (focused == tree)
                return focused;
    }
    const TShellSection section = FHost.LastSection ? FHost.LastSection() : TShellSection::shServers;
    // Has to be tested before the index below: shLog has ordinal 3, while LiveTrees holds entries
    // 0 to 2.
    if (section == TShellSection::shLog)
        return nullptr;
    return FHost.LiveTrees[size_t(section)];
}

QWidget* TShellTools::ToolsListTree() const
{
    // FToolsMenu is tested for null first, since a cleared pointer would otherwise equal a popup
    // that was passed as null.
    if (FToolsMenu && FToolsMenu == FComputerPopup)
        return FHost.ComputerTree;
    for (size_t i = 0; i < FLivePopups.size(); ++i)
        if (FToolsMenu && FToolsMenu == FLivePopups[i])
            return FHost.LiveTrees[i];
    // Reached when no popup is remembered, and also for the main Tools menu, which belongs to no
    // single list.
    return ActiveListTree();
}

TToolsTarget TShellTools::BuildTarget() const
{
    // No tree means the log section is current, which gives a default target.
    const QWidget* tree = ToolsListTree();
    if (!tree)
        return {};
    if (tree == FHost.ComputerTree)
    {
        TComputerListController* computers = FHost.ComputerList ? FHost.ComputerList() : nullptr;
        // A missing controller or row is turned into an empty name, so the target is still at
        // computer level.
        const TComputerObject* focused = computers ? computers->GetFocusedComputer() : nullptr;
        return ComputerToolsTarget(focused ? focused->Name() : QString());
    }
    TWTSController* live = FHost.LiveController ? FHost.LiveController() : nullptr;
    const TWTSSelectionService* selection = live ? live->Selection() : nullptr;
    // The level picks which selection is read. Only the first selected entity is used here;
    // SelectedContexts covers the whole selection.
    switch (LevelOfTree(tree, FHost.LiveTrees))
    {
    case TCommandLevel::lvSession:
        return SessionToolsTarget(selection ? selection->GetFirstSelectedUser() : nullptr);
    case TCommandLevel::lvProcess:
        return ProcessToolsTarget(selection ? selection->GetFirstSelectedProcess() : nullptr);
    default:
        return ComputerToolsTarget(selection ? selection->GetFirstSelectedServerName() : QString());
    }
}

QList<TCommandContext> TShellTools::SelectedContexts() const
{
    TWTSController* live = FHost.LiveController ? FHost.LiveController() : nullptr;
    if (!live)
        return {};
    const QWidget* tree = ToolsListTree();
    if (tree && tree == FHost.LiveTrees[1])
        return SessionContexts(TWTSSelectionService::SelectedEntities<TWTSUser>(FHost.LiveTrees[1]));
    if (tree && tree == FHost.LiveTrees[2])
        return ProcessContexts(TWTSSelectionService::SelectedEntities<TWTSProcess>(FHost.LiveTrees[2]));
    // The computer list and the servers list give no contexts here; only sessions and processes
    // are collected.
    return {};
}

QString TShellTools::UnavailableReason(const TCommand& command) const
{
    // The target is built afresh on each call, so the answer can change with the selection. An
    // empty result is what enables the command in the manager's check.
    return CommandUnavailableReason(command.Level(), BuildTarget(),
                                    [&command](const TCommandContext& context)
                                    { return TParameterSubstitutor::MissingLevelPlaceholders(command, context); });
}

void TShellTools::FollowLevel()
{
    if (!FManager)
        return;
    // Uses ActiveListTree, not ToolsListTree, so a remembered popup does not influence the main
    // menu's level.
    const int level = int(LevelOfTree(ActiveListTree(), FHost.LiveTrees));
    if (level == FBarToolsLevel)
        return;
    FBarToolsLevel = level;
    FManager->MenuBuilder()->SetLevels({TCommandLevel(level)});
    if (FMainTools)
        FManager->RefreshMainMenu(FMainTools);
}

void TShellTools::ToolsMenuOpening(QMenu* sender)
{
    // Must be set before BuildTarget, which reads it through ToolsListTree to find the list this
    // menu belongs to.
    FToolsMenu = sender;
    const TToolsTarget target = BuildTarget();
    // Set on every opening, because all menus share one builder and the previous one may have left
    // another level in it.
    FManager->MenuBuilder()->SetLevels({target.Level});
    // A popup changes the builder's level but not FBarToolsLevel, which describes the main menu
    // alone.
    if (sender == FMainTools && int(target.Level) != FBarToolsLevel)
    {
        FBarToolsLevel = int(target.Level);
        FManager->RefreshMainMenu(FMainTools);
    }
}

void TShellTools::CommandRun(const TCommand& command, const TCommandContext& context, bool succeeded,
                             int64_t durationMs)
{
    // Only session and process tools are recorded; a computer-level tool returns without a record.
    // Failed runs are written too, with succeeded passed along.
    TAuditTarget target;
    if (command.Level() == TCommandLevel::lvSession)
        target = TAuditTarget::OfSession(context.GetTargetHost(), context.SessionID, context.SessionUser);
    else if (command.Level() == TCommandLevel::lvProcess)
        target = TAuditTarget::OfProcess(context.GetTargetHost(), context.ProcessID, context.ProcessName);
    else
        return;
    target.Detail = command.Name();
    WriteAuditRecord(QStringLiteral("run-command"), target, succeeded, int32_t(durationMs));
}
