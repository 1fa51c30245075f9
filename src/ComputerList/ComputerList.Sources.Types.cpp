/*
 * Supplies what the discovery sources share: exceptions with formatted messages, progress and
 * timeout values, and a small layer over WMI. A source calls ConnectWMI, then ExecWMIQuery, then
 * NextWMIObject until it returns false, reading each row through the WMIProperty functions. Failed
 * connections and queries become exceptions, so callers have no result codes to check. The
 * property readers differ on missing values: text comes back empty, while integer and Boolean
 * reads throw.
 */
#include "ComputerList.Sources.Types.h"

#include "Common.HostNames.h"
#include "Common.Math.h"
#include "Common.UnicodeText.h"

#include <limits>
#include <optional>

EDiscoveryNetworkException::EDiscoveryNetworkException(const QString& host, const QString& message, int32_t errorCode)
    : EDiscoveryException(QStringLiteral("Network error on host \"%s\": %s (code: %d)"), {host, message, errorCode}),
      FHost(host), FErrorCode(errorCode)
{
}

namespace ComputerListSourcesTypes
{
QString WMIMessage(const QString& server, const QString& nameSpace, const QString& message, int32_t hResult)
{
    // Made unsigned so that %.8X prints the usual eight digits: -2147024891 appears as 0x80070005.
    const uint32_t code = static_cast<uint32_t>(hResult);
    if (server.isEmpty())
        return Format(QStringLiteral("WMI error in namespace \"%s\": %s (HRESULT: 0x%.8X)"),
                      {nameSpace, message, code});
    return Format(QStringLiteral("WMI error on server \"%s\" in namespace \"%s\": %s (HRESULT: 0x%.8X)"),
                  {server, nameSpace, message, code});
}
} // namespace ComputerListSourcesTypes

EDiscoveryWMIException::EDiscoveryWMIException(const QString& server, const QString& nameSpace, const QString& message,
                                               int32_t hResult)
    : EDiscoveryException(ComputerListSourcesTypes::WMIMessage(server, nameSpace, message, hResult)), FServer(server),
      FNamespace(nameSpace), FHResult(hResult)
{
}

TDiscoveryProgress TDiscoveryProgress::Create(int32_t current, int32_t total, const QString& message)
{
    TDiscoveryProgress progress;
    progress.Current = current;
    progress.Total = total;
    progress.Message = message;
    // The division is done in double, since integer division would give 0 until the end. 1 of 3
    // gives 33, and 1 of 8 is 12.5, which rounds to the even 12. A total of zero or less gives 0
    // instead of dividing by it.
    progress.PercentComplete =
        total > 0 ? static_cast<int32_t>(RoundHalfEven(static_cast<double>(current) / total * 100.0)) : 0;
    return progress;
}

void TNetworkTimeouts::SetDefaults()
{
    ConnectTimeout = 5000;
    ReadTimeout = 10000;
    TotalTimeout = 30000;
    RetryCount = 2;
    RetryDelayMs = 1000;
}

TNetworkTimeouts TNetworkTimeouts::Default()
{
    TNetworkTimeouts timeouts;
    // Goes through SetDefaults so that the default values stand in one place.
    timeouts.SetDefaults();
    return timeouts;
}

