// The inspector's foldable section groups, shared with the main window's shell settings.
#pragma once

// The inspector's section groups whose folding the shell settings remember.
enum class TInspectorFoldKey
{
    ifkNone, // never stored
    ifkTotals,
};
constexpr int InspectorFoldKeyCount = 2;
