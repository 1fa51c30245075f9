// What a user tool runs with: the level of the row it was started for (computer, session, process)
// and the values of that row, as the session and process lists hold them; the tool runner escapes every
// text value for the program it starts.
#pragma once

#include "CommandList.Types.h"

#include <QList>
#include <QString>

#include <functional>

class TWTSProcess;
class TWTSUser;

// The level and context the Tools menus and the palette currently refer to.
struct TToolsTarget
{
    TCommandLevel Level = TCommandLevel::lvComputer;
    TCommandContext Context;
};

// ComputerName, ComputerIP and Path ("\\name") of a computer; nothing for an empty name.
void FillHostContext(TCommandContext& context, const QString& name);
// The session's server and its session fields; nothing for no session.
void FillSessionContext(TCommandContext& context, const TWTSUser* session);
// The owner session's fields (when the process has one), then the process's server and fields.
void FillProcessContext(TCommandContext& context, const TWTSProcess* process);

TToolsTarget ComputerToolsTarget(const QString& computerName);
TToolsTarget SessionToolsTarget(const TWTSUser* firstSelected);
TToolsTarget ProcessToolsTarget(const TWTSProcess* firstSelected);

// One fresh context per entity, in the order given.
QList<TCommandContext> SessionContexts(const QList<TWTSUser*>& sessions);
QList<TCommandContext> ProcessContexts(const QList<TWTSProcess*>& processes);

// Why a command of the given level cannot run for the target; empty when it can. missingPlaceholders
// names the placeholders of the command's level that the context cannot fill.
QString CommandUnavailableReason(TCommandLevel commandLevel, const TToolsTarget& target,
                                 const std::function<QStringList(const TCommandContext&)>& missingPlaceholders);
