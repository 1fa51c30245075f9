/*
 * Builds the window's own features, pairing the managers that hold options with the preference
 * pages that edit them. The page classes share one round trip: CreateFrames makes the frames, Load
 * copies the current options into them, and Apply fetches the options again, lets the frames write
 * into that copy and hands it back. The live-view options have no manager and go straight to the
 * settings storage. The web pages feature has no options, only menu actions that call the window.
 */
#include "Shell.Features.h"

#include "Appearance.Manager.h"
#include "Appearance.Options.Frame.h"
#include "Common.Forms.Stored.h"
#include "Directory.Manager.h"
#include "General.Manager.h"
#include "General.Options.Frame.h"
#include "LangChanger.h"
#include "Network.Options.Frame.h"
#include "Settings.Manager.h"
#include "Shell.Manager.h"
#include "Shell.Options.Frame.h"
#include "WTS.KPI.Options.Frame.h"
#include "WTS.KPI.Options.h"
#include "WTS.Options.Frame.h"
#include "WTSGraph.Options.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace ShellFeaturesUnit
{
const QString LiveViewSection = QStringLiteral("Defaults");

// Edits one general options object through two pages; the network page also carries the directory
// options, which belong to a second manager.
class TGeneralPreferences : public TFeaturePreferences
{
public:
    std::vector<TFrame> CreateFrames() override
    {
        FGeneral = new TGeneralOptionsFrame;
        FNetwork = new TNetworkOptionsFrame;
        // The frame pointers are kept as members because Load, Validate and Apply use them
        // unchecked, so CreateFrames has to run before those.
        return {{ppGeneral, nullptr, FGeneral}, {ppNetwork, nullptr, FNetwork}};
    }
    void Load() override
    {
        const TGeneralOptions general = GeneralManager().GetOptions();
        FGeneral->LoadFromOptions(general);
        FNetwork->LoadFromOptions(general);
        // The overload for the directory options fills another part of the same frame, so both
        // calls are needed to show the whole page.
        FNetwork->LoadFromOptions(GetDirectoryManager().GetOptions());
    }
    bool Validate(QString& message, int&) override { return FNetwork->Validate(message); }
    void Apply() override
    {
        // Starts from the current options, not from an empty object, so that whatever the two
        // frames don't write keeps its value. Both write into the same copy before the single
        // ApplyOptions; with a copy each, the second apply would undo the first page's edits.
        TGeneralOptions general = GeneralManager().GetOptions();
        FGeneral->SaveToOptions(general);
        FNetwork->SaveToOptions(general);
        GeneralManager().ApplyOptions(general);

        TDirectoryOptions directory = GetDirectoryManager().GetOptions();
        FNetwork->SaveToOptions(directory);
        GetDirectoryManager().ApplyOptions(directory);
    }

private:
    TGeneralOptionsFrame* FGeneral = nullptr;
    TNetworkOptionsFrame* FNetwork = nullptr;
};

class TAppearancePreferences
    : public TManagerFramePreferences<TAppearanceOptionsFrame, TAppearanceManager, AppearanceManager>
{
public:
    TAppearancePreferences() : TManagerFramePreferences(ppAppearance, LANG_TEXT("Theme")) {}
    void Load() override
    {
        // A choice made in the View menu shows here.
        AppearanceManager().UpdateFromMenuManager();
        // Has to follow the update above, so that the options loaded into the frame already
        // include the menu's choice.
        TManagerFramePreferences::Load();
    }
};

// Returns default options while the settings or their storage are not available, so the page can
// still be filled. Load shows the result and Apply uses it as the base for its changes.
TWTSOptions StoredLiveViewOptions()
{
    TWTSOptions options;
    if (SettingsManager().Initialized() && SettingsManager().Storage())
        options.LoadFromStorage(*SettingsManager().Storage(), LiveViewSection);
    return options;
}

class TTerminalServicesPreferences : public TFeaturePreferences
{
public:
    std::vector<TFrame> CreateFrames() override
    {
        FLiveView = new TWTSOptionsFrame;
        // The general tab, the charts and the summary cards stay; the chart and card pages fill the last two.
        QTabWidget* tabs = FLiveView->PageControl();
        // Counts down because removeTab shifts the later tabs to the left. With five tabs and the
        // summary cards at index 3, tab 4 goes, 3 stays, 2 goes, and the loop ends before 1 and 0.
        // The removed pages are not deleted, as removeTab only takes them off the tab widget.
        for (int i = tabs->count() - 1; i > 1; --i)
            if (tabs->widget(i) != FLiveView->SummaryCardsSheet())
                tabs->removeTab(i);
        FCards = new TWTSKPIOptionsFrame;
        // A widget takes only one layout, and Qt refuses a second, so an existing one is reused.
        if (!FLiveView->SummaryCardsSheet()->layout())
            FLiveView->SummaryCardsSheet()->setLayout(new QVBoxLayout);
        FLiveView->SummaryCardsSheet()->layout()->addWidget(FCards);
        return {{ppTerminalServices, nullptr, FLiveView}};
    }
    void Load() override
    {
        FLiveView->LoadFromOptions(StoredLiveViewOptions());
        FLiveView->LoadFromOptions(WTSGraphManagerInstance().GetOptions());
        FCards->LoadFromOptions(KPIOptionsManagerInstance().GetOptions());
    }
    bool Validate(QString& message, int&) override { return FLiveView->Validate(message); }
    void Apply() override
    {
        TWTSGraphOptions charts = WTSGraphManagerInstance().GetOptions();
        FLiveView->SaveToOptions(charts);
        WTSGraphManagerInstance().ApplyOptions(charts);

        TWTSKPIOptions cards = KPIOptionsManagerInstance().GetOptions();
        FCards->SaveToOptions(cards);
        KPIOptionsManagerInstance().ApplyOptions(cards);

        // The live-view options have no manager: read from "Defaults", changed by the page, written back.
        if (SettingsManager().Initialized() && SettingsManager().Storage())
        {
            // Reads the stored values again just before writing, so options that the page doesn't
            // edit are saved back as they were.
            TWTSOptions live = StoredLiveViewOptions();
            FLiveView->SaveToOptions(live);
            live.SaveToStorage(*SettingsManager().Storage(), LiveViewSection);
        }
    }

private:
    TWTSOptionsFrame* FLiveView = nullptr;
    TWTSKPIOptionsFrame* FCards = nullptr;
};

// A command that opens one of the vendor's pages through the window it is called for.
std::function<void(const TFeatureCall&)> OpenPage(void (TFormStored::*open)())
{
    // The result keeps only the member pointer; the window comes with each call. A window that is
    // not a TFormStored makes the command do nothing.
    return [open](const TFeatureCall& call)
    {
        if (auto* form = qobject_cast<TFormStored*>(call.Window))
            (form->*open)();
    };
}
} // namespace ShellFeaturesUnit

