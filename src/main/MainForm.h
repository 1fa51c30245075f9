// The main window: the section rail on the left, the computer-list pane and the four section cards
// (servers, user sessions, processes, application log) in the work area, an inspector dock on the right
// and the status bar. It builds and wires what exists of the program's controllers, shows one section
// at a time, keeps the shell options and the stored layout, and asks before closing.
#pragma once

#include "Commands.Palette.Entries.h"
#include "Commands.Palette.Feature.h"
#include "Common.Features.h"
#include "Common.Forms.Stored.h"
#include "ComputerList.Feature.h"
#include "General.Options.h"
#include "LangChanger.h"
#include "Logging.Feature.h"
#include "Shell.LiveActions.h"
#include "Shell.Types.h"
#include "WTS.Controller.h"
#include "WTSGraph.Feature.h"

#include <QHash>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
struct TReportExportResult;
struct TStatusReportSnapshot;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QStackedWidget;
class QPainter;
class QTimer;
class TColumnsController;
class TComputerListController;
struct TListLoadResult;
class TComputerWTSBridge;
class IWTSDialogs;
class TWTSFilterUIController;
class TFluentSidebar;
class TFluentSidebarItem;
class TLanguageMenuManager;
class TListTree;
class TLoggingViewerFrame;
class TNamedImageList;
class TSVGIconImageCollection;
class TSectionCommandBar;
class TSectionCardBands;
class TShellTools;
class TWTSGraphUIController;
class TWTSInspectorUIController;
class IPaletteSource;

