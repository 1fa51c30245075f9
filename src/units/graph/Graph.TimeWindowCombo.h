// Drop-down lists of time windows and chart scrolling speeds; each item's data is its value (minutes,
// or the speed's ordinal).
#pragma once

#include <QList>

#include <cstdint>

class QComboBox;

// The presets 1 .. 60 minutes, then the extra values in order, then with includeSession the value 0.
void FillTimeWindowCombo(QComboBox* combo, const QList<int32_t>& extraValues, bool includeSession);
// The presets followed by "Session".
void FillTimeWindowPresets(QComboBox* combo);
// The selected item's value, or the fallback when none is selected.
int32_t SelectedTimeWindow(const QComboBox* combo, int32_t fallback);
// "Smooth", "Normal", "Economical", "Minimal", "Only on new readings", the index being the speed.
void FillRefreshSpeedCombo(QComboBox* combo);
// The first item holding the value, or -1.
int IndexOfComboValue(const QComboBox* combo, int32_t value);
// Selects the value, else the fallback, else the first item.
void SelectComboValue(QComboBox* combo, int32_t value, int32_t fallback);
