// The built-in "%shutdown%" tool: opens the shut-down dialog for the row's computer.
#pragma once

#include "CommandList.InternalHandlers.h"

class TShutdownCommandHandler : public TBaseInternalCommandHandler
{
public:
    TInternalCommandType GetHandledType() const override { return TInternalCommandType::ictShutdown; }
    QString GetSummaryText() const override;
    QStringList GetNeededFields() const override;

protected:
    void PerformAction(const TCommandContext& context) override;
};

// Registers one handler with the internal command registry (again: replaces it).
void RegisterShutdownCommandHandler();
