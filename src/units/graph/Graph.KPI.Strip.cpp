/*
 * Lays summary cards out in a balanced grid, sizes the band that holds them inside a splitter and
 * runs the menu that configures it. TGraphKPIStrip pulls snapshots through a callback, matches its
 * cards to them and reports a changed need for height through OnRowCountChanged.
 * TGraphKPIBandController takes that callback over and turns the wanted card height into splitter
 * sizes; a drag goes the other way, from band height back to card height. TSectionCardsMenu holds
 * the last state it was given and reports clicks through callbacks.
 */
#include "Graph.KPI.Strip.h"

#include "Common.DpiUtils.h"
#include "LangChanger.h"

#include <QActionGroup>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace
{
// In design units, scaled at use, unlike NoteMargin, which is applied in plain pixels.
constexpr int SmallCardHeight = 36;
constexpr int SettleMs = 400;
constexpr int NoteMargin = 8;
} // namespace

TGraphKPIStrip::TGraphKPIStrip(QWidget* owner) : QWidget(owner), FlblNote(new QLabel(this))
{
    FlblNote->setObjectName(QStringLiteral("lblNote"));
    FlblNote->hide();
}

void TGraphKPIStrip::SetCardMinDIP(int value)
{
    FCardMinDIP = value;
    LayoutCards();
}

TGraphKPIStrip::TGrid TGraphKPIStrip::GridFor(int count, int width) const
{
    if (count <= 0)
        return {};
    const int gap = ScaleFromDesign(FCardGapDIP);
    const int inset = ScaleFromDesign(FStripInsetDIP);
    const int minimum = ScaleFromDesign(FCardMinDIP);
    const int available = width - 2 * inset;
    // N columns need N card widths and N - 1 gaps, so one gap is added to the room before
    // dividing. Unscaled, a width of 1000 leaves 984 inside the insets, and (984 + 8) / (200 + 8)
    // gives 4 columns. The clamp keeps one column in a strip too narrow for a card.
    int columns = available < 0 ? gap / (minimum + gap) : (available + gap) / (minimum + gap);
    columns = std::clamp(columns, 1, count);
    // Rounded up: 6 cards in 4 columns need 2 rows, which the next step evens out to 3 columns of
    // 2 instead of 4 and 2.
    const int rows = (count + columns - 1) / columns;
    // Balanced, so that the last row is not left nearly empty.
    columns = (count + rows - 1) / rows;
    return {columns, rows};
}

int TGraphKPIStrip::NoteHeight() const
{
    // isVisibleTo tells whether the note would show once the strip does, so the height is also
    // right while the strip itself is hidden.
    return FlblNote->isVisibleTo(this) ? FlblNote->sizeHint().height() + 2 * NoteMargin / 2 : 0;
}

void TGraphKPIStrip::LayoutCards()
{
    const int n = int(FCards.size());
    const int previous = FRows;
    if (n == 0)
        FRows = 0;
    else
    {
        const TGrid grid = GridFor(n, width());
        const int gap = ScaleFromDesign(FCardGapDIP);
        const int inset = ScaleFromDesign(FStripInsetDIP);
        const int available = std::max(width() - 2 * inset, 0);
        // Whole pixels: 984 in 3 columns gives (984 - 16) / 3 = 322, and the 2 left over stay at
        // the right edge.
        const int cardWidth = (available - (grid.Columns - 1) * gap) / grid.Columns;
        const int note = NoteHeight();
        const int cardHeight = std::max(1, (height() - note - 2 * inset - (grid.Rows - 1) * gap) / grid.Rows);
        if (FlblNote->isVisibleTo(this))
            FlblNote->setGeometry(NoteMargin, NoteMargin / 2, std::max(0, width() - 2 * NoteMargin),
                                  FlblNote->sizeHint().height());
        for (int i = 0; i < n; ++i)
        {
            const int column = i % grid.Columns;
            const int row = i / grid.Columns;
            FCards[size_t(i)]->setGeometry(column * (cardWidth + gap) + inset, note + inset + row * (cardHeight + gap),
                                           cardWidth, cardHeight);
        }
        FRows = grid.Rows;
    }
    TellAlikeTitlesApart();
    // Called last, with the cards placed and FRows already new, because the handler reads Rows()
    // and may resize the strip at once. The row count depends on the width and not on the height,
    // so such a height change does not set off another call.
    if (FRows != previous && OnRowCountChanged)
        OnRowCountChanged(this);
}

