/*
 * Moves a column layout both ways between a TColumnStateList and a tree's header, scaling widths
 * between 96-dpi design pixels and the tree's own pixels. Applying rebuilds the header from the
 * states. Saving overwrites the states the list already has and adds none, so a list needs its
 * size before it can capture anything.
 */
#include "Tree.ColumnLayout.h"

#include "Common.DpiUtils.h"
#include "Tree.ListTree.h"

namespace TreeColumnLayout
{
bool HasCaptionItem(const QString& captions, int index)
{
    // Item n exists when the text has at least n commas: "A,B" has one, so indexes 0 and 1 pass
    // and 2 falls back to the state's caption. Empty text is excluded because its zero commas
    // would satisfy index 0 and blank that caption.
    return !captions.isEmpty() && captions.count(QLatin1Char(',')) >= index;
}
} // namespace TreeColumnLayout

void ApplyColumnStates(TListTree* tree, const TColumnStateList& states, const QString& captions)
{
    if (!tree || states.Count() == 0)
        return;
    TTreeHeader* header = tree->Header();
    const int count = states.Count();
    const int ppi = tree->PixelsPerInch();
    // Read before SetCount, so that the tree's own choice can be put back below, limited to the
    // last column of the new set.
    const int mainColumn = header->MainColumn();

    header->BeginUpdate();
    // A fresh set of columns: every property below is set from the states.
    header->SetCount(count);
    header->ResetPositions();
    int sortColumn = 0;
    for (int i = 0; i < count; ++i)
    {
        const TColumnState state = states.Columns(i);
        header->SetAlignment(i, AlignmentToVcl(state.FAlignment));
        header->SetCaption(i, TreeColumnLayout::HasCaptionItem(captions, i) ? CaptionAt(captions, i) : state.FCaption);
        header->SetMinWidth(i, ScaleFromDesign(state.FMinWidth, ppi));
        header->SetWidth(i, ScaleFromDesign(state.FWidth, ppi));
        if (state.FSorted)
            sortColumn = i;
    }
    // Goes through the positions, not the columns, so the header gets its moves from left to
    // right. Positions 2,0,1 place column 1 first, then column 2, then column 0. A position
    // outside 0..count-1 matches no pass, and that column gets no call.
    for (int position = 0; position < count; ++position)
        for (int i = 0; i < count; ++i)
            if (states.Columns(i).FPosition == position)
                header->SetPosition(i, position);
    header->SetSortColumn(sortColumn);
    header->SetSortDirection(Qt::SortOrder(SortDirectionToInt(states.Columns(sortColumn).FSortDirection)));
    for (int i = 0; i < count; ++i)
        header->SetColumnVisible(i, states.Columns(i).FVisible);
    if (mainColumn >= 0)
        header->SetMainColumn(qMin(mainColumn, count - 1));
    header->SetAutoSizeIndex(count - 1);
    header->EndUpdate();
}

void SaveColumnStates(TListTree* tree, TColumnStateList& states)
{
    if (!tree || states.Count() == 0)
        return;
    const TTreeHeader* header = tree->Header();
    const int ppi = tree->PixelsPerInch();
    const int count = qMin(states.Count(), header->Count());
    for (int i = 0; i < count; ++i)
    {
        TColumnState state = states.Columns(i);
        state.FAlignment = AlignmentFromVcl(header->Alignment(i));
        state.FWidth = ScaleToDesign(header->Width(i), ppi);
        state.FCaption = header->Caption(i);
        state.FVisible = header->IsColumnVisible(i);
        state.FPosition = header->Position(i);
        state.FSorted = header->SortColumn() == i;
        if (state.FSorted)
            state.FSortDirection = SortDirectionFromInt(int(header->SortDirection()));
        states.SetColumns(i, state);
    }
}

void ApplyToTree(const TColumnSettings& settings, TListTree* tree)
{
    if (tree && settings.FColumns.Count() > 0)
        ApplyColumnStates(tree, settings.FColumns, settings.FDefaultCaptions);
}

void CaptureFromTree(TColumnSettings& settings, TListTree* tree)
{
    if (tree && settings.FColumns.Count() > 0)
        SaveColumnStates(tree, settings.FColumns);
}

bool AutoFitIfNeeded(const TColumnSettings& settings, TListTree* tree)
{
    // A stored layout is the user's: its widths stay as they were stored, a column narrowed on purpose too.
    if (!tree || settings.FLoadedFromStorage)
        return false;
    tree->Header()->AutoFitColumns();
    return true;
}
