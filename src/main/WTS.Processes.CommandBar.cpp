/*
 * Sets up the processes section's command bar. The constructor creates the buttons and two empty
 * menus, and Initialize later attaches the window's actions and menus by button name. The base
 * class does the actual binding.
 */
#include "WTS.Processes.CommandBar.h"

#include "LangChanger.Core.h"

#include <QMenu>

namespace ProcessesCommandBarUnit
{
using enum TBarButtonKind;
// A name changed here must also be changed in Initialize and LocalizeCaptions, which find buttons
// by these strings.
const TBarButton Buttons[] = {
    {"tbEndTask", bkButton},
    {"ToolButton1", bkDivider},
    {"tbSendMessage", bkButton},
    {"tbRemoteDesktop", bkButton},
    {"tbShadow", bkButton},
    {"ToolButton2", bkDivider},
    {"tbSession", bkDropDown, LANG_TEXT("Session"), "users"},
    {"tbServer", bkDropDown, LANG_TEXT("Server"), "servers"},
    {"ToolButton3", bkDivider},
    {"tbToggleComputerList", bkCheck, "", "computer-list"},
    {"tbCards", bkDropDown, LANG_TEXT("Cards"), "cards"},
    {"tbGraphs", bkDropDown, LANG_TEXT("Charts"), "graphs"},
};
} // namespace ProcessesCommandBarUnit

TWTSProcessesCommandBar::TWTSProcessesCommandBar(QWidget* parent)
    : TSectionCommandBar(parent, "frmProcessesCommandBar", "Processes", true)
{
    BuildButtons(ProcessesCommandBarUnit::Buttons);
    // Index 0 belongs to tbSession and index 1 to tbServer; Initialize relies on this order. Both
    // menus are children of the bar.
    FMenus[0] = new QMenu(this);
    FMenus[0]->setObjectName(QStringLiteral("pmSession"));
    FMenus[1] = new QMenu(this);
    FMenus[1]->setObjectName(QStringLiteral("pmServer"));
}

void TWTSProcessesCommandBar::Initialize(const TSectionBarSetup& setup, const TWTSProcessesCommands& commands)
{
    SetupBase(setup);
    // The cards and charts menus come ready-made from the window, unlike the two menus created in
    // the constructor.
    BindMenu("tbCards", commands.CardsMenu);
    BindMenu("tbGraphs", commands.GraphsMenu);
    BindCommand("tbEndTask", commands.EndTask);
    BindCommand("tbSendMessage", commands.SendMessage);
    BindCommand("tbRemoteDesktop", commands.RemoteDesktop);
    BindCommand("tbShadow", commands.Shadow);
    BindDropDown(Button("tbSession"), FMenus[0], commands.Session);
    BindDropDown(Button("tbServer"), FMenus[1], commands.Server);
    LocalizeCaptions();
    // Follows the bindings, so that it sees their result.
    HideUnboundButtons();
}

void TWTSProcessesCommandBar::LocalizeCaptions()
{
    // These four get an empty caption; tbEndTask is not among them.
    for (const char* button : {"tbSendMessage", "tbRemoteDesktop", "tbShadow", "tbToggleComputerList"})
        SetCaption(button, "");
}

#include "moc_WTS.Processes.CommandBar.cpp"