void TGraphKPIStrip::TellAlikeTitlesApart()
{
    // All cuts are collected before any card is told, since each answer depends on the counts over
    // all cards. Two titles that both end up as the same shortened text reach a count of 2 and
    // keep their last words; an uncut title is stored as empty and is never counted.
    std::vector<QString> cuts;
    cuts.reserve(FCards.size());
    QHash<QString, int> count;
    for (const TGraphKPICard* card : FCards)
    {
        QString cut = card->TitleCutAtEnd();
        if (cut == card->Snapshot().Title)
            cut.clear(); // whole: reads like itself
        if (!cut.isEmpty())
            ++count[cut];
        cuts.push_back(std::move(cut));
    }
    for (size_t i = 0; i < FCards.size(); ++i)
        FCards[i]->SetTitleKeepsLastWord(!cuts[i].isEmpty() && count.value(cuts[i]) > 1);
}

void TGraphKPIStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutCards();
}

void TGraphKPIStrip::UpdateSnapshots()
{
    if (!OnFetchSnapshots)
        return;
    const QList<TGraphKPICardSnapshot> snapshots = OnFetchSnapshots();
    if (int(FCards.size()) != snapshots.size())
    {
        while (int(FCards.size()) < snapshots.size())
        {
            auto* card = new TGraphKPICard(this);
            card->setObjectName(QStringLiteral("KPICard%1").arg(FCards.size()));
            connect(card, &TGraphKPICard::clicked, this,
                    [this, card]
                    {
                        const auto it = std::find(FCards.begin(), FCards.end(), card);
                        if (it != FCards.end() && OnCardClick)
                            OnCardClick(this, int(it - FCards.begin()));
                    });
            // A child added to a parent that is already visible stays hidden until it is shown.
            card->show();
            FCards.push_back(card);
        }
        while (int(FCards.size()) > snapshots.size())
        {
            delete FCards.back();
            FCards.pop_back();
        }
        // Places new cards before they have their snapshots, so the titles are compared once more
        // after the loop below.
        LayoutCards();
    }
    for (int i = 0; i < snapshots.size(); ++i)
        FCards[size_t(i)]->SetSnapshot(snapshots[i]);
    TellAlikeTitlesApart();
}

void TGraphKPIStrip::SetNote(const QString& text)
{
    if (text == FlblNote->text())
        return;
    FlblNote->setText(text);
    FlblNote->setVisible(!text.isEmpty());
    LayoutCards();
    // A note changes the height needed but not the row count, so LayoutCards would not report it.
    if (OnRowCountChanged)
        OnRowCountChanged(this);
}

int TGraphKPIStrip::MinContentWidth(int maxCards) const
{
    if (FCards.empty())
        return 0;
    const int k = std::min(maxCards, int(FCards.size()));
    // Unscaled, 3 cards need 3 * 200 + 2 * 8 + 2 * 8 = 632.
    return k * ScaleFromDesign(FCardMinDIP) + (k - 1) * ScaleFromDesign(FCardGapDIP) +
           2 * ScaleFromDesign(FStripInsetDIP);
}

int TGraphKPIStrip::MinContentHeight() const
{
    if (FCards.empty())
        return 0;
    // Taken from the current width instead of FRows, so it does not rely on a layout having run.
    const int rows = GridFor(int(FCards.size()), width()).Rows;
    return rows * ScaleFromDesign(SmallCardHeight) + (rows - 1) * ScaleFromDesign(FCardGapDIP) +
           2 * ScaleFromDesign(FStripInsetDIP) + NoteHeight();
}

TGraphKPIBandController::TGraphKPIBandController(QWidget* host, QSplitter* splitter, TGraphKPIStrip* strip)
    : QObject(host), FHost(host), FSplitter(splitter), FStrip(strip)
{
    if (FStrip)
        FStrip->OnRowCountChanged = [this](TGraphKPIStrip*) { ApplyHeight(); };
    if (FSplitter)
        connect(FSplitter, &QSplitter::splitterMoved, this, [this] { SplitterMoved(); });
}

TGraphKPIBandController::~TGraphKPIBandController()
{
    // The callback holds a pointer to this controller, and the strip may live on after it.
    if (FStrip)
        FStrip->OnRowCountChanged = nullptr;
}

