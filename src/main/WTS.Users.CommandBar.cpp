/*
 * Builds the toolbar of the user sessions section from a static button table and attaches the
 * window's actions to it in a second step. The constructor makes the buttons and one menu, and
 * Initialize binds commands by button name before it sets captions and calls HideUnboundButtons. A
 * name changed in the table must change in the Bind and caption calls too.
 */
#include "WTS.Users.CommandBar.h"

#include "LangChanger.Core.h"

#include <QMenu>

namespace UsersCommandBarUnit
{
using enum TBarButtonKind;
const TBarButton Buttons[] = {
    {"tbConnect", bkButton},
    {"tbDisconnect", bkButton},
    {"tbLogOff", bkButton},
    {"tbReset", bkButton},
    {"ToolButton1", bkDivider},
    {"tbSendMessage", bkButton},
    {"tbShadow", bkButton},
    {"ToolButton2", bkDivider},
    {"tbHistory", bkDropDown, LANG_TEXT("History")},
    {"ToolButton3", bkDivider},
    {"tbToggleComputerList", bkCheck, "", "computer-list"},
    {"tbCards", bkDropDown, LANG_TEXT("Cards"), "cards"},
    {"tbGraphs", bkDropDown, LANG_TEXT("Charts"), "graphs"},
};
} // namespace UsersCommandBarUnit

TWTSUsersCommandBar::TWTSUsersCommandBar(QWidget* parent)
    : TSectionCommandBar(parent, "frmUsersCommandBar", "User sessions", true)
{
    BuildButtons(UsersCommandBarUnit::Buttons);
    FMenus[0] = new QMenu(this);
    FMenus[0]->setObjectName(QStringLiteral("pmHistory"));
}

void TWTSUsersCommandBar::Initialize(const TSectionBarSetup& setup, const TWTSUsersCommands& commands)
{
    SetupBase(setup);
    BindMenu("tbCards", commands.CardsMenu);
    BindMenu("tbGraphs", commands.GraphsMenu);
    // Disconnect and log off are single actions here, so they use BindCommand; only the history is
    // a list that fills the bar's own menu. The cards and charts menus come from the caller.
    BindCommand("tbConnect", commands.Connect);
    BindCommand("tbDisconnect", commands.Disconnect);
    BindCommand("tbLogOff", commands.LogOff);
    BindCommand("tbReset", commands.Reset);
    BindCommand("tbSendMessage", commands.SendMessage);
    BindCommand("tbShadow", commands.Shadow);
    BindDropDown(Button("tbHistory"), FMenus[0], commands.History);
    LocalizeCaptions();
    HideUnboundButtons();
}

void TWTSUsersCommandBar::LocalizeCaptions()
{
    SetCaption("tbConnect", "Connect...");
    SetCaption("tbDisconnect", "Disconnect");
    SetCaption("tbLogOff", "Log off");
    SetCaption("tbReset", "Reset");
    for (const char* button : {"tbSendMessage", "tbShadow", "tbToggleComputerList"})
        SetCaption(button, "");
}

#include "moc_WTS.Users.CommandBar.cpp"
