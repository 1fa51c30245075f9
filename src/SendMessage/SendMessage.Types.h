// The type of a pop-up message sent to Remote Desktop sessions: its fixed name, its caption and the
// message-box style the session shows it with.
#pragma once

#include <QString>

#include <cstdint>

enum class TMsgType : uint8_t
{
    msgtNone = 0,
    msgtInfo = 1,
    msgtWarning = 2,
    msgtError = 3
};

// "None", "Info", "Warning", "Error": fixed, never translated (stored and exchanged by name).
QString MsgTypeToString(TMsgType type);
// The name translated for display.
QString MsgTypeDisplayName(TMsgType type);
// 0, 0x40 (information), 0x30 (warning), 0x10 (error); 0 for any other value. No button flags: one OK button.
uint32_t MsgTypeToMessageBoxStyle(TMsgType type);
