// The command bar of the application log section.
#pragma once

#include "Shell.CommandBar.h"

#include <array>

// The window's commands for the bar; a null entry of a list is a separator in its menu.
struct TWTSLogCommands
{
    QAction* Clear = nullptr;
    QAction* ExportList = nullptr;
    QList<QAction*> CopyRows;
};

class TWTSLogCommandBar : public TSectionCommandBar
{
    Q_OBJECT

public:
    explicit TWTSLogCommandBar(QWidget* parent);
    // Binds the bar once, when the window is built.
    void Initialize(const TSectionBarSetup& setup, const TWTSLogCommands& commands);

protected:
    void LocalizeCaptions() override;

private:
    std::array<QMenu*, 1> FMenus{};
};
