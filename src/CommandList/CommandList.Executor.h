// Running a tool: placeholders substituted from the row's context (every string value escaped for the
// program that reads the parameters), then either the program started through the platform shell with an
// argument vector split by the Windows rules, or an internal command run through its registered handler.
#pragma once

#include "CommandList.Escaping.h"
#include "CommandList.Model.h"

#include <QFlags>
#include <QString>
#include <QStringList>

#include <memory>

enum class TSubstituteOption
{
    soLeaveUnknown = 0x1,
    soRaiseOnUnknown = 0x2,
    // The text names a folder: a value from the remote side (session user and domain, client name and address,
    // process name) may not be a path, begin with "-", or be a name Windows or POSIX reads as another folder
    // (".", "..", dots only, a trailing dot or blank, a drive).
    soNamesFile = 0x4,
    // The text names the program: a value from the remote side is refused wherever it stands (a bare name is
    // looked up on the path, and a name in a folder picks any program of it).
    soNamesProgram = 0x8
};
Q_DECLARE_FLAGS(TSubstituteOptions, TSubstituteOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSubstituteOptions)

class TParameterSubstitutor
{
public:
    // The template with its placeholders replaced; a value that cannot be passed safely raises
    // EParameterSubstitutionException. masked, when given, receives the same text with the password shown
    // as "****" (for log lines).
    static QString Substitute(const QString& templ, const TCommandContext& context, TSubstituteOptions options,
                              TShellKind kind, QString* masked = nullptr);
    // The same for the parameters of a known program (DetectToolProgram of its file name).
    static QString Substitute(const QString& templ, const TCommandContext& context, TSubstituteOptions options,
                              const TToolProgram& program, QString* masked = nullptr);
    static bool ValidateTemplate(const QString& templ, QStringList& unknownNames);
    // The twelve names without percent signs, in table order.
    static QStringList GetSupportedPlaceholders();
    // The level placeholders (session and process values) the command uses and the context cannot fill.
    static QStringList MissingLevelPlaceholders(const TCommand& command, const TCommandContext& context);
};

class ICommandExecutionStrategy
{
public:
    virtual ~ICommandExecutionStrategy() = default;
    virtual bool CanExecute(const TCommand* command, const TCommandContext& context) = 0;
    virtual void Execute(const TCommand& command, const TCommandContext& context) = 0;
    virtual QString GetLastError() const = 0;
};

// What a shell start would be given, after substitution.
struct TShellStart
{
    QString File;
    QString Parameters;       // the substituted parameter text
    QString MaskedParameters; // the same with the password masked
    QStringList Arguments;    // the parameter text split by the Windows rules
    QString Directory;
};

class TShellExecuteStrategy : public ICommandExecutionStrategy
{
public:
    bool CanExecute(const TCommand* command, const TCommandContext& context) override;
    // A start the shell refuses raises ECommandExecutionException with the system's message.
    void Execute(const TCommand& command, const TCommandContext& context) override;
    QString GetLastError() const override { return FLastError; }

    static TShellStart Prepare(const TCommand& command, const TCommandContext& context);

private:
    QString FLastError;
};

class TInternalCommandStrategy : public ICommandExecutionStrategy
{
public:
    bool CanExecute(const TCommand* command, const TCommandContext& context) override;
    void Execute(const TCommand& command, const TCommandContext& context) override;
    QString GetLastError() const override { return FLastError; }

private:
    QString FLastError;
};

class TCommandExecutor
{
public:
    TCommandExecutor();
    bool CanExecute(const TCommand* command) const;
    void Execute(const TCommand* command, const TCommandContext& context);
    QString GetExecutionError(const TCommand* command) const;
    // The command line as it would run, for display.
    QString ExpandCommand(const TCommand* command, const TCommandContext& context) const;
    void ExecuteInternal(TInternalCommandType type, const TCommandContext& context);

private:
    std::unique_ptr<ICommandExecutionStrategy> FShellExecuteStrategy;
    std::unique_ptr<ICommandExecutionStrategy> FInternalCommandStrategy;
};
