/*
 * Sets up the log section's command bar in two steps: the constructor creates the buttons and the
 * copy menu, then Initialize attaches the window's actions to them.
 */
#include "WTS.Log.CommandBar.h"

#include "LangChanger.Core.h"

#include <QMenu>

namespace LogCommandBarUnit
{
using enum TBarButtonKind;
// Array order is bar order. The names must match the strings used in Initialize and
// LocalizeCaptions.
const TBarButton Buttons[] = {
    {"tbExport", bkButton},
    {"tbCopy", bkDropDown, LANG_TEXT("Copy")},
    {"ToolButton1", bkDivider},
    {"tbClear", bkButton},
};
} // namespace LogCommandBarUnit

TWTSLogCommandBar::TWTSLogCommandBar(QWidget* parent)
    : TSectionCommandBar(parent, "frmLogCommandBar", "Application log", false)
{
    BuildButtons(LogCommandBarUnit::Buttons);
    // The bar is the menu's parent and deletes it.
    FMenus[0] = new QMenu(this);
    FMenus[0]->setObjectName(QStringLiteral("pmCopy"));
}

void TWTSLogCommandBar::Initialize(const TSectionBarSetup& setup, const TWTSLogCommands& commands)
{
    SetupBase(setup);
    BindCommand("tbClear", commands.Clear);
    BindCommand("tbExport", commands.ExportList);
    BindDropDown(Button("tbCopy"), FMenus[0], commands.CopyRows);
    LocalizeCaptions();
    // Comes last, after all bindings are made.
    HideUnboundButtons();
}

void TWTSLogCommandBar::LocalizeCaptions()
{
    SetCaption("tbClear", "Clear");
    SetCaption("tbExport", "Export...");
}

#include "moc_WTS.Log.CommandBar.cpp"
