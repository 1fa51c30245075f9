/*
 * Turns connect-as modes into fixed English words and back; reading compares against the written
 * words, so the two directions cannot drift apart.
 */
#include "ComputerList.Types.h"

#include "Common.AsciiText.h"

QString ConnectAsToText(TUserConnectAs mode)
{
    switch (mode)
    {
    case TUserConnectAs::Prompt:
        return QStringLiteral("Prompt");
    case TUserConnectAs::Inherited:
        return QStringLiteral("Inherited");
    case TUserConnectAs::Current:
        return QStringLiteral("Current");
    case TUserConnectAs::Specified:
        return QStringLiteral("Specified");
    }
    // Reached by a number outside the four named modes, such as 7; TextToConnectAs reads this word
    // back as Inherited.
    return QStringLiteral("Unknown");
}

TUserConnectAs TextToConnectAs(const QString& text)
{
    for (const TUserConnectAs mode :
         {TUserConnectAs::Prompt, TUserConnectAs::Inherited, TUserConnectAs::Current, TUserConnectAs::Specified})
    {
        if (SameTextAscii(text, ConnectAsToText(mode)))
            return mode;
    }
    return TUserConnectAs::Inherited;
}
