#include "MainForm.h"

#include "Appearance.Manager.h"
#include "AutoUpdate.Manager.h"
#include "Commands.Palette.Form.h"
#include "Commands.Palette.Manager.h"
#include "Commands.Palette.Sources.h"
#include "Common.CommandLine.h"
#include "Common.Controls.h"
#include "Common.DebugOutput.h"
#include "Common.Defaults.h"
#include "Common.Dialogs.TaskPrompt.h"
#include "Common.DpiUtils.h"
#include "Common.EventBoundary.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.Notice.h"
#include "Common.Prompts.h"
#include "Common.Report.ExportOptions.h"
#include "Common.RunOnMain.h"
#include "Common.RunOnPool.h"
#include "Common.Services.h"
#include "Common.VirtualImageList.h"
#include "Common.WorkerPools.h"
#include "ComputerList.Manager.h"
#include "ComputerList.Settings.h"
#include "ComputerList.TreeView.h"
#include "ComputerList.WTSBridge.h"
#include "DialogPreferences.h"
#include "Directory.Manager.h"
#include "Filter.UI.Frame.h"
#include "FluentSidebar.h"
#include "General.Manager.h"
#include "Graph.Options.h"
#include "LangChanger.MenuManager.h"
#include "Logging.Logger.h"
#include "Logging.Viewer.Frame.h"
#include "SVGIconImageCollection.h"
#include "Settings.Manager.h"
#include "Shell.CardBands.h"
#include "Shell.Icons.h"
#include "Shell.Manager.h"
#include "Shell.PaneWidths.h"
#include "Shell.Tools.h"
#include "Shell.Usage.h"
#include "Tree.ColumnLayout.h"
#include "Tree.ColumnsController.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"
#include "WTS.ActionDispatcher.h"
#include "WTS.ColumnCaptions.h"
#include "WTS.Filter.UIController.h"
#include "WTS.Inspector.Frame.h"
#include "WTS.Inspector.UIController.h"
#include "WTS.LiveListModel.h"
#include "WTS.Log.CommandBar.h"
#include "WTS.Processes.CommandBar.h"
#include "WTS.Report.h"
#include "WTS.Selection.h"
#include "WTS.Servers.CommandBar.h"
#include "WTS.Users.CommandBar.h"
#include "WTSGraph.Options.h"
#include "WTSGraph.UIController.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace MainFormUnit
{
constexpr int LayoutSaveDelayMs = 300;
constexpr int ActionUpdateMs = 200;
const char* const SectionCaptions[ShellSectionCount] = {LANG_TEXT("Servers"), LANG_TEXT("User sessions"),
                                                        LANG_TEXT("Processes"), LANG_TEXT("Application log")};
const char* const SectionIcons[ShellSectionCount] = {"servers", "users", "processes", "log"};
const char* const SectionActionNames[ShellSectionCount] = {"actSectionServers", "actSectionUsers",
                                                           "actSectionProcesses", "actSectionLog"};
const char* const ToggleActionNames[ShellSectionCount] = {"actToggleServersSection", "actToggleUsersSection",
                                                          "actToggleProcessesSection", "actToggleLogSection"};
const char* const CardNames[ShellSectionCount] = {"cardServers", "cardUsers", "cardProcesses", "cardLog"};
constexpr int PreferencesTag = 11;
// The palette's category of the window's own commands; the palette translates it when it lists them.
const std::pair<const char*, const char*> ShellCategories[] = {
    {"actSectionServers", LANG_TEXT("Shell")},    {"actSectionUsers", LANG_TEXT("Shell")},
    {"actSectionProcesses", LANG_TEXT("Shell")},  {"actSectionLog", LANG_TEXT("Shell")},
    {"actToggleRailMode", LANG_TEXT("Shell")},    {"actInspectorPane", LANG_TEXT("Shell")},
    {"actShowDetails", LANG_TEXT("Shell")},       {"actToggleComputerList", LANG_TEXT("View")},
    {"actToggleInspector", LANG_TEXT("View")},    {"actToggleServersSection", LANG_TEXT("View")},
    {"actToggleUsersSection", LANG_TEXT("View")}, {"actToggleProcessesSection", LANG_TEXT("View")},
    {"actToggleLogSection", LANG_TEXT("View")},   {"actToggleServersGraph", LANG_TEXT("View")},
    {"actToggleUsersGraph", LANG_TEXT("View")},   {"actToggleProcessesGraph", LANG_TEXT("View")}};
// A command that names no category of its own is filed under its top menu's English caption.
const std::pair<const char*, const char*> MenuCategories[] = {
    {"mnFile", LANG_TEXT("&File")},         {"mnComputers", LANG_TEXT("&Computers")},
    {"Servers1", LANG_TEXT("Servers")},     {"Users1", LANG_TEXT("Users")},
    {"Processes1", LANG_TEXT("Processes")}, {"mnLog", LANG_TEXT("&Log")},
    {"mnView", LANG_TEXT("&View")},         {"mnHelp", LANG_TEXT("&Help")}};

void SetPaletteCategory(QMenu* menu, const QString& category)
{
    for (QAction* action : menu->actions())
    {
        if (QMenu* sub = action->menu())
            SetPaletteCategory(sub, category);
        else if (!action->property(PaletteCategoryProperty).isValid())
            action->setProperty(PaletteCategoryProperty, category);
    }
}

// Every action of the popup, depth first in menu order, each key once.
void CollectMenuKeys(const QMenu* menu, QStringList& keys)
{
    for (QAction* action : menu->actions())
    {
        if (const QMenu* sub = action->menu())
            CollectMenuKeys(sub, keys);
        else if (!action->isSeparator() && !action->objectName().isEmpty())
        {
            const QString key = QStringLiteral("action:") + action->objectName();
            if (!keys.contains(key))
                keys << key;
        }
    }
}
// The sections keep their comfortable width while the dock can give way, and give way themselves down to
// their minimum before the computer-list pane does.
constexpr int CardWorkspaceComfortWidth = 360;
constexpr int CardWorkspaceMinWidth = 200;
constexpr int TreeMinHeight = 96;
// A column fit of a live list measures the rows on screen and the nearest others up to this many: Qt lays
// out each cell's text to measure it, and its default of 1,000 rows kept a 500-server start's first fit of
// the session list's columns at 0.1-0.13 s on the window's thread.
constexpr int LiveFitRows = 200;
// The widest a text column of a live list comes out of its first fit, so that CPU and memory stay in view.
constexpr int FirstFitTextColumnMaxWidth = 180;
// Dynamic properties of the window's actions: the English caption and hint they were translated from.
constexpr const char* SourceTextProperty = "sourceText";
constexpr const char* SourceHintProperty = "sourceHint";
// Dynamic properties of the features' actions: the icon's name and the rail item's tag.
constexpr const char* FeatureIconProperty = "featureIcon";
constexpr const char* FeatureRailTagProperty = "featureRailTag";
constexpr int KPIBandMinHeight = 50;
constexpr int KPIBandMaxHeight = 300;
const char* const MainPanelNames[] = {"pnlMainServers", "pnlMainUsers", "pnlMainProcesses"};
const char* const KPIPanelNames[] = {"pnlKPI", "pnlUsersKPI", "pnlProcessesKPI"};
const char* const KPISplitterNames[] = {"spltrKPI", "spltrUsersKPI", "spltrProcessesKPI"};
const char* const LiveTreeNames[] = {"vstServers", "vstUsers", "vstProcesses"};
const char* const EmptyListHints[] = {LANG_TEXT("No servers to show"), LANG_TEXT("No sessions to show"),
                                      LANG_TEXT("No processes to show")};
// The live view refreshes with 10 threads, first every 5000 ms (the options then set the interval).
constexpr uint32_t LiveUpdateThreads = 10;
constexpr int32_t LiveFirstUpdateInterval = 5000;
// A large farm's refreshes arrive one by one, nearly every turn of the event loop: those that come within a tenth
// of a second of the last ones applied go with what follows them, so that the lists' transactions and the window's
// round of fresh data (the rail's counts, the filter bars, the cards) come about ten times a second, not a hundred.
constexpr int LiveArrivalGatherMs = 100;

TWTSController::TSchedulerFactory& SchedulerFactory()
{
    static TWTSController::TSchedulerFactory factory;
    return factory;
}

std::shared_ptr<IWTSDialogs>& LiveDialogs()
{
    static std::shared_ptr<IWTSDialogs> dialogs;
    return dialogs;
}

bool IsLiveSection(TShellSection section)
{
    return section != TShellSection::shLog;
}

// The computer names after "-s": split at commas when there is one, else at blanks; pieces trimmed,
// empty ones dropped.
QStringList SplitComputerNames(const QString& value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QChar delimiter = trimmed.contains(u',') ? u',' : u' ';
    QStringList names;
    for (const QString& piece : trimmed.split(delimiter))
        if (const QString name = piece.trimmed(); !name.isEmpty())
            names << name;
    return names;
}

// "Don't ask again" questions of the window: true for Yes; verified receives the check box.
bool AskYesNo(const QString& caption, const QString& title, const QString& text, TTaskPromptIcon icon,
              TPromptButton defaultButton, bool& verified)
{
    TTaskPrompt prompt;
    prompt.SetCaption(caption);
    prompt.SetTitle(title);
    prompt.SetText(text);
    prompt.SetIcon(icon);
    prompt.SetCommonButtons(pbYes | pbNo);
    prompt.SetDefaultButton(defaultButton);
    prompt.SetVerificationText(TLangChanger::T(QStringLiteral("Don't ask again")));
    const bool yes = prompt.Execute() == mrYes;
    verified = prompt.VerificationChecked();
    return yes;
}
} // namespace MainFormUnit

using namespace MainFormUnit;

TVantorForm::TVantorForm(QWidget* parent) : TFormStored(parent)
{
    setObjectName(QStringLiteral("VantorForm"));
    FIcons = new TSVGIconImageCollection(this);
    FIcons->setObjectName(QStringLiteral("SVGIconImageCollection1"));
    AddShellIcons(*FIcons, ShellIconNames());

    CreateActions();
    FLiveActions = new TLiveListActions(this, *this, FPlacedActions);
    CreateMenus();
    CreatePaletteSources();
    AppearanceManager().SetupMenu(this, FAppearanceMenu);
    CreateRail();
    CreateWorkArea();
    AttachScrollCorner(FComputerTree);

    FLanguageMenuManager = new TLanguageMenuManager(this, FLanguageMenu, LanguageManager().LanguagesDir(),
                                                    LanguageManager().GetOptions().Language);
    FLanguageMenuManager->OnLanguageChange = [this](TLanguageMenuManager*, const TLanguageInfo& info)
    { LanguageSelected(info.FileName); };
    SubscribeLanguageChange(TLanguageChangeNotify(this, &TVantorForm::LanguageChanged));

    CreateCommandBars();
    CreateKPIBands();
    SetupSectionBodies();
    CreateChartPanes();
    CreateLiveTrees();
    RestoreLayout();
    SetupSections();
    ApplyShellOptions();

    FLogViewerFrame->Initialize(10000);
    TranslateWindow();
    CreateLiveView();
    ReportUnsavableSettings();
    CreateComputerList();
    AttachGraphSections();
    AttachCellBars();
    CreateFilterBars();
    CreateTools();
    SetupInspectorDock();
    TagSourceTexts();
    ProcessCommandLine(CommandLineArguments());

    FIcons->SetOpacity(200);
    SyncSvgCollectionColor(FIcons);
    InspectorDockChanged(); // the pane button's icon in the collection's final tint
    FActionUpdateTimer = new QTimer(this);
    FActionUpdateTimer->setInterval(ActionUpdateMs);
    connect(FActionUpdateTimer, &QTimer::timeout, this, [this] { UpdateActions(); });
    FActionUpdateTimer->start();
    UpdateActions();
    OnTimerStartup = [this](TFormStored*) { StartupTick(); };
}