int TGraphKPIBandController::WantedHeight() const
{
    // An empty strip reports 0 rows but is still sized for one.
    const int rows = FStrip ? std::max(1, FStrip->Rows()) : 1;
    const int content = ScaleFromDesign(KPIBandContentHeight(FWantedCardDIP, rows));
    return std::max(FStrip ? FStrip->MinContentHeight() : 0, content);
}

void TGraphKPIBandController::ApplyBand(bool visible, int cardHeightDIP)
{
    // Visibility comes first because ApplyHeight leaves a hidden host alone. The wish is kept even
    // then.
    if (FHost)
        FHost->setVisible(visible);
    FWantedCardDIP = cardHeightDIP;
    ApplyHeight();
}

void TGraphKPIBandController::ApplyHeight()
{
    if (!FHost || FHost->isHidden() || !FSplitter)
        return;
    const int rows = FStrip ? std::max(1, FStrip->Rows()) : 1;
    const int minimum = FStrip ? FStrip->MinContentHeight() : 0;
    const int height = WantedHeight();
    // Never below the wanted height, or the limit set at the end would squeeze the band again.
    const int maximum =
        std::max(height, ScaleFromDesign(KPIBandContentHeight(TGraphKPIStripOptions::MaxCardHeight, rows)));
    const int index = FSplitter->indexOf(FHost);
    QList<int> sizes = FSplitter->sizes();
    if (index < 0 || sizes.isEmpty())
        return;
    // Nothing to change: this spares the splitter a new layout and the listener a call.
    if (sizes[index] == height && FHost->minimumHeight() == minimum && FHost->maximumHeight() == maximum)
        return;
    // The limits are only loosened here, since the splitter honours them and the old ones could
    // block the new size. The final limits follow after setSizes.
    FHost->setMinimumHeight(std::min(FHost->minimumHeight(), minimum));
    FHost->setMaximumHeight(std::max(FHost->maximumHeight(), maximum));
    // The band keeps its bottom edge: the room comes from (or goes to) the panes above it.
    const int change = height - sizes[index];
    sizes[index] = height;
    // Only the nearest open pane above pays: sizes of 400 and 130 with a wanted 160 become 370 and
    // 160. Collapsed panes are skipped so that they stay collapsed.
    for (int i = index - 1; i >= 0 && change != 0; --i)
        if (sizes[i] > 0)
        {
            sizes[i] = std::max(0, sizes[i] - change);
            break;
        }
    FSplitter->setSizes(sizes);
    FHost->setMinimumHeight(minimum);
    FHost->setMaximumHeight(maximum);
    if (OnHeightApplied)
        OnHeightApplied(this);
}

void TGraphKPIBandController::SplitterMoved()
{
    if (!FHost || FHost->isHidden())
        return;
    const int rows = FStrip ? std::max(1, FStrip->Rows()) : 1;
    // Stored at once, so that a change of the row count during the drag already uses the dragged
    // height.
    FWantedCardDIP = KPICardHeightForBand(ScaleToDesign(FHost->height()), rows);
    if (!FTimer)
    {
        FTimer = new QTimer(this);
        FTimer->setSingleShot(true);
        FTimer->setInterval(SettleMs);
        connect(FTimer, &QTimer::timeout, this,
                [this]
                {
                    if (OnHeightSettled)
                        OnHeightSettled(this, FWantedCardDIP);
                });
    }
    // Each move restarts the wait, so OnHeightSettled comes once, 400 ms after the last move,
    // while OnDragged comes with every move.
    FTimer->start();
    if (OnDragged)
        OnDragged(this);
}

TSectionCardsState BuildSectionCardsState(const TGraphKPIStripOptions& options, const TGraphKPICardDefs& definitions,
                                          bool hasSize)
{
    TSectionCardsState state;
    QStringList keys;
    for (const TGraphKPICardDef& d : definitions)
        keys << d.Key;
    // The keys were listed in the order of the definitions, so the indexes returned point into
    // them.
    for (int i : options.OrderedIndexes(keys))
        state.Cards.append({definitions[i].Key, definitions[i].Caption, options.IsCardVisible(definitions[i].Key)});
    state.BandVisible = options.Visible;
    state.HasSize = hasSize;
    state.Size = TGraphKPICardSize(KPICardSizeIndex(options.CardHeight));
    return state;
}

