// The summary-card bands of the three live sections: one card adapter for the window, and per section a
// card strip in the band panel, its popup with the cards menu, the band controller and the "Summary
// cards" menu item. Menu choices change the section's card options, which are applied and persisted at
// once; applied card options re-show the bands, refill the menus and re-sample without a new reading.
#pragma once

#include "Graph.KPI.Strip.h"
#include "WTS.KPI.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QMenu;
class QSplitter;
class QTimer;
class QToolButton;
class TWTServerList;

class TSectionCardBands : public QObject
{
    Q_OBJECT

public:
    static constexpr int SectionCount = 3;
    static constexpr int DesignSampleIntervalMs = 10000;

    // Where one section's band lives: the panel in the splitter under the list, the section's top
    // menu (the "Summary cards" item goes before the item given) and the bar's cards button.
    struct THost
    {
        QWidget* Panel = nullptr;
        QSplitter* Splitter = nullptr;
        QMenu* TopMenu = nullptr;
        QAction* InsertBefore = nullptr;
        QToolButton* CardsButton = nullptr;
    };

    TSectionCardBands(QWidget* window, const std::array<THost, SectionCount>& hosts, int32_t windowMinutes);
    ~TSectionCardBands() override;

    // The live server list the cards are sampled from (null before the live view exists).
    std::function<const TWTServerList*()> ServerList;
    // True while the window is minimised: the strips are not refreshed then.
    std::function<bool()> IsMinimized;
    // The user drags the splitter of a section's band.
    std::function<void(int section)> OnBandResized;
    // The band of a section took the height its cards want.
    std::function<void(int section)> OnBandHeightApplied;

    // A sample over the server list (a new reading or a replacement of the newest), then the strips.
    // A failure is logged and leaves the cards as they were.
    void SampleKPIs(bool newReading);
    // Fresh live data: the lists that changed are folded for the next sample within a second, on the compute pool
    // (the servers of a second's arrivals together rather than all of them in the sampling pass; the window takes
    // the finished folds), and a sample follows at once when the cards lack fresh data or hold stale data.
    void DataArrived();
    // The sampling timer follows the live refresh interval (0 keeps it).
    void SetSampleInterval(int32_t milliseconds);
    void SetWindowMinutes(int32_t minutes);
    void RefreshStrips();
    void ApplyBands();
    void RefillMenus();
    void LanguageChanged();

    TWTSKPIAdapter* Adapter() const { return FAdapter.get(); }
    TGraphKPIStrip* Strip(int section) const { return FBands[size_t(section)].Strip; }
    TSectionCardsMenu* CardsMenu(int section) const { return FBands[size_t(section)].CardsMenu; }
    TGraphKPIBandController* Controller(int section) const { return FBands[size_t(section)].Controller; }
    QMenu* Popup(int section) const { return FBands[size_t(section)].Popup; }
    QTimer* SampleTimer() const { return FTimer; }

private:
    struct TBand
    {
        THost Host;
        TGraphKPIStrip* Strip = nullptr;
        QMenu* Popup = nullptr;
        QMenu* SummaryCards = nullptr;
        TSectionCardsMenu* CardsMenu = nullptr;
        TGraphKPIBandController* Controller = nullptr;
    };

    void CreateBand(int section);
    // Changes one section's strip options, then applies and persists them.
    void ChangeStrip(int section, const std::function<void(TGraphKPIStripOptions&)>& change);
    void StoreCardHeight(int section, int32_t height);
    void OptionsApplied();
    // Folds the lists of the servers that arrived since the last time.
    void FoldArrivals();

    QPointer<QWidget> FWindow;
    std::unique_ptr<TWTSKPIAdapter> FAdapter;
    std::array<TBand, SectionCount> FBands;
    QTimer* FTimer = nullptr;
    QTimer* FFoldTimer = nullptr;
};