TVantorForm::~TVantorForm()
{
    FClosing = true;
    FActionUpdateTimer->stop();
    // The dock lets go of the trees and the focused entities while both are still there.
    if (TDirectoryManager::HasInstance())
        GetDirectoryManager().OnApplied = nullptr;
    delete FInspectorController;
    FInspectorController = nullptr;
    if (TAutoUpdateManager::HasInstance())
        AutoUpdateManager().CleanupUI();
    FLayoutSaveTimer->stop();
    if (FComputerListController)
        FComputerListController->SetIsAutoUpdateEnabled(false);
    UnsubscribeLanguageChange(TLanguageChangeNotify(this, &TVantorForm::LanguageChanged));
    if (TPaletteManager::HasInstance())
        GetPaletteManager().OnApplied = nullptr;
    // The tools go first: their manager saves the tools and lets go of the menus.
    FPaletteCommands.reset();
    FTools.reset();

    // Column layouts, live-view options and filters, and the layout reach the settings before the
    // program saves every options manager with one flush. Nothing may leave a destructor: a failure
    // here is logged, and the program's last save tells the user.
    SettingsManager().HoldFlushes();
    try
    {
        if (FColumnsController)
            FColumnsController->SaveAll();
        if (FVantor && SettingsManager().Storage())
            FVantor->SaveToStorage(*SettingsManager().Storage());
        SaveLayout();
    }
    catch (const std::exception& error)
    {
        LogError(QStringLiteral("Application"), QStringLiteral("Saving the window's settings failed: %s"),
                 {ExceptionMessage(error)});
    }
    // Written with every options manager by the program's last save.
    SettingsManager().EndHold();
    if (FCardBands && TWTSController::IsLeavingListsAtExit())
        FCardBands->Adapter()->LeaveFoldsAtExit();

    // The live view goes before the computer list it monitors, and before the trees it drives: it
    // stops its scheduler and drops whatever the workers still queued to the main thread.
    if (FVantor)
    {
        FVantor->OnUpdated = nullptr;
        FVantor->ActionDispatcher()->SetOnActionFailed(nullptr);
        if (TWTSGraphManager::HasInstance())
            WTSGraphManagerInstance().OnApplied = nullptr;
        FVantor->ActionDispatcher()->SetOnActionFinished(nullptr);
    }
    if (FFilterUI)
        FFilterUI->FinalizeFrames();
    FFilterUI.reset();
    ReleaseGraphController();
    if (TGraphManager::HasInstance())
        GraphManagerInstance().OnApplied = nullptr;
    FCardBands.reset();
    FComputerWTSBridge.reset();
    FColumnsController.reset();
    FVantor.reset();
    FComputerListController.reset();
    if (FLogViewerFrame)
    {
        if (TWTSController::IsLeavingListsAtExit())
            FLogViewerFrame->LeaveRecordsAtExit();
        FLogViewerFrame->Finalize();
    }
}

void TVantorForm::SetSchedulerFactory(TWTSController::TSchedulerFactory factory)
{
    SchedulerFactory() = std::move(factory);
}

void TVantorForm::SetLiveDialogs(std::shared_ptr<IWTSDialogs> dialogs)
{
    LiveDialogs() = std::move(dialogs);
}

QAction* TVantorForm::NewAction(const char* name, const QString& caption, const QString& hint)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        action->setToolTip(hint);
    return action;
}

void TVantorForm::CreateActions()
{
    const auto t = [this](const char* text) { return TrackedText(text); };
    // The palette lists the window's commands in the order they are made: the features' commands whose first place
    // is in the File, Computers or Log menu are made among the window's own commands there, the others after them.
    std::vector<TFeatureAction> offered;
    for (const std::unique_ptr<TWindowFeature>& feature : WindowFeatures())
        for (TFeatureAction& definition : feature->Actions())
            offered.push_back(std::move(definition));
    // Makes those whose first place is one of places (every one left when none is given), in their order.
    const auto createFirstIn = [this, &offered](std::initializer_list<const char*> places)
    {
        const auto elsewhere = [places](const TFeatureAction& definition)
        {
            const auto isFirst = [&definition](const char* place)
            { return qstrcmp(place, definition.Places.front()) == 0; };
            return places.size() > 0 &&
                   (definition.Places.empty() || std::none_of(places.begin(), places.end(), isFirst));
        };
        const auto taken = std::stable_partition(offered.begin(), offered.end(), elsewhere);
        std::for_each(taken, offered.end(),
                      [this](const TFeatureAction& definition) { CreateFeatureAction(definition); });
        offered.erase(taken, offered.end());
    };
    using namespace FeaturePlaces;

    createFirstIn({FileComputerList, FileExchange});
    actStatusReport = NewAction("actStatusReport", t("Report..."), t("Build an HTML report of the monitored servers"));
    connect(actStatusReport, &QAction::triggered, this, Guarded(this, [this] { actStatusReportExecute(); }));
    actPreferences = NewAction("actPreferences", t("Preferences"));
    connect(actPreferences, &QAction::triggered, this, Guarded(this, [this] { ShowPreferencesDialog(); }));
    actExit = NewAction("actExit", t("Exit"));
    connect(actExit, &QAction::triggered, this, Guarded(this, [this] { CloseMainForm(); }));

    createFirstIn({ComputerAdd, ComputerEdit, ComputerDelete, ComputerCheck, ComputerGroups, ComputerUpdate,
                   ComputerListKeys, LogExport, LogCopy, LogClear});

    actToggleRailMode =
        NewAction("actToggleRailMode", t("Expanded sidebar"), t("Show the sidebar expanded, with section names"));
    actToggleRailMode->setCheckable(true);
    connect(actToggleRailMode, &QAction::triggered, this,
            Guarded(this,
                    [this]
                    {
                        FreezeShell();
                        const bool expanded = ShellManager().RailMode() != TShellRailMode::srmExpanded;
                        ShellManager().SetRailMode(expanded ? TShellRailMode::srmExpanded : TShellRailMode::srmCompact);
                        FSidebar->SetOpened(expanded);
                        ThawShell();
                    }));
    actToggleComputerList = NewAction("actToggleComputerList", t("Computer list"), t("Show or hide the computer list"));
    actToggleComputerList->setCheckable(true);
    connect(actToggleComputerList, &QAction::triggered, this,
            Guarded(this,
                    [this]
                    {
                        UpdateComputerListPane();
                        SaveLayout();
                    }));
    actToggleInspector = NewAction("actToggleInspector", t("Inspector"), t("Show or hide the inspector"));
    actToggleInspector->setCheckable(true);
    // A menu shows its check mark: a checked item with an image shows the image in a sunken box instead.
    actToggleInspector->setIconVisibleInMenu(false);
    actToggleInspector->setIcon(FIcons->Icon(QStringLiteral("inspector")));
    // The command bars' button; its icon and hint follow the dock.
    actInspectorPane = NewAction("actInspectorPane", t("Inspector"), t("Show the inspector"));
    actInspectorPane->setIcon(FIcons->Icon(QStringLiteral("panel-right-expand-20-regular")));
    for (QAction* inspector : {actToggleInspector, actInspectorPane})
        connect(inspector, &QAction::triggered, this,
                Guarded(this,
                        [this]
                        {
                            if (!InspectorDockAvailable())
                                return;
                            FInspectorController->Toggle();
                            SaveLayout();
                        }));

    for (int i = 0; i < ShellSectionCount; ++i)
    {
        QAction* show = NewAction(SectionActionNames[i], t(SectionCaptions[i]));
        show->setData(i);
        connect(show, &QAction::triggered, this, Guarded(this, [this, i] { ShowSection(TShellSection(i)); }));
        FSectionActions[size_t(i)] = show;
        QAction* toggle = NewAction(ToggleActionNames[i], t(SectionCaptions[i]));
        toggle->setCheckable(true);
        toggle->setData(i);
        connect(toggle, &QAction::triggered, this,
                Guarded(this,
                        [this, i, toggle]
                        {
                            ShellManager().SetSectionVisible(TShellSection(i), toggle->isChecked());
                            ApplyVisibleSections();
                        }));
        FToggleSectionActions[size_t(i)] = toggle;
    }

    createFirstIn({});
    CreateGraphActions();
    addActions(findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly));
}

