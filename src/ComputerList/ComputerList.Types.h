// The vocabulary of the computer list: item kinds, caption styles, connect-as modes, the events
// the list tree raises, and how a list file's load is watched and what it skipped.
#pragma once

#include "Common.CancellationToken.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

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

// What one load of a list file may take. A list is the administrator's inventory, and the list tree and its
// reachability refresh are built for some 20,000 computers: past these limits a file is refused with the
// limit named instead of being read (the size before anything is read, the entries as they are counted), so
// no file can hold the program for minutes, take gigabytes or leave a tree too large to answer.
constexpr int64_t DefaultMaxListFileBytes = int64_t(32) * 1024 * 1024;
constexpr int32_t DefaultMaxListItems = 25000;

// How a load is watched: a cancellation that stops it within a moment (it then throws
// EOperationCancelledException), the progress as the file is read (bytes of the file's size, called on the
// loading thread), and its limits.
struct TListLoadWatch
{
    std::shared_ptr<ICancellationToken> Token;
    std::function<void(int64_t done, int64_t total)> OnProgress;
    int64_t MaxFileBytes = DefaultMaxListFileBytes;
    int32_t MaxItems = DefaultMaxListItems; // computers and groups
};

// What a load read but did not take, for the user to be told: lines of a text list that are not valid text.
struct TListLoadDamage
{
    int32_t SkippedLines = 0;
    int32_t FirstSkippedLine = 0; // 1-based; 0 when none
    bool Any() const { return SkippedLines > 0; }
};
