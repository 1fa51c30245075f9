/*
 * Keeps a strip of summary cards under each of the three section lists and ties it to its menus,
 * its splitter and the stored card options. The bands share one adapter, which samples the server
 * list on a timer or when arriving data calls for it; the strips then pull their snapshots from it
 * by section. Menu choices and dragged heights take one route: the options are copied, changed,
 * applied and persisted, and the manager's applied callback re-shows the bands, refills the menus
 * and samples again. The bands must exist before that callback is set and the first options are
 * applied.
 */
#include "Shell.CardBands.h"

#include "Common.Exception.h"
#include "Common.Menus.h"
#include "LangChanger.h"
#include "Logging.Logger.h"
#include "Settings.Manager.h"

#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace ShellCardBandsUnit
{
constexpr int StripCardMinDIP = 150;
// Arriving servers' lists are folded at most this often: the servers are walked once a second rather than at every
// arrival, and the lists that moved meanwhile (a tenth of the farm at the default refresh) are folded together,
// side by side on the pool, while the window goes on; it takes the finished folds as they arrive.
constexpr int FoldArrivalsMs = 1000;
const char* const PopupNames[] = {"pmKPI", "pmUsersKPI", "pmProcessesKPI"};
const char* const SummaryCardsNames[] = {"mnSummaryCards", "mnUsersSummaryCards", "mnProcessesSummaryCards"};

// The section index doubles as the scope value, so the hosts array, both name tables above and the
// scope enumeration must keep the same order.
TWTSKPIScope ScopeOf(int section)
{
    return TWTSKPIScope(section);
}
} // namespace ShellCardBandsUnit

using namespace ShellCardBandsUnit;

TSectionCardBands::TSectionCardBands(QWidget* window, const std::array<THost, SectionCount>& hosts,
                                     int32_t windowMinutes)
    : QObject(window), FWindow(window), FAdapter(std::make_unique<TWTSKPIAdapter>(windowMinutes))
{
    FAdapter->SetFoldsAhead(true);
    for (int i = 0; i < SectionCount; ++i)
    {
        FBands[size_t(i)].Host = hosts[size_t(i)];
        CreateBand(i);
    }
    FTimer = new QTimer(this);
    FTimer->setObjectName(QStringLiteral("tmrKPISample"));
    FTimer->setInterval(DesignSampleIntervalMs);
    connect(FTimer, &QTimer::timeout, this, [this] { SampleKPIs(true); });
    FTimer->start();
    FFoldTimer = new QTimer(this);
    FFoldTimer->setObjectName(QStringLiteral("tmrKPIFold"));
    FFoldTimer->setSingleShot(true);
    FFoldTimer->setInterval(FoldArrivalsMs);
    connect(FFoldTimer, &QTimer::timeout, this, [this] { FoldArrivals(); });
    // OnApplied is a single slot on the shared manager, taken once the bands and both timers
    // exist, because OptionsApplied uses the controllers, the menus and the adapter. The two calls
    // below bring the new bands to the stored options without waiting for a change.
    KPIOptionsManagerInstance().OnApplied = [this](TOptionsManagerBase*) { OptionsApplied(); };
    ApplyBands();
    RefillMenus();
}

// HasInstance is asked first so that the manager is not called upon when there is no instance. The
// callback captures this object and has to be cleared before it goes.
TSectionCardBands::~TSectionCardBands()
{
    FTimer->stop();
    FFoldTimer->stop();
    if (TWTSKPIOptionsManager::HasInstance())
        KPIOptionsManagerInstance().OnApplied = nullptr;
    // The strip is a child of the panel, not of this object, and its fetch callback reads
    // FAdapter, so the callback is cut before the members are destroyed. The controller and the
    // cards menu hold callbacks into this object as well and are deleted here.
    for (TBand& band : FBands)
    {
        if (band.Strip)
            band.Strip->OnFetchSnapshots = nullptr;
        delete band.Controller;
        delete band.CardsMenu;
    }
}

