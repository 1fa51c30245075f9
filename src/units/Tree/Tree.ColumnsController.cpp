/*
 * Keeps the column layouts of four list trees in step with the settings: it loads and applies them
 * at the start, and saves a tree's layout after a resize, drag or header click, or a change
 * through its header menu. The tree pointer is the key throughout, and the lookups for table,
 * settings and header menu give null for a tree that isn't one of the four. Menus passed to
 * InitializeMenus are filled from the header menus that Initialize creates, so they stay untouched
 * until it has run.
 */
#include "Tree.ColumnsController.h"

#include <QMenu>

#include "Common.Prompts.h"
#include "LangChanger.Core.h"
#include "Tree.ColumnLayout.h"
#include "Tree.HeaderMenu.h"
#include "Tree.ListTree.h"
#include "Tree.TuneColumnDialog.h"

TColumnsController::TColumnsController(TListTree* vstServers, TListTree* vstUsers, TListTree* vstProcesses,
                                       TListTree* logTree, TColumnsControllerTables tables)
    : FTables(std::move(tables)), FVstServers(vstServers), FVstUsers(vstUsers), FVstProcesses(vstProcesses),
      FLogTree(logTree)
{
}

// The header callbacks capture this controller, so they have to come off the trees that outlive
// it.
TColumnsController::~TColumnsController()
{
    for (TListTree* tree : {FVstServers.data(), FVstUsers.data(), FVstProcesses.data(), FLogTree.data()})
        UnhookTree(tree);
}

const TColumnListTable* TColumnsController::TableFor(const TListTree* tree) const
{
    // Tested first because a member tree can be null as well, and a null argument would then match
    // it.
    if (!tree)
        return nullptr;
    if (tree == FVstServers)
        return &FTables.Servers;
    if (tree == FVstUsers)
        return &FTables.Users;
    if (tree == FVstProcesses)
        return &FTables.Processes;
    if (tree == FLogTree)
        return &FTables.Log;
    return nullptr;
}

// Without a load afterwards this resets a list to its defaults, which is how RestoreColumns uses
// it. A table with no Captions function gives empty captions.
void TColumnsController::InitializeSettings(TColumnSettings& settings, const TColumnListTable& table)
{
    settings.Initialize(table.Section, table.Captions ? table.Captions() : QString(), table.Count);
}

TColumnSettings* TColumnsController::SettingsFor(const TListTree* tree)
{
    if (!tree)
        return nullptr;
    if (tree == FVstServers)
        return &FServersColumnSettings;
    if (tree == FVstUsers)
        return &FUsersColumnSettings;
    if (tree == FVstProcesses)
        return &FProcessesColumnSettings;
    if (tree == FLogTree)
        return &FLogColumnSettings;
    return nullptr;
}

// The log tree doesn't count as live, so restoring or selecting its columns doesn't raise
// OnColumnsApplied.
bool TColumnsController::IsLiveTree(const TListTree* tree) const
{
    return tree && (tree == FVstServers || tree == FVstUsers || tree == FVstProcesses);
}

TVTHeaderMenuManager* TColumnsController::HeaderMenu(const TListTree* tree) const
{
    if (!tree)
        return nullptr;
    if (tree == FVstServers)
        return FServersHeaderMenu.get();
    if (tree == FVstUsers)
        return FUsersHeaderMenu.get();
    if (tree == FVstProcesses)
        return FProcessesHeaderMenu.get();
    if (tree == FLogTree)
        return FLogHeaderMenu.get();
    return nullptr;
}

void TColumnsController::Initialize()
{
    // SettingsFor gives null for a null tree. TableFor knows the same four trees, so its result
    // can be dereferenced once settings were found.
    for (TListTree* tree : {FVstServers.data(), FVstUsers.data(), FVstProcesses.data(), FLogTree.data()})
        if (TColumnSettings* settings = SettingsFor(tree))
        {
            InitializeSettings(*settings, *TableFor(tree));
            settings->LoadFromStorage();
        }
    // Before the user has laid the log out, it keeps the widths its page gave it: they fit a whole time stamp and
    // level name in this font, where the plain default of 100 cuts the time.
    if (FLogTree && !FLogColumnSettings.FLoadedFromStorage &&
        FLogTree->Header()->Count() == FLogColumnSettings.FColumns.Count())
        CaptureFromTree(FLogColumnSettings, FLogTree);
    ApplyToTree(FLogColumnSettings, FLogTree);
    // Comes after the loads, because the defaults depend on what was stored, and before the three
    // calls below, which carry them to the headers. The log has no part in these defaults, so its
    // layout could be applied already.
    SetDefaultAlignments();
    ApplyToTree(FServersColumnSettings, FVstServers);
    ApplyToTree(FUsersColumnSettings, FVstUsers);
    ApplyToTree(FProcessesColumnSettings, FVstProcesses);

    auto makeMenu = [this](TListTree* tree) -> std::unique_ptr<TVTHeaderMenuManager>
    {
        if (!tree)
            return nullptr;
        // The trees are hooked once their layouts are in place, so nothing applied above can reach
        // SaveTree through these callbacks.
        HookTree(tree);
        auto menu = std::make_unique<TVTHeaderMenuManager>(tree, true, true);
        menu->OnColumnVisibilityChanged = [this](TVTHeaderMenuManager*, TListTree* t, int, bool) { SaveTree(t); };
        menu->OnRestoreColumns = [this](TVTHeaderMenuManager*, TListTree* t) { RestoreColumns(t); };
        menu->OnSelectColumns = [this](TVTHeaderMenuManager*, TListTree* t) { SelectColumns(t); };
        return menu;
    };
    FServersHeaderMenu = makeMenu(FVstServers);
    FUsersHeaderMenu = makeMenu(FVstUsers);
    FProcessesHeaderMenu = makeMenu(FVstProcesses);
    FLogHeaderMenu = makeMenu(FLogTree);
}

