/*
 * Maps a shutdown action to its translated caption and to its system flag; in both, a value
 * outside the enumeration falls back to logging off, not to a restart or a power off.
 */
#include "WTSActions.Types.h"

#include "LangChanger.Core.h"

QString ShutdownActionCaption(TShutdownAction action)
{
    switch (action)
    {
    case TShutdownAction::saReboot:
        return TLangChanger::T(QStringLiteral("Restart"));
    case TShutdownAction::saPowerOff:
        return TLangChanger::T(QStringLiteral("Shut down"));
    default:
        return TLangChanger::T(QStringLiteral("Log off"));
    }
}

uint32_t ShutdownActionFlag(TShutdownAction action)
{
    switch (action)
    {
    case TShutdownAction::saReboot:
        return 4;
    case TShutdownAction::saPowerOff:
        return 8;
    default:
        return 1;
    }
}
