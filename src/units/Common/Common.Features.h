// What a family adds to the program, listed once by the composition root: its options (loaded at start-up, written
// by Preferences' OK and at the end), its start after loading, the commands it offers the window and its part of the
// Preferences dialog. Whoever needs "every feature" — the start-up load, the final save, the window's menus, command
// bars and palette, the Preferences dialog — walks this one list, so a feature cannot be loaded but left unsaved,
// nor offered in a menu but missing from the palette.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class ISettingsStorage;
class QAction;
class QWidget;

// The pages of the Preferences dialog: its rail items' tags and the keys of its cards.
enum TPreferencesPage
{
    ppGeneral = 0,
    ppNetwork = 1,
    ppComputerList = 2,
    ppTerminalServices = 3,
    ppAppearance = 4,
    ppUpdates = 5,
    ppLogging = 6,
    ppCharts = 7,
    ppCommandPalette = 8,
};

// The named places of the window a feature's command can be put in; the window fixes where each one sits in its
// menus, popups, command bars and rail, so every menu keeps its order whichever features are there. Within a
// place, commands come in the order of the feature list, then in the order a feature gives them.
namespace FeaturePlaces
{
// The first group of the servers' "Administration" submenu (menu, popup, command bar): the event-log dialogs.
inline constexpr const char* ServerAdministration = "servers.administration";
// The second group of that submenu, after its separator: the server tools.
inline constexpr const char* ServerTools = "servers.tools";
// The users' history group (menu and popup after "Shadow...", the command bar's "History").
inline constexpr const char* SessionHistory = "users.history";
// The first group of the View menu.
inline constexpr const char* ViewPalette = "view.palette";
// The first group of the Help menu.
inline constexpr const char* HelpOnline = "help.online";
// The Help menu's web pages, after its first separator.
inline constexpr const char* HelpPages = "help.pages";
// The Help menu after the web pages.
inline constexpr const char* HelpUpdates = "help.updates";
// The last group of the Help menu.
inline constexpr const char* HelpAbout = "help.about";
// The rail's commands, between the palette and Preferences.
inline constexpr const char* Rail = "rail";
// The File menu's first group: the computer list's file.
inline constexpr const char* FileComputerList = "file.computerlist";
// The File menu's second group: the computer list's import and export.
inline constexpr const char* FileExchange = "file.exchange";
// The groups of the Computers menu, in its order, a separator between two. The computer list's popup shows the same
// groups in the same order but the expanding one, with the user tools after the deleting one.
inline constexpr const char* ComputerAdd = "computers.add";
inline constexpr const char* ComputerEdit = "computers.edit";
inline constexpr const char* ComputerDelete = "computers.delete";
inline constexpr const char* ComputerCheck = "computers.check";
inline constexpr const char* ComputerGroups = "computers.groups"; // the menu only
inline constexpr const char* ComputerUpdate = "computers.update";
// The computer list itself: the command's shortcut works only while the list has the focus.
inline constexpr const char* ComputerListKeys = "computers.keys";
// The Log menu's first item; the log bar's export button.
inline constexpr const char* LogExport = "log.export";
// The Log menu's "Copy" submenu; the log bar's copy menu.
inline constexpr const char* LogCopy = "log.copy";
// The Log menu after its separator; the log bar's clear button.
inline constexpr const char* LogClear = "log.clear";
// The groups of the View menu's "Chart" menu and of the chart popup, in their order: pausing (first), scaling (before
// "Time range"), the series (after the next separator), the "Grid" and "Axis labels" submenus, and the "Legend"
// submenu after its "Position".
inline constexpr const char* ChartPause = "chart.pause";
inline constexpr const char* ChartScale = "chart.scale";
inline constexpr const char* ChartSeries = "chart.series";
inline constexpr const char* ChartGrid = "chart.grid";
inline constexpr const char* ChartAxes = "chart.axes";
inline constexpr const char* ChartLegend = "chart.legend";
// The chart popup's first group, before the items it shares with the "Chart" menu.
inline constexpr const char* ChartImage = "chart.image";
} // namespace FeaturePlaces

// Which rows a command works on. The window decides from its selection and the shown section when it is enabled
// and hands the rows over when it runs.
enum class TFeatureScope
{
    fsWindow,          // always enabled; no rows
    fsSelectedServers, // the servers section is shown and servers are selected
    fsSelectedSession, // the sessions section is shown and sessions are selected; the first one counts
};

