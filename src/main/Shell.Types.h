// The main window's four sections, the rail's two forms and the inspector's foldable groups, shared by
// the rail, the command bars, the inspector dock and the shell settings.
#pragma once

#include "Inspector.Types.h"

#include <QString>

#include <cstdint>

// The ordinal is the section index everywhere in the window (rail item tag, card, command bar, setting).
enum class TShellSection
{
    shServers,
    shUsers,
    shProcesses,
    shLog,
};
constexpr int ShellSectionCount = 4;

enum class TShellRailMode
{
    srmCompact,  // icons only
    srmExpanded, // icons and captions
};

// The stored name of a fold key; empty for ifkNone.
QString InspectorFoldKeyName(TInspectorFoldKey key);

// A set of small enumeration values as one byte, bit n for ordinal n.
template <typename TEnum> class TSmallSet
{
public:
    constexpr TSmallSet() = default;
    constexpr TSmallSet(std::initializer_list<TEnum> members)
    {
        for (TEnum member : members)
            Include(member);
    }
    static constexpr TSmallSet FromMask(uint8_t mask)
    {
        TSmallSet set;
        set.FBits = mask;
        return set;
    }

    constexpr bool Contains(TEnum member) const { return (FBits & Bit(member)) != 0; }
    constexpr void Include(TEnum member) { FBits = uint8_t(FBits | Bit(member)); }
    constexpr void Exclude(TEnum member) { FBits = uint8_t(FBits & ~Bit(member)); }
    constexpr void Set(TEnum member, bool present) { present ? Include(member) : Exclude(member); }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr uint8_t Mask() const { return FBits; }
    constexpr bool operator==(const TSmallSet&) const = default;

private:
    static constexpr uint8_t Bit(TEnum member) { return uint8_t(1u << unsigned(member)); }
    uint8_t FBits = 0;
};

using TShellSectionSet = TSmallSet<TShellSection>;
using TInspectorFoldSet = TSmallSet<TInspectorFoldKey>;
