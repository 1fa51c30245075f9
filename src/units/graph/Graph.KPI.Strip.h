// The card band of a live list: the strip that lays summary cards out in rows, the controller that shows,
// hides and sizes the band and turns the dragging of its splitter into a card height, and the band's
// cards menu (show the band, tick cards, choose the size, restore the defaults).
#pragma once

#include "Graph.KPI.Card.h"
#include "Graph.KPI.Options.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTimer;

class TGraphKPIStrip : public QWidget
{
    Q_OBJECT

public:
    explicit TGraphKPIStrip(QWidget* owner = nullptr);

    // Fetches the snapshots, adds or frees cards at the end to match and hands each card its snapshot.
    void UpdateSnapshots();
    void SetNote(const QString& text);
    int MinContentWidth(int maxCards) const;
    int MinContentHeight() const;

    int CardMinDIP() const { return FCardMinDIP; }
    void SetCardMinDIP(int value);
    int Rows() const { return FRows; }
    int CardCount() const { return int(FCards.size()); }
    TGraphKPICard* Card(int index) const { return FCards[size_t(index)]; }

    std::function<QList<TGraphKPICardSnapshot>()> OnFetchSnapshots;
    std::function<void(TGraphKPIStrip* sender, int index)> OnCardClick;
    std::function<void(TGraphKPIStrip* sender)> OnRowCountChanged;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TGrid
    {
        int Columns = 0;
        int Rows = 0;
    };
    TGrid GridFor(int count, int width) const;
    int NoteHeight() const;
    void LayoutCards();
    // Cards whose titles would read alike cut at the end keep their last words instead.
    void TellAlikeTitlesApart();

    QLabel* FlblNote;
    std::vector<TGraphKPICard*> FCards;
    int FCardMinDIP = 200;
    int FCardGapDIP = 8;
    int FStripInsetDIP = 8;
    int FRows = 0;
};

class TGraphKPIBandController : public QObject
{
    Q_OBJECT

public:
    // The host is the band panel inside the splitter, beside the list.
    TGraphKPIBandController(QWidget* host, QSplitter* splitter, TGraphKPIStrip* strip);
    ~TGraphKPIBandController() override;

    void ApplyBand(bool visible, int cardHeightDIP);
    int WantedHeight() const;
    int WantedCardDIP() const { return FWantedCardDIP; }

    std::function<void(TGraphKPIBandController* sender, int cardHeightDIP)> OnHeightSettled;
    std::function<void(TGraphKPIBandController* sender)> OnHeightApplied;
    std::function<void(TGraphKPIBandController* sender)> OnDragged;

private:
    void ApplyHeight();
    void SplitterMoved();

    QPointer<QWidget> FHost;
    QPointer<QSplitter> FSplitter;
    QPointer<TGraphKPIStrip> FStrip;
    QTimer* FTimer = nullptr;
    int FWantedCardDIP = 138;
};

struct TSectionCardTick
{
    QString Key;
    QString Caption;
    bool Checked = false;
};

struct TSectionCardsState
{
    QList<TSectionCardTick> Cards;
    bool BandVisible = true;
    bool HasSize = false;
    TGraphKPICardSize Size = TGraphKPICardSize::kcsLarge;
};

// One tick per card in the user's order, checked when the card is drawn.
TSectionCardsState BuildSectionCardsState(const TGraphKPIStripOptions& options, const TGraphKPICardDefs& definitions,
                                          bool hasSize);

class TSectionCardsMenu : public QObject
{
    Q_OBJECT

public:
    explicit TSectionCardsMenu(QMenu* items);
    ~TSectionCardsMenu() override;

    void SetState(const TSectionCardsState& state);
    void LanguageChanged();

    QAction* BandItem() const { return FBand; }
    QMenu* CardsList() const { return FList; }
    QMenu* SizeList() const { return FSize; }
    QAction* ResetItem() const { return FReset; }

    std::function<void(TSectionCardsMenu* sender)> OnBandToggled;
    std::function<void(TSectionCardsMenu* sender, const QString& key)> OnCardToggled;
    std::function<void(TSectionCardsMenu* sender, TGraphKPICardSize size)> OnSizeChanged;
    std::function<void(TSectionCardsMenu* sender)> OnReset;

private:
    void RebuildSizes();
    void RefreshChecks();

    QPointer<QMenu> FItems;
    QAction* FBand = nullptr;
    QMenu* FList = nullptr;
    QMenu* FSize = nullptr;
    QAction* FReset = nullptr;
    TSectionCardsState FState;
    bool FHasState = false;
};
