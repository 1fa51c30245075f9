// The command bar of the servers section.
#pragma once

#include "Shell.CommandBar.h"

#include <array>

// The window's commands for the bar; a null entry of a list is a separator in its menu.
struct TWTSServersCommands
{
    QAction* Refresh = nullptr;
    QAction* RefreshAll = nullptr;
    QAction* RemoteDesktop = nullptr;
    QAction* SendMessage = nullptr;
    QList<QAction*> Disconnect;
    QList<QAction*> LogOff;
    QList<QAction*> Power;
    QList<QAction*> Administration;
    QMenu* CardsMenu = nullptr;
    QMenu* GraphsMenu = nullptr;
};

class TWTSServersCommandBar : public TSectionCommandBar
{
    Q_OBJECT

public:
    explicit TWTSServersCommandBar(QWidget* parent);
    // Binds the bar once, when the window is built.
    void Initialize(const TSectionBarSetup& setup, const TWTSServersCommands& commands);

protected:
    void LocalizeCaptions() override;

private:
    std::array<QMenu*, 4> FMenus{};
};
