/*
 * Turns raw WMI results into texts, exceptions and typed Qt values, and runs the connect, query
 * and method calls that produce them. A caller opens a namespace, runs a query or method over the
 * returned services, and reads the resulting objects by property name. Reading goes from the
 * stored value through one QVariant conversion to a converter for the wanted type: a null or
 * absent value gives the caller's default, while a value that does not fit raises, except for
 * dates. Failed calls leave as EWMICallError; non-zero method return codes can be checked
 * separately and leave as EWMIError. Both take their wording from the same description lookup.
 */
#include "Tools.WMI.Helpers.h"

#include "Common.OSError.h"
#include "Common.UnicodeText.h"
#include "Platform.Errors.h"

#include <QDate>
#include <QStringList>
#include <QTime>

#include <cmath>
#include <limits>

namespace ToolsWMIHelpers
{
// One row of the lookup that WMIErrorDescription scans from the top, so the first row with a
// matching code wins.
struct TErrorRow
{
    // Unsigned because these codes have the top bit set: 0x80041001 does not fit a positive
    // int32_t. Signed codes are cast to uint32_t before they are compared with it.
    uint32_t Code;
    // Points to a string literal, so nothing has to be freed. It is read as Latin-1, so a new text
    // must stay within that character set.
    const char* Text;
};

// The WBEM_E_* codes of WMI with their descriptions.
const TErrorRow ErrorTable[] = {
    {0x80041001, "The call failed."},
    {0x80041002, "The object could not be found."},
    {0x80041003, "The current user does not have permission to perform the action."},
    {0x80041004, "The provider has failed at some time other than during initialization."},
    {0x80041005, "A type mismatch occurred."},
    {0x80041006, "There was not enough memory for the operation."},
    {0x80041007, "The SWbemNamedValue object is not valid."},
    {0x80041008, "One of the parameters to the call is not correct."},
    {0x80041009, "The resource, typically a remote server, is not currently available."},
    {0x8004100A, "An internal, critical, and unexpected error occurred."},
    {0x8004100B, "One or more network packets were corrupted during a remote session."},
    {0x8004100C, "The feature or operation is not supported."},
    {0x8004100D, "The parent class specified is not valid."},
    {0x8004100E, "The namespace specified could not be found."},
    {0x8004100F, "The specified instance is not valid."},
    {0x80041010, "The specified class is not valid."},
    {0x80041011, "A provider referenced in the schema does not have a corresponding registration."},
    {0x80041012, "A provider referenced in the schema has an incorrect or incomplete registration."},
    {0x80041013, "COM cannot locate a provider referenced in the schema."},
    {0x80041014, "A component, such as a provider, failed to initialize for internal reasons."},
    {0x80041015, "A networking error that prevents normal operation has occurred."},
    {0x80041016, "The requested operation is not valid."},
    {0x80041017, "The query was not syntactically valid."},
    {0x80041018, "The requested query language is not supported."},
    {0x80041019, "In a put operation, the create-only flag was specified, but the instance already exists."},
    {0x8004101A,
     "The add operation cannot be performed on this qualifier because the owning object does not permit overrides."},
    {0x8004101B, "The user attempted to delete a qualifier that was not owned."},
    {0x8004101C, "The user attempted to delete a property that was not owned."},
    {0x8004101D, "An unexpected error occurred."},
    {0x8004101E, "The user attempted to perform an operation that is not valid."},
    {0x8004101F, "The user attempted to make a property a key that was not valid."},
    {0x80041020, "The current object is not a valid class definition."},
    {0x80041021, "Reserved for future use: WBEM_E_INVALID_SYNTAX"},
    {0x80041022, "Reserved for future use: WBEM_E_NONDECORATED_OBJECT"},
    {0x80041023, "The property that you are attempting to modify is read-only."},
    {0x80041024, "The provider cannot perform the requested operation."},
    {0x80041025, "An attempt was made to make a change that invalidates a subclass."},
    {0x80041026, "An attempt was made to delete or modify a class that has instances."},
    {0x80041027, "Reserved for future use: WBEM_E_QUERY_NOT_IMPLEMENTED"},
    {0x80041028, "A value of Nothing was specified for a property that must have a value."},
    {0x80041029, "The CIM type specified for a qualifier is not valid."},
    {0x8004102A, "The CIM type specified for a property is not valid."},
    {0x8004102B, "The request was made with an out-of-range value or it is incompatible with the type."},
    {0x8004102C, "An illegal attempt was made to make a class singleton."},
    {0x8004102D, "The CIM type specified is not valid."},
    {0x8004102E, "The requested method is not available."},
    {0x8004102F, "The parameters provided for the method are not valid."},
    {0x80041030, "There was an attempt to get qualifiers on a system property."},
    {0x80041031, "The property type is not recognized."},
    {0x80041032, "An asynchronous process has been canceled internally or by the user."},
    {0x80041033, "The user has requested an operation while WMI is in the process of shutting down."},
    {0x80041034,
     "An attempt was made to reuse an existing method name from a parent class and the signatures do not match."},
    {0x80041035, "One or more parameter values, such as a query text, is too complex or unsupported."},
    {0x80041036, "A parameter was missing from the method call."},
    {0x80041037, "A method parameter has an ID qualifier that is not valid."},
    {0x80041038, "One or more of the method parameters have ID qualifiers that are out of sequence."},
    {0x80041039, "The return value for a method has an ID qualifier."},
    {0x8004103A, "The specified object path was not valid."},
    {0x8004103B, "Disk is out of space or the 4 GB limit on WMI repository (CIM repository) size is reached."},
    {0x8004103C,
     "The supplied buffer was too small to hold all of the objects in the enumerator or to read a string property."},
    {0x8004103D, "The provider does not support the requested put operation."},
    {0x8004103E, "An object with an incorrect type or version was encountered during marshaling."},
    {0x8004103F, "A packet with an incorrect type or version was encountered during marshaling."},
    {0x80041040, "The packet has an unsupported version."},
    {0x80041041, "The packet appears to be corrupt."},
    {0x80041042,
     "An attempt was made to mismatch qualifiers, such as putting [key] on an object instead of a property."},
    {0x80041043, "A duplicate parameter was declared in a CIM method."},
    {0x80041044, "Reserved for future use."},
    {0x80041045, "The call to IWbemObjectSink::Indicate has failed and the provider can refire the event."},
    {0x80041046, "The specified qualifier flavor was not valid."},
    {0x80041047,
     "An attempt was made to create a reference that is circular (for example, deriving a class from itself)."},
    {0x80041048, "The specified class is not supported."},
    {0x80041049, "An attempt was made to change a key when instances or subclasses are already using the key."},
    {0x80041050, "An attempt was made to change an index when instances or subclasses are already using the index."},
    {0x80041051, "An attempt was made to create more properties than the current version of the class supports."},
    {0x80041052, "A property was redefined with a conflicting type in a derived class."},
    {0x80041053, "An attempt was made in a derived class to override a qualifier that cannot be overridden."},
    {0x80041054, "A method was re-declared with a conflicting signature in a derived class."},
    {0x80041055, "An attempt was made to execute a method not marked with [implemented] in any relevant class."},
    {0x80041056, "An attempt was made to execute a method marked with [disabled]."},
    {0x80041057, "The refresher is busy with another operation."},
    {0x80041058, "The filtering query is syntactically not valid."},
    {0x80041059, "The FROM clause of a filtering query references a class that is not an event class."},
    {0x8004105A, "A GROUP BY clause was used without the corresponding GROUP WITHIN clause."},
    {0x8004105B, "A GROUP BY clause was used and aggregation on all properties is not supported."},
    {0x8004105C, "Dot notation was used on a property that is not an embedded object."},
    {0x8004105D, "A GROUP BY clause references a property that is an embedded object without using dot notation."},
    {0x8004105F, "An event provider registration query did not specify the classes for which events were provided."},
    {0x80041060, "A request was made to back up or restore the repository while WMI was using it."},
    {0x80041061, "The asynchronous delivery queue overflowed from the event consumer being too slow."},
    {0x80041062, "The operation failed because the client did not have the necessary security privilege."},
    {0x80041063, "The operator is not valid for this property type."},
    {0x80041064, "The user specified a username/password/authority on a local connection."},
    {0x80041065, "The class was made abstract when its parent class is not abstract."},
    {0x80041066, "An amended object was put without the use-amended-qualifiers flag being specified."},
    {0x80041067, "The client was not retrieving objects quickly enough from an enumeration."},
    {0x80041068, "A null security descriptor was used."},
    {0x80041069, "The operation timed out."},
    {0x8004106A, "The association being used is not valid."},
    {0x8004106B, "The operation was ambiguous."},
    {0x8004106C, "WMI is taking up too much memory."},
    {0x8004106F, "The locale used in the call is not supported."},
    {0x80041070, "The object handle is out of date."},
    {0x80041071, "The connection to the SQL database failed."},
    {0x80041072, "The handle request was not valid."},
    {0x80041073, "The property name contains more than 255 characters."},
    {0x80041074, "The class name contains more than 255 characters."},
    {0x80041075, "The method name contains more than 255 characters."},
    {0x80041076, "The qualifier name contains more than 255 characters."},
    {0x80041077, "The SQL command should be rerun because there is a deadlock in SQL."},
    {0x80041078, "The database version does not match the version that the repository driver processes."},
    {0x80041079, "WMI cannot do the delete operation because the provider does not allow it."},
    {0x8004107A, "WMI cannot do the put operation because the provider does not allow it."},
    {0x80041080, "The specified locale identifier was not valid for the operation."},
    {0x80041081, "The provider is suspended."},
    {0x80041082, "The object must be committed and retrieved again before the requested operation can succeed."},
    {0x80041083, "The operation cannot be completed because no schema is available."},
    {0x80041084, "The provider registration cannot be done because the provider is already registered."},
    {0x80041085, "The provider for the requested data is not registered."},
    {0x80041086, "A fatal transport error occurred and other transport will not be attempted."},
    {0x80041087, "The user attempted to set a computer name or domain without an encrypted connection."},
};

// Names the two types but not the value, so property contents stay out of the message. A list read
// as a number gives "Could not convert variant of type (QStringList) into type (Integer)". An
// invalid variant has no type name, hence the "Null" fallback. As it never returns, callers may
// end on it without a return statement.
[[noreturn]] void ThrowCast(const QVariant& value, const char* target)
{
    throw EWMIVariantCastError(
        QStringLiteral("Could not convert variant of type (%1) into type (%2)")
            .arg(QString::fromLatin1(value.typeName() ? value.typeName() : "Null"), QString::fromLatin1(target)));
}

// Names the types whose toString() gives a usable text for VarToStringDef. A scalar type newly
// produced by WmiValueToVariant must be added here, and in ToInt64 too if it is to be read as a
// number.
bool IsNumeric(const QVariant& value)
{
    switch (value.typeId())
    {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// A whole number from a value: a Boolean counts -1 or 0; a float is rounded half to even; a text must
// hold a whole number. Raises for anything else.
int64_t ToInt64(const QVariant& value, const char* target)
{
    switch (value.typeId())
    {
    // A true read as a number is -1, so VarToIntegerDef gives -1 for it and VarToCardinalDef gives
    // 4294967295. Code that expects 1 must read the value with VarToBooleanDef.
    case QMetaType::Bool:
        return value.toBool() ? -1 : 0;
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    {
        // The unsigned value is compared before the cast: 9223372036854775808 is one above the
        // int64_t maximum and would otherwise turn negative.
        const qulonglong u = value.toULongLong();
        if (u > qulonglong(std::numeric_limits<int64_t>::max()))
            ThrowCast(value, target);
        return int64_t(u);
    }
    case QMetaType::Double:
    {
        // With halves going to even, 2.5 becomes 2 and 3.5 becomes 4.
        const double d = std::nearbyint(value.toDouble()); // the default rounding mode: halves to even
        // Converting a NaN, an infinity or a too large double to an integer is undefined in C++,
        // so these are refused first. The bound of 9.2e18 lies a little below 2^63 (about
        // 9.223e18), so doubles in that narrow gap are refused as well.
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
            ThrowCast(value, target);
        return int64_t(d);
    }
    // WMI's COM interface carries 64-bit CIM integers as text, so "34359738368" must be readable
    // as a number. Spaces around the digits are dropped. An empty text, "12.5" or a number beyond
    // the int64_t range raises instead of giving the caller's default.
    case QMetaType::QString:
    {
        bool ok = false;
        const QString text = value.toString().trimmed();
        const qlonglong number = text.toLongLong(&ok);
        if (ok)
            return number;
        const qulonglong big = text.toULongLong(&ok);
        if (ok && big <= qulonglong(std::numeric_limits<int64_t>::max()))
            return int64_t(big);
        ThrowCast(value, target);
    }
    // Lists and every other type end here, including an invalid variant. The readers therefore
    // test for null before they call this function.
    default:
        ThrowCast(value, target);
    }
}

// Accepts a leading sign, unlike ParseDigits, so "+060" gives 60 and "-300" gives -300.
// QString::toInt ignores surrounding spaces, which would let a partly blank fixed-width field
// pass; the space tests refuse it. The empty test must come before front() and back(), which need
// at least one character.
bool ParseInt(const QString& text, int& value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok && !text.isEmpty() && !text.front().isSpace() && !text.back().isSpace();
}

// The fields of a date and a time are plain digits: a sign would give a year before 1 or after 9999 that
// no CIM date-time can hold.
bool ParseDigits(const QString& text, int& value)
{
    // Built up digit by digit: "2024" goes through 2, 20 and 202 to 2024. There is no overflow
    // test, so callers must keep the field short; the date parser passes at most four characters.
    // After a false return the value may hold the digits read so far.
    value = 0;
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
    {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    return true;
}
} // namespace ToolsWMIHelpers

using namespace ToolsWMIHelpers;

// ---------------------------------------------------------------- errors

EWMIError::EWMIError(int32_t errorCode, const QString& operation, const QString& target)
    : EWMIError(
          [&]
          {
              // The text is built in a lambda because the base class needs the finished message
              // before any member exists; it therefore reads the parameters, not the fields. For
              // code 0x80041010, operation "Create" and target "Item" it gives "Create: 80041010:
              // The specified class is not valid. [Item]".
              QString message = WMIErrorText(errorCode);
              if (!operation.isEmpty())
                  message = operation + QStringLiteral(": ") + message;
              if (!target.isEmpty())
                  message += QStringLiteral(" [") + target + QStringLiteral("]");
              return message;
          }(),
          errorCode, operation, target)
{
}

// Takes the message as it is and stores the parts beside it. The other constructor and CreateFmt
// both end here, so the code, operation and target can be read back however the message was made.
EWMIError::EWMIError(const QString& message, int32_t errorCode, const QString& operation, const QString& target)
    : Exception(message), FErrorCode(errorCode), FOperation(operation), FTarget(target)
{
}

// The code, operation and target are stored but not added to the text; a format that should show
// them needs them among its arguments.
EWMIError EWMIError::CreateFmt(int32_t errorCode, const QString& operation, const QString& target,
                               const QString& format, const TFormatArgs& args)
{
    return EWMIError(Format(format, args), errorCode, operation, target);
}

// The table is searched first, so its wording wins over the system's. A code in one of its gaps,
// such as 0x8004105E, goes on to the HRESULT lookup.
QString WMIErrorDescription(int32_t code)
{
    // Compares bit patterns: a code that arrives as -2147217394 is 0x8004100E.
    const uint32_t pattern = uint32_t(code);
    for (const TErrorRow& row : ErrorTable)
        if (row.Code == pattern)
            return QString::fromLatin1(row.Text);
    // Small numbers are Windows error codes; anything else an HRESULT.
    if (pattern < 0x10000u)
        return SystemErrorText(pattern);
    return QString::fromStdString(platform::HResultMessage(pattern));
}

// The cast keeps a negative code from being printed with a minus sign, and the padding gives eight
// digits, so 5 starts with "00000005: ". Both parts are filled in by one arg call; with two
// chained calls, a "%2" inside the first text would be taken for a placeholder.
QString WMIErrorText(int32_t code)
{
    return QStringLiteral("%1: %2").arg(
        QString::number(uint32_t(code), 16).toUpper().rightJustified(8, QLatin1Char('0')), WMIErrorDescription(code));
}

void CheckWMIResult(int32_t code)
{
    // Positive codes raise too, because WMI methods report failures with small positive numbers.
    // The test platform::Failed, used for the calls themselves, is not a substitute for this one.
    if (code != 0)
        throw EWMIError(code, QString(), QString());
}

QString WMICallErrorText(const EWMICallError& error)
{
    // The code is stored signed, so it is cast to print its bit pattern: -2147023174 is shown as
    // 0x800706BA.
    return Format(QStringLiteral("%s (0x%.8X)"), {error.Message(), uint32_t(error.ErrorCode())});
}

// ---------------------------------------------------------------- values

QVariant WmiValueToVariant(const platform::WmiValue& value)
{
    // The visitor picks its branch by the exact stored type at compile time. A Boolean stays a
    // Boolean, which matters because the readers treat it differently from the numbers 0 and 1.
    // The casts to Qt's 64-bit types give the type ids that ToInt64 and IsNumeric test for.
    return std::visit(
        [](const auto& v) -> QVariant
        {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                return QVariant();
            else if constexpr (std::is_same_v<V, bool>)
                return QVariant(v);
            else if constexpr (std::is_same_v<V, int64_t>)
                return QVariant(qlonglong(v));
            else if constexpr (std::is_same_v<V, uint64_t>)
                return QVariant(qulonglong(v));
            else if constexpr (std::is_same_v<V, double>)
                return QVariant(v);
            else if constexpr (std::is_same_v<V, std::u16string>)
                return QVariant(Utf16Text(v));
            else
            {
                // The remaining alternative is a list of texts. An empty list becomes an empty
                // QStringList, not a null variant, so it still counts as an array.
                QStringList items;
                for (const std::u16string& item : v)
                    items.push_back(Utf16Text(item));
                return QVariant(items);
            }
        },
        value);
}

// Tells whether a value is absent, not whether a text has no characters. A non-null empty text
// counts as a value: VarToStringDef returns it instead of the default, and the number readers
// raise on it.
bool VarIsNullOrEmpty(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

bool VarIsArrayValue(const QVariant& value)
{
    return !VarIsNullOrEmpty(value) && value.typeId() == QMetaType::QStringList;
}

// Booleans are tested before the numeric types, because QVariant would write them in lower case as
// "true" and "false". A list raises and is not joined into one text.
QString VarToStringDef(const QVariant& value, const QString& defaultValue)
{
    if (VarIsNullOrEmpty(value))
        return defaultValue;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (value.typeId() == QMetaType::QString || IsNumeric(value))
        return value.toString();
    ThrowCast(value, "String");
}

QString VarToWideStringDef(const QVariant& value, const QString& defaultValue)
{
    return VarToStringDef(value, defaultValue);
}

// The value is read in 64 bits and then checked against the 32-bit range, so 3000000000 raises
// here instead of wrapping to a negative number.
int32_t VarToIntegerDef(const QVariant& value, int32_t defaultValue)
{
    if (VarIsNullOrEmpty(value))
        return defaultValue;
    const int64_t number = ToInt64(value, "Integer");
    if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
        ThrowCast(value, "Integer");
    return int32_t(number);
}

// Wraps where VarToIntegerDef raises: -1 becomes 4294967295 and 4294967296 becomes 0. This lets an
// unsigned 32-bit value that arrives in signed form be read back correctly. Use VarToInt64Def when
// larger values must be noticed.
uint32_t VarToCardinalDef(const QVariant& value, uint32_t defaultValue)
{
    if (VarIsNullOrEmpty(value))
        return defaultValue;
    return uint32_t(uint64_t(ToInt64(value, "Cardinal")) & 0xFFFFFFFFu); // the low 32 bits
}

int64_t VarToInt64Def(const QVariant& value, int64_t defaultValue)
{
    if (VarIsNullOrEmpty(value))
        return defaultValue;
    return ToInt64(value, "Int64");
}

// Booleans and the words "true" and "false", in any case and with spaces around them, are settled
// first. Everything else is read as a number and is true when not zero, so "1" and -1 are true,
// while "yes" raises. A double is rounded first, so 0.4 counts as false.
bool VarToBooleanDef(const QVariant& value, bool defaultValue)
{
    if (VarIsNullOrEmpty(value))
        return defaultValue;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString)
    {
        const QString text = value.toString().trimmed();
        if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return ToInt64(value, "Boolean") != 0;
}

// More lenient than the other readers: a value of the wrong type or an unreadable text gives the
// default and does not raise. An interval is accepted too and comes back as its length in days.
TDateTime VarToDateTimeDef(const QVariant& value, TDateTime defaultValue)
{
    if (VarIsNullOrEmpty(value) || value.typeId() != QMetaType::QString)
        return defaultValue;
    TCIMDateTime parsed;
    return TryParseCIMDateTime(value.toString(), parsed) ? parsed.Value : defaultValue;
}

// ---------------------------------------------------------------- CIM_DATETIME

bool TryParseCIMDateTime(const QString& source, TCIMDateTime& result)
{
    // Reset first, and filled in only after the checks have passed, so a false return leaves the
    // result in its default state with IsValid false.
    result = TCIMDateTime();
    if (source.isEmpty())
        return false;
    // The fields sit at fixed positions: date at 0 to 7, time at 8 to 13, microseconds at 15 to
    // 20, and the sign and minutes of the offset at 21 to 24. In "20240315143000.500000+060" this
    // gives 15 March 2024, 14:30:00, 500000 microseconds and an offset of 60.
    QString text = source;
    text.replace(QLatin1Char('*'), QLatin1Char('0')); // WMI writes "*" for unknown digits
    // Guarantees that every position read below exists, including the direct access to character
    // 21. Characters after the first 25 are ignored.
    if (text.size() < 25)
        return false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // These checks run before the kind of value is known, so year, month and day may still be zero
    // here. An interval of three days has year 0, month 0 and day 3.
    if (!ParseDigits(text.mid(0, 4), year) || !ParseDigits(text.mid(4, 2), month) ||
        !ParseDigits(text.mid(6, 2), day) || !ParseDigits(text.mid(8, 2), hour) ||
        !ParseDigits(text.mid(10, 2), minute) || !ParseDigits(text.mid(12, 2), second))
        return false;
    int microseconds = 0, offset = 0;
    // An unreadable fraction counts as zero and does not reject the whole value.
    if (!ParseInt(text.mid(15, 6), microseconds))
        microseconds = 0;
    // Only whole milliseconds are kept: 999999 microseconds become 999 milliseconds.
    const QTime time(hour, minute, second, microseconds / 1000);
    // The sign needs its own test because ParseInt accepts one: -1 / 1000 is 0 in integer
    // division, so QTime alone would accept it. QTime refuses fields out of range, such as hour 24
    // or second 60.
    if (microseconds < 0 || !time.isValid())
        return false;
    // The time as a fraction of a day, 86400000 being the milliseconds in a day. Noon gives 0.5.
    const double timeOfDay = time.msecsSinceStartOfDay() / 86400000.0;

    // An interval ends in ":000" where a date has its offset: its eight day digits may look like a date.
    if (text.at(21) == QLatin1Char(':'))
    {
        // All eight leading digits form a single day count. "00000003120000.000000:000" gives 3
        // days plus 0.5, so the value is 3.5.
        int days = 0;
        if (!ParseInt(text.mid(0, 8), days) || days < 0)
            days = 0;
        result.Value = days + timeOfDay;
        result.IsInterval = true;
    }
    else
    {
        // The four characters include the sign, so "-300" gives -300. An unreadable offset counts
        // as 0 and the date is still accepted.
        if (!ParseInt(text.mid(21, 4), offset))
            offset = 0;
        // A date whose year, month or day was written entirely as "*" has become zero by now and
        // is refused. Unknown time digits pass and count as zero. The test belongs in this branch,
        // since an interval may well have zeros there.
        if (year == 0 || month == 0 || day == 0)
            return false;
        // Refuses days the calendar does not have, such as 30 February, before the fields are
        // handed to EncodeDateTime.
        const QDate date(year, month, day);
        if (!date.isValid())
            return false;
        result.Value = EncodeDateTime(year, month, day, hour, minute, second, microseconds / 1000);
        // The offset is stored beside the value and not applied to it, so two values with
        // different offsets must be adjusted by the caller before they are compared.
        result.UtcOffset = offset;
    }
    result.IsValid = true;
    return true;
}

// For callers that prefer a record to a flag: IsValid in the result tells whether the text could
// be read.
TCIMDateTime ParseCIMDateTime(const QString& text)
{
    TCIMDateTime result;
    if (!TryParseCIMDateTime(text, result))
        result = TCIMDateTime();
    return result;
}

// Gives 0 for an unreadable text and a number of days for an interval. A caller that must tell
// these from a real date needs ParseCIMDateTime.
TDateTime CIMDateTimeToDateTime(const QString& text)
{
    return ParseCIMDateTime(text).Value;
}

// ---------------------------------------------------------------- property reading

TWMIPropertyHelper TWMIPropertyHelper::Create(std::shared_ptr<const platform::WmiObject> properties)
{
    // The helper shares ownership of the property set, so the set stays alive as long as the
    // helper or a copy of it. A null pointer is allowed and makes every property read as missing.
    TWMIPropertyHelper helper;
    helper.FProperties = std::move(properties);
    return helper;
}

// The lookup gives a pointer to the stored value, which is converted before returning, so the
// caller receives an independent QVariant. A missing property and one that holds null look the
// same here; TryGetValue tells them apart.
QVariant TWMIPropertyHelper::GetValue(const QString& name) const
{
    if (!FProperties)
        return QVariant();
    const platform::WmiValue* value = FProperties->Property(name.toStdU16String());
    return value ? WmiValueToVariant(*value) : QVariant();
}

// Returns true for a property that exists but holds null, with an invalid variant as the value.
// The value is cleared first, so nothing from an earlier read remains after a false return.
bool TWMIPropertyHelper::TryGetValue(const QString& name, QVariant& value) const
{
    value = QVariant();
    if (!FProperties)
        return false;
    const platform::WmiValue* found = FProperties->Property(name.toStdU16String());
    if (!found)
        return false;
    value = WmiValueToVariant(*found);
    return true;
}

// This and the typed readers below combine GetValue with the matching converter. The default
// therefore covers a missing set, a missing property and a null value, but not a value of an
// unsuitable type, which raises EWMIVariantCastError.
QString TWMIPropertyHelper::GetString(const QString& name, const QString& defaultValue) const
{
    return VarToStringDef(GetValue(name), defaultValue);
}

QString TWMIPropertyHelper::GetWideString(const QString& name, const QString& defaultValue) const
{
    return VarToWideStringDef(GetValue(name), defaultValue);
}

int32_t TWMIPropertyHelper::GetInteger(const QString& name, int32_t defaultValue) const
{
    return VarToIntegerDef(GetValue(name), defaultValue);
}

uint32_t TWMIPropertyHelper::GetCardinal(const QString& name, uint32_t defaultValue) const
{
    return VarToCardinalDef(GetValue(name), defaultValue);
}

int64_t TWMIPropertyHelper::GetInt64(const QString& name, int64_t defaultValue) const
{
    return VarToInt64Def(GetValue(name), defaultValue);
}

bool TWMIPropertyHelper::GetBoolean(const QString& name, bool defaultValue) const
{
    return VarToBooleanDef(GetValue(name), defaultValue);
}

// Does not raise for a wrong type, unlike the other typed readers, because VarToDateTimeDef falls
// back to the 0 passed here.
TDateTime TWMIPropertyHelper::GetDateTime(const QString& name) const
{
    return VarToDateTimeDef(GetValue(name), 0);
}

// Builds a helper for a single read, as do the three functions below. To read several properties
// of one object, create one TWMIPropertyHelper and keep it.
QVariant GetWMIPropertyValue(std::shared_ptr<const platform::WmiObject> set, const QString& name)
{
    return TWMIPropertyHelper::Create(std::move(set)).GetValue(name);
}

int64_t GetWMIPropertyInt64(std::shared_ptr<const platform::WmiObject> set, const QString& name)
{
    return TWMIPropertyHelper::Create(std::move(set)).GetInt64(name, 0);
}

// Raises when the number does not fit 32 bits; sizes and counters that may grow beyond that belong
// in GetWMIPropertyInt64.
int32_t GetWMIPropertyInteger(std::shared_ptr<const platform::WmiObject> set, const QString& name)
{
    return TWMIPropertyHelper::Create(std::move(set)).GetInteger(name, 0);
}

QString GetWMIPropertyString(std::shared_ptr<const platform::WmiObject> set, const QString& name)
{
    return TWMIPropertyHelper::Create(std::move(set)).GetString(name, QString());
}

// ---------------------------------------------------------------- connection and calls

namespace ToolsWMIHelpers
{
// Common exit of the failed calls below. The message holds only the description; the code travels
// beside it, and WMICallErrorText joins the two for display.
[[noreturn]] void ThrowCallError(platform::HResult hr)
{
    throw EWMICallError(WMIErrorDescription(int32_t(hr)), int32_t(hr));
}
} // namespace ToolsWMIHelpers

std::shared_ptr<platform::IWmiServices> ConnectWMINamespace(const QString& server, const QString& nameSpace,
                                                            const QString& user, const QString& password)
{
    platform::WmiConnectParams params;
    // An empty server name becomes ".", WMI's name for the local computer.
    params.Server = server.isEmpty() ? std::u16string(u".") : server.toStdU16String();
    params.Namespace = nameSpace.toStdU16String();
    // The user name decides: without one, neither field is set and a password passed alone is not
    // used.
    if (!user.isEmpty())
    {
        params.User = user.toStdU16String();
        params.Password = password.toStdU16String();
    }
    std::shared_ptr<platform::IWmiServices> services;
    const platform::HResult hr = platform::WmiApi()->ConnectServer(params, services);
    // Overwrites this function's own copy of the password as soon as the call is back. It must
    // come before the check below, which may leave by an exception. The caller's text is not
    // touched; WipeSecret is there for that.
    std::fill(params.Password.begin(), params.Password.end(), u'\0');
    // A call that reports success but delivers no services is treated as a failure with E_FAIL, so
    // the returned pointer is never null.
    if (platform::Failed(hr) || !services)
        ThrowCallError(platform::Failed(hr) ? hr : platform::E_FAIL);
    return services;
}

// Collects the whole result before returning. A query that matches nothing gives an empty vector
// and no error. After a failure the exception leaves and any objects already collected are
// dropped.
std::vector<platform::WmiObject> RunWMIQuery(platform::IWmiServices& services, const QString& wql)
{
    std::vector<platform::WmiObject> objects;
    const platform::HResult hr = services.ExecQuery(wql.toStdU16String(), objects);
    if (platform::Failed(hr))
        ThrowCallError(hr);
    return objects;
}

// The query runs to its end and the other objects are discarded, so it is best given a query that
// matches few objects. When nothing matches, the object passed in keeps its former content.
bool QueryFirstWMIObject(platform::IWmiServices& services, const QString& wql, platform::WmiObject& object)
{
    std::vector<platform::WmiObject> objects = RunWMIQuery(services, wql);
    if (objects.empty())
        return false;
    object = std::move(objects.front());
    return true;
}

std::shared_ptr<const platform::WmiObject> ExecWMIMethod(platform::IWmiServices& services,
                                                         const platform::WmiObject& object, const QString& method,
                                                         const platform::WmiProperties& inParams)
{
    auto out = std::make_shared<platform::WmiObject>();
    // The object is addressed by its Path, so it must come from a query that delivered one. Only
    // the result of the call itself is checked here: a return code that the method places among
    // its output parameters stays in the returned set, for the caller to read and pass to
    // CheckWMIResult.
    const platform::HResult hr = services.ExecMethod(object.Path, method.toStdU16String(), inParams, *out);
    if (platform::Failed(hr))
        ThrowCallError(hr);
    return out;
}

// The order matters: fill without a size keeps the length and overwrites every character, and only
// then does clear let go of the buffer. Clearing first would release the memory with the text
// still in it.
void WipeSecret(QString& secret)
{
    if (!secret.isEmpty())
        secret.fill(QChar(u'\0')); // detaches first when shared: the other copies keep their text
    secret.clear();
}