class TVantorForm : public TFormStored,
                    public IPaletteWindow,
                    public IComputerListHost,
                    public ILogViewerHost,
                    public IChartHost,
                    private ILiveActionsHost
{
    Q_OBJECT

public:
    explicit TVantorForm(QWidget* parent = nullptr);
    ~TVantorForm() override;

    // The scheduler the live view of the next window refreshes with (tests give one over their farm and
    // clock); null: the program's own.
    static void SetSchedulerFactory(TWTSController::TSchedulerFactory factory);
    // The dialogs the live view of the next window opens for its selected rows (the composition root gives the
    // features' openers); null: none.
    static void SetLiveDialogs(std::shared_ptr<IWTSDialogs> dialogs);

    // What ties a section's controls together; index = section ordinal.
    struct TSectionParts
    {
        QWidget* Card = nullptr;
        QAction* ToggleAction = nullptr;
        TSectionCommandBar* Bar = nullptr;
        QMenu* TopMenu = nullptr;
    };

    // The body of a live section: its main panel and the list tree on top.
    struct TSectionBody
    {
        QWidget* MainPanel = nullptr;
        QWidget* Tree = nullptr;
    };
    // The band of summary cards below a live list, with its splitter.
    struct TSectionCardBand
    {
        QWidget* Panel = nullptr;
        QSplitter* Splitter = nullptr;
    };
    static constexpr int LiveSectionCount = 3;

    // The chart pane under a live list's card band: its tabs and the chart of the selected one.
    struct TSectionChartPane
    {
        QWidget* Panel = nullptr;
        int32_t ChartHeightDIP = 0; // the pane's height at 96 dpi, as stored
    };

    const TSectionBody& Body(int section) const { return FBodies[size_t(section)]; }
    const TSectionChartPane& ChartPane(int section) const { return FChartPanes[size_t(section)]; }
    TWTSGraphUIController* GraphController() const override { return FGraphController; }
    TWTSInspectorUIController* InspectorController() const { return FInspectorController; }
    QAction* GraphAction(const char* name) const;
    QMenu* GraphPopupMenu() const { return FGraphPopup; }
    const TSectionCardBand& KPIBand(int section) const { return FKPIBands[size_t(section)]; }
    TComputerListController* ComputerListController() const override { return FComputerListController.get(); }
    TLoggingViewerFrame* LogViewer() const override { return FLogViewerFrame; }
    TWTSController* LiveController() const override { return FVantor.get(); }
    TLiveListActions* LiveActions() const { return FLiveActions; }
    TSectionCardBands* CardBands() const { return FCardBands.get(); }
    TWTSFilterUIController* FilterUI() const { return FFilterUI.get(); }
    // The user tools; null when their store could not be opened.
    TShellTools* Tools() const { return FTools.get(); }
    TListTree* SectionTree(TShellSection section) const override;
    QLabel* StatusPanel(int index) const { return FStatusPanels[index]; }
    TFluentSidebar* Sidebar() const { return FSidebar; }
    const TSectionParts& Section(TShellSection section) const { return FSections[size_t(section)]; }
    QWidget* ActiveCard() const;

    void ShowSection(TShellSection section) override;
    void ApplyShellOptions();
    void ApplyVisibleSections();
    void UpdateComputerListPane();
    void SaveLayout();
    // Enabled and checked states of every action from the window's current state.
    void UpdateActions();
    // What the palette lists when it opens now: every command of the window and every tool, with those of the
    // focused list's popup marked in their menu order.
    std::vector<TPaletteEntry> PaletteEntries() const;
    // The command line: "-h"/"-?" shows the usage, "-s a,b" adds and checks computers.
    void ProcessCommandLine(const QStringList& arguments);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // ILiveActionsHost
    TShellSection ActiveSection() const override;
    bool IsSectionVisible(TShellSection section) const override;
    bool CanDrillDown() const override;
    void DrillDown(TShellSection target, int fieldIndex, const QString& value) override;
    bool InspectorDockAvailable() const override;
    void ShowDetailsFor(TListTree* tree) override;

    void CreateLiveTrees();
    void CreateLiveView();
    void CreateFilterBars();
    void UpdateCardWorkspaceMinimum();
    void CreateTools();
    // The inspector dock: its controller over the three live trees, the card readings and the charts.
    void SetupInspectorDock();
    // The inspector actions follow the dock: enabled states, the pane button's icon and hint, "Details".
    void InspectorDockChanged();
    // The charts (MainForm.Charts.cpp): the chart panes' toggles, the "Chart" menu and the chart popup with the
    // chart feature's commands, the controller, the chart panes under the card bands and their stored heights.
    void CreateGraphActions();
    void CreateGraphMenus(QMenu* view);
    void CreateGraphController();
    void CreateChartPanes();
    void AttachGraphSections();
    void RestoreChartLayout(const TGeneralOptions& options);
    void SaveChartLayout(TGeneralOptions& options);
    void ToggleChartPane(int section, bool visible);
    void ChartSplitterMoved(int section, int handle);
    // The chart pane at its stored height and the card band at its cards' height; the list takes the
    // rest, and the chart pane, then the band, give way to keep the list at its minimum.
    void FitSection(int section);
    void GraphTimerTick();
    void ReleaseGraphController();
    void AttachCellBars();
    void CreatePaletteSources();
    // The commands the features offer, as actions of the window in their places (FPlacedActions); an enable rule
    // goes to FFeatureRules.
    void CreateFeatureAction(const TFeatureAction& definition);
    // The features' commands of a place, in their order.
    QList<QAction*> Placed(const char* place) const { return FPlacedActions.value(QString::fromLatin1(place)); }
    void RunFeatureAction(const TFeatureAction& action, QAction* source);
    void ShowPalette() override;
    void PaletteOptionsApplied();
    void ApplyLiveViewOptions();
    // The live lists follow the list-chart options: collecting unchecked data, checking new user rows,
    // the series icon.
    void ApplyLiveChartOptions();
    void DataArrived();
    void FitLiveColumnsOnce();
    void ShowActionFailure(const QString& text);
    void PaintEmptyListHint(TShellSection section, QPainter& painter);
    // The hint in the computer list while it holds no row at all.
    void PaintEmptyComputerListHint(QPainter& painter);
    QAction* NewAction(const char* name, const QString& caption, const QString& hint = {});
    // Translates an English text of the window's menus and remembers where it came from (TagSourceTexts).
    QString TrackedText(const char* text);
    void TagSourceTexts();
    void CreateActions();
    void CreateMenus();
    void CreateRail();
    void CreateWorkArea();
    void CreateCommandBars();
    void CreateKPIBands();
    void SetupSectionBodies();
    void SetSectionTree(int section, QWidget* tree);
    void SetupSections();
    void RestoreLayout();
    // Places the pane, the sections and the dock by their widths' priorities (Shell.PaneWidths).
    void FitPaneWidths();
    void CreateComputerList();
    void ApplyCheckOptions();
    void SectionActivated(TShellSection section);
    void FreezeShell();
    void ThawShell();
    void UpdateSectionTitles();
    void SidebarOpenedChanged();
    // Preferences at the page given (-1: the page shown last).
    void ShowPreferencesDialog(int page = -1);
    // "Report...": the HTML status report of the monitored servers.
    void actStatusReportExecute();
    // The status report's rows, texts and file made from the snapshot on a worker.
    void WriteStatusReport(const TReportExportResult& options,
                           const std::shared_ptr<const TStatusReportSnapshot>& snapshot);
    void StartupTick();
    void LoadDefaultComputerList(const QString& fileName);
    void DefaultListLoaded(const QString& fileName, const TListLoadResult& result);
    // Runs the step now, or once the list opened at start is read when that still runs.
    void RunWhenListLoaded(std::function<void()> step);
    void ReportUnsavableSettings();
    // Problems found while starting, shown together once the window is up.
    void AddStartupProblem(const QString& text);
    void ShowStartupProblems();
    // Adds the warnings and errors the logger kept from the start (records no log writer received yet).
    void TakeLoggedStartupProblems();
    void OfferWizardForEmptyList();
    bool CanCloseForm();
    // Writes a changed computer list without asking; a failure is logged.
    void SaveComputerListUnattended();
    void TranslateWindow();
    void LanguageChanged();
    void LanguageSelected(const QString& language);

    std::unique_ptr<TComputerListController> FComputerListController;
    std::unique_ptr<TWTSController> FVantor;
    std::unique_ptr<TColumnsController> FColumnsController;
    std::unique_ptr<TComputerWTSBridge> FComputerWTSBridge;
    std::unique_ptr<TWTSFilterUIController> FFilterUI;
    std::unique_ptr<TShellTools> FTools;
    std::shared_ptr<IPaletteSource> FPaletteActions;
    std::shared_ptr<IPaletteSource> FPaletteCommands;
    TLiveListActions* FLiveActions = nullptr;
    std::array<TListTree*, LiveSectionCount> FLiveTrees{};
    std::array<bool, LiveSectionCount> FColumnsFitted{};
    std::unique_ptr<TNamedImageList> FComputerImages;
    TLoggingViewerFrame* FLogViewerFrame = nullptr;
    TLanguageMenuManager* FLanguageMenuManager = nullptr;
    std::array<TSectionParts, ShellSectionCount> FSections{};
    std::array<TSectionBody, LiveSectionCount> FBodies{};
    std::array<TSectionCardBand, LiveSectionCount> FKPIBands{};
    std::unique_ptr<TSectionCardBands> FCardBands;
    std::array<TSectionChartPane, LiveSectionCount> FChartPanes{};
    TWTSGraphUIController* FGraphController = nullptr;
    QTimer* FGraphUpdateTimer = nullptr;
    QMenu* FGraphPopup = nullptr;
    QMenu* FLogPopup = nullptr; // the log tree's popup, as the Log menu
    QMenu* FGraphMenu = nullptr;
    std::array<QMenu*, LiveSectionCount> FSectionChartMenus{};
    std::array<QAction*, LiveSectionCount> FToggleGraphActions{};
    int FShellFreeze = 0;
    TFormUpdateHelper FShellFrozen;

    TSVGIconImageCollection* FIcons = nullptr;
    TFluentSidebar* FSidebar = nullptr;
    QWidget* FLeftPane = nullptr;
    QLineEdit* FComputerFilter = nullptr;
    TListTree* FComputerTree = nullptr;
    QSplitter* FSplitterV = nullptr;
    QStackedWidget* FCardWorkspace = nullptr;
    QWidget* FInspector = nullptr;
    QSplitter* FSplitterInspector = nullptr;
    int FPaneWanted = 0; // pixels: the pane's restored or dragged width
    int FDockWanted = 0; // pixels: the dock's dragged width; 0 takes the stored one
    bool FFittingPanes = false;
    TWTSInspectorUIController* FInspectorController = nullptr;
    QLabel* FStatusPanels[2] = {nullptr, nullptr};
    QTimer* FLayoutSaveTimer = nullptr;
    QTimer* FActionUpdateTimer = nullptr;
    QMenu* FAppearanceMenu = nullptr;
    QMenu* FLanguageMenu = nullptr;
    QMenu* FComputerPopup = nullptr;
    QMenu* FToolsMenu = nullptr;
    QMenu* FComputerToolsMenu = nullptr;
    std::array<QMenu*, LiveSectionCount> FLiveToolsMenus{};
    bool FClosing = false;
    bool FDefaultListFailed = false;
    std::vector<std::function<void()>> FAfterListLoaded;
    bool FSettingsProblemTold = false;
    bool FDataFolderProblemTold = false;
    QStringList FStartupProblems;

    QAction *actStatusReport, *actPreferences, *actExit;
    QAction *actToggleRailMode, *actToggleComputerList, *actToggleInspector, *actInspectorPane;
    std::array<QAction*, ShellSectionCount> FSectionActions{};
    QHash<QString, QString> FSourceTexts; // shown text -> English, while the window is being built
    std::array<QAction*, ShellSectionCount> FToggleSectionActions{};
    TPlacedActions FPlacedActions;
    std::vector<std::pair<QAction*, std::function<bool(QWidget*)>>> FFeatureRules;
};
