// The type of a pop-up message: its fixed name, translated caption, message-box style and image name.
#pragma once

#include <string>

#include <QString>

#include <cstdint>

enum class TMsgType : uint8_t
{
    msgtNone,
    msgtInfo,
    msgtWarning,
    msgtError
};

constexpr int MsgTypeCount = 4;

// "None", "Info", "Warning", "Error".
QString MsgTypeToString(TMsgType type);
QString MsgTypeDisplayName(TMsgType type);
// The style of the message call: 0, 0x40 (information), 0x30 (warning), 0x10 (error); only the icon, so every
// message shows a single OK button.
uint32_t MsgTypeToMessageBoxStyle(TMsgType type);
// 0..3 map to their type, anything else to msgtNone.
TMsgType MsgTypeFromInteger(int value);
// The first name equal under ASCII case folding; msgtNone for no match.
TMsgType MsgTypeFromString(const QString& text);
// The name in lower case ("warning"), as icons are named.
QString MsgTypeImageName(TMsgType type);
// A message as it leaves for a session: every line break (LF, CR or CR LF) as CR LF, the line break of the
// system's message boxes and of the language files' "{ENTER}".
std::u16string MessageTextForSession(const QString& text);
