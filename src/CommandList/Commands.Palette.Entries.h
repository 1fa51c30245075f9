// One row of the command palette: a main-window action or a user tool, with the callback that runs it.
#pragma once

#include "CommandList.Types.h"

#include <QString>

#include <cstdint>
#include <functional>

enum class TPaletteEntryKind : uint8_t
{
    pekAction,
    pekCommand
};

struct TPaletteEntry
{
    TPaletteEntryKind Kind = TPaletteEntryKind::pekAction;
    // "action:<name>" or "command:<id>"; hidden entries, the recent list and use counts refer to it.
    QString Key;
    QString Title;
    QString EnglishTitle;
    QString Category;
    QString ShortCut;
    bool Available = true;
    QString UnavailableReason;
    TCommandLevel Level = TCommandLevel::lvComputer;
    bool InContextMenu = false;
    int32_t MenuOrder = 0;
    std::function<void()> Run;
};
