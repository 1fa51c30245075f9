// The errors of computer-list files. Every failure of SaveToFile and LoadFromFile reaches the caller
// as one of these, carrying the file and the operation ("Save" or "Load").
#pragma once

#include "Common.Exception.h"
#include "Common.Format.h"

#include <QString>

#include <utility>

// A message that is complete as given: the class adds no frame of its own ("Invalid data format: ...").
// CreateFmt builds any class of the family this way.
struct TSerializerMessage
{
    QString Text;
};

class ESerializerException : public Exception
{
public:
    explicit ESerializerException(const QString& message);
    ESerializerException(const QString& message, const QString& filePath, const QString& operation);
    explicit ESerializerException(TSerializerMessage message) : Exception(std::move(message.Text)) {}

    // The format is translated, then filled with the arguments; the result is the whole message.
    template <typename E = ESerializerException> static E CreateFmt(const QString& format, const TFormatArgs& args)
    {
        return E(TSerializerMessage{FormatTranslated(format, args)});
    }
    template <typename E = ESerializerException>
    static E CreateFmtEx(const QString& format, const TFormatArgs& args, const QString& filePath,
                         const QString& operation)
    {
        E error = CreateFmt<E>(format, args);
        error.SetFilePath(filePath);
        error.SetOperation(operation);
        return error;
    }

    const QString& FilePath() const { return FFilePath; }
    void SetFilePath(const QString& value) { FFilePath = value; }
    const QString& Operation() const { return FOperation; }
    void SetOperation(const QString& value) { FOperation = value; }

protected:
    static QString FormatTranslated(const QString& format, const TFormatArgs& args);

private:
    QString FFilePath;
    QString FOperation;
};

class ESerializerFileException : public ESerializerException
{
public:
    using ESerializerException::ESerializerException;
};

class ESerializerFileNotFoundException : public ESerializerFileException
{
public:
    // "File not found: <path>", operation "Load".
    explicit ESerializerFileNotFoundException(const QString& filePath);
    explicit ESerializerFileNotFoundException(TSerializerMessage message) : ESerializerFileException(std::move(message))
    {
    }
};

class ESerializerFormatException : public ESerializerException
{
public:
    using ESerializerException::ESerializerException;
};

class ESerializerSchemaVersionException : public ESerializerFormatException
{
public:
    // "Unsupported schema version: <actual>. Expected: <expected>".
    ESerializerSchemaVersionException(const QString& actualVersion, const QString& expectedVersion);

    const QString& ActualVersion() const { return FActualVersion; }
    const QString& ExpectedVersion() const { return FExpectedVersion; }

private:
    QString FActualVersion;
    QString FExpectedVersion;
};

class ESerializerInvalidDataException : public ESerializerFormatException
{
public:
    // "Invalid data format: <details>".
    explicit ESerializerInvalidDataException(const QString& details);
    // The same, with the file and the operation "Load".
    ESerializerInvalidDataException(const QString& details, const QString& filePath);
    explicit ESerializerInvalidDataException(TSerializerMessage message)
        : ESerializerFormatException(std::move(message))
    {
    }
};

// A file past a limit of what one load takes (its size, its number of entries); the message names the limit.
class ESerializerLimitException : public ESerializerException
{
public:
    using ESerializerException::ESerializerException;
};

class ESerializerValidationException : public ESerializerException
{
public:
    // "Validation failed for "<parameter>": <reason>".
    ESerializerValidationException(const QString& parameterName, const QString& reason);
};
