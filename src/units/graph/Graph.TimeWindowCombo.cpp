/*
 * Fills combo boxes whose items carry an integer as their data, and reads or restores a selection
 * through that data rather than the caption, so captions can be translated freely. The fill
 * functions hold signals back while they run; SelectComboValue does not.
 */
#include "Graph.TimeWindowCombo.h"

#include "Graph.Time.h"
#include "LangChanger.Core.h"

#include <QComboBox>
#include <QSignalBlocker>

void FillTimeWindowCombo(QComboBox* combo, const QList<int32_t>& extraValues, bool includeSession)
{
    // Without the blocker, clear() and the first addItem(), which selects item 0, would reach
    // connected slots like a choice by the user.
    const QSignalBlocker block(combo);
    combo->clear();
    QList<int32_t> values = TGraphTime::TimeWindowPresets();
    values += extraValues;
    if (includeSession)
        values.append(0);
    for (int32_t value : values)
        combo->addItem(TGraphTime::TimeWindowToStr(value), value);
}

void FillTimeWindowPresets(QComboBox* combo)
{
    FillTimeWindowCombo(combo, {}, true);
}

int32_t SelectedTimeWindow(const QComboBox* combo, int32_t fallback)
{
    return combo->currentIndex() >= 0 ? combo->currentData().toInt() : fallback;
}

void FillRefreshSpeedCombo(QComboBox* combo)
{
    const QSignalBlocker block(combo);
    combo->clear();
    const char* const captions[] = {"Smooth", "Normal", "Economical", "Minimal", "Only on new readings"};
    for (int i = 0; i < 5; ++i)
        combo->addItem(TLangChanger::T(QString::fromLatin1(captions[i])), i);
}

int IndexOfComboValue(const QComboBox* combo, int32_t value)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).toInt() == value)
            return i;
    return -1;
}

void SelectComboValue(QComboBox* combo, int32_t value, int32_t fallback)
{
    int index = IndexOfComboValue(combo, value);
    if (index < 0)
        index = IndexOfComboValue(combo, fallback);
    // An empty combo keeps -1, which setCurrentIndex takes as no selection.
    if (index < 0 && combo->count() > 0)
        index = 0;
    combo->setCurrentIndex(index);
}
