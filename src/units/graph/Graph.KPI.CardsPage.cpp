/*
 * Moves a strip's options into an options table and two optional controls, and back. Load copies
 * the card definitions and numbers each row by the card's position in that copy; Save finds the
 * cards by the same numbers, wherever the user has moved the rows. Load must come first: with no
 * definitions Save leaves the options as they are.
 */
#include "Graph.KPI.CardsPage.h"

#include "Settings.TableFrame.h"

#include <QCheckBox>
#include <QComboBox>

TGraphKPICardsPage::TGraphKPICardsPage(TSettingsTableFrame* table, QComboBox* sizeCombo, QCheckBox* visibleCheck,
                                       int32_t defaultHeight)
    : FTable(table), FSizeCombo(sizeCombo), FVisibleCheck(visibleCheck), FDefaultHeight(defaultHeight),
      FHeight(defaultHeight)
{
    FTable->SetAllowReorder(true);
    FTable->OnRestoreAll = [this](TSettingsTableFrame*)
    {
        FHeight = FDefaultHeight;
        if (FSizeCombo)
            FSizeCombo->setCurrentIndex(KPICardSizeIndex(FHeight));
    };
}

TGraphKPICardsPage::~TGraphKPICardsPage()
{
    // The callback captures this object, so it must not stay in a table that outlives the page.
    // The guarded pointer is null when the table went first.
    if (FTable)
        FTable->OnRestoreAll = nullptr;
}

void TGraphKPICardsPage::Load(const TGraphKPIStripOptions& options, const TGraphKPICardDefs& definitions)
{
    FShelf = definitions;
    if (FVisibleCheck)
        FVisibleCheck->setChecked(options.Visible);
    if (FSizeCombo && FSizeCombo->count() == 0)
        for (int i = 0; i < 3; ++i)
            FSizeCombo->addItem(KPICardSizeName(i));
    FHeight = options.CardHeight;
    if (FSizeCombo)
        FSizeCombo->setCurrentIndex(KPICardSizeIndex(FHeight));

    FTable->BeginRows(AnyKPICardHasBand(FShelf) ? TSettingsTableKind::stkBands : TSettingsTableKind::stkChecks, true);
    const QList<TGraphKPIBand> bands = options.BandsFor(FShelf);
    QStringList keys;
    for (const TGraphKPICardDef& d : FShelf)
        keys << d.Key;
    for (int k : options.OrderedIndexes(keys))
    {
        const TGraphKPICardDef& d = FShelf[k];
        const bool checked = options.IsCardVisible(d.Key);
        if (bands[k].Judged)
            FTable->AddBands(k, d.Caption, d.Decimals, d.BandMin, d.BandMax, bands[k].Warn, bands[k].Bad, d.WarnDefault,
                             d.BadDefault, d.Note, checked, d.OnByDefault);
        else
            FTable->AddCheckOnly(k, d.Caption, d.Note, checked, d.OnByDefault);
    }
    // The order to restore is that of the definitions, not the user's order in which the rows were
    // just added.
    QList<int32_t> natural;
    for (int k = 0; k < FShelf.size(); ++k)
        natural << k;
    FTable->SetDefaultOrder(natural);
    FTable->EndRows();
}

void TGraphKPICardsPage::Save(TGraphKPIStripOptions& options) const
{
    if (FShelf.isEmpty())
        return;
    FTable->CommitEdit();
    if (FVisibleCheck)
        options.Visible = FVisibleCheck->isChecked();
    for (int k = 0; k < FShelf.size(); ++k)
    {
        options.SetCardVisible(FShelf[k].Key, FTable->Checked(k));
        if (FShelf[k].HasBand)
            options.SetBandFor(FShelf[k], FTable->Warn(k), FTable->Bad(k));
    }
    QStringList order;
    for (int32_t key : FTable->RowKeys())
        if (key >= 0 && key < FShelf.size())
            order << FShelf[key].Key;
    options.SetOrder(order);
    if (FSizeCombo)
    {
        const int selected = FSizeCombo->currentIndex();
        // The combo box knows three sizes, the options any height. A loaded height of 100 shows as
        // Normal and is saved as 100 while Normal stays selected; choosing Large saves 138.
        options.CardHeight = selected == KPICardSizeIndex(FHeight) ? FHeight : KPICardSizeHeight(selected);
    }
}