void TVantorForm::CreateMenus()
{
    const auto t = [this](const char* text) { return TrackedText(text); };
    const auto menu = [this](const char* name, const QString& caption)
    {
        QMenu* created = menuBar()->addMenu(caption);
        created->setObjectName(QString::fromLatin1(name));
        return created;
    };
    using namespace FeaturePlaces;
    QMenu* file = menu("mnFile", t("&File"));
    file->addActions(Placed(FileComputerList));
    file->addSeparator();
    file->addActions(Placed(FileExchange));
    file->addSeparator();
    file->addAction(actStatusReport);
    file->addSeparator();
    file->addAction(actPreferences);
    FLanguageMenu = file->addMenu(t("Language"));
    FLanguageMenu->setObjectName(QStringLiteral("mnChangeLang"));
    file->addSeparator();
    file->addAction(actExit);

    QMenu* computers = menu("mnComputers", t("&Computers"));
    for (const char* group : {ComputerAdd, ComputerEdit, ComputerDelete, ComputerCheck, ComputerGroups})
    {
        computers->addActions(Placed(group));
        computers->addSeparator();
    }
    computers->addActions(Placed(ComputerUpdate));

    QMenu* servers = menu("Servers1", t("Servers"));
    QMenu* users = menu("Users1", t("Users"));
    QMenu* processes = menu("Processes1", t("Processes"));
    FLiveActions->FillMenus(servers, users, processes);
    // The log tree's popup is the Log menu again, item for item.
    const auto fillLog = [&](QMenu* target, const char* copyName)
    {
        target->addActions(Placed(LogExport));
        QMenu* copy = target->addMenu(t("Copy"));
        copy->setObjectName(QString::fromLatin1(copyName));
        copy->addActions(Placed(LogCopy));
        target->addSeparator();
        target->addActions(Placed(LogClear));
    };
    QMenu* log = menu("mnLog", t("&Log"));
    fillLog(log, "mnLogCopy");
    FLogPopup = new QMenu(this);
    FLogPopup->setObjectName(QStringLiteral("pmLog"));
    fillLog(FLogPopup, "pmLogCopy");
    connect(FLogPopup, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
    FSections[0].TopMenu = servers;
    FSections[1].TopMenu = users;
    FSections[2].TopMenu = processes;
    FSections[3].TopMenu = log;

    QMenu* view = menu("mnView", t("&View"));
    view->addActions(Placed(ViewPalette));
    view->addSeparator();
    view->addActions({actToggleRailMode, actToggleComputerList, actToggleInspector});
    view->addSeparator();
    for (QAction* toggle : FToggleSectionActions)
        view->addAction(toggle);
    view->addSeparator();
    FAppearanceMenu = view->addMenu(t("Appearance"));
    FAppearanceMenu->setObjectName(QStringLiteral("mnAppearance"));
    CreateGraphMenus(view);

    FToolsMenu = menu("mnTools", t("&Tools"));

    QMenu* help = menu("mnHelp", t("&Help"));
    help->addActions(Placed(HelpOnline));
    help->addSeparator();
    help->addActions(Placed(HelpPages));
    help->addActions(Placed(HelpUpdates));
    help->addSeparator();
    help->addActions(Placed(HelpAbout));

    FComputerPopup = new QMenu(this);
    FComputerPopup->setObjectName(QStringLiteral("pmTreeComputerList"));
    for (const char* group : {ComputerAdd, ComputerEdit, ComputerDelete})
    {
        FComputerPopup->addActions(Placed(group));
        FComputerPopup->addSeparator();
    }
    FComputerToolsMenu = FComputerPopup->addMenu(t("Tools"));
    FComputerToolsMenu->setObjectName(QStringLiteral("mnComputerListTools"));
    FComputerPopup->addSeparator();
    FComputerPopup->addActions(Placed(ComputerCheck));
    FComputerPopup->addSeparator();
    FComputerPopup->addActions(Placed(ComputerUpdate));

    for (int i = 0; i < LiveSectionCount; ++i)
        FLiveToolsMenus[size_t(i)] = FLiveActions->ToolsMenu(TShellSection(i));
}

void TVantorForm::CreateTools()
{
    TShellTools::THost host;
    host.LiveController = [this] { return FVantor.get(); };
    host.ComputerList = [this] { return FComputerListController.get(); };
    host.LastSection = [] { return ShellManager().LastSection(); };
    host.ComputerTree = FComputerTree;
    host.LiveTrees = {FLiveTrees[0], FLiveTrees[1], FLiveTrees[2]};
    std::array<QMenu*, 3> popups{};
    for (int i = 0; i < LiveSectionCount; ++i)
        popups[size_t(i)] = FLiveActions->Popup(TShellSection(i));
    try
    {
        FTools = std::make_unique<TShellTools>(this, host, DatabasePath, DefaultDir + QStringLiteral("commands.sql"),
                                               FToolsMenu, FComputerPopup, FComputerToolsMenu, popups, FLiveToolsMenus);
        // The tools show the window's own icons, in the collection's order.
        auto* toolImages = new TVirtualImageList(this);
        toolImages->SetImageCollection(FIcons);
        for (int i = 0; i < FIcons->Count(); ++i)
            toolImages->Add(FIcons->NameAt(i));
        FTools->Manager()->SetImageList(toolImages);
        FPaletteCommands = std::make_shared<TCommandPaletteSource>(FTools->Manager(), [this](const TCommand& command)
                                                                   { return FTools->UnavailableReason(command); });
        GetPaletteManager().OnApplied = [this](TOptionsManagerBase*) { PaletteOptionsApplied(); };
        PaletteOptionsApplied();
    }
    catch (const std::exception& error)
    {
        // The window runs on without tools; the database is left as it is.
        FToolsMenu->menuAction()->setVisible(false);
        FComputerToolsMenu->menuAction()->setVisible(false);
        for (QMenu* tools : FLiveToolsMenus)
            tools->menuAction()->setVisible(false);
        const QString text = Format(TLangChanger::T(QStringLiteral("The user tools could not be loaded: %s")),
                                    {ExceptionMessage(error)});
        // An unwritable data folder is told once, with the tools among what is not kept.
        if (!FDataFolderProblemTold)
            AddStartupProblem(text);
    }
}

void TVantorForm::CreatePaletteSources()
{
    for (const auto& [name, category] : ShellCategories)
        if (auto* action = findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly))
            action->setProperty(PaletteCategoryProperty, QString::fromLatin1(category));
    for (const auto& [name, category] : MenuCategories)
        if (auto* top = menuBar()->findChild<QMenu*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly))
            SetPaletteCategory(top, QString::fromLatin1(category));
    // Every command of the window: the actions it owns, and those of the live lists.
    QList<QAction*> actions;
    for (QAction* action : findChildren<QAction*>())
        if (action->objectName().startsWith(QStringLiteral("act"), Qt::CaseInsensitive))
            actions << action;
    // Made before the window is translated, so the captions recorded are the English ones.
    FPaletteActions = std::make_shared<TActionPaletteSource>(actions, [this] { UpdateActions(); });
}

void TVantorForm::PaletteOptionsApplied()
{
    const bool shown = GetPaletteManager().GetOptions().ShowSidebarButton;
    const auto apply = [this, shown]
    {
        if (TFluentSidebarItem* item = FSidebar->FindItemByTag(CommandPaletteRailTag))
            item->SetVisible(shown);
    };
    // The options may be applied from another thread.
    if (QThread::currentThread() == thread())
        apply();
    else
        RunOnMain(this, apply);
}

void TVantorForm::CreateFeatureAction(const TFeatureAction& definition)
{
    const QString caption = QString::fromLatin1(definition.Caption);
    QAction* action = NewAction(definition.Id, TLangChanger::T(caption));
    // The English texts, for a switch of language; without a hint of its own the action shows its caption's.
    action->setProperty(SourceTextProperty, caption);
    if (definition.Hint)
    {
        const QString hint = QString::fromLatin1(definition.Hint);
        action->setToolTip(TLangChanger::T(hint));
        action->setProperty(SourceHintProperty, hint);
    }
    action->setProperty(PaletteCategoryProperty, QString::fromLatin1(definition.Category));
    if (definition.Scope != TFeatureScope::fsWindow)
    {
        action->setProperty(FeatureScopeProperty, int(definition.Scope));
        action->setEnabled(false);
    }
    if (definition.Enabled)
        FFeatureRules.emplace_back(action, definition.Enabled);
    // The rail shows the image by name in its own tint; menus show the command without one.
    if (definition.Icon)
        action->setProperty(FeatureIconProperty, QString::fromLatin1(definition.Icon));
    if (definition.Shortcut)
        action->setShortcut(QKeySequence(QString::fromLatin1(definition.Shortcut)));
    action->setProperty(FeatureRailTagProperty, definition.RailTag);
    for (const char* place : definition.Places)
        FPlacedActions[QString::fromLatin1(place)] << action;
    action->setCheckable(definition.Checkable);
    connect(action, &QAction::triggered, this,
            Guarded(this, [this, definition, action] { RunFeatureAction(definition, action); }));
}

void TVantorForm::RunFeatureAction(const TFeatureAction& action, QAction* source)
{
    if (!action.Run)
        return;
    TFeatureCall call;
    call.Window = this;
    call.Action = source;
    call.RefreshTitle = [this] { SetApplicationTitle(); };
    if (action.Scope != TFeatureScope::fsWindow)
    {
        // Rows are what the live view has selected; without it there are none.
        if (!FVantor)
            return;
        if (action.Scope == TFeatureScope::fsSelectedServers)
            call.Servers = FVantor->Selection()->SelectedServerNames();
        else if (const QList<TSessionTarget> sessions = FVantor->Selection()->SelectedSessions(); !sessions.isEmpty())
        {
            call.Servers = {sessions.first().ServerName};
            call.User = sessions.first().UserName;
        }
        if (call.Servers.isEmpty())
            return;
    }
    action.Run(call);
}

