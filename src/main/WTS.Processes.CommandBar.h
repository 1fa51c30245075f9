// The command bar of the processes section.
#pragma once

#include "Shell.CommandBar.h"

#include <array>

// The window's commands for the bar; a null entry of a list is a separator in its menu.
struct TWTSProcessesCommands
{
    QAction* EndTask = nullptr;
    QAction* SendMessage = nullptr;
    QAction* RemoteDesktop = nullptr;
    QAction* Shadow = nullptr;
    QList<QAction*> Session;
    QList<QAction*> Server;
    QMenu* CardsMenu = nullptr;
    QMenu* GraphsMenu = nullptr;
};

class TWTSProcessesCommandBar : public TSectionCommandBar
{
    Q_OBJECT

public:
    explicit TWTSProcessesCommandBar(QWidget* parent);
    // Binds the bar once, when the window is built.
    void Initialize(const TSectionBarSetup& setup, const TWTSProcessesCommands& commands);

protected:
    void LocalizeCaptions() override;

private:
    std::array<QMenu*, 2> FMenus{};
};