TSectionCardsMenu::TSectionCardsMenu(QMenu* items) : QObject(items), FItems(items)
{
    items->clear();
    FBand = items->addAction(TLangChanger::T(QStringLiteral("Show the card band")));
    FBand->setObjectName(QStringLiteral("miKPIBand"));
    FBand->setCheckable(true);
    // Connected to triggered, which only a user's choice or an explicit trigger raises; the
    // setChecked calls in RefreshChecks therefore do not come back as clicks.
    connect(FBand, &QAction::triggered, this,
            [this]
            {
                if (OnBandToggled)
                    OnBandToggled(this);
            });
    items->addSeparator();
    FList = items->addMenu(TLangChanger::T(QStringLiteral("Cards")));
    FList->setObjectName(QStringLiteral("miKPICards"));
    FSize = items->addMenu(TLangChanger::T(QStringLiteral("Size")));
    FSize->setObjectName(QStringLiteral("miKPISize"));
    FSize->menuAction()->setVisible(false);
    items->addSeparator();
    FReset = items->addAction(TLangChanger::T(QStringLiteral("Restore defaults")));
    FReset->setObjectName(QStringLiteral("miKPIReset"));
    connect(FReset, &QAction::triggered, this,
            [this]
            {
                if (OnReset)
                    OnReset(this);
            });
}

TSectionCardsMenu::~TSectionCardsMenu()
{
    if (FItems)
        FItems->clear();
}

void TSectionCardsMenu::SetState(const TSectionCardsState& state)
{
    // Only other keys, captions, order or the presence of sizes rebuild the entries. A mere change
    // of ticks keeps the actions, so the one whose click led here is not deleted while it is still
    // signalling. FHasState makes the first call build in any case.
    bool sameShape = FHasState && state.Cards.size() == FState.Cards.size() && state.HasSize == FState.HasSize;
    for (int i = 0; sameShape && i < state.Cards.size(); ++i)
        sameShape = state.Cards[i].Key == FState.Cards[i].Key && state.Cards[i].Caption == FState.Cards[i].Caption;
    FState = state;
    FHasState = true;
    if (!sameShape)
    {
        FList->clear();
        for (int i = 0; i < state.Cards.size(); ++i)
        {
            QAction* item = FList->addAction(state.Cards[i].Caption);
            item->setCheckable(true);
            item->setData(i);
            // The key is read from FState at the click, and the bound covers a list that has
            // become shorter.
            connect(item, &QAction::triggered, this,
                    [this, i]
                    {
                        if (i < FState.Cards.size() && OnCardToggled)
                            OnCardToggled(this, FState.Cards[i].Key);
                    });
        }
        FSize->menuAction()->setVisible(state.HasSize);
        if (state.HasSize)
            RebuildSizes();
        else
            FSize->clear();
    }
    RefreshChecks();
}

void TSectionCardsMenu::RebuildSizes()
{
    FSize->clear();
    auto* group = new QActionGroup(FSize);
    for (int i = 0; i < 3; ++i)
    {
        QAction* item = FSize->addAction(KPICardSizeName(i));
        item->setCheckable(true);
        item->setData(i);
        group->addAction(item);
        connect(item, &QAction::triggered, this,
                [this, i]
                {
                    if (OnSizeChanged)
                        OnSizeChanged(this, TGraphKPICardSize(i));
                });
    }
}

void TSectionCardsMenu::RefreshChecks()
{
    FBand->setChecked(FState.BandVisible);
    const QList<QAction*> cards = FList->actions();
    for (int i = 0; i < cards.size() && i < FState.Cards.size(); ++i)
        cards[i]->setChecked(FState.Cards[i].Checked);
    if (FState.HasSize)
        for (QAction* item : FSize->actions())
            item->setChecked(item->data().toInt() == int(FState.Size));
}

void TSectionCardsMenu::LanguageChanged()
{
    FBand->setText(TLangChanger::T(QStringLiteral("Show the card band")));
    FList->setTitle(TLangChanger::T(QStringLiteral("Cards")));
    FSize->setTitle(TLangChanger::T(QStringLiteral("Size")));
    FReset->setText(TLangChanger::T(QStringLiteral("Restore defaults")));
    // The size names are fetched anew by a rebuild, which leaves the items unticked until
    // RefreshChecks. Card captions belong to the state and change with the next SetState.
    if (FState.HasSize)
    {
        RebuildSizes();
        RefreshChecks();
    }
}
