#include "Tree.ColumnsController.h"

#include <QMenu>

#include "Common.Prompts.h"
#include "LangChanger.Core.h"
#include "Tree.ColumnLayout.h"
#include "Tree.HeaderMenu.h"
#include "Tree.ListTree.h"
#include "Tree.TuneColumnDialog.h"
#include "WTS.ColumnCaptions.h"

namespace TreeColumnsController
{
const QString ServersSection = QStringLiteral("Main.Servers.Columns");
const QString UsersSection = QStringLiteral("Main.Users.Columns");
const QString ProcessesSection = QStringLiteral("Main.Processes.Columns");
const QString LogSection = QStringLiteral("Main.Log.Columns");
constexpr int ServerColumnCount = 28;
constexpr int UserColumnCount = 44;
constexpr int ProcessColumnCount = 15;
constexpr int LogColumnCount = 4;

QList<int> Range(int first, int last)
{
    QList<int> result;
    for (int i = first; i <= last; ++i)
        result.append(i);
    return result;
}

struct TFirstRunDefaults
{
    QList<int> RightAligned;
    QList<int> Hidden;
};

const TFirstRunDefaults& ServerDefaults()
{
    static const TFirstRunDefaults defaults{Range(1, 26), {2, 4, 8, 9, 12, 14, 19, 20, 21, 22, 23, 24, 25, 26}};
    return defaults;
}

const TFirstRunDefaults& UserDefaults()
{
    static const TFirstRunDefaults defaults{QList<int>{2, 3, 4, 5, 6} + Range(12, 18) + QList<int>{21} + Range(26, 39),
                                            QList<int>{1, 6, 7, 10, 11, 13, 14, 15, 22, 23, 24, 25, 29, 30} +
                                                Range(32, 37)};
    return defaults;
}

const TFirstRunDefaults& ProcessDefaults()
{
    static const TFirstRunDefaults defaults{QList<int>{1, 3} + Range(6, 14), {5, 7, 10, 12}};
    return defaults;
}

void ApplyDefaults(TColumnSettings& settings, const TFirstRunDefaults& defaults)
{
    if (!settings.HasStoredAlignments())
        for (int column : defaults.RightAligned)
            settings.SetAlignment(column, TColumnAlignment::caRight);
    if (!settings.FLoadedFromStorage)
        for (int column : defaults.Hidden)
            settings.SetVisibility(column, false);
}
} // namespace TreeColumnsController

TColumnsController::TColumnsController(TListTree* vstServers, TListTree* vstUsers, TListTree* vstProcesses,
                                       TListTree* logTree)
    : FVstServers(vstServers), FVstUsers(vstUsers), FVstProcesses(vstProcesses), FLogTree(logTree)
{
}

TColumnsController::~TColumnsController()
{
    for (TListTree* tree : {FVstServers.data(), FVstUsers.data(), FVstProcesses.data(), FLogTree.data()})
        UnhookTree(tree);
}

QString TColumnsController::LogColumnCaptions()
{
    return TLangChanger::T(QStringLiteral("Time,Level,Category,Message"));
}

TColumnsController::TListInfo TColumnsController::InfoFor(const TListTree* tree) const
{
    if (tree && tree == FVstServers)
        return {TreeColumnsController::ServersSection, DefaultServerColumns(),
                TreeColumnsController::ServerColumnCount};
    if (tree && tree == FVstUsers)
        return {TreeColumnsController::UsersSection, DefaultUserColumns(), TreeColumnsController::UserColumnCount};
    if (tree && tree == FVstProcesses)
        return {TreeColumnsController::ProcessesSection, DefaultProcessColumns(),
                TreeColumnsController::ProcessColumnCount};
    if (tree && tree == FLogTree)
        return {TreeColumnsController::LogSection, LogColumnCaptions(), TreeColumnsController::LogColumnCount};
    return {};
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
    for (TListTree* tree : {FVstServers.data(), FVstUsers.data(), FVstProcesses.data(), FLogTree.data()})
        if (TColumnSettings* settings = SettingsFor(tree))
        {
            const TListInfo info = InfoFor(tree);
            settings->Initialize(info.Section, info.Captions, info.Count);
            settings->LoadFromStorage();
        }
    ApplyToTree(FLogColumnSettings, FLogTree);
    SetDefaultAlignments();
    ApplyToTree(FServersColumnSettings, FVstServers);
    ApplyToTree(FUsersColumnSettings, FVstUsers);
    ApplyToTree(FProcessesColumnSettings, FVstProcesses);

    auto makeMenu = [this](TListTree* tree) -> std::unique_ptr<TVTHeaderMenuManager>
    {
        if (!tree)
            return nullptr;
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
    QPointer<TListTree> guarded(tree);
    header->OnAfterColumnWidthTracking = [this, guarded](int) { SaveTree(guarded); };
    header->OnHeaderDragged = [this, guarded](int, int, int) { SaveTree(guarded); };
    header->OnHeaderClick = [this, guarded](int) { SaveTree(guarded); };
}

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
    for (QMenu* menu : {mnServerColumns, mnUserColumns, mnProcessColumns})
        if (menu)
        {
            QPointer<QMenu> guarded(menu);
            connect(menu, &QMenu::aboutToShow, this, [this, guarded] { MirrorMenu(guarded); });
            MirrorMenu(menu);
        }
}

void TColumnsController::MirrorMenu(QMenu* menu)
{
    if (!menu)
        return;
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

void TColumnsController::SetDefaultAlignments()
{
    TreeColumnsController::ApplyDefaults(FProcessesColumnSettings, TreeColumnsController::ProcessDefaults());
    TreeColumnsController::ApplyDefaults(FUsersColumnSettings, TreeColumnsController::UserDefaults());
    TreeColumnsController::ApplyDefaults(FServersColumnSettings, TreeColumnsController::ServerDefaults());
}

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
    const TListInfo info = InfoFor(tree);
    settings->Initialize(info.Section, info.Captions, info.Count);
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
    ShowColumnSettingsDialog(tree, InfoFor(tree).Captions);
    SaveTree(tree);
    if (IsLiveTree(tree) && OnColumnsApplied)
        OnColumnsApplied(this);
}

#include "moc_Tree.ColumnsController.cpp"
