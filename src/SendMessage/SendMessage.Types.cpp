/*
 * Maps message types to names, captions, box styles and icon names through tables indexed by the
 * enum's ordinal, and prepares message text for sending. The fixed English name is the base: the
 * caption is its translation and the image name its lower-case form.
 */
#include "SendMessage.Types.h"

#include "Common.AsciiText.h"
#include "LangChanger.Core.h"

namespace SendMessageTypes
{
const char* const Names[MsgTypeCount] = {LANG_TEXT("None"), LANG_TEXT("Info"), LANG_TEXT("Warning"),
                                         LANG_TEXT("Error")};
// Same order as Names and TMsgType; a new type needs an entry in both tables and a higher
// MsgTypeCount.
const uint32_t Styles[MsgTypeCount] = {0, 0x40, 0x30, 0x10};

bool InRange(TMsgType type)
{
    // A cast can put any byte into the enum, so this guards the table lookups.
    return int(type) < MsgTypeCount;
}
} // namespace SendMessageTypes

QString MsgTypeToString(TMsgType type)
{
    return SendMessageTypes::InRange(type) ? QString::fromLatin1(SendMessageTypes::Names[int(type)]) : QString();
}

QString MsgTypeDisplayName(TMsgType type)
{
    return TLangChanger::T(MsgTypeToString(type));
}

uint32_t MsgTypeToMessageBoxStyle(TMsgType type)
{
    return SendMessageTypes::InRange(type) ? SendMessageTypes::Styles[int(type)] : 0;
}

TMsgType MsgTypeFromInteger(int value)
{
    return value >= 0 && value < MsgTypeCount ? TMsgType(value) : TMsgType::msgtNone;
}

TMsgType MsgTypeFromString(const QString& text)
{
    for (int i = 0; i < MsgTypeCount; ++i)
        if (SameTextAscii(text, QString::fromLatin1(SendMessageTypes::Names[i])))
            return TMsgType(i);
    return TMsgType::msgtNone;
}

QString MsgTypeImageName(TMsgType type)
{
    return LowerAscii(MsgTypeToString(type));
}

std::u16string MessageTextForSession(const QString& text)
{
    std::u16string wire;
    wire.reserve(size_t(text.size()) + 8);
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == u'\n')
        {
            wire += u"\r\n";
            // Skips the LF of a CR LF pair, which would otherwise count as a second break. LF
            // followed by CR stays two breaks.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        }
        else
            wire += c;
    }
    return wire;
}
