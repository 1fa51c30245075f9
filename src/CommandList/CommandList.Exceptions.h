// The exceptions of user tools: one root with an error code and the tool's name, and one class per kind of
// failure (validation, execution, substitution, a missing tool, storage).
#pragma once

#include "Common.Exception.h"
#include "Common.Format.h"

#include <cstdint>

// Lets a handler that catches the root class tell failures apart without a cast. The derived
// classes below set their code in their constructors, so the thrower cannot pick a code that
// disagrees with the class.
enum class TCommandErrorCode
{
    cecUnknown,
    cecValidation,
    cecExecution,
    cecParameterSubstitution,
    cecNotFound,
    cecStorage,
    cecSerializer
};

// Code that throws this class directly gets cecUnknown; a specific code can only come through the
// protected constructor.
class ECommandException : public Exception
{
public:
    explicit ECommandException(const QString& message, const QString& commandName = QString())
        : ECommandException(message, commandName, TCommandErrorCode::cecUnknown)
    {
    }
    // Returns the root class by value, so even a call written through a derived class yields a
    // plain ECommandException with cecUnknown.
    static ECommandException CreateFmt(const QString& format, const TFormatArgs& args,
                                       const QString& commandName = QString())
    {
        return ECommandException(Format(format, args), commandName);
    }

    TCommandErrorCode ErrorCode() const { return FErrorCode; }
    const QString& CommandName() const { return FCommandName; }

protected:
    // Members are initialised in declaration order, code before name; keep the list in step with
    // the fields.
    ECommandException(const QString& message, const QString& commandName, TCommandErrorCode code)
        : Exception(message), FErrorCode(code), FCommandName(commandName)
    {
    }

private:
    TCommandErrorCode FErrorCode;
    QString FCommandName;
};

// Shares cecValidation with ECommandValidationException, so the error code does not separate the
// two; only the caught type does.
class ECommandBuilderException : public ECommandException
{
public:
    explicit ECommandBuilderException(const QString& message)
        : ECommandException(message, QString(), TCommandErrorCode::cecValidation)
    {
    }
};

// Field details are set through the named factories, because the message, tool name and field name
// are all QString and could be swapped unnoticed in a public constructor call.
class ECommandValidationException : public ECommandException
{
public:
    explicit ECommandValidationException(const QString& message)
        : ECommandException(message, QString(), TCommandErrorCode::cecValidation)
    {
    }
    // Leaves the tool's name empty, for checks made when no tool is at hand, such as a null
    // command.
    static ECommandValidationException CreateWithField(const QString& message, const QString& fieldName)
    {
        return ECommandValidationException(message, QString(), fieldName);
    }
    static ECommandValidationException CreateWithContext(const QString& message, const QString& commandName,
                                                         const QString& fieldName)
    {
        return ECommandValidationException(message, commandName, fieldName);
    }
    const QString& FieldName() const { return FFieldName; }
    const QString& FieldValue() const { return FFieldValue; }

private:
    ECommandValidationException(const QString& message, const QString& commandName, const QString& fieldName)
        : ECommandException(message, commandName, TCommandErrorCode::cecValidation), FFieldName(fieldName)
    {
    }
    QString FFieldName;
    QString FFieldValue;
};

// The system error code is 0 when the executor refuses a tool before starting it, and the
// platform's error when the start itself failed.
class ECommandExecutionException : public ECommandException
{
public:
    ECommandExecutionException(const QString& message, const QString& commandName, const QString& targetHost,
                               int32_t systemErrorCode)
        : ECommandException(message, commandName, TCommandErrorCode::cecExecution), FTargetHost(targetHost),
          FSystemErrorCode(systemErrorCode)
    {
    }
    const QString& TargetHost() const { return FTargetHost; }
    int32_t SystemErrorCode() const { return FSystemErrorCode; }

private:
    QString FTargetHost;
    int32_t FSystemErrorCode;
};

// The substitutor passes the placeholder as written, percent signs included, and the template
// before any value is inserted, so neither field holds a substituted value.
class EParameterSubstitutionException : public ECommandException
{
public:
    EParameterSubstitutionException(const QString& message, const QString& placeholder, const QString& templ)
        : ECommandException(message, QString(), TCommandErrorCode::cecParameterSubstitution), FPlaceholder(placeholder),
          FTemplate(templ)
    {
    }
    const QString& Placeholder() const { return FPlaceholder; }
    const QString& Template() const { return FTemplate; }

private:
    QString FPlaceholder;
    QString FTemplate;
};

// CommandID is 0 when the tool was sought by name, and CommandName is empty when it was sought by
// ID, so check which one is set before using it.
class ECommandNotFoundException : public ECommandException
{
public:
    // "Command not found: %s".
    explicit ECommandNotFoundException(const QString& commandName);
    // "Command not found with ID: %d".
    explicit ECommandNotFoundException(int32_t commandID);
    ECommandNotFoundException(const QString& message, const QString& commandName, int32_t commandID)
        : ECommandException(message, commandName, TCommandErrorCode::cecNotFound), FCommandID(commandID)
    {
    }
    int32_t CommandID() const { return FCommandID; }

private:
    int32_t FCommandID = 0;
};

// Names the storage operation and the database instead of a tool, so CommandName stays empty.
class ECommandStorageException : public ECommandException
{
public:
    ECommandStorageException(const QString& message, const QString& operation, const QString& databasePath)
        : ECommandException(message, QString(), TCommandErrorCode::cecStorage), FOperation(operation),
          FDatabasePath(databasePath)
    {
    }
    const QString& Operation() const { return FOperation; }
    const QString& DatabasePath() const { return FDatabasePath; }

private:
    QString FOperation;
    QString FDatabasePath;
};
