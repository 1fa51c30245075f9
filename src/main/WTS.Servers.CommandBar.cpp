/*
 * Builds the toolbar of the servers section from a static button table and later attaches the
 * window's actions to it. The constructor creates the buttons and four empty menus; Initialize
 * then ties actions and menus to the buttons by name, sets captions and ends with
 * HideUnboundButtons. The button names in the table, in the Bind calls and in LocalizeCaptions
 * therefore have to agree.
 */
#include "WTS.Servers.CommandBar.h"

#include "LangChanger.Core.h"

#include <QMenu>

namespace ServersCommandBarUnit
{
using enum TBarButtonKind;
const TBarButton Buttons[] = {
    {"tbRefresh", bkButton},
    {"tbRefreshAll", bkButton},
    {"ToolButton1", bkDivider},
    {"tbRemoteDesktop", bkButton},
    {"tbSendMessage", bkButton},
    {"ToolButton2", bkDivider},
    {"tbDisconnect", bkDropDown, LANG_TEXT("Disconnect")},
    {"tbLogOff", bkDropDown, LANG_TEXT("Log off")},
    {"ToolButton3", bkDivider},
    {"tbPower", bkDropDown, LANG_TEXT("Power")},
    {"tbAdministration", bkDropDown, LANG_TEXT("Administration")},
    {"ToolButton4", bkDivider},
    {"tbToggleComputerList", bkCheck, "", "computer-list"},
    {"tbCards", bkDropDown, LANG_TEXT("Cards"), "cards"},
    {"tbGraphs", bkDropDown, LANG_TEXT("Charts"), "graphs"},
};
} // namespace ServersCommandBarUnit

TWTSServersCommandBar::TWTSServersCommandBar(QWidget* parent)
    : TSectionCommandBar(parent, "frmServersCommandBar", "Servers", true)
{
    BuildButtons(ServersCommandBarUnit::Buttons);
    // The index links these menus to the BindDropDown calls in Initialize, so both places must
    // change together. The bar is the Qt parent and deletes the menus with itself.
    FMenus[0] = new QMenu(this);
    FMenus[0]->setObjectName(QStringLiteral("pmDisconnect"));
    FMenus[1] = new QMenu(this);
    FMenus[1]->setObjectName(QStringLiteral("pmLogOff"));
    FMenus[2] = new QMenu(this);
    FMenus[2]->setObjectName(QStringLiteral("pmPower"));
    FMenus[3] = new QMenu(this);
    FMenus[3]->setObjectName(QStringLiteral("pmAdministration"));
}

void TWTSServersCommandBar::Initialize(const TSectionBarSetup& setup, const TWTSServersCommands& commands)
{
    SetupBase(setup);
    BindMenu("tbCards", commands.CardsMenu);
    BindMenu("tbGraphs", commands.GraphsMenu);
    BindCommand("tbRefresh", commands.Refresh);
    BindCommand("tbRefreshAll", commands.RefreshAll);
    BindCommand("tbRemoteDesktop", commands.RemoteDesktop);
    BindCommand("tbSendMessage", commands.SendMessage);
    BindDropDown(Button("tbDisconnect"), FMenus[0], commands.Disconnect);
    BindDropDown(Button("tbLogOff"), FMenus[1], commands.LogOff);
    BindDropDown(Button("tbPower"), FMenus[2], commands.Power);
    BindDropDown(Button("tbAdministration"), FMenus[3], commands.Administration);
    LocalizeCaptions();
    // Has to follow the last Bind call; run earlier, it would meet buttons whose command is still
    // to come.
    HideUnboundButtons();
}

// The drop-down buttons are absent here because they carry their LANG_TEXT caption in the table.
void TWTSServersCommandBar::LocalizeCaptions()
{
    SetCaption("tbRefresh", "Refresh");
    SetCaption("tbRefreshAll", "Refresh all");
    for (const char* button : {"tbRemoteDesktop", "tbSendMessage", "tbToggleComputerList"})
        SetCaption(button, "");
}

#include "moc_WTS.Servers.CommandBar.cpp"