using namespace ShellFeaturesUnit;

std::unique_ptr<TWindowFeature> GeneralFeature()
{
    // Passes a factory and not an object, so no preferences or frames are made while the feature
    // is being built.
    return WithPreferences(ManagerFeature<TGeneralManager, GeneralManager>("General"),
                           [] { return std::make_unique<TGeneralPreferences>(); });
}

std::unique_ptr<TWindowFeature> ShellFeature()
{
    return WithPreferences(
        ManagerFeature<TShellManager, ShellManager>("Shell"),
        FramePreferences<TShellOptionsFrame, TShellManager, ShellManager>(ppAppearance, LANG_TEXT("Sidebar")));
}

std::unique_ptr<TWindowFeature> AppearanceFeature()
{
    return WithPreferences(
        ManagerFeature<TAppearanceManager, AppearanceManager, &TAppearanceManager::Initialize>("Appearance"),
        [] { return std::make_unique<TAppearancePreferences>(); });
}

std::unique_ptr<TWindowFeature> LiveViewChartsFeature()
{
    return WithPreferences(ManagerFeature<TWTSGraphManager, WTSGraphManagerInstance>("Live-view charts"),
                           [] { return std::make_unique<TTerminalServicesPreferences>(); });
}

std::unique_ptr<TWindowFeature> WebPagesFeature()
{
    using namespace FeaturePlaces;
    // Fills in what the four help commands share: the menu category, the window scope and the
    // handler. A null shortcut means none, so only the online help has a key.
    const auto page =
        [](const char* id, const char* caption, const char* shortcut, const char* place, void (TFormStored::*open)())
    {
        return TFeatureAction{id,       LANG_TEXT("&Help"),      caption, nullptr, nullptr,
                              shortcut, TFeatureScope::fsWindow, {place}, -1,      OpenPage(open)};
    };
    std::vector<TFeatureAction> actions = {
        page("actHelp", LANG_TEXT("Online help"), "F1", HelpOnline, &TFormStored::OpenHelpPage),
        page("actHome", LANG_TEXT("Homepage"), nullptr, HelpPages, &TFormStored::OpenHomePage),
        page("actSupport", LANG_TEXT("Technical support"), nullptr, HelpPages, &TFormStored::OpenSupportPage),
        page("actFeedback", LANG_TEXT("Feedback"), nullptr, HelpPages, &TFormStored::OpenFeedbackPage),
    };
    auto feature = PlainFeature("Web pages");
    feature->SetActions(std::move(actions));
    return feature;
}
