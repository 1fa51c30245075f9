/*
 * Gives event records their text and time forms, and turns the log's variously typed values into
 * plain numbers and strings. Numeric reads go through NumberOf, which hands text to
 * ParseUnsignedText; a failure at either stage reaches the caller as 0, indistinguishable from a
 * real zero. EventValueToText takes its own path by type. A record keeps its raw UTC time,
 * converted only when GetTimeCreatedAsDateTime asks for it. The base list holds plain pointers,
 * and the typed lists use FreeItems to delete what they own.
 */
#include "EventLog.Types.h"

#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.UnicodeText.h"
#include "EventLog.Constants.h"
#include "Logging.Logger.h"

#include <cmath>
#include <cstring>

namespace EventLogTypes
{
// Pads with zeros to eight digits, so 0x6D becomes "0000006D". The "0x" is left to the caller's
// format, since toUpper would turn it into "0X".
QString Hex8(uint32_t value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

// Decimal digits, or hexadecimal ones after "0x"; blanks around are allowed. Empty when the text is
// no number or does not fit 64 bits.
bool ParseUnsignedText(const std::u16string& text, uint64_t& value)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    // Trailing NULs go along with the blanks, so a text that still carries its terminator parses.
    // A NUL anywhere else fails as a non-digit.
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t' || text[end - 1] == u'\0'))
        --end;
    int base = 10;
    // At least one character must follow the prefix. A bare "0x" therefore stays decimal and is
    // rejected at the x.
    if (end - begin > 2 && text[begin] == u'0' && (text[begin + 1] == u'x' || text[begin + 1] == u'X'))
    {
        base = 16;
        begin += 2;
    }
    if (begin == end)
        return false;
    value = 0;
    for (size_t i = begin; i < end; ++i)
    {
        const char16_t c = text[i];
        uint64_t digit = 0;
        if (c >= u'0' && c <= u'9')
            digit = uint64_t(c - u'0');
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = uint64_t(c - u'a') + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = uint64_t(c - u'A') + 10;
        else
            return false;
        // Tested before multiplying, because unsigned overflow would wrap silently. At
        // 1844674407370955161 a further digit 5 gives exactly the 64-bit maximum and passes, while
        // a 6 lowers the limit to 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / uint64_t(base))
            return false;
        value = value * uint64_t(base) + digit;
    }
    return true;
}

// The value as an unsigned number when it is one; false for Null, non-numbers and negatives.
bool NumberOf(const platform::EvtVariant& value, uint64_t& number)
{
    using platform::EvtVariantType;
    switch (value.Type)
    {
    case EvtVariantType::Byte:
    case EvtVariantType::UInt16:
    case EvtVariantType::UInt32:
    case EvtVariantType::UInt64:
    case EvtVariantType::HexInt32:
    case EvtVariantType::HexInt64:
    case EvtVariantType::SizeT:
    case EvtVariantType::FileTime:
    case EvtVariantType::Boolean:
        number = value.Bits;
        return true;
    case EvtVariantType::SByte:
    case EvtVariantType::Int16:
    case EvtVariantType::Int32:
    case EvtVariantType::Int64:
        // Bits is read as a 64-bit signed number, so the narrower types must arrive sign-extended
        // for a negative to be noticed here.
        if (int64_t(value.Bits) < 0)
            return false;
        number = value.Bits;
        return true;
    case EvtVariantType::Single:
    case EvtVariantType::Double:
    {
        double d = 0;
        if (value.Type == EvtVariantType::Single)
        {
            float f = 0;
            // Bits carries the floating-point pattern, not a converted number. A Single sits in
            // the low 32 bits, hence the narrowing before the copy.
            const uint32_t bits = uint32_t(value.Bits);
            std::memcpy(&f, &bits, sizeof f);
            d = f;
        }
        else
            std::memcpy(&d, &value.Bits, sizeof d);
        // The bound is 2^64, the first double too large for uint64_t. Converting NaN, an infinity
        // or an out-of-range value would be undefined behaviour, so these are refused first; an
        // accepted fraction is cut off, 3.9 giving 3.
        if (!std::isfinite(d) || d < 0 || d >= 18446744073709551616.0)
            return false;
        number = uint64_t(d);
        return true;
    }
    case EvtVariantType::String:
    case EvtVariantType::AnsiString:
        return ParseUnsignedText(value.Text, number);
    default:
        return false;
    }
}
} // namespace EventLogTypes

using namespace EventLogTypes;

void TEventDataBase::Clear()
{
    EventID = 0;
    Level = 0;
    TimeCreated = {};
    EventRecordID = 0;
    Computer.clear();
    User.clear();
    SessionID = 0;
    Address.clear();
}

TDateTime TEventDataBase::GetTimeCreatedAsDateTime() const
{
    return FileTimeToDateTimeLocal(TimeCreated);
}

QString TEventDataUserActivity::ToString() const
{
    return Format(
        QStringLiteral("UserActivity[EventID=%d, User=%s, SessionID=%d, Computer=%s, Address=%s, RecordID=%d]"),
        {EventID, User, SessionID, Computer, Address, EventRecordID});
}

void TEventDataFailedLogon::Clear()
{
    TEventDataBase::Clear();
    Status = 0;
    SubStatus = 0;
}

