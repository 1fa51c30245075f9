#include "SendMessage.Types.h"

#include "LangChanger.Core.h"

namespace SendMessageTypes
{
const char* const Names[] = {"None", "Info", "Warning", "Error"};

bool IsKnown(TMsgType type)
{
    return uint8_t(type) <= uint8_t(TMsgType::msgtError);
}
} // namespace SendMessageTypes

QString MsgTypeToString(TMsgType type)
{
    if (!SendMessageTypes::IsKnown(type))
        return QString::fromLatin1(SendMessageTypes::Names[0]);
    return QString::fromLatin1(SendMessageTypes::Names[uint8_t(type)]);
}

QString MsgTypeDisplayName(TMsgType type)
{
    return TLangChanger::T(MsgTypeToString(type));
}

uint32_t MsgTypeToMessageBoxStyle(TMsgType type)
{
    switch (type)
    {
    case TMsgType::msgtInfo:
        return 0x40;
    case TMsgType::msgtWarning:
        return 0x30;
    case TMsgType::msgtError:
        return 0x10;
    default:
        return 0;
    }
}
