// What every WMI tool shares: the error type with its table of WMI error texts, typed readers of
// property values with defaults, the parser of WMI's textual date-time form (CIM_DATETIME), and the
// connection every tool opens. Free functions and value records without state; any thread.
#pragma once

#include "Common.DateTime.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "Platform.Wmi.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

// A failed WMI call or a non-zero return code of a WMI method.
class EWMIError : public Exception
{
public:
    // The message is WMIErrorText(code), with "operation: " in front and " [target]" behind when given.
    EWMIError(int32_t errorCode, const QString& operation, const QString& target);
    // The message is the format filled with the arguments; the table is not consulted.
    static EWMIError CreateFmt(int32_t errorCode, const QString& operation, const QString& target,
                               const QString& format, const TFormatArgs& args);

    int32_t ErrorCode() const { return FErrorCode; }
    const QString& Operation() const { return FOperation; }
    const QString& Target() const { return FTarget; }

private:
    EWMIError(const QString& message, int32_t errorCode, const QString& operation, const QString& target);

    int32_t FErrorCode;
    QString FOperation;
    QString FTarget;
};

// A failed call of the WMI facet itself (connect, query, method), with the call's HRESULT; shown as
// "%s (0x%.8X)" by the tools.
class EWMICallError : public Exception
{
public:
    EWMICallError(const QString& message, int32_t errorCode) : Exception(message), FErrorCode(errorCode) {}
    int32_t ErrorCode() const { return FErrorCode; }

private:
    int32_t FErrorCode;
};

// A property value that exists but cannot be converted to the type asked for.
KORVANE_DECLARE_EXCEPTION(EWMIVariantCastError, Exception)

// The description of a code: the WMI table's text, else the system's text of the code.
QString WMIErrorDescription(int32_t code);
// "8004100E: The namespace specified could not be found." for any 32-bit code.
QString WMIErrorText(int32_t code);
// Returns for 0; raises EWMIError(code, "", "") for any other value.
void CheckWMIResult(int32_t code);
// The message and code of a failed call as the tools show it: "message (0x800706BA)".
QString WMICallErrorText(const EWMICallError& error);

// --- Values: a null property is an invalid (or null) QVariant; arrays of texts are QStringLists.
QVariant WmiValueToVariant(const platform::WmiValue& value);
bool VarIsNullOrEmpty(const QVariant& value);
bool VarIsArrayValue(const QVariant& value);
QString VarToStringDef(const QVariant& value, const QString& defaultValue);
QString VarToWideStringDef(const QVariant& value, const QString& defaultValue);
int32_t VarToIntegerDef(const QVariant& value, int32_t defaultValue);
uint32_t VarToCardinalDef(const QVariant& value, uint32_t defaultValue);
int64_t VarToInt64Def(const QVariant& value, int64_t defaultValue);
bool VarToBooleanDef(const QVariant& value, bool defaultValue);
// The text parsed as CIM_DATETIME; the default when null or not parseable.
TDateTime VarToDateTimeDef(const QVariant& value, TDateTime defaultValue);

// --- CIM_DATETIME
struct TCIMDateTime
{
    TDateTime Value = 0;   // as written (no time-zone conversion), or the length of an interval
    int32_t UtcOffset = 0; // minutes east of UTC as written; informative only
    bool IsInterval = false;
    bool IsValid = false;
};

bool TryParseCIMDateTime(const QString& text, TCIMDateTime& result);
TCIMDateTime ParseCIMDateTime(const QString& text);
TDateTime CIMDateTimeToDateTime(const QString& text);

// --- Property reading
class TWMIPropertyHelper
{
public:
    TWMIPropertyHelper() = default;
    static TWMIPropertyHelper Create(std::shared_ptr<const platform::WmiObject> properties);

    // Null when there is no set or no such property.
    QVariant GetValue(const QString& name) const;
    bool TryGetValue(const QString& name, QVariant& value) const;
    QString GetString(const QString& name, const QString& defaultValue = QString()) const;
    QString GetWideString(const QString& name, const QString& defaultValue = QString()) const;
    int32_t GetInteger(const QString& name, int32_t defaultValue = 0) const;
    uint32_t GetCardinal(const QString& name, uint32_t defaultValue = 0) const;
    int64_t GetInt64(const QString& name, int64_t defaultValue = 0) const;
    bool GetBoolean(const QString& name, bool defaultValue = false) const;
    // 0 when missing or not parseable.
    TDateTime GetDateTime(const QString& name) const;

private:
    std::shared_ptr<const platform::WmiObject> FProperties;
};

QVariant GetWMIPropertyValue(std::shared_ptr<const platform::WmiObject> set, const QString& name);
int64_t GetWMIPropertyInt64(std::shared_ptr<const platform::WmiObject> set, const QString& name);
int32_t GetWMIPropertyInteger(std::shared_ptr<const platform::WmiObject> set, const QString& name);
QString GetWMIPropertyString(std::shared_ptr<const platform::WmiObject> set, const QString& name);

// --- Connection and calls; each raises EWMICallError for a failed call.
// Connects to the namespace of the server ("." or empty: this computer). Credentials go along only
// when both are given; they never appear in a message.
std::shared_ptr<platform::IWmiServices> ConnectWMINamespace(const QString& server, const QString& nameSpace,
                                                            const QString& user = QString(),
                                                            const QString& password = QString());
std::vector<platform::WmiObject> RunWMIQuery(platform::IWmiServices& services, const QString& wql);
// The first object of a query; false when there is none.
bool QueryFirstWMIObject(platform::IWmiServices& services, const QString& wql, platform::WmiObject& object);
// Runs a method of an object and answers its output parameters.
std::shared_ptr<const platform::WmiObject> ExecWMIMethod(platform::IWmiServices& services,
                                                         const platform::WmiObject& object, const QString& method,
                                                         const platform::WmiProperties& inParams = {});

// Overwrites a password's characters before the text is dropped.
void WipeSecret(QString& secret);
