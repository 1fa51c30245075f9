// Copies a column layout between its stored states (96-dpi widths) and a list tree's header
// (device pixels at the tree's pixels per inch).
#pragma once

#include <QString>

#include "Tree.ColumnStates.h"

class TListTree;

// Makes the header match the states: one column per state with its alignment, caption, width,
// minimum width, position, visibility; the sort column is the last sorted state (column 0 when none)
// and the last column is the auto-size column. Captions come from the comma-separated list where it
// has an item for the column, else from the state.
void ApplyColumnStates(TListTree* tree, const TColumnStateList& states, const QString& captions);
// Copies the header into the existing states (as many as both have); minimum widths stay, and an
// unsorted column keeps its sort direction.
void SaveColumnStates(TListTree* tree, TColumnStateList& states);

// The tree-side operations of a list owner's TColumnSettings.
void ApplyToTree(const TColumnSettings& settings, TListTree* tree);
void CaptureFromTree(TColumnSettings& settings, TListTree* tree);
// Fits every column to its content when no stored layout was loaded; true when it did.
bool AutoFitIfNeeded(const TColumnSettings& settings, TListTree* tree);
