/*
 * Formats the two translated not-found messages and passes them to the three-argument constructor,
 * with an empty name or ID 0 for whichever was not given.
 */
#include "CommandList.Exceptions.h"

#include "LangChanger.Core.h"

ECommandNotFoundException::ECommandNotFoundException(const QString& commandName)
    : ECommandNotFoundException(Format(TLangChanger::T(QStringLiteral("Command not found: %s")), {commandName}),
                                commandName, 0)
{
}

ECommandNotFoundException::ECommandNotFoundException(int32_t commandID)
    : ECommandNotFoundException(Format(TLangChanger::T(QStringLiteral("Command not found with ID: %d")), {commandID}),
                                QString(), commandID)
{
}