std::vector<TPaletteEntry> TVantorForm::PaletteEntries() const
{
    std::vector<TPaletteEntry> collected = CollectPaletteEntries({FPaletteActions, FPaletteCommands});

    QStringList menuKeys;
    QWidget* tree = FTools ? FTools->ActiveListTree() : nullptr;
    if (tree && tree == FComputerTree)
        CollectMenuKeys(FComputerPopup, menuKeys);
    for (int i = 0; i < LiveSectionCount; ++i)
        if (tree && tree == FLiveTrees[size_t(i)])
            CollectMenuKeys(FLiveActions->Popup(TShellSection(i)), menuKeys);

    const QString own = QStringLiteral("action:actCommandPalette");
    const QString ownRail = QStringLiteral("action:actCommandPaletteSidebar");
    std::vector<TPaletteEntry> entries;
    entries.reserve(collected.size());
    for (TPaletteEntry& entry : collected)
    {
        if (entry.Key == own || entry.Key == ownRail)
            continue;
        const int position = int(menuKeys.indexOf(entry.Key));
        entry.InContextMenu = entry.Kind == TPaletteEntryKind::pekAction && position >= 0;
        entry.MenuOrder = position;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void TVantorForm::ShowPalette()
{
    if (!FTools)
        return;
    FTools->ClearToolsMenu();
    const TToolsTarget target = FTools->BuildTarget();
    std::vector<TPaletteEntry> entries = PaletteEntries();
    QWidget* tree = FTools->ActiveListTree();

    QPointer<QWidget> focused = QApplication::focusWidget();
    ShowCommandPalette(this, std::move(entries), tree != nullptr, target.Level,
                       [focused](const TPaletteEntry& entry)
                       {
                           if (focused && focused->isVisible() && focused->isEnabled())
                               focused->setFocus();
                           if (entry.Run)
                               entry.Run();
                       });
}

void TVantorForm::CreateRail()
{
    FSidebar = new TFluentSidebar(this);
    FSidebar->setObjectName(QStringLiteral("sidebarMain"));
    FSidebar->SetOpenedWidth(180);
    FSidebar->SetUseAnimation(false);
    FSidebar->SetUseSelectedIcon(false);
    FSidebar->SetImageCollection(FIcons);
    FSidebar->BeginUpdate();
    for (int i = 0; i < ShellSectionCount; ++i)
    {
        TFluentSidebarItem* item = FSidebar->Items().AddSection(QString(), -1, FSectionActions[size_t(i)]);
        item->SetImageName(QString::fromLatin1(SectionIcons[i]));
        item->SetTag(i);
    }
    for (QAction* command : Placed(FeaturePlaces::Rail))
    {
        TFluentSidebarItem* item = FSidebar->Items().AddCommand(QString(), -1, command);
        item->SetImageName(command->property(FeatureIconProperty).toString());
        item->SetTag(command->property(FeatureRailTagProperty).toInt());
    }
    TFluentSidebarItem* preferences = FSidebar->Items().AddCommand(QString(), -1, actPreferences);
    preferences->SetImageName(QStringLiteral("settings"));
    preferences->SetTag(PreferencesTag);
    FSidebar->EndUpdate();
    FSidebar->OnOpenedChanged = [this](TFluentSidebar*) { SidebarOpenedChanged(); };
}

void TVantorForm::CreateWorkArea()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlMain"));
    auto* content = new QWidget(central);
    content->setObjectName(QStringLiteral("pnlContent"));
    auto* workArea = new QWidget(content);
    workArea->setObjectName(QStringLiteral("pnlWorkArea"));

    FLeftPane = new QWidget(workArea);
    FLeftPane->setObjectName(QStringLiteral("pnlLeft"));
    FComputerFilter = new QLineEdit(FLeftPane);
    FComputerFilter->setObjectName(QStringLiteral("edComputerFilter"));
    FComputerFilter->setClearButtonEnabled(true);
    FComputerFilter->setPlaceholderText(TLangChanger::T(QStringLiteral("Filter computers")));
    FComputerTree = new TListTree(FLeftPane);
    FComputerTree->setObjectName(QStringLiteral("vstComputerList"));
    FComputerTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list's own keys (Ins, Del) act only while it has the focus: elsewhere they belong to the focused control
    // (an edit box, a live list), which must not add or delete computers.
    for (QAction* key : Placed(FeaturePlaces::ComputerListKeys))
    {
        key->setShortcutContext(Qt::WidgetShortcut);
        FComputerTree->addAction(key);
    }
    connect(FComputerTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { FComputerPopup->popup(FComputerTree->viewport()->mapToGlobal(at)); });
    FComputerTree->OnAfterPaint = [this](QPainter& painter) { PaintEmptyComputerListHint(painter); };
    auto* leftLayout = new QVBoxLayout(FLeftPane);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(FComputerFilter);
    leftLayout->addWidget(FComputerTree, 1);

    FCardWorkspace = new QStackedWidget(workArea);
    FCardWorkspace->setObjectName(QStringLiteral("cardWorkspace"));
    // A stack is as wide as its widest page wants; the log page's tool row would squeeze the
    // computer-list pane of the live sections. Pages narrower than their wish are clipped instead.
    FCardWorkspace->setMinimumWidth(ScaleFromDesign(CardWorkspaceMinWidth, logicalDpiX()));
    for (int i = 0; i < ShellSectionCount; ++i)
    {
        auto* card = new QWidget(FCardWorkspace);
        card->setObjectName(QString::fromLatin1(CardNames[i]));
        auto* layout = new QVBoxLayout(card);
        layout->setContentsMargins(0, 0, 0, 0);
        FCardWorkspace->addWidget(card);
        FSections[size_t(i)].Card = card;
    }
    FLogViewerFrame = new TLoggingViewerFrame(FSections[3].Card);
    FSections[3].Card->layout()->addWidget(FLogViewerFrame);
    delete FLogViewerFrame->PopupMenu();
    FLogViewerFrame->SetPopupMenu(FLogPopup);

    FSplitterV = new QSplitter(Qt::Horizontal, workArea);
    FSplitterV->setObjectName(QStringLiteral("SplitterV"));
    FSplitterV->setHandleWidth(8);
    FSplitterV->setChildrenCollapsible(false);
    FSplitterV->addWidget(FLeftPane);
    FSplitterV->addWidget(FCardWorkspace);
    FSplitterV->setStretchFactor(1, 1);
    FLayoutSaveTimer = new QTimer(this);
    FLayoutSaveTimer->setObjectName(QStringLiteral("tmrLayoutSave"));
    FLayoutSaveTimer->setSingleShot(true);
    FLayoutSaveTimer->setInterval(LayoutSaveDelayMs);
    connect(FLayoutSaveTimer, &QTimer::timeout, this, [this] { SaveLayout(); });
    connect(FSplitterV, &QSplitter::splitterMoved, this,
            [this]
            {
                FPaneWanted = FLeftPane->width();
                FLayoutSaveTimer->start();
            });
    auto* workLayout = new QVBoxLayout(workArea);
    workLayout->setContentsMargins(0, 0, 0, 0);
    workLayout->addWidget(FSplitterV, 1);

    // The inspector dock right of the lists, its width dragged with the splitter.
    auto* splitterInspector = new TFittingSplitter(Qt::Horizontal, content);
    splitterInspector->OnResized = [this] { FitPaneWidths(); };
    FSplitterInspector = splitterInspector;
    FSplitterInspector->setObjectName(QStringLiteral("SplitterInspector"));
    FSplitterInspector->setHandleWidth(8);
    FSplitterInspector->setChildrenCollapsible(false);
    FInspector = new QWidget(FSplitterInspector);
    FInspector->setObjectName(QStringLiteral("pnlInspector"));
    FSplitterInspector->addWidget(workArea);
    FSplitterInspector->addWidget(FInspector);
    FSplitterInspector->setStretchFactor(0, 1);
    FSplitterInspector->setStretchFactor(1, 0);
    FInspector->hide();
    connect(FSplitterInspector, &QSplitter::splitterMoved, this,
            [this]
            {
                FDockWanted = FInspector->width();
                FLayoutSaveTimer->start();
            });
    auto* contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(8, 8, 8, 0);
    contentLayout->addWidget(FSplitterInspector, 1);

    auto* mainLayout = new QHBoxLayout(central);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(FSidebar);
    mainLayout->addWidget(content, 1);
    setCentralWidget(central);

    for (int i = 0; i < 2; ++i)
    {
        FStatusPanels[i] = new QLabel(statusBar());
        FStatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    }
    FStatusPanels[0]->setMinimumWidth(600);
    MarkNoticeLine(FStatusPanels[0]); // exports and changes say there that they are done
    FStatusPanels[1]->setMinimumWidth(200);
    FStatusPanels[1]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusBar()->addWidget(FStatusPanels[0], 1);
    statusBar()->addPermanentWidget(FStatusPanels[1]);
}

void TVantorForm::CreateCommandBars()
{
    // The live bars carry the live-list commands; a button without one (cards, charts) stays hidden.
    TSectionBarSetup setup;
    setup.Images = FIcons;
    setup.ToggleComputerList = actToggleComputerList;
    setup.ToggleInspector = actInspectorPane;

    TWTSServersCommands serverCommands = FLiveActions->ServersCommands();
    serverCommands.GraphsMenu = FGraphController->GraphsMenuFor(TShellEntitySection::shServers);
    TWTSUsersCommands userCommands = FLiveActions->UsersCommands();
    userCommands.GraphsMenu = FGraphController->GraphsMenuFor(TShellEntitySection::shUsers);
    TWTSProcessesCommands processCommands = FLiveActions->ProcessesCommands();
    processCommands.GraphsMenu = FGraphController->GraphsMenuFor(TShellEntitySection::shProcesses);
    auto* servers = new TWTSServersCommandBar(FSections[0].Card);
    servers->Initialize(setup, serverCommands);
    auto* users = new TWTSUsersCommandBar(FSections[1].Card);
    users->Initialize(setup, userCommands);
    auto* processes = new TWTSProcessesCommandBar(FSections[2].Card);
    processes->Initialize(setup, processCommands);
    auto* log = new TWTSLogCommandBar(FSections[3].Card);
    TWTSLogCommands logCommands;
    // The bar's buttons show the first command of their place.
    logCommands.Clear = Placed(FeaturePlaces::LogClear).value(0);
    logCommands.ExportList = Placed(FeaturePlaces::LogExport).value(0);
    logCommands.CopyRows = Placed(FeaturePlaces::LogCopy);
    log->Initialize(setup, logCommands);

    const std::array<TSectionCommandBar*, ShellSectionCount> bars = {servers, users, processes, log};
    for (int i = 0; i < ShellSectionCount; ++i)
    {
        FSections[size_t(i)].Bar = bars[size_t(i)];
        qobject_cast<QVBoxLayout*>(FSections[size_t(i)].Card->layout())->insertWidget(0, bars[size_t(i)]);
    }
}

void TVantorForm::CreateKPIBands()
{
    // The band below each live list, where the summary cards go; the card bands show it when their
    // options and cards say so.
    std::array<TSectionCardBands::THost, LiveSectionCount> hosts{};
    for (int i = 0; i < LiveSectionCount; ++i)
    {
        TSectionCardBand& band = FKPIBands[size_t(i)];
        // The chart pane keeps its stored height and the band its cards' height through every resize (the
        // first one included, when the splitter would otherwise share out its first real height in
        // proportion); the list takes the rest.
        auto* splitter = new TFittingSplitter(Qt::Vertical, FSections[size_t(i)].Card);
        splitter->OnResized = [this, i] { FitSection(i); };
        band.Splitter = splitter;
        band.Splitter->setObjectName(QString::fromLatin1(KPISplitterNames[i]));
        band.Splitter->setChildrenCollapsible(false);
        band.Panel = new QWidget(band.Splitter);
        band.Panel->setObjectName(QString::fromLatin1(KPIPanelNames[i]));
        band.Panel->setMinimumHeight(KPIBandMinHeight);
        band.Panel->setMaximumHeight(KPIBandMaxHeight);
        band.Splitter->addWidget(band.Panel);
        band.Panel->hide();
        const auto section = TShellSection(i);
        // "Summary cards" goes before "Charts" (which is before "Columns") in the section's menu.
        QMenu* charts = FSectionChartMenus[size_t(i)];
        QMenu* columns = FLiveActions->ColumnsMenu(section);
        QAction* before = charts ? charts->menuAction() : (columns ? columns->menuAction() : nullptr);
        hosts[size_t(i)] = {band.Panel, band.Splitter, FSections[size_t(i)].TopMenu, before,
                            FSections[size_t(i)].Bar ? FSections[size_t(i)].Bar->Button("tbCards") : nullptr};
    }
    FCardBands = std::make_unique<TSectionCardBands>(this, hosts, GraphManagerInstance().TimeWindowMinutes());
    FCardBands->ServerList = [this]() -> const TWTServerList* { return FVantor ? FVantor->ServerList() : nullptr; };
    FCardBands->IsMinimized = [this] { return isMinimized(); };
    FCardBands->OnBandHeightApplied = [this](int section) { FitSection(section); };
    // A new chart time window is the cards' window too.
    GraphManagerInstance().OnApplied = [this](TOptionsManagerBase*)
    {
        if (FCardBands)
            FCardBands->SetWindowMinutes(GraphManagerInstance().TimeWindowMinutes());
    };
}

void TVantorForm::SetupSectionBodies()
{
    for (int i = 0; i < LiveSectionCount; ++i)
    {
        TSectionBody& body = FBodies[size_t(i)];
        body.MainPanel = new QWidget(FSections[size_t(i)].Card);
        body.MainPanel->setObjectName(QString::fromLatin1(MainPanelNames[i]));
        body.MainPanel->setProperty("sectionTag", i);
        auto* layout = new QVBoxLayout(body.MainPanel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(FKPIBands[size_t(i)].Splitter);
        FSections[size_t(i)].Card->layout()->addWidget(body.MainPanel);
    }
}

void TVantorForm::SetSectionTree(int section, QWidget* tree)
{
    // The list tree sits on top of its card band and never gets lower than its minimum.
    TSectionBody& body = FBodies[size_t(section)];
    body.Tree = tree;
    tree->setMinimumHeight(TreeMinHeight);
    QSplitter* splitter = FKPIBands[size_t(section)].Splitter;
    splitter->insertWidget(0, tree);
    splitter->setStretchFactor(0, 1);
}

void TVantorForm::CreateLiveTrees()
{
    for (int i = 0; i < LiveSectionCount; ++i)
    {
        auto* tree = new TListTree(FBodies[size_t(i)].MainPanel);
        tree->setObjectName(QString::fromLatin1(LiveTreeNames[i]));
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        const auto section = TShellSection(i);
        connect(tree, &QWidget::customContextMenuRequested, this,
                [this, tree, section](const QPoint& at)
                {
                    FLiveActions->UpdateActions();
                    FLiveActions->Popup(section)->popup(tree->viewport()->mapToGlobal(at));
                });
        // The keyboard's way to the same menu, at the focused row.
        auto* menuKey = new QAction(tree);
        menuKey->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
        menuKey->setShortcutContext(Qt::WidgetShortcut);
        tree->addAction(menuKey);
        connect(menuKey, &QAction::triggered, tree,
                [tree]
                {
                    const QRect row = tree->visualRect(tree->currentIndex());
                    const QRect shown = row.intersected(tree->viewport()->rect());
                    emit tree->customContextMenuRequested(shown.isEmpty() ? QPoint(8, 8) : shown.center());
                });
        tree->OnAfterPaint = [this, section](QPainter& painter) { PaintEmptyListHint(section, painter); };
        connect(tree, &QAbstractItemView::doubleClicked, this, Guarded(this, [this, tree] { ShowDetailsFor(tree); }));
        // A header click and a restored column layout both sort the list's model through the view.
        tree->setSortingEnabled(true);
        tree->header()->setResizeContentsPrecision(LiveFitRows);
        FLiveTrees[size_t(i)] = tree;
        SetSectionTree(i, tree);
    }
}

void TVantorForm::CreateLiveView()
{
    FVantor = std::make_unique<TWTSController>(FLiveTrees[0], FLiveTrees[1], FLiveTrees[2], LiveUpdateThreads,
                                               LiveFirstUpdateInterval, FIcons, SchedulerFactory());
    FVantor->SetArrivalGatherMs(LiveArrivalGatherMs);
    // The stored column layouts go to the live models, so the column controller follows the live view.
    TColumnsControllerTables tables{ServerColumnTable(), UserColumnTable(), ProcessColumnTable(), LogColumnTable()};
    FColumnsController = std::make_unique<TColumnsController>(FLiveTrees[0], FLiveTrees[1], FLiveTrees[2],
                                                              FLogViewerFrame->Tree(), std::move(tables));
    FColumnsController->Initialize();
    FColumnsController->InitializeMenus(FLiveActions->ColumnsMenu(TShellSection::shServers),
                                        FLiveActions->ColumnsMenu(TShellSection::shUsers),
                                        FLiveActions->ColumnsMenu(TShellSection::shProcesses));
    FVantor->ReapplyMainColumnFlags();
    FColumnsController->OnColumnsApplied = [this](TColumnsController*)
    {
        if (FVantor)
            FVantor->ReapplyMainColumnFlags();
    };

    if (SettingsManager().Storage())
        FVantor->LoadFromStorage(*SettingsManager().Storage());
    ApplyLiveViewOptions();
    ApplyLiveChartOptions();
    WTSGraphManagerInstance().OnApplied = [this](TOptionsManagerBase*) { ApplyLiveChartOptions(); };
    FVantor->OnUpdated = [this](TWTSController*) { DataArrived(); };
    FVantor->ActionDispatcher()->SetDialogs(LiveDialogs());
    // Failures are reported on the main thread; the panel may be gone by then.
    FVantor->ActionDispatcher()->SetOnActionFailed(
        [panel = QPointer<QLabel>(FStatusPanels[0])](const TLangText& text)
        {
            if (panel)
                ShowLangText(panel, text);
        });
    // An action that ran says so at once and its server is read again, instead of both waiting for the
    // next refresh.
    FVantor->ActionDispatcher()->SetOnActionFinished(
        [window = QPointer<TVantorForm>(this), panel = QPointer<QLabel>(FStatusPanels[0])](const QString& serverName,
                                                                                           const TLangText& text)
        {
            if (panel && !text.IsEmpty())
                ShowLangText(panel, text);
            if (window && !window->FClosing && window->FVantor && !serverName.isEmpty())
                window->FVantor->ForceUpdate(serverName);
        });
    FVantor->InitializeFilters(DatabasePath, DefaultDir + QStringLiteral("filter_presets.sql"));
}

void TVantorForm::ApplyLiveViewOptions()
{
    if (!FVantor)
        return;
    const TWTSOptions& options = FVantor->Options();
    FVantor->SetUpdateInterval(int32_t(options.AutoRefreshInterval));
    if (FVantor->Scheduler())
        FVantor->Scheduler()->SetOperationTimeout(int32_t(options.OperationTimeout * 1000));
    if (FCardBands)
        FCardBands->SetSampleInterval(FVantor->UpdateInterval());
}

void TVantorForm::ApplyLiveChartOptions()
{
    if (!FVantor)
        return;
    const TWTSGraphOptions options = WTSGraphManagerInstance().GetOptions();
    FVantor->UpdateCollectUncheckedData(options.CollectUncheckedUserData, options.CollectUncheckedProcessData);
    FVantor->SetAutoCheckUsers(options.AutoCheckUsers);
    FVantor->SetShowSeriesIcon(options.ShowSeriesIcon);
}

void TVantorForm::DataArrived()
{
    FitLiveColumnsOnce();
    if (FCardBands)
        FCardBands->DataArrived();
    ShowLangText(FStatusPanels[1],
                 TLangText("Updated %s", {QLocale().toString(QTime::currentTime(), QLocale::LongFormat)}));
    if (FVantor)
    {
        const int32_t counts[] = {FVantor->CountServers(), FVantor->CountUsers(), FVantor->CountProcesses()};
        for (int i = 0; i < LiveSectionCount; ++i)
            if (TFluentSidebarItem* item = FSidebar->FindItemByTag(i))
                item->SetAccessoryText(QString::number(counts[i]));
    }
    if (FFilterUI)
        FFilterUI->UpdateAllStatuses();
    if (FGraphController)
        FGraphController->HandleDataArrived();
    if (FInspectorController)
        FInspectorController->DataArrived();
}

void TVantorForm::SetupInspectorDock()
{
    TInspectorShell shell;
    shell.InspectorVisible = [] { return ShellManager().InspectorVisible(); };
    shell.SetInspectorVisible = [](bool visible) { ShellManager().SetInspectorVisible(visible); };
    shell.InspectorWidthDIP = [] { return ShellManager().InspectorWidthDIP(); };
    shell.SectionFolded = [](TInspectorFoldKey key) { return ShellManager().SectionFolded(key); };
    shell.FoldSection = [](TInspectorFoldKey key, bool folded) { ShellManager().FoldSection(key, folded); };
    shell.LastSection = [] { return int(ShellManager().LastSection()); };
    FInspectorController = new TWTSInspectorUIController(this, FInspector, FSplitterInspector, std::move(shell));
    for (int i = 0; i < LiveSectionCount; ++i)
        FInspectorController->AddSection(i, FLiveTrees[size_t(i)]);
    FInspectorController->OnFetchReadings = [this](TWTSKPIScope scope)
    {
        TWTSKPIAdapter* adapter = FCardBands ? FCardBands->Adapter() : nullptr;
        return adapter ? adapter->Readings(scope) : QList<TWTSKPIReading>();
    };
    FInspectorController->OnMetricPicked = [this](TWTSInspectorFrame*, TEntityType type, const QString& metric)
    {
        if (FGraphController)
            FGraphController->ShowMetric(type, metric);
    };
    // The directory page's "Preferences" opens the page with the directory option.
    FInspectorController->OnOpenSettings = [this](QObject*)
    { RunOnMain(this, [this] { ShowPreferencesDialog(ppNetwork); }); };
    GetDirectoryManager().OnApplied = [this](TOptionsManagerBase*)
    {
        if (FInspectorController)
            FInspectorController->DirectoryOptionsChanged();
    };
    FInspectorController->OnDockVisibleChanged = [this]
    {
        InspectorDockChanged();
        FitPaneWidths();
    };
    FInspectorController->Initialize();
    InspectorDockChanged();
}

bool TVantorForm::InspectorDockAvailable() const
{
    return FInspectorController && TWTSInspectorUIController::HasDock(int(ShellManager().LastSection()));
}

void TVantorForm::InspectorDockChanged()
{
    const bool available = InspectorDockAvailable();
    const bool visible = available && FInspectorController->IsVisible();
    actToggleInspector->setEnabled(available);
    actToggleInspector->setChecked(visible);
    actInspectorPane->setEnabled(available);
    // Both images are drawn in the text colour of the style in use.
    actToggleInspector->setIcon(FIcons->Icon(QStringLiteral("inspector")));
    actInspectorPane->setIcon(FIcons->Icon(visible ? QStringLiteral("panel-right-contract-20-regular")
                                                   : QStringLiteral("panel-right-expand-20-regular")));
    const QString hint = visible ? TLangChanger::T(QStringLiteral("Hide the inspector"))
                                 : TLangChanger::T(QStringLiteral("Show the inspector"));
    actInspectorPane->setToolTip(hint);
    FLiveActions->Action("actShowDetails")->setVisible(!visible);
}

void TVantorForm::ShowDetailsFor(TListTree* tree)
{
    const bool listTree = tree && std::find(FLiveTrees.begin(), FLiveTrees.end(), tree) != FLiveTrees.end();
    if (!listTree || !tree->currentIndex().isValid() || !InspectorDockAvailable())
        return;
    FInspectorController->SetVisible(true);
    SaveLayout();
}

void TVantorForm::FitLiveColumnsOnce()
{
    // A first run has no stored layout: the columns fit the first rows that arrive, once per list.
    if (!FColumnsController)
        return;
    const TColumnSettings* settings[] = {&FColumnsController->ServersColumnSettings(),
                                         &FColumnsController->UsersColumnSettings(),
                                         &FColumnsController->ProcessesColumnSettings()};
    for (int i = 0; i < LiveSectionCount; ++i)
    {
        TListTree* tree = FLiveTrees[size_t(i)];
        if (FColumnsFitted[size_t(i)] || !tree->model() || tree->model()->rowCount() == 0)
            continue;
        FColumnsFitted[size_t(i)] = true;
        // Which rows the fit measures depends on which servers answered first; a long name among them elides
        // rather than push the numbers out of view.
        if (AutoFitIfNeeded(*settings[i], tree))
            CapTextColumns(tree, ScaleFromDesign(FirstFitTextColumnMaxWidth, logicalDpiX()));
    }
}

void TVantorForm::PaintEmptyListHint(TShellSection section, QPainter& painter)
{
    const TListTree* tree = SectionTree(section);
    if (!FVantor || !tree || !tree->model() || tree->model()->rowCount() > 0)
        return;
    const TLiveListModel* models[] = {FVantor->ServersModel(), FVantor->UsersModel(), FVantor->ProcessesModel()};
    const TLiveListModel* model = models[int(section)];
    const bool filtered = model && model->TotalCount() > 0;
    DrawEmptyTreeText(tree, painter,
                      TLangChanger::T(filtered ? QStringLiteral("Nothing matches the filter")
                                               : QString::fromLatin1(EmptyListHints[int(section)])));
}

void TVantorForm::PaintEmptyComputerListHint(QPainter& painter)
{
    // Only a list without any computer or group: one whose rows the filter box hides is not empty.
    if (FComputerTree->Model()->RootNodeCount() == 0)
        DrawEmptyTreeText(FComputerTree, painter,
                          TLangChanger::T(QStringLiteral("Add a computer to start monitoring")));
}

TListTree* TVantorForm::SectionTree(TShellSection section) const
{
    return IsLiveSection(section) ? FLiveTrees[size_t(section)] : nullptr;
}

TShellSection TVantorForm::ActiveSection() const
{
    for (int i = 0; i < ShellSectionCount; ++i)
        if (FSections[size_t(i)].Card == FCardWorkspace->currentWidget())
            return TShellSection(i);
    return TShellSection::shLog;
}

bool TVantorForm::IsSectionVisible(TShellSection section) const
{
    return ShellManager().IsSectionVisible(section);
}

void TVantorForm::CreateFilterBars()
{
    // One filter bar at the top of each live section's body, above its list.
    FFilterUI =
        std::make_unique<TWTSFilterUIController>(this, FVantor.get(), FBodies[2].MainPanel, FBodies[1].MainPanel,
                                                 FBodies[0].MainPanel, FLiveTrees[2], FLiveTrees[1], FLiveTrees[0]);
    FFilterUI->Initialize();
    for (TFilterFrame* frame :
         {FFilterUI->ServerFilterFrame(), FFilterUI->UserFilterFrame(), FFilterUI->ProcessFilterFrame()})
        if (frame)
            frame->installEventFilter(this);
    UpdateCardWorkspaceMinimum();
}

void TVantorForm::UpdateCardWorkspaceMinimum()
{
    // The sections are never narrower than a filter bar's smallest row (its search box and buttons side
    // by side), so the window's smallest width leaves the bars whole; other pages are clipped instead.
    int minimum = ScaleFromDesign(CardWorkspaceMinWidth, logicalDpiX());
    if (FFilterUI)
        for (const TFilterFrame* frame :
             {FFilterUI->ServerFilterFrame(), FFilterUI->UserFilterFrame(), FFilterUI->ProcessFilterFrame()})
            if (frame)
                minimum = std::max(minimum, frame->minimumSizeHint().width());
    if (FCardWorkspace->minimumWidth() == minimum)
        return;
    FCardWorkspace->setMinimumWidth(minimum);
    FitPaneWidths();
}

bool TVantorForm::eventFilter(QObject* watched, QEvent* event)
{
    // A filter bar's smallest row changes with its buttons (presets, language).
    if (event->type() == QEvent::LayoutRequest && qobject_cast<TFilterFrame*>(watched))
        UpdateCardWorkspaceMinimum();
    return TFormStored::eventFilter(watched, event);
}

bool TVantorForm::CanDrillDown() const
{
    return FFilterUI != nullptr;
}

void TVantorForm::DrillDown(TShellSection target, int fieldIndex, const QString& value)
{
    if (!FFilterUI)
        return;
    const TDrillDownTarget targets[] = {TDrillDownTarget::ddServers, TDrillDownTarget::ddUsers,
                                        TDrillDownTarget::ddProcesses};
    FFilterUI->ApplyDrillDownFilter(targets[int(target)], fieldIndex, value);
}

void TVantorForm::SetupSections()
{
    for (int i = 0; i < ShellSectionCount; ++i)
        FSections[size_t(i)].ToggleAction = FToggleSectionActions[size_t(i)];
}

void TVantorForm::RestoreLayout()
{
    const TGeneralOptions options = GeneralManager().GetOptions();
    const int width = ScaleFromDesign(options.ComputerListWidth, logicalDpiX());
    FPaneWanted = width;
    FSplitterV->setSizes({width, std::max(1, this->width() - width)});
    actToggleComputerList->setChecked(options.ComputerListVisible);
    RestoreChartLayout(options);
}

void TVantorForm::CreateComputerList()
{
    FComputerImages = CreateComputerListImages();
    FComputerListController =
        std::make_unique<TComputerListController>(FComputerTree, FComputerImages.get(), true, false);
    const TComputerListOptions options = ComputerListManager().GetOptions();
    FComputerListController->SetAutoUpdateInterval(options.AutoUpdateInterval);
    FComputerListController->SetIsAutoUpdateEnabled(options.AutoUpdateEnabled);
    FComputerListController->SetOnlineFirst(options.SortOnlineFirst);
    ApplyCheckOptions();
    FComputerWTSBridge = std::make_unique<TComputerWTSBridge>(FVantor.get(), FStatusPanels[0]);
    FComputerWTSBridge->Attach(FComputerListController.get());
    connect(FComputerFilter, &QLineEdit::textChanged, this,
            [this](const QString& text) { FComputerListController->SetFilterText(text); });
    // A first start creates the default list as an empty file: nothing to load then.
    // Saving then writes to that file instead of asking for a name.
    if (const QFileInfo file(DefaultHostsFilePath()); file.isFile() && file.size() > 0)
        LoadDefaultComputerList(file.filePath());
    else if (!DefaultHostsFilePath().isEmpty())
        FComputerListController->AttachEmptyFile(DefaultHostsFilePath());
}

void TVantorForm::LoadDefaultComputerList(const QString& fileName)
{
    // Read on a worker behind its progress window, so a large list holds neither the start nor a quit
    // signal; what needs the list waits for it (RunWhenListLoaded).
    FComputerListController->StartLoadFromFile(fileName, [this, fileName](const TListLoadResult& result)
                                               { DefaultListLoaded(fileName, result); });
}

void TVantorForm::DefaultListLoaded(const QString& fileName, const TListLoadResult& result)
{
    // A list that cannot be read, is refused or whose reading was cancelled leaves the program running with an
    // empty list; the file itself is not touched, so the user can mend it, and the start says which file failed
    // and why.
    if (result.Outcome != TListLoadResult::TOutcome::loDone)
    {
        FDefaultListFailed = true;
        if (result.Outcome == TListLoadResult::TOutcome::loFailed)
        {
            const QString text =
                Format(TLangChanger::T(QStringLiteral("The computer list \"%s\" could not be read: %s")),
                       {QDir::toNativeSeparators(fileName), result.Error}) +
                QStringLiteral("\r\n") +
                TLangChanger::T(QStringLiteral("Korvane started with an empty list and left the file unchanged."));
            LogError(QStringLiteral("Application"), text);
            AddStartupProblem(text);
        }
    }
    else if (result.Damage.Any())
        AddStartupProblem(FormatLoadDamage(fileName, result.Damage, true));
    for (const std::function<void()>& step : std::exchange(FAfterListLoaded, {}))
        step();
}

void TVantorForm::RunWhenListLoaded(std::function<void()> step)
{
    if (FComputerListController && FComputerListController->IsLoading())
        FAfterListLoaded.push_back(std::move(step));
    else
        step();
}

void TVantorForm::ReportUnsavableSettings()
{
    const auto* storage = dynamic_cast<const TIniSettingsStorage*>(SettingsManager().Storage().get());
    // The data folder could not be made where it belongs (a read-only home at the first start): the data is
    // kept beside the program, which is said once at every start, or nowhere, which the folder's own problem
    // below says. Also on the terminal: when nothing is kept, the log is not written either.
    const TDataFolderFallback fallback = DataFolderFallback();
    const QString moved = fallback.Reason.isEmpty()
                              ? QString()
                              : Format(TLangChanger::T(QStringLiteral("The data folder \"%s\" could not be made: %s")),
                                       {QDir::toNativeSeparators(fallback.Wanted), fallback.Reason}) +
                                    QStringLiteral("\r\n");
    const auto tell = [this](const QString& text)
    {
        LogWarning(QStringLiteral("Application"), text);
        DebugOutput(text);
        AddStartupProblem(text);
    };
    if (!storage || storage->SaveProblem().isEmpty())
    {
        if (!moved.isEmpty())
            tell(moved + Format(TLangChanger::T(QStringLiteral(
                                    "Korvane keeps its settings and lists beside the program, in \"%s\".")),
                                {QDir::toNativeSeparators(AppDataDir)}));
        return;
    }
    const QString file = QDir::toNativeSeparators(storage->FilePath());
    FSettingsProblemTold = true;
    const QString reason = storage->SaveProblem();
    // A data folder nothing can be written to (a read-only home, at the first start too) is told once, with
    // all that is lost by it; the stores that then fail to open say nothing of their own.
    if (storage->FolderUnwritable())
    {
        FDataFolderProblemTold = true;
        tell(moved +
             Format(TLangChanger::T(QStringLiteral("The data folder \"%s\" cannot be written: %s")),
                    {QDir::toNativeSeparators(QFileInfo(storage->FilePath()).absolutePath()), reason}) +
             QStringLiteral("\r\n") +
             TLangChanger::T(QStringLiteral("Korvane runs, but keeps nothing of this session: the settings, the "
                                            "computer list, the user tools and the presets are not saved.")));
        return;
    }
    // The folder the data moved to says so first, whatever is wrong with its settings file.
    AddStartupProblem(
        moved +
        (storage->LoadFailed()
             ? Format(TLangChanger::T(QStringLiteral("The settings file \"%s\" could not be read: %s")),
                      {file, reason}) +
                   QStringLiteral("\r\n") +
                   TLangChanger::T(QStringLiteral("Korvane runs with default settings and does not overwrite the file, "
                                                  "so changes made now are not saved."))
             : Format(TLangChanger::T(QStringLiteral("The settings file \"%s\" cannot be written: %s")),
                      {file, reason}) +
                   QStringLiteral("\r\n") + TLangChanger::T(QStringLiteral("Changes made now are not saved."))));
}

void TVantorForm::AddStartupProblem(const QString& text)
{
    FStartupProblems.append(text);
}

void TVantorForm::TakeLoggedStartupProblems()
{
    const std::shared_ptr<TLogger> logger = Logger();
    if (!logger)
        return;
    // The settings' own records are already told above in words of their own.
    const bool settingsTold = FSettingsProblemTold;
    // Servers that do not answer are no problem of the start: their rows say why, the log keeps the
    // details, and the status bar points there instead of a box at every start.
    static const QStringList liveCategories{QStringLiteral("WTSDataUpdate"), QStringLiteral("Scheduler"),
                                            QStringLiteral("Worker"), QStringLiteral("Coordinator")};
    bool serversFailed = false;
    for (const std::unique_ptr<TLogRecord>& record : logger->TakeStartupRecords())
    {
        if (settingsTold && record->Category() == QStringLiteral("Settings"))
            continue;
        // The list opened at start tells its own failure, in words of its own, once it is read.
        if (record->Category() == QStringLiteral("ComputerListSerializer") && record->Level() >= TLogLevel::llError)
            continue;
        // A data folder nothing can be written to was told with all that is not kept, the presets' database
        // among it.
        if (FDataFolderProblemTold && record->Category() == QStringLiteral("filter_presets_manager"))
            continue;
        if (liveCategories.contains(record->Category()))
        {
            serversFailed = true;
            continue;
        }
        if (!FStartupProblems.contains(record->Message()))
            FStartupProblems.append(record->Message());
    }
    if (serversFailed)
        ShowLangText(FStatusPanels[0], TLangText("Some servers don't answer: their rows in Servers say why"));
}

void TVantorForm::ShowStartupProblems()
{
    TakeLoggedStartupProblems();
    if (FStartupProblems.isEmpty())
        return;
    const QStringList problems = std::exchange(FStartupProblems, {});
    ShowMessagePrompt(TMessageKind::mkWarning, windowTitle(), problems.join(QStringLiteral("\r\n\r\n")), pbOK);
}

void TVantorForm::ApplyCheckOptions()
{
    const TGeneralOptions options = GeneralManager().GetOptions();
    FComputerListController->SetCheckState(options.CheckState);
    FComputerListController->SetCheckTimeout(options.CheckTimeout);
    FComputerListController->SetCheckTCPPort(options.CheckTCPPort);
    if (FVantor && FVantor->Scheduler())
        FVantor->Scheduler()->SetCheckOptions(options.CheckState, options.CheckTimeout, options.CheckTCPPort);
}

QWidget* TVantorForm::ActiveCard() const
{
    return FCardWorkspace->currentWidget();
}

void TVantorForm::FreezeShell()
{
    if (FShellFreeze++ == 0)
        FShellFrozen = TFormUpdateHelper::BeginUpdate(this);
}

void TVantorForm::ThawShell()
{
    if (FShellFreeze == 0)
        return;
    if (--FShellFreeze == 0)
        FShellFrozen.EndUpdate();
}

void TVantorForm::ShowSection(TShellSection section)
{
    FreezeShell();
    FCardWorkspace->setCurrentWidget(FSections[size_t(section)].Card);
    for (const TSectionParts& parts : FSections)
        if (parts.Bar)
            parts.Bar->setVisible(parts.Card == FSections[size_t(section)].Card);
    SectionActivated(section);
    ThawShell();
    if (FCardBands)
        FCardBands->RefreshStrips();
}

void TVantorForm::SectionActivated(TShellSection section)
{
    FSidebar->SetSelectedItem(FSidebar->FindItemByTag(int(section)));
    ShellManager().SetLastSection(section);
    UpdateComputerListPane();
    if (FTools)
        FTools->FollowLevel();
    if (FGraphController)
        FGraphController->HandleSectionChanged();
    if (FInspectorController)
        FInspectorController->SectionActivated(int(section));
    InspectorDockChanged();
}

void TVantorForm::ApplyVisibleSections()
{
    FreezeShell();
    const TShellOptions options = ShellManager().GetOptions();
    for (int i = 0; i < ShellSectionCount; ++i)
    {
        const bool visible = options.VisibleSections.Contains(TShellSection(i));
        if (TFluentSidebarItem* item = FSidebar->FindItemByTag(i))
        {
            // The section actions stay enabled and visible; the rail item follows the setting.
            item->SetVisible(visible);
        }
        const TSectionParts& parts = FSections[size_t(i)];
        if (parts.TopMenu)
            parts.TopMenu->menuAction()->setVisible(visible);
        parts.ToggleAction->setChecked(visible);
    }
    ShowSection(options.LastSection);
    ThawShell();
}

void TVantorForm::ApplyShellOptions()
{
    FreezeShell();
    FSidebar->SetOpened(ShellManager().RailMode() == TShellRailMode::srmExpanded);
    UpdateSectionTitles();
    ApplyVisibleSections();
    ThawShell();
}

void TVantorForm::SidebarOpenedChanged()
{
    FreezeShell();
    ShellManager().SetRailMode(FSidebar->Opened() ? TShellRailMode::srmExpanded : TShellRailMode::srmCompact);
    UpdateSectionTitles();
    ThawShell();
}

void TVantorForm::UpdateSectionTitles()
{
    // The rail names the section while it is expanded; the bars name it while it is compact.
    const bool compact = !FSidebar->Opened();
    for (const TSectionParts& parts : FSections)
        if (parts.Bar)
            parts.Bar->SetSectionTitleVisible(compact);
}

void TVantorForm::UpdateComputerListPane()
{
    FreezeShell();
    const bool live = IsLiveSection(ShellManager().LastSection());
    actToggleComputerList->setEnabled(live);
    FLeftPane->setVisible(live && actToggleComputerList->isChecked());
    FitPaneWidths();
    ThawShell();
}

void TVantorForm::FitPaneWidths()
{
    if (!FSplitterInspector || FFittingPanes || FPaneWanted <= 0)
        return;
    FFittingPanes = true;
    const int ppi = logicalDpiX();
    TPaneWidthsInput input;
    input.Available = FSplitterInspector->width();
    input.Handle = FSplitterInspector->handleWidth();
    input.DockShown = FInspector->isVisibleTo(FSplitterInspector);
    input.DockMin = FInspector->minimumWidth();
    input.DockMax = FInspector->maximumWidth();
    input.DockWanted = FDockWanted > 0 ? FDockWanted : ScaleFromDesign(ShellManager().InspectorWidthDIP(), ppi);
    input.PaneShown = FLeftPane->isVisibleTo(FSplitterV);
    input.PaneWanted = FPaneWanted;
    input.PaneMin = FLeftPane->minimumSizeHint().width();
    input.CardsComfort = std::max(ScaleFromDesign(CardWorkspaceComfortWidth, ppi), FCardWorkspace->minimumWidth());
    input.CardsMin = FCardWorkspace->minimumWidth();
    const TPaneWidths widths = ::FitPaneWidths(input);
    if (input.DockShown)
        FSplitterInspector->setSizes({widths.WorkArea, widths.Dock});
    if (input.PaneShown)
        FSplitterV->setSizes({widths.Pane, widths.Cards});
    FFittingPanes = false;
}

void TVantorForm::SaveLayout()
{
    FLayoutSaveTimer->stop();
    TGeneralOptions options = GeneralManager().GetOptions();
    options.ComputerListVisible = actToggleComputerList->isChecked();
    if (FLeftPane->isVisible())
        options.ComputerListWidth = ScaleToDesign(FLeftPane->width(), logicalDpiX());
    SaveChartLayout(options);
    GeneralManager().ApplyOptions(options);
    GeneralManager().Persist();
    if (const int32_t width = FInspectorController ? FInspectorController->WidthDIP() : 0; width > 0)
        ShellManager().SetInspectorWidthDIP(width);
}

void TVantorForm::UpdateActions()
{
    for (const auto& [action, enabled] : FFeatureRules)
        action->setEnabled(enabled(this));
    const TWTServerList* servers = FVantor ? FVantor->ServerList() : nullptr;
    actStatusReport->setEnabled(servers && servers->Count() > 0);

    actToggleRailMode->setChecked(ShellManager().RailMode() == TShellRailMode::srmExpanded);
    const TShellOptions shell = ShellManager().GetOptions();
    for (int i = 0; i < ShellSectionCount; ++i)
    {
        QAction* toggle = FToggleSectionActions[size_t(i)];
        toggle->setEnabled(!toggle->isChecked() || shell.CanHide(TShellSection(i)));
    }
    FLiveActions->UpdateActions();
}

void TVantorForm::actStatusReportExecute()
{
    if (!FVantor || !FVantor->ServerList())
        return;
    const TReportExportResult options = ExecuteReportExportOptions(
        this, TStatusReportExporter::TemplateDir(), TStatusReportExporter::SectionCaptions(),
        QStringLiteral("StatusReport"), QStringLiteral("terminal-services-status-report.html"),
        TStatusReportExporter::PresetMasks());
    if (!options.Accepted)
        return;
    // Only the plain values are copied here, where the live lists are refreshed; the cell texts, the rows, the
    // template and the file (the bulk of a full report) are made on a worker, so the window stays responsive.
    // The rows' storage is made on a worker first: its fresh memory's page faults are the bulk of the copy.
    int32_t sessions = 0, processes = 0;
    TStatusReportExporter::CountRows(*FVantor->ServerList(), options.DetailLevel, options.EnabledSections, sessions,
                                     processes);
    RunOnPool(
        ActionPool(), this, nullptr,
        [sessions, processes] {
            return std::make_shared<TStatusReportSnapshot>(TStatusReportExporter::PrepareSnapshot(sessions, processes));
        },
        [this, options](std::optional<std::shared_ptr<TStatusReportSnapshot>> prepared, const QString& error)
        {
            if (!prepared || !FVantor || !FVantor->ServerList())
            {
                if (!prepared)
                    ShowMessagePrompt(TMessageKind::mkError, windowTitle(), error, pbOK);
                return;
            }
            WriteStatusReport(
                options,
                std::make_shared<const TStatusReportSnapshot>(TStatusReportExporter::TakeSnapshot(
                    *FVantor->ServerList(), options.DetailLevel, options.EnabledSections, std::move(**prepared))));
        });
}

void TVantorForm::WriteStatusReport(const TReportExportResult& options,
                                    const std::shared_ptr<const TStatusReportSnapshot>& snapshot)
{
    RunOnPool(
        ActionPool(), this, nullptr,
        [snapshot, options]
        {
            TStatusReportExporter::WriteReport(options.OutputPath, options.TemplatePath,
                                               TStatusReportExporter::BuildContent(snapshot));
            return true;
        },
        [this, options](std::optional<bool> written, const QString& error)
        {
            if (!written)
            {
                ShowMessagePrompt(TMessageKind::mkError, windowTitle(), error, pbOK);
                return;
            }
            ShowNotice(this, TLangText("Report saved to %s", {QDir::toNativeSeparators(options.OutputPath)}));
            if (options.OpenAfterExport)
                OpenReportFile(options.OutputPath);
        });
}

void TVantorForm::ShowPreferencesDialog(int page)
{
    const bool autoCheckUsers = WTSGraphManagerInstance().GetOptions().AutoCheckUsers;
    ShowPreferences(page, this);
    // "Show all users on the chart" switched on checks every session row at once.
    if (FVantor && !autoCheckUsers && WTSGraphManagerInstance().GetOptions().AutoCheckUsers)
        FVantor->CheckAllUsers();
    // Whatever the outcome, the window follows the options again.
    if (FVantor && SettingsManager().Storage())
    {
        FVantor->LoadFromStorage(*SettingsManager().Storage());
        ApplyLiveViewOptions();
    }
    ApplyShellOptions();
    if (FGraphController)
        FGraphController->HandlePreferencesChanged();
    if (FComputerListController)
    {
        const TComputerListOptions options = ComputerListManager().GetOptions();
        FComputerListController->SetAutoUpdateInterval(options.AutoUpdateInterval);
        FComputerListController->SetIsAutoUpdateEnabled(options.AutoUpdateEnabled);
        FComputerListController->SetOnlineFirst(options.SortOnlineFirst);
        ApplyCheckOptions();
    }
    for (TListTree* tree : FLiveTrees)
        tree->viewport()->update();
    SetApplicationTitle();
}

void TVantorForm::StartupTick()
{
    // The update service starts with the window: its schedule and its notice bar.
    AutoUpdateManager().Initialize();
    AutoUpdateManager().SetupUI(this);
    // What went wrong while starting, then, once the list opened at start is read, what went wrong with it,
    // the first reachability refresh and the offer to fill an empty list (not when the list only looks empty
    // because its file could not be read).
    ShowStartupProblems();
    RunWhenListLoaded(
        [this]
        {
            ShowStartupProblems();
            if (!FComputerListController)
                return;
            FComputerListController->Update();
            if (!FComputerListController->HasItems() && !FDefaultListFailed)
                OfferWizardForEmptyList();
        });
    SetApplicationTitle();
}

void TVantorForm::OfferWizardForEmptyList()
{
    // Without the option nothing is asked and nothing opens.
    if (!GeneralManager().GetOptions().ShowWizardIfEmpty)
        return;
    bool dontAsk = false;
    if (!AskYesNo(TLangChanger::T(QStringLiteral("Application")), TLangChanger::T(QStringLiteral("Add computers")),
                  TLangChanger::T(
                      QStringLiteral("The computer list is empty. Would you like to run the add computers wizard?")),
                  TTaskPromptIcon::tpiInformation, pbYes, dontAsk))
        return;
    if (dontAsk)
    {
        TGeneralOptions options = GeneralManager().GetOptions();
        options.ShowWizardIfEmpty = false;
        GeneralManager().ApplyOptions(options);
        GeneralManager().Persist();
    }
    FComputerListController->ShowWizardDialog();
}

void TVantorForm::ProcessCommandLine(const QStringList& arguments)
{
    if (FindCmdLineSwitch(arguments, QStringLiteral("?")) || FindCmdLineSwitch(arguments, QStringLiteral("h")))
    {
        ShowMessagePrompt(TMessageKind::mkInformation, windowTitle(), ProgramUsageText(QStringLiteral("\r\n")), pbOK);
        return;
    }
    QString value;
    if (FComputerListController && GetCmdLineSwitchValue(arguments, QStringLiteral("s"), value, clstValueNextParam))
        RunWhenListLoaded(
            [this, names = SplitComputerNames(value)]
            {
                // A quit signal noted meanwhile ends the start: the servers are not added (nor monitored, nor saved
                // into the list), since the window closes next.
                if (!QuitRequested())
                    FComputerListController->AddAndCheckComputers(names);
            });
}

bool TVantorForm::CanCloseForm()
{
    if (!FComputerListController)
        return true;
    if (ClosingUnattended())
    {
        // Nobody is there to answer (a quit signal at logout or shutdown): the list is saved as the
        // options are, to the list the program opens at start, rather than lost.
        SaveComputerListUnattended();
        return true;
    }
    const bool unchanged = FComputerListController->CanClose();
    if (!FComputerListController->PromptSaveChanges())
        return false;
    if (!unchanged || !GeneralManager().GetOptions().ConfirmOnExit)
        return true;
    bool dontAsk = false;
    const bool yes =
        AskYesNo(windowTitle(), TLangChanger::T(QStringLiteral("Exit Korvane?")),
                 TLangChanger::T(QStringLiteral("Servers stop being monitored until you open the program again.")),
                 TTaskPromptIcon::tpiInformation, pbNo, dontAsk);
    if (yes && dontAsk)
    {
        TGeneralOptions options = GeneralManager().GetOptions();
        options.ConfirmOnExit = false;
        GeneralManager().ApplyOptions(options);
        GeneralManager().Persist();
    }
    return yes;
}

void TVantorForm::SaveComputerListUnattended()
{
    TComputerListController& controller = *FComputerListController;
    // The list shown was on its way out for another one, which is not read whole: neither is written.
    if (controller.IsReplacingList())
    {
        LogInfo(QStringLiteral("Application"),
                QStringLiteral("The computer list is not saved: another list was being opened"));
        return;
    }
    if (!controller.Modified() && !controller.Document().CheckedStateChanged())
        return;
    // The list opened at start that could not be read whole stays as it is: nothing is written over it.
    if (controller.FileName().isEmpty() && FDefaultListFailed)
    {
        LogWarning(QStringLiteral("Application"),
                   QStringLiteral("The computer list is not saved: %s could not be read and is left unchanged"),
                   {DefaultHostsFilePath()});
        return;
    }
    const QString fileName = controller.FileName().isEmpty() ? DefaultHostsFilePath() : controller.FileName();
    try
    {
        if (fileName.isEmpty())
            throw Exception(QStringLiteral("No list file to save to"));
        controller.SaveAs(fileName);
    }
    catch (const std::exception& error)
    {
        LogError(QStringLiteral("Application"), QStringLiteral("Couldn't save the computer list to \"%s\": %s"),
                 {fileName, ExceptionMessage(error)});
    }
}

void TVantorForm::closeEvent(QCloseEvent* event)
{
    if (!FClosing && !CanCloseForm())
    {
        event->ignore();
        return;
    }
    FClosing = true;
    // What is saved from here on is written once, by the program's last save.
    SettingsManager().HoldFlushes();
    if (FLayoutSaveTimer->isActive())
        SaveLayout();
    TFormStored::closeEvent(event);
}

void TVantorForm::changeEvent(QEvent* event)
{
    TFormStored::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !FClosing && FIcons)
        SyncSvgCollectionColor(FIcons);
    if (event->type() == QEvent::PaletteChange && !FClosing && FInspectorController)
    {
        FInspectorController->ThemeChanged();
        InspectorDockChanged();
    }
    if (event->type() == QEvent::WindowStateChange && !FClosing && FCardBands && !isMinimized())
        FCardBands->RefreshStrips();
    if (event->type() == QEvent::WindowStateChange && !FClosing && FGraphController)
        FGraphController->UpdateTickerActivity();
}

void TVantorForm::TranslateWindow()
{
    if (TLangChanger::IsInstanceAlive())
        TLangChanger::Instance().TranslateForm(this);
    if (TLanguageManager::IsInstanceAlive())
        LanguageManager().NotifySubscribers();
    for (const TSectionParts& parts : FSections)
        if (parts.Bar)
            parts.Bar->LanguageChanged();
}

void TVantorForm::LanguageSelected(const QString&)
{
    SetApplicationTitle();
    TranslateWindow();
}

QString TVantorForm::TrackedText(const char* text)
{
    QString shown = TLangChanger::T(QString::fromLatin1(text));
    FSourceTexts.insert(shown, QString::fromLatin1(text));
    return shown;
}

void TVantorForm::TagSourceTexts()
{
    // The menus and actions were built in the language of the start; each remembers its English text, so
    // that a switch of the language can translate it again.
    for (QAction* action : findChildren<QAction*>())
    {
        if (const auto it = FSourceTexts.constFind(action->text()); it != FSourceTexts.constEnd())
            action->setProperty(SourceTextProperty, *it);
        if (const auto it = FSourceTexts.constFind(action->toolTip()); it != FSourceTexts.constEnd())
            action->setProperty(SourceHintProperty, *it);
    }
    FSourceTexts.clear();
}

void TVantorForm::LanguageChanged()
{
    // The status bar's and every notice line's messages, in the words of the new language.
    RetranslateShownTexts();
    for (QAction* action : findChildren<QAction*>())
    {
        if (const QVariant source = action->property(SourceTextProperty); source.isValid())
            action->setText(TLangChanger::T(source.toString()));
        if (const QVariant source = action->property(SourceHintProperty); source.isValid())
            action->setToolTip(TLangChanger::T(source.toString()));
    }
    for (int i = 0; i < ShellSectionCount; ++i)
    {
        const QString caption = TLangChanger::T(QString::fromLatin1(SectionCaptions[i]));
        FSectionActions[size_t(i)]->setText(caption);
        FToggleSectionActions[size_t(i)]->setText(caption);
    }
    FComputerFilter->setPlaceholderText(TLangChanger::T(QStringLiteral("Filter computers")));
    if (FLogViewerFrame)
        FLogViewerFrame->LocalizeUI();
    FLiveActions->Retranslate();
    const QString captions[] = {DefaultServerColumns(), DefaultUserColumns(), DefaultProcessColumns()};
    for (int i = 0; i < LiveSectionCount; ++i)
        SetColumnCaptions(FLiveTrees[size_t(i)], captions[i]);
    if (FColumnsController)
        FColumnsController->MirrorMenus();
    if (FVantor)
        DataArrived();
    if (FFilterUI)
        FFilterUI->LocalizeFrames();
    UpdateCardWorkspaceMinimum();
    if (FCardBands)
        FCardBands->LanguageChanged();
    if (FGraphController)
        FGraphController->LocalizeGraphTabs();
    if (FInspectorController)
        FInspectorController->LocalizeFrames();
    // The pane button's hint follows the dock in the new language; the rail then reads the actions again.
    InspectorDockChanged();
    if (FSidebar)
        FSidebar->RefreshFromActions();
}

#include "moc_MainForm.cpp"
