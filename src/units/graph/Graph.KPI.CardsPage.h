// The list-independent editor of one card strip: the strip's cards as rows of an options table (shown,
// order, warning and bad thresholds) and the card size in a combo box.
#pragma once

#include "Graph.KPI.Options.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class TSettingsTableFrame;

class TGraphKPICardsPage
{
public:
    // The controls are not owned; the size combo and the visible check box may be null.
    TGraphKPICardsPage(TSettingsTableFrame* table, QComboBox* sizeCombo, QCheckBox* visibleCheck,
                       int32_t defaultHeight);
    ~TGraphKPICardsPage();
    TGraphKPICardsPage(const TGraphKPICardsPage&) = delete;
    TGraphKPICardsPage& operator=(const TGraphKPICardsPage&) = delete;

    void Load(const TGraphKPIStripOptions& options, const TGraphKPICardDefs& definitions);
    // Stores only thresholds that differ from the defaults; a height between the sizes survives while
    // the size is left alone.
    void Save(TGraphKPIStripOptions& options) const;

private:
    QPointer<TSettingsTableFrame> FTable;
    QPointer<QComboBox> FSizeCombo;
    QPointer<QCheckBox> FVisibleCheck;
    TGraphKPICardDefs FShelf;
    int32_t FDefaultHeight;
    int32_t FHeight = 0;
};