// What a command gets when it runs.
struct TFeatureCall
{
    QWidget* Window = nullptr;
    // fsSelectedServers: the selected servers' names in selection order; fsSelectedSession: the session's server.
    QStringList Servers;
    // fsSelectedSession: the session's user name.
    QString User;
    // Sets the window's title again (a dialog may have changed the language or the version shown).
    std::function<void()> RefreshTitle;
    // The window's action that runs the command (a switch's checked state is read there).
    QAction* Action = nullptr;
};

// What a command does when it runs. A feature whose commands need a family it does not include (the live view's
// dispatcher, say) is given them by the composition root.
using TFeatureRun = std::function<void(const TFeatureCall&)>;

// One command of a feature. The texts are English (translated by the window, which keeps them for a switch of
// language); the id is the action's name, so "action:" + id is its key in the palette.
struct TFeatureAction
{
    const char* Id = nullptr;
    const char* Category = nullptr; // the palette's category (a menu caption may carry its accelerator mark)
    const char* Caption = nullptr;
    const char* Hint = nullptr;     // null: the caption without its accelerator mark and trailing dots
    const char* Icon = nullptr;     // the name of the window's image it shows with on the rail, or null
    const char* Shortcut = nullptr; // portable text ("Ctrl+F5"), or null
    TFeatureScope Scope = TFeatureScope::fsWindow;
    std::vector<const char*> Places; // FeaturePlaces
    int RailTag = -1;                // the rail item's tag when placed on the rail
    TFeatureRun Run;
    // Whether the command can run now, asked with the window whenever it updates its actions; null: the scope alone
    // decides. A rule that needs the window's parts reaches them through an interface the window implements.
    std::function<bool(QWidget* window)> Enabled = nullptr;
    // A switch: its action checks itself when clicked; whoever owns the state sets it on the action.
    bool Checkable = false;
};

// A feature's part of the Preferences dialog: frames put on the dialog's pages, filled from the feature's options
// when the dialog opens and written back into them on OK. One part may fill several pages and change the options of
// several managers (the general part fills "General" and "Network"); each manager is applied once.
class TFeaturePreferences
{
public:
    struct TFrame
    {
        int Page = -1;             // TPreferencesPage
        const char* Tab = nullptr; // the English caption of the page's tab it fills, or null for the whole card
        QWidget* Widget = nullptr; // taken over by the dialog
    };

    virtual ~TFeaturePreferences() = default;

    // Creates the frames, once.
    virtual std::vector<TFrame> CreateFrames() = 0;
    // Fills the frames from the options.
    virtual void Load() = 0;
    // False with the reason when a value cannot be taken; showPage asks the dialog to bring the page forward first.
    virtual bool Validate(QString& message, int& showPage)
    {
        (void)message;
        (void)showPage;
        return true;
    }
    // Writes the frames into the options and applies them (the dialog then writes every feature's options once).
    virtual void Apply() = 0;
    // The dialog was left without OK.
    virtual void Discard() {}
};

class TWindowFeature
{
public:
    virtual ~TWindowFeature() = default;

    // A fixed English name for logs and tests.
    virtual QString Name() const = 0;

    // Reads the feature's options; does not apply them beyond what its manager does on load.
    virtual void LoadOptions(ISettingsStorage& storage) = 0;
    // False for a feature whose options are written elsewhere (the language goes first of all at the end).
    virtual bool SavesOptions() const { return true; }
    // Writes the feature's options into the storage; does not flush.
    virtual void SaveOptions(ISettingsStorage& storage) = 0;
    // Runs right after the feature's options are loaded (for the few whose stored values take effect only then).
    virtual void Start() {}

    // The commands the feature offers the window, in their order.
    virtual std::vector<TFeatureAction> Actions() const { return {}; }
    // Its part of a Preferences dialog being opened; null when it has none.
    virtual std::unique_ptr<TFeaturePreferences> CreatePreferences() const { return nullptr; }
};

using TWindowFeatureList = std::vector<std::unique_ptr<TWindowFeature>>;

// A feature made of functions, for the composition root's table and the families' own features.
class TFunctionFeature : public TWindowFeature
{
public:
    using TStorageStep = std::function<void(ISettingsStorage&)>;
    using TPreferencesFactory = std::function<std::unique_ptr<TFeaturePreferences>()>;

    TFunctionFeature(QString name, TStorageStep load, TStorageStep save, std::function<void()> start = {})
        : FName(std::move(name)), FLoad(std::move(load)), FSave(std::move(save)), FStart(std::move(start))
    {
    }

