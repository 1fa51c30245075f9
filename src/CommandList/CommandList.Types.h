// The enumerations of user tools with their stored and shown forms, and the values of the row a tool runs
// for (TCommandContext). The context's parameter-list and JSON forms cover its first six fields only; every
// field is substituted into command lines by the executor.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>

enum class TCommandLevel : uint8_t
{
    lvComputer = 0, // computer-list rows and server rows
    lvSession = 1,
    lvProcess = 2
};

enum class TCommandMultiTarget : uint8_t
{
    mtAsk = 0,
    mtAll = 1,
    mtFocused = 2
};

enum class TInternalCommandType : uint8_t
{
    ictNone = 0,
    ictShutdown = 1,
    ictSendMessage = 2
};

// The verbs the edit dialog offers; the chosen verb is stored as text in TCommand::Operation.
enum class TShellOperation : uint8_t
{
    soOpen = 0,
    soRunAs = 1,
    soPrint = 2,
    soExplore = 3,
    soEdit = 4
};

namespace CommandLevel
{
TCommandLevel FromText(const QString& text);
QString ToText(TCommandLevel value);
QString Caption(TCommandLevel value);
TCommandLevel FromOrdinal(int ordinal);
} // namespace CommandLevel

namespace CommandMultiTarget
{
TCommandMultiTarget FromText(const QString& text);
QString ToText(TCommandMultiTarget value);
QString Caption(TCommandMultiTarget value);
TCommandMultiTarget FromOrdinal(int ordinal);
} // namespace CommandMultiTarget

namespace ShellOperation
{
TShellOperation FromText(const QString& text);
QString ToVerb(TShellOperation value);
QString Caption(TShellOperation value);
TShellOperation FromOrdinal(int ordinal);
} // namespace ShellOperation

namespace InternalCommandType
{
// "%shutdown%" and "%send_message%" (ASCII case ignored, blanks not trimmed); anything else ictNone.
TInternalCommandType FromFileName(const QString& text);
QString ToFileName(TInternalCommandType value);
TInternalCommandType FromOrdinal(int ordinal);
inline bool IsInternal(TInternalCommandType value)
{
    return value != TInternalCommandType::ictNone;
}
} // namespace InternalCommandType

using TCommandParams = QList<QPair<QString, QString>>;

struct TCommandContext
{
    QString ComputerName;
    QString ComputerIP;
    QString UserName;
    QString UserPassword;
    QString Path;
    uint32_t SessionID = 0; // 0: no session
    QString SessionUser;
    QString SessionDomain;
    QString ClientName;
    QString ClientIP;
    uint32_t ProcessID = 0; // 0: no process
    QString ProcessName;

    static TCommandContext Empty() { return {}; }
    static TCommandContext Create(const QString& computerName);
    static TCommandContext CreateForServer(const QString& serverName) { return Create(serverName); }
    static TCommandContext Create(const QString& computerName, const QString& userName, const QString& password);
    static TCommandContext CreateForSession(const QString& serverName, uint32_t sessionID);

    // ComputerName, else ComputerIP: the host every run, audit record and message names.
    QString GetTargetHost() const { return ComputerName.isEmpty() ? ComputerIP : ComputerName; }
    bool HasCredentials() const { return !UserName.isEmpty(); }
    bool IsEmpty() const;
    bool IsValidForShutdown() const { return !GetTargetHost().isEmpty(); }
    bool IsValidForRemoteCommand() const { return !GetTargetHost().isEmpty(); }
    bool IsValidForSendMessage() const { return !GetTargetHost().isEmpty() && SessionID != 0; }
    bool Validate(QString& error) const;
    // A copy in which every field set in other takes other's value.
    TCommandContext Merge(const TCommandContext& other) const;
    // The unknown placeholders of a template, each once in first-seen order; true when there is none.
    static bool ValidatePlaceholders(const QString& templ, QStringList& invalidPlaceholders);

    TCommandParams ToParams() const;
    static TCommandContext FromParams(const TCommandParams& params);
    // The password is written as "****": a context's JSON goes to logs and files, never to a tool.
    QString ToJSON() const;
    static TCommandContext FromJSON(const QString& json);
    QString ToString() const;
};

// The twelve known placeholders in their fixed order, with percent signs.
const QStringList& KnownPlaceholders();
// The mask written wherever a password would be shown or stored.
inline QString PasswordMask()
{
    return QStringLiteral("****");
}