void TColumnsController::HookTree(TListTree* tree)
{
    TTreeHeader* header = tree->Header();
    // Turns null when the tree is destroyed; SaveTree then finds no settings and returns.
    QPointer<TListTree> guarded(tree);
    header->OnAfterColumnWidthTracking = [this, guarded](int) { SaveTree(guarded); };
    header->OnHeaderDragged = [this, guarded](int, int, int) { SaveTree(guarded); };
    header->OnHeaderClick = [this, guarded](int) { SaveTree(guarded); };
}

// Has to clear every callback that HookTree sets, or one left behind would call into a destroyed
// controller.
void TColumnsController::UnhookTree(TListTree* tree)
{
    if (!tree)
        return;
    TTreeHeader* header = tree->Header();
    header->OnAfterColumnWidthTracking = nullptr;
    header->OnHeaderDragged = nullptr;
    header->OnHeaderClick = nullptr;
}

void TColumnsController::InitializeMenus(QMenu* mnServerColumns, QMenu* mnUserColumns, QMenu* mnProcessColumns)
{
    FmnServerColumns = mnServerColumns;
    FmnUserColumns = mnUserColumns;
    FmnProcessColumns = mnProcessColumns;
    // Each menu is filled now and again whenever it is about to show, so it picks up columns
    // changed in the meantime. Using this controller as the context ends the connection when it is
    // destroyed.
    for (QMenu* menu : {mnServerColumns, mnUserColumns, mnProcessColumns})
        if (menu)
        {
            QPointer<QMenu> guarded(menu);
            connect(menu, &QMenu::aboutToShow, this, [this, guarded] { MirrorMenu(guarded); });
            MirrorMenu(menu);
        }
}

void TColumnsController::MirrorMenus()
{
    for (QMenu* menu : {FmnServerColumns.data(), FmnUserColumns.data(), FmnProcessColumns.data()})
        MirrorMenu(menu);
}

void TColumnsController::MirrorMenu(QMenu* menu)
{
    if (!menu)
        return;
    // Stays null for an unknown menu or a tree without a header menu, and the menu then keeps its
    // content.
    TVTHeaderMenuManager* source = nullptr;
    if (menu == FmnServerColumns)
        source = FServersHeaderMenu.get();
    else if (menu == FmnUserColumns)
        source = FUsersHeaderMenu.get();
    else if (menu == FmnProcessColumns)
        source = FProcessesHeaderMenu.get();
    if (source)
        source->MirrorInto(menu);
}

void TColumnsController::SaveAll()
{
    SaveTree(FVstServers);
    SaveTree(FVstUsers);
    SaveTree(FVstProcesses);
    if (FLogTree)
        SaveTree(FLogTree);
}

// Changes the settings only; a header shows the result after the next ApplyToTree.
void TColumnsController::SetDefaultAlignments()
{
    FProcessesColumnSettings.ApplyFirstRunDefaults(FTables.Processes);
    FUsersColumnSettings.ApplyFirstRunDefaults(FTables.Users);
    FServersColumnSettings.ApplyFirstRunDefaults(FTables.Servers);
}

// The header is the source here: its present state overwrites the settings before they are stored,
// so a change made only in the settings must be applied to the tree first.
void TColumnsController::SaveTree(TListTree* tree)
{
    TColumnSettings* settings = SettingsFor(tree);
    if (!settings)
        return;
    CaptureFromTree(*settings, tree);
    settings->SaveToStorage();
}

void TColumnsController::RestoreColumns(TListTree* tree)
{
    TColumnSettings* settings = SettingsFor(tree);
    if (!settings)
        return;
    const int answer = ShowMessagePrompt(
        TMessageKind::mkWarning, QString(),
        TLangChanger::T(QStringLiteral(
            "Restore the columns of this list to their defaults? Widths, order and visibility you changed are lost.")),
        pbYes | pbNo, mrNo);
    if (answer != mrYes)
        return;
    // The order matters. InitializeSettings clears the loaded flag, which lets
    // SetDefaultAlignments set this list's right-aligned and hidden columns again. SaveTree
    // captures from the header, so saving before ApplyToTree would store the layout that was to be
    // dropped.
    InitializeSettings(*settings, *TableFor(tree));
    SetDefaultAlignments();
    ApplyToTree(*settings, tree);
    SaveTree(tree);
    if (IsLiveTree(tree) && OnColumnsApplied)
        OnColumnsApplied(this);
}

void TColumnsController::SelectColumns(TListTree* tree)
{
    if (!SettingsFor(tree))
        return;
    // Can't be null here, because SettingsFor has just accepted the same tree.
    const TColumnListTable* table = TableFor(tree);
    ShowColumnSettingsDialog(tree, table->Captions ? table->Captions() : QString());
    // The dialog's outcome isn't looked at: whatever the header shows now is saved, and a live
    // tree raises OnColumnsApplied even if nothing was changed.
    SaveTree(tree);
    if (IsLiveTree(tree) && OnColumnsApplied)
        OnColumnsApplied(this);
}

#include "moc_Tree.ColumnsController.cpp"