    QString Name() const override { return FName; }
    void LoadOptions(ISettingsStorage& storage) override
    {
        if (FLoad)
            FLoad(storage);
    }
    bool SavesOptions() const override { return bool(FSave); }
    void SaveOptions(ISettingsStorage& storage) override
    {
        if (FSave)
            FSave(storage);
    }
    void Start() override
    {
        if (FStart)
            FStart();
    }
    std::vector<TFeatureAction> Actions() const override { return FActions; }
    std::unique_ptr<TFeaturePreferences> CreatePreferences() const override
    {
        return FPreferences ? FPreferences() : nullptr;
    }

    TFunctionFeature& SetActions(std::vector<TFeatureAction> actions)
    {
        FActions = std::move(actions);
        return *this;
    }
    TFunctionFeature& SetPreferences(TPreferencesFactory factory)
    {
        FPreferences = std::move(factory);
        return *this;
    }

private:
    QString FName;
    TStorageStep FLoad;
    TStorageStep FSave;
    std::function<void()> FStart;
    std::vector<TFeatureAction> FActions;
    TPreferencesFactory FPreferences;
};

// A feature whose options live in one options manager, loaded and saved through its accessor; Start, when given,
// runs right after the load (the few managers whose stored values take effect only through an explicit call).
template <typename TManager, TManager& (*Accessor)(), void (TManager::*Start)() = nullptr>
std::unique_ptr<TFunctionFeature> ManagerFeature(const char* name)
{
    std::function<void()> start;
    if constexpr (Start != nullptr)
        start = [] { (Accessor().*Start)(); };
    return std::make_unique<TFunctionFeature>(
        QString::fromLatin1(name), [](ISettingsStorage& storage) { Accessor().LoadFromStorage(storage); },
        [](ISettingsStorage& storage) { Accessor().SaveToStorage(storage); }, std::move(start));
}

// A feature without options of its own (only commands, say).
inline std::unique_ptr<TFunctionFeature> PlainFeature(const char* name)
{
    return std::make_unique<TFunctionFeature>(QString::fromLatin1(name), nullptr, nullptr);
}

// The usual Preferences part: one frame on one page (or tab) for one options manager. The frame reads and writes
// the manager's record through LoadFromOptions and SaveToOptions.
template <typename TFrameClass, typename TManager, TManager& (*Accessor)()>
class TManagerFramePreferences : public TFeaturePreferences
{
public:
    explicit TManagerFramePreferences(int page, const char* tab = nullptr) : FPage(page), FTab(tab) {}

    std::vector<TFrame> CreateFrames() override
    {
        FFrame = new TFrameClass;
        return {{FPage, FTab, FFrame}};
    }
    void Load() override { FFrame->LoadFromOptions(Accessor().GetOptions()); }
    void Apply() override
    {
        auto options = Accessor().GetOptions();
        FFrame->SaveToOptions(options);
        Accessor().ApplyOptions(options);
    }

protected:
    TFrameClass* Frame() const { return FFrame; }

private:
    int FPage;
    const char* FTab;
    TFrameClass* FFrame = nullptr;
};

// The factory of a TManagerFramePreferences part, for TFunctionFeature::SetPreferences.
template <typename TFrameClass, typename TManager, TManager& (*Accessor)()>
TFunctionFeature::TPreferencesFactory FramePreferences(int page, const char* tab = nullptr)
{
    return [page, tab]
    { return std::make_unique<TManagerFramePreferences<TFrameClass, TManager, Accessor>>(page, tab); };
}

// The feature with its Preferences part, for one line of a table.
inline std::unique_ptr<TFunctionFeature> WithPreferences(std::unique_ptr<TFunctionFeature> feature,
                                                         TFunctionFeature::TPreferencesFactory factory)
{
    feature->SetPreferences(std::move(factory));
    return feature;
}

// The program's features in their load order; empty until the composition root installs them. Main thread only.
const TWindowFeatureList& WindowFeatures();
// Replaces the list (the composition root at start-up; tests with a list of their own).
void SetWindowFeatures(TWindowFeatureList features);
// Hands the list over and leaves it empty (to wrap the features, as tests do).
TWindowFeatureList TakeWindowFeatures();
// Every feature that saves its options, in list order, into the storage; does not flush.
void SaveWindowFeatureOptions(ISettingsStorage& storage);