void TSectionCardBands::CreateBand(int section)
{
    TBand& band = FBands[size_t(section)];
    QWidget* panel = band.Host.Panel;
    band.Popup = new QMenu(FWindow);
    band.Popup->setObjectName(QString::fromLatin1(PopupNames[section]));

    band.Strip = new TGraphKPIStrip(panel);
    band.Strip->setObjectName(QStringLiteral("KPIStrip%1").arg(section));
    band.Strip->SetCardMinDIP(StripCardMinDIP);
    if (!panel->layout())
    {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    panel->layout()->addWidget(band.Strip);
    panel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(panel, &QWidget::customContextMenuRequested, this,
            [this, section, panel](const QPoint& at) { FBands[size_t(section)].Popup->popup(panel->mapToGlobal(at)); });
    band.Strip->OnFetchSnapshots = [this, section] { return FAdapter->Snapshots(ScopeOf(section)); };

    band.CardsMenu = new TSectionCardsMenu(band.Popup);
    // The toggles flip the stored option, not the tick shown in the menu; the tick is set again by
    // RefillMenus once the options are applied.
    band.CardsMenu->OnBandToggled = [this, section](TSectionCardsMenu*)
    { ChangeStrip(section, [](TGraphKPIStripOptions& strip) { strip.Visible = !strip.Visible; }); };
    band.CardsMenu->OnCardToggled = [this, section](TSectionCardsMenu*, const QString& key)
    {
        ChangeStrip(section,
                    [&key](TGraphKPIStripOptions& strip) { strip.SetCardVisible(key, !strip.IsCardVisible(key)); });
    };
    // A preset size is turned into a height and stored like a dragged one, so choosing a size also
    // shows a hidden band.
    band.CardsMenu->OnSizeChanged = [this, section](TSectionCardsMenu*, TGraphKPICardSize size)
    { StoreCardHeight(section, KPICardSizeHeight(int(size))); };
    band.CardsMenu->OnReset = [this, section](TSectionCardsMenu*)
    {
        ChangeStrip(section, [section](TGraphKPIStripOptions& strip)
                    { strip.SetCardDefaults(KPICardDefsForScope(ScopeOf(section)), DefaultKPICardHeight()); });
    };

    if (band.Host.TopMenu)
    {
        band.SummaryCards = new QMenu(TLangChanger::T(QStringLiteral("Summary cards")), band.Host.TopMenu);
        band.SummaryCards->setObjectName(QString::fromLatin1(SummaryCardsNames[section]));
        band.Host.TopMenu->insertMenu(band.Host.InsertBefore, band.SummaryCards);
        connect(band.SummaryCards, &QMenu::aboutToShow, this,
                [this, section]
                { MirrorPopupMenu(FBands[size_t(section)].SummaryCards, FBands[size_t(section)].Popup); });
        // Mirrored once now, so that the submenu has its items before it is first opened;
        // aboutToShow renews them at each opening.
        MirrorPopupMenu(band.SummaryCards, band.Popup);
    }
    if (QToolButton* button = band.Host.CardsButton)
    {
        button->setMenu(band.Popup);
        button->setPopupMode(QToolButton::InstantPopup);
        // The bar hid the button while it had nothing to open; its tool-bar action shows it again.
        if (auto* bar = qobject_cast<QToolBar*>(button->parentWidget()))
            for (QAction* item : bar->actions())
                if (bar->widgetForAction(item) == button)
                    item->setVisible(true);
    }

    band.Controller = new TGraphKPIBandController(panel, band.Host.Splitter, band.Strip);
    band.Controller->OnDragged = [this, section](TGraphKPIBandController*)
    {
        if (OnBandResized)
            OnBandResized(section);
    };
    band.Controller->OnHeightApplied = [this, section](TGraphKPIBandController*)
    {
        if (OnBandHeightApplied)
            OnBandHeightApplied(section);
    };
    // A settled height is stored, and applying it hands the same height back to the controller
    // through ApplyBands. Should the controller report that height again, StoreCardHeight finds it
    // unchanged and the round ends there.
    band.Controller->OnHeightSettled = [this, section](TGraphKPIBandController*, int height)
    { StoreCardHeight(section, height); };
}

// Works on a copy of the whole options, so the manager sees the change only through ApplyOptions.
// Persist comes last and writes what was applied.
void TSectionCardBands::ChangeStrip(int section, const std::function<void(TGraphKPIStripOptions&)>& change)
{
    TWTSKPIOptionsManager& manager = KPIOptionsManagerInstance();
    TWTSKPIOptions options = manager.GetOptions();
    change(options.Strip(ScopeOf(section)));
    manager.ApplyOptions(options);
    manager.Persist();
}

// Does nothing when the height is already stored and the band is visible. With 120 stored, another
// 120 writes nothing for a visible band, but for a hidden one it is written and the band is shown.
void TSectionCardBands::StoreCardHeight(int section, int32_t height)
{
    const TGraphKPIStripOptions strip = KPIOptionsManagerInstance().GetOptions().Strip(ScopeOf(section));
    if (strip.CardHeight == height && strip.Visible)
        return;
    ChangeStrip(section,
                [height](TGraphKPIStripOptions& options)
                {
                    options.CardHeight = height;
                    options.Visible = true;
                });
}

void TSectionCardBands::ApplyBands()
{
    const TWTSKPIOptions options = KPIOptionsManagerInstance().GetOptions();
    for (int i = 0; i < SectionCount; ++i)
    {
        const TGraphKPIStripOptions& strip = options.Strip(ScopeOf(i));
        // A band whose every card is hidden shows nothing, so it is not shown.
        const bool anyCard = !KPICardOrderForScope(strip, ScopeOf(i), false).isEmpty();
        if (TGraphKPIBandController* controller = FBands[size_t(i)].Controller)
            controller->ApplyBand(strip.Visible && anyCard, strip.CardHeight);
    }
}

void TSectionCardBands::RefillMenus()
{
    const TWTSKPIOptions options = KPIOptionsManagerInstance().GetOptions();
    for (int i = 0; i < SectionCount; ++i)
        if (TSectionCardsMenu* menu = FBands[size_t(i)].CardsMenu)
            menu->SetState(BuildSectionCardsState(options.Strip(ScopeOf(i)), KPICardDefsForScope(ScopeOf(i)), true));
}

void TSectionCardBands::OptionsApplied()
{
    ApplyBands();
    RefillMenus();
    SampleKPIs(false);
}

// ServerList may be unset or return null, and both leave the cards alone. The strips are refreshed
// after the sample in the same try block, so a failed sample skips them.
void TSectionCardBands::SampleKPIs(bool newReading)
{
    try
    {
        if (!ServerList || !ServerList())
            return;
        FAdapter->Sample(ServerList(), newReading);
        RefreshStrips();
    }
    catch (const std::exception& error)
    {
        LogError(QStringLiteral("KPI"), TLangChanger::T(QStringLiteral("Couldn't refresh the summary cards: %s")),
                 {ExceptionMessage(error)});
    }
}

// A running fold timer is not restarted, so steady arrivals cannot keep putting the fold off:
// arrivals at 0, 300 and 900 ms are folded at 1000 ms, and one at 1100 ms starts the next wait, to
// 2100 ms. The stale check is made after the first sample, which may already have settled it.
void TSectionCardBands::DataArrived()
{
    const TWTServerList* servers = ServerList ? ServerList() : nullptr;
    if (!servers)
        return;
    if (!FFoldTimer->isActive())
        FFoldTimer->start();
    if (FAdapter->LacksFreshData(servers))
        SampleKPIs(true);
    if (FAdapter->HoldsStaleData(servers))
        SampleKPIs(true);
}

void TSectionCardBands::FoldArrivals()
{
    // The list is asked for again, since it may have gone during the timer's wait.
    const TWTServerList* servers = ServerList ? ServerList() : nullptr;
    if (!servers)
        return;
    try
    {
        FAdapter->StartRefreshParts(servers);
    }
    catch (const std::exception& error)
    {
        LogError(QStringLiteral("KPI"), TLangChanger::T(QStringLiteral("Couldn't refresh the summary cards: %s")),
                 {ExceptionMessage(error)});
    }
}

// Setting the interval of a running QTimer starts its wait anew, so an unchanged value is skipped
// and does not delay the next sample.
void TSectionCardBands::SetSampleInterval(int32_t milliseconds)
{
    if (milliseconds != 0 && milliseconds != FTimer->interval())
        FTimer->setInterval(milliseconds);
}

void TSectionCardBands::SetWindowMinutes(int32_t minutes)
{
    if (minutes == FAdapter->WindowMinutes())
        return;
    FAdapter->SetWindowMinutes(minutes);
    RefreshStrips();
}

// Qt counts the widgets of a minimised window as visible, hence the separate IsMinimized test.
// Sampling goes on for skipped strips, so a refresh after they are shown again gives current
// cards.
void TSectionCardBands::RefreshStrips()
{
    if (IsMinimized && IsMinimized())
        return;
    for (TBand& band : FBands)
        if (band.Strip && band.Host.Panel && band.Host.Panel->isVisible())
            band.Strip->UpdateSnapshots();
}

// The cards menus are translated and refilled before they are mirrored, or the copies would keep
// the old words. The adapter is given its own window length directly, because SetWindowMinutes of
// this class returns early on an unchanged value.
void TSectionCardBands::LanguageChanged()
{
    for (TBand& band : FBands)
    {
        if (band.CardsMenu)
            band.CardsMenu->LanguageChanged();
        if (band.SummaryCards)
            band.SummaryCards->setTitle(TLangChanger::T(QStringLiteral("Summary cards")));
    }
    RefillMenus();
    // The "Summary cards" items show the popup's items in the new language at once.
    for (TBand& band : FBands)
        if (band.SummaryCards && band.Popup)
            MirrorPopupMenu(band.SummaryCards, band.Popup);
    // The cards' words follow the language with the next build.
    FAdapter->SetWindowMinutes(FAdapter->WindowMinutes());
    RefreshStrips();
}