QString TEventDataFailedLogon::ToString() const
{
    return Format(QStringLiteral("FailedLogon[EventID=%d, User=%s, Computer=%s, Address=%s, Status=0x%s, "
                                 "SubStatus=0x%s, RecordID=%d]"),
                  {EventID, User, Computer, Address, Hex8(Status), Hex8(SubStatus), EventRecordID});
}

QString TEventDataFailedLogon::GetErrorDescription() const
{
    return FailureReasonText(SubStatus != 0 ? SubStatus : Status);
}

QString TEventLogQueryParams::ToString() const
{
    return Format(QStringLiteral("QueryParams[Server=%s, User=%s, Channel=%s, TimeRange=%d-%d]"),
                  {ServerName, UserName, ChannelPath, TimeRangeBegin, TimeRangeEnd});
}

void TEventDataList::Add(TEventDataBase* AItem)
{
    if (AItem)
        FItems.push_back(AItem);
}

TEventDataBase* TEventDataList::GetItem(int32_t Index) const
{
    // The sign is tested before the cast to size_t, which would turn -1 into a huge index.
    if (Index < 0 || Index >= Count())
        throw EArgumentOutOfRangeException(
            Format(QStringLiteral("Index %d is outside the list of %d records"), {Index, Count()}));
    return FItems[size_t(Index)];
}

// Deletes through the virtual destructor of TEventDataBase, so records of either kind are
// destroyed completely. The typed lists call this from their own destructors because the base
// destructor frees nothing. A record must sit in one owning list only, and once, or it would be
// deleted twice.
void TEventDataList::FreeItems()
{
    for (TEventDataBase* item : FItems)
        delete item;
    FItems.clear();
}

TEventDataUserActivity* TUserActivityDataList::GetTypedItem(int32_t Index) const
{
    // Gives null when the record at this index is of another kind; a bad index raises in GetItem
    // instead.
    return dynamic_cast<TEventDataUserActivity*>(GetItem(Index));
}

TEventDataFailedLogon* TFailedLogonDataList::GetTypedItem(int32_t Index) const
{
    return dynamic_cast<TEventDataFailedLogon*>(GetItem(Index));
}

TDateTime FileTimeToDateTimeLocal(const TFileTime& fileTime)
{
    if (fileTime.LowDateTime == 0 && fileTime.HighDateTime == 0)
        return 0;
    // The zone's rules at the event's own moment, so that an event before a clock change keeps its hour.
    const QDateTime local = FileTimeToQDateTime(fileTime.Value()).toLocalTime();
    // The year is checked after the shift to local time. A moment just after the start of 1601 UTC
    // falls in 1600 in a zone west of Greenwich and so takes the fallback.
    if (!local.isValid() || local.date().year() > 9999 || local.date().year() < 1601)
    {
        LogDebug(QStringLiteral("EventLog.Types"), QStringLiteral("FileTimeToDateTimeLocal failed: %s"),
                 {QStringLiteral("Invalid argument to date encode")});
        return Now();
    }
    return QDateTimeToDateTime(local);
}

uint64_t EventValueToUInt(const platform::EvtVariant& value, int bits)
{
    uint64_t number = 0;
    if (!NumberOf(value, number))
        return 0;
    // A value too wide gives 0 rather than its low bits: 70000 read with 16 bits returns 0, not
    // 4464. The test of bits comes first because shifting a 64-bit number by 64 is undefined.
    if (bits < 64 && number >> bits != 0)
        return 0;
    return number;
}

int64_t EventValueToInt64(const platform::EvtVariant& value)
{
    using platform::EvtVariantType;
    // Signed types are returned directly so that negatives survive; NumberOf would refuse them and
    // -1 would become 0.
    if (value.Type == EvtVariantType::SByte || value.Type == EvtVariantType::Int16 ||
        value.Type == EvtVariantType::Int32 || value.Type == EvtVariantType::Int64)
        return int64_t(value.Bits);
    const uint64_t number = EventValueToUInt(value, 64);
    // Anything above INT64_MAX becomes 0 instead of wrapping to a negative number.
    return number > uint64_t(INT64_MAX) ? 0 : int64_t(number);
}

QString EventValueToText(const platform::EvtVariant& value)
{
    using platform::EvtVariantType;
    switch (value.Type)
    {
    case EvtVariantType::Null:
        return {};
    case EvtVariantType::String:
    case EvtVariantType::AnsiString:
    {
        // A text ends at its first NUL, as the log hands it out.
        const size_t end = value.Text.find(u'\0');
        return Utf16Text(end == std::u16string::npos ? value.Text : value.Text.substr(0, end));
    }
    case EvtVariantType::HexInt32:
    case EvtVariantType::HexInt64:
        // Lower-case digits without padding, so 255 reads "0xff", a form ParseUnsignedText accepts
        // back.
        return QStringLiteral("0x") + QString::number(value.Bits, 16);
    case EvtVariantType::SByte:
    case EvtVariantType::Int16:
    case EvtVariantType::Int32:
    case EvtVariantType::Int64:
        return QString::number(int64_t(value.Bits));
    case EvtVariantType::Byte:
    case EvtVariantType::UInt16:
    case EvtVariantType::UInt32:
    case EvtVariantType::UInt64:
    case EvtVariantType::SizeT:
        return QString::number(value.Bits);
    // File times, Booleans and floating-point values end here with an empty text, although
    // NumberOf does read them as numbers.
    default:
        return {};
    }
}
