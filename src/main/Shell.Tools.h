// The main window's side of the user tools: it creates the one tools manager, hangs it into the main Tools
// menu and the Tools submenus of the four list popups, tells it which list and row a tool acts on (the list
// whose Tools menu opened last, else the focused list), turns the selected rows into contexts, decides
// whether a tool fits the current row, and writes the audit record of session and process tools.
#pragma once

#include "CommandList.Manager.h"
#include "Shell.CommandContext.h"
#include "Shell.Types.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QMenu;
class TComputerListController;
class TListTree;
class TWTSController;

class TShellTools : public QObject
{
public:
    struct THost
    {
        std::function<TWTSController*()> LiveController;
        std::function<TComputerListController*()> ComputerList;
        std::function<TShellSection()> LastSection;
        QWidget* ComputerTree = nullptr;
        std::array<TListTree*, 3> LiveTrees{};
    };

    // Opens the tools store; storage errors pass on. The menus may be null (not hooked).
    TShellTools(QObject* parent, THost host, const QString& databasePath, const QString& seedPath, QMenu* mainTools,
                QMenu* computerPopup, QMenu* computerTools, const std::array<QMenu*, 3>& livePopups,
                const std::array<QMenu*, 3>& liveTools);
    ~TShellTools() override;

    TCommandsManager* Manager() const { return FManager.get(); }
    // The row the Tools menus and the palette refer to now.
    TToolsTarget BuildTarget() const;
    // Empty when the tool can run for the current row; else why not.
    QString UnavailableReason(const TCommand& command) const;
    QList<TCommandContext> SelectedContexts() const;
    // Follows the focused list: the main Tools menu shows the tools of its level.
    void FollowLevel();
    // Forgets the list whose Tools menu opened last.
    void ClearToolsMenu() { FToolsMenu = nullptr; }
    // The focused list, else the list of the section shown last; null for the log.
    QWidget* ActiveListTree() const;

private:
    QWidget* ToolsListTree() const;
    static TCommandLevel LevelOfTree(const QWidget* tree, const std::array<TListTree*, 3>& trees);
    void ToolsMenuOpening(QMenu* sender);
    void CommandRun(const TCommand& command, const TCommandContext& context, bool succeeded, int64_t durationMs);

    THost FHost;
    std::unique_ptr<TCommandsManager> FManager;
    QPointer<QMenu> FMainTools;
    QPointer<QMenu> FComputerPopup;
    std::array<QPointer<QMenu>, 3> FLivePopups;
    QPointer<QMenu> FToolsMenu;
    int FBarToolsLevel = -1;
};