namespace ComputerListSourcesTypes
{
std::u16string ToU16(const QString& text)
{
    // QString already stores UTF-16, so the cast changes just the pointer type. The length is
    // passed explicitly, so an embedded null character does not cut the text short.
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

QString FromU16(const std::u16string& text)
{
    return Utf16Text(text);
}

const char* VariantTypeName(const platform::WmiValue* value)
{
    if (!value || std::holds_alternative<std::monostate>(*value))
        return "Null";
    if (std::holds_alternative<std::u16string>(*value))
        return "String";
    if (std::holds_alternative<bool>(*value))
        return "Boolean";
    if (std::holds_alternative<double>(*value))
        return "Double";
    if (std::holds_alternative<platform::WmiStringArray>(*value))
        return "Array";
    // Reached by both signed and unsigned 64-bit values, so an unsigned one is also named Int64 in
    // the error text.
    return "Int64";
}

[[noreturn]] void ThrowCast(const platform::WmiValue* value, const char* target)
{
    // Never returns, which lets WMIPropertyInt32 and WMIPropertyBool end with this call and no
    // return value. A null pointer is accepted and reported as type Null.
    throw EVariantTypeCastError(Format(QStringLiteral("Could not convert variant of type (%s) into type (%s)"),
                                       {QString::fromLatin1(VariantTypeName(value)), QString::fromLatin1(target)}));
}

// A numeric value as a number; a Boolean counts -1 or 0, as the variant conversions take it.
std::optional<double> NumericValue(const platform::WmiValue& value)
{
    // Integers beyond 2^53 can lose their lowest digits as a double. The callers just compare with
    // the 32-bit range or with zero, so the loss does not change their answer.
    if (const auto* i = std::get_if<int64_t>(&value))
        return static_cast<double>(*i);
    if (const auto* u = std::get_if<uint64_t>(&value))
        return static_cast<double>(*u);
    if (const auto* d = std::get_if<double>(&value))
        return *d;
    if (const auto* b = std::get_if<bool>(&value))
        return *b ? -1.0 : 0.0;
    // Text, arrays and null are not numbers here; the callers parse text themselves before asking.
    return std::nullopt;
}

const platform::WmiValue* PropertyOf(const platform::WmiObject& object, const QString& name)
{
    return object.Property(ToU16(name));
}
} // namespace ComputerListSourcesTypes

bool TWMIObjectEnumerator::Next(platform::WmiObject& item)
{
    if (FIndex >= FObjects.size())
        return false;
    // The row is moved out, not copied, so the enumerator can be walked just once.
    item = std::move(FObjects[FIndex++]);
    return true;
}

std::shared_ptr<platform::IWmiServices> ConnectWMI(const QString& server, const QString& nameSpace)
{
    using namespace ComputerListSourcesTypes;
    std::shared_ptr<platform::IWmiServices> services;
    const platform::HResult hr = platform::WmiApi()->ConnectServer(
        platform::WmiConnectParams{ToU16(server), ToU16(nameSpace), {}, {}}, services);
    // A success code without a services object also counts as failure and is reported as E_FAIL,
    // so the pointer returned is never null.
    if (platform::Failed(hr) || !services)
        throw EDiscoveryWMIException(
            server, nameSpace,
            QString::fromStdString(platform::HResultMessage(platform::Failed(hr) ? hr : platform::E_FAIL)),
            static_cast<int32_t>(platform::Failed(hr) ? hr : platform::E_FAIL));
    return services;
}

TWMIObjectEnumerator ExecWMIQuery(platform::IWmiServices& services, const QString& query)
{
    using namespace ComputerListSourcesTypes;
    // The whole result is fetched before the first row is handed out. The cancellation checks in
    // the sources' row loops therefore act between rows, not during the query.
    std::vector<platform::WmiObject> objects;
    const platform::HResult hr = services.ExecQuery(ToU16(query), objects);
    if (platform::Failed(hr))
        throw EDiscoveryException(QStringLiteral("WMI query failed: %s (0x%.8X)"),
                                  {QString::fromStdString(platform::HResultMessage(hr)), hr});
    return TWMIObjectEnumerator(std::move(objects));
}

bool NextWMIObject(TWMIObjectEnumerator& enumerator, platform::WmiObject& item)
{
    // Cleared first so that after the last row, when Next leaves the item alone, the caller does
    // not still hold the previous row's properties.
    item = platform::WmiObject();
    return enumerator.Next(item);
}

QString WMIPropertyText(const platform::WmiObject& object, const QString& name)
{
    using namespace ComputerListSourcesTypes;
    // An absent property reads as empty text, the same as a null one, so callers can test isEmpty
    // for both.
    const platform::WmiValue* value = PropertyOf(object, name);
    if (!value)
        return QString();
    return std::visit(
        [](const auto& v) -> QString
        {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                return QString();
            else if constexpr (std::is_same_v<V, bool>)
                return v ? QStringLiteral("True") : QStringLiteral("False");
            else if constexpr (std::is_same_v<V, std::u16string>)
                return FromU16(v);
            else if constexpr (std::is_same_v<V, platform::WmiStringArray>)
            {
                // Array items are joined without quoting: "a" and "b" give "a,b", and a comma
                // inside an item cannot be told from a separator.
                QStringList items;
                for (const std::u16string& item : v)
                    items.push_back(FromU16(item));
                return items.join(QLatin1Char(','));
            }
            else
                return QString::number(v);
        },
        *value);
}

int32_t WMIPropertyInt32(const platform::WmiObject& object, const QString& name)
{
    using namespace ComputerListSourcesTypes;
    const platform::WmiValue* value = PropertyOf(object, name);
    if (value)
    {
        if (const auto* text = std::get_if<std::u16string>(value))
        {
            bool ok = false;
            // Text must be a whole number once trimmed: " 3 " gives 3, while "3.5" fails here, is
            // no number to NumericValue either, and ends in the exception.
            const int32_t number = FromU16(*text).trimmed().toInt(&ok);
            if (ok)
                return number;
        }
        // Values come from another machine: one outside the 32-bit range is refused, not wrapped.
        if (const std::optional<double> number = NumericValue(*value))
        {
            // Rounded before the range test, half to even, so 2.5 gives 2. 2147483647.4 still
            // fits, 4294967295 is refused, and NaN fails both comparisons and is refused too.
            const double rounded = RoundHalfEven(*number);
            if (rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max())
                return static_cast<int32_t>(rounded);
        }
    }
    ThrowCast(value, "Integer");
}

bool WMIPropertyBool(const platform::WmiObject& object, const QString& name)
{
    using namespace ComputerListSourcesTypes;
    const platform::WmiValue* value = PropertyOf(object, name);
    if (value)
    {
        if (const auto* b = std::get_if<bool>(value))
            return *b;
        if (const auto* text = std::get_if<std::u16string>(value))
        {
            // Just the words true and false are understood, in any letter case. Other text, even
            // "1", falls through to ThrowCast, since NumericValue does not parse text.
            const QString t = FromU16(*text).trimmed();
            if (t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
                return true;
            if (t.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
                return false;
        }
        if (const std::optional<double> number = NumericValue(*value))
            return *number != 0;
    }
    ThrowCast(value, "Boolean");
}

bool WMIPropertyIsNull(const platform::WmiObject& object, const QString& name)
{
    const platform::WmiValue* value = ComputerListSourcesTypes::PropertyOf(object, name);
    // Absent and null count alike. Testing this first tells a missing value from a wrong type, as
    // WMIPropertyInt32 and WMIPropertyBool throw for both.
    return !value || std::holds_alternative<std::monostate>(*value);
}

bool IsValidDiscoveredName(const QString& name)
{
    // Adds no rule of its own, so a change to IsValidHostNameOrAddress also changes which
    // discovered names pass.
    return IsValidHostNameOrAddress(name);
}
