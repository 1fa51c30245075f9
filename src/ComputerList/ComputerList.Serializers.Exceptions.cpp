/*
 * Turns failures of loading and saving into translated messages and keeps the file and the
 * operation beside the text. The constructors with a fixed frame fill it through FormatTranslated
 * while the base is still being built, which is possible because that function is static and
 * touches no member. Where no file is passed, the path and the operation stay empty until someone
 * sets them.
 */
#include "ComputerList.Serializers.Exceptions.h"

#include "LangChanger.Core.h"

ESerializerException::ESerializerException(const QString& message) : Exception(message) {}

ESerializerException::ESerializerException(const QString& message, const QString& filePath, const QString& operation)
    : Exception(message), FFilePath(filePath), FOperation(operation)
{
}

QString ESerializerException::FormatTranslated(const QString& format, const TFormatArgs& args)
{
    // Building the message of an error must not raise another one.
    return FormatOrTemplate(TLangChanger::T(format), args);
}

ESerializerFileNotFoundException::ESerializerFileNotFoundException(const QString& filePath)
    : ESerializerFileException(FormatTranslated(QStringLiteral("File not found: %s"), {filePath}), filePath,
                               QStringLiteral("Load"))
{
}

// Has no file to name, so both the path and the operation stay empty here. With "2.0" read and
// "1.0" expected, the untranslated text is "Unsupported schema version: 2.0. Expected: 1.0".
ESerializerSchemaVersionException::ESerializerSchemaVersionException(const QString& actualVersion,
                                                                     const QString& expectedVersion)
    : ESerializerFormatException(FormatTranslated(QStringLiteral("Unsupported schema version: %s. Expected: %s"),
                                                  {actualVersion, expectedVersion})),
      FActualVersion(actualVersion), FExpectedVersion(expectedVersion)
{
}

ESerializerInvalidDataException::ESerializerInvalidDataException(const QString& details)
    : ESerializerFormatException(FormatTranslated(QStringLiteral("Invalid data format: %s"), {details}))
{
}

ESerializerInvalidDataException::ESerializerInvalidDataException(const QString& details, const QString& filePath)
    : ESerializerFormatException(FormatTranslated(QStringLiteral("Invalid data format: %s"), {details}), filePath,
                                 QStringLiteral("Load"))
{
}

ESerializerValidationException::ESerializerValidationException(const QString& parameterName, const QString& reason)
    : ESerializerException(
          FormatTranslated(QStringLiteral("Validation failed for \"%s\": %s"), {parameterName, reason}))
{
}
