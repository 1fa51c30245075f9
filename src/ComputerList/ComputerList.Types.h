// The vocabulary of the computer list: item kinds, caption styles, connect-as modes and the events
// the list tree raises.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class TComputerListItem;

enum class TComputerListItemType
{
    itComputerList,
    itGroup,
    itComputer
};

// How a computer's caption is built from its name and description. Stored by ordinal.
enum class TCaptionStyle
{
    csNameDescription,
    csDescriptionName,
    csName,
    csDescription
};

// Which credentials connect to a computer of an item. A signed 8-bit value: old files may hold
// numbers outside the four named ones, which count as "not inherited, no credentials".
enum class TUserConnectAs : int8_t
{
    Prompt = -1,
    Inherited = 0,
    Current = 1,
    Specified = 2
};

// "Prompt", "Inherited", "Current", "Specified"; "Unknown" for any other value.
QString ConnectAsToText(TUserConnectAs mode);
// The four text forms ignoring ASCII case; Inherited for any other text.
TUserConnectAs TextToConnectAs(const QString& text);

// Events of the list tree, forwarded by the controller.
using TItemCheckedChangeEvent = std::function<void(TComputerListItem* item, bool checked)>;
using TItemCheckingEvent = std::function<void(TComputerListItem* item, Qt::CheckState& newState, bool& allowed)>;
using TItemExpandedChangeEvent = std::function<void(TComputerListItem* item, bool expanded)>;
