// The command bar of the user sessions section.
#pragma once

#include "Shell.CommandBar.h"

#include <array>

// The window's commands for the bar; a null entry of a list is a separator in its menu.
struct TWTSUsersCommands
{
    QAction* Connect = nullptr;
    QAction* Disconnect = nullptr;
    QAction* LogOff = nullptr;
    QAction* Reset = nullptr;
    QAction* SendMessage = nullptr;
    QAction* Shadow = nullptr;
    QList<QAction*> History;
    QMenu* CardsMenu = nullptr;
    QMenu* GraphsMenu = nullptr;
};

class TWTSUsersCommandBar : public TSectionCommandBar
{
    Q_OBJECT

public:
    explicit TWTSUsersCommandBar(QWidget* parent);
    // Binds the bar once, when the window is built.
    void Initialize(const TSectionBarSetup& setup, const TWTSUsersCommands& commands);

protected:
    void LocalizeCaptions() override;

private:
    std::array<QMenu*, 1> FMenus{};
};
