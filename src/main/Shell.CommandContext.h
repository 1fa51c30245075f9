// What a user tool runs with: the level of the row it was started for (computer, session, process)
// and the values of that row. Values a remote session reported (user and domain, client name and
// address, process name) are passed on as they are but marked as outside values, so the tool runner
// escapes them before they reach a command line; names from the computer list are the user's own.
#pragma once

#include <QFlags>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class TWTSProcess;
class TWTSUser;

enum class TCommandLevel
{
    lvComputer = 0, // computer-list rows and server rows
    lvSession = 1,
    lvProcess = 2
};

enum class TContextField
{
    cfSessionUser = 0x01,
    cfSessionDomain = 0x02,
    cfClientName = 0x04,
    cfClientIP = 0x08,
    cfProcessName = 0x10,
};
Q_DECLARE_FLAGS(TContextFields, TContextField)
Q_DECLARE_OPERATORS_FOR_FLAGS(TContextFields)

struct TCommandContext
{
    QString ComputerName;
    QString ComputerIP;
    QString UserName;     // stays empty here
    QString UserPassword; // stays empty here
    QString Path;
    uint32_t SessionID = 0;
    QString SessionUser;
    QString SessionDomain;
    QString ClientName;
    QString ClientIP;
    uint32_t ProcessID = 0;
    QString ProcessName;
    // The fields above that hold a value reported by the remote session.
    TContextFields OutsideValues;

    bool IsOutsideValue(TContextField field) const { return OutsideValues.testFlag(field); }
};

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
