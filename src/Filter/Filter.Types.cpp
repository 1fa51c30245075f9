/*
 * Converts the filter vocabulary between enumerators, fixed ids and display texts through constant
 * tables indexed by enumerator value, and parses the numbers a user types into a condition.
 * Lookups by enumerator fall back to the first table row, and lookups by id fall back to a default
 * enumerator, so neither direction reports an unknown input. The parsers return false on bad text
 * and leave the caller's variable untouched; IsValidFilterValue builds on them. The condition and
 * query methods decide which conditions count as filled in and which operators suit a field type.
 */
#include "Filter.Types.h"

#include "Common.AsciiText.h"
#include "Common.UnicodeText.h"
#include "LangChanger.Core.h"

#include <QLocale>

#include <charconv>
#include <limits>
#include <string>

namespace FilterTypes
{
// One operator's texts: the fixed id, the English word used as the translation key, and a symbol
// that is nullptr when the word has to serve instead.
struct TOperatorText
{
    TFilterOperator Op;
    const char16_t* ID;
    const char* Word;
    const char16_t* Symbol;
};

// The rows stand in the order of the TFilterOperator enumerators, because OperatorText uses the
// enumerator as the index. A new operator needs its row at the same position.
constexpr TOperatorText OperatorTexts[] = {
    {TFilterOperator::foContains, u"contains", LANG_TEXT("contains"), nullptr},
    {TFilterOperator::foExcludes, u"excludes", LANG_TEXT("excludes"), nullptr},
    {TFilterOperator::foBeginsWith, u"beginsWith", LANG_TEXT("begins with"), nullptr},
    {TFilterOperator::foEndsWith, u"endsWith", LANG_TEXT("ends with"), nullptr},
    {TFilterOperator::foEquals, u"equals", LANG_TEXT("equals"), u"="},
    {TFilterOperator::foNotEquals, u"notEquals", LANG_TEXT("not equals"), u"<>"},
    {TFilterOperator::foGreaterThan, u"greaterThan", LANG_TEXT("greater than"), u">"},
    {TFilterOperator::foLessThan, u"lessThan", LANG_TEXT("less than"), u"<"},
    {TFilterOperator::foBetween, u"between", LANG_TEXT("between"), nullptr},
};

const TOperatorText& OperatorText(TFilterOperator op)
{
    // A value outside the table, such as a bad cast, gets row 0 (foContains) rather than a read
    // past the end.
    const int i = int(op);
    return OperatorTexts[(i >= 0 && i < int(std::size(OperatorTexts))) ? i : 0];
}

// Both id arrays follow the order of their enumerations: the position found by IndexOfID is cast
// straight to the enumerator, and IDAt goes the other way.
constexpr const char16_t* FieldTypeIDs[] = {u"string", u"integer", u"double", u"boolean"};
constexpr const char16_t* FilterTypeIDs[] = {u"process", u"session", u"server", u"network", u"device"};

// Position of the id in the array, or -1 when absent, which the callers turn into their default.
template <size_t N> int IndexOfID(const char16_t* const (&ids)[N], const QString& id)
{
    for (size_t i = 0; i < N; ++i)
        if (SameTextAscii(id, QStringView(ids[i])))
            return int(i);
    return -1;
}

// The id at the position; an index out of range gives the first id.
template <size_t N> QString IDAt(const char16_t* const (&ids)[N], int index)
{
    return Utf16Text(ids[(index >= 0 && index < int(N)) ? index : 0]);
}

// Sign, digits, one decimal separator, digits, optional exponent; at least one digit before the exponent.
bool ParseDecimal(QStringView text, QChar separator, double& value)
{
    // The number is rebuilt in ASCII with "." as separator, since std::from_chars knows no locale.
    // "-3,5" with separator "," becomes "-3.5".
    std::string ascii;
    ascii.reserve(size_t(text.size()));
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
    {
        // A plus sign is skipped, not copied: std::from_chars rejects it in front of a number.
        if (text[i] == u'-')
            ascii += '-';
        ++i;
    }
    int digits = 0;
    bool separatorSeen = false;
    for (; i < n; ++i)
    {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9')
        {
            ascii += char(c.unicode());
            ++digits;
        }
        else if (c == separator && !separatorSeen)
        {
            // A second separator ends the loop instead, so "1.2.3" fails at the test for leftover
            // text.
            ascii += '.';
            separatorSeen = true;
        }
        else
            break;
    }
    // Turns down empty text, a lone sign and a lone separator; ".5" and "5." both pass.
    if (digits == 0)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E'))
    {
        ascii += 'e';
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ascii += char(text[i++].unicode());
        int expDigits = 0;
        for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i, ++expDigits)
            ascii += char(text[i].unicode());
        // "5e" and "5e+" are not numbers.
        if (expDigits == 0)
            return false;
    }
    // Leftover characters, including a trailing blank or unit, fail the whole text.
    if (i != n)
        return false;
    double parsed = 0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), parsed);
    // Catches a number too large for a double, such as "1e999". The result is assigned after this
    // test, so value keeps its old content on failure.
    if (result.ec != std::errc() || result.ptr != ascii.data() + ascii.size())
        return false;
    value = parsed;
    return true;
}
} // namespace FilterTypes

void TFilterCondition::Clear()
{
    *this = TFilterCondition();
}

bool TFilterCondition::IsEmpty() const
{
    // A range with one bound missing counts as empty and is therefore not active.
    if (Operator == TFilterOperator::foBetween)
        return Value.isEmpty() || ValueMax.isEmpty();
    return Value.isEmpty();
}

bool TFilterCondition::Equals(const TFilterCondition& other) const
{
    // Values are compared as typed, so "1" and "1.0" differ.
    return Field == other.Field && FieldType == other.FieldType && Operator == other.Operator && Value == other.Value &&
           ValueMax == other.ValueMax && ValueUnit == other.ValueUnit;
}

TFilterOperator TFilterCondition::GetDefaultOperator(TFilterFieldType fieldType)
{
    // The operator returned here also appears in the list of GetOperatorsForFieldType for the same
    // type; keep the two in step.
    switch (fieldType)
    {
    case TFilterFieldType::ftInteger:
    case TFilterFieldType::ftDouble:
        return TFilterOperator::foGreaterThan;
    case TFilterFieldType::ftBoolean:
        return TFilterOperator::foEquals;
    default:
        return TFilterOperator::foContains;
    }
}

QList<TFilterOperator> TFilterCondition::GetOperatorsForFieldType(TFilterFieldType fieldType)
{
    using O = TFilterOperator;
    switch (fieldType)
    {
    case TFilterFieldType::ftString:
        return {O::foContains, O::foExcludes, O::foBeginsWith, O::foEndsWith, O::foEquals, O::foNotEquals};
    case TFilterFieldType::ftInteger:
    case TFilterFieldType::ftDouble:
        return {O::foEquals, O::foNotEquals, O::foGreaterThan, O::foLessThan, O::foBetween};
    case TFilterFieldType::ftBoolean:
        return {O::foEquals};
    }
    // Reached only by a value outside the enumeration, since the switch covers all four types.
    return {O::foContains};
}

void TFilterQuery::Clear()
{
    Conditions.clear();
    LogicalOperator = TFilterLogicalOperator::flAnd;
}

int TFilterQuery::GetActiveConditionCount() const
{
    int count = 0;
    // A condition counts when it is switched on and filled in; a disabled or half-filled one stays
    // in the list uncounted.
    for (const TFilterCondition& c : Conditions)
        if (c.Enabled && !c.IsEmpty())
            ++count;
    return count;
}

void TFilterQuery::PrepareForEvaluation()
{
    // Writes the cached values into the conditions themselves, disabled ones included, so it has
    // to run again after a value changes.
    for (TFilterCondition& c : Conditions)
        c.PrepareCachedValues();
}

QString OperatorToText(TFilterOperator op)
{
    return TLangChanger::T(QString::fromLatin1(FilterTypes::OperatorText(op).Word));
}

QString OperatorToSymbol(TFilterOperator op)
{
    const auto& text = FilterTypes::OperatorText(op);
    return text.Symbol ? Utf16Text(text.Symbol) : OperatorToText(op);
}

QString OperatorToID(TFilterOperator op)
{
    return Utf16Text(FilterTypes::OperatorText(op).ID);
}

TFilterOperator OperatorFromID(const QString& id)
{
    for (const auto& text : FilterTypes::OperatorTexts)
        if (SameTextAscii(id, QStringView(text.ID)))
            return text.Op;
    return TFilterOperator::foContains;
}

QString FieldTypeToID(TFilterFieldType fieldType)
{
    return FilterTypes::IDAt(FilterTypes::FieldTypeIDs, int(fieldType));
}

TFilterFieldType FieldTypeFromID(const QString& id)
{
    const int i = FilterTypes::IndexOfID(FilterTypes::FieldTypeIDs, id);
    return i < 0 ? TFilterFieldType::ftString : TFilterFieldType(i);
}

QString LogicalOperatorToID(TFilterLogicalOperator op)
{
    return op == TFilterLogicalOperator::flOr ? QStringLiteral("or") : QStringLiteral("and");
}

TFilterLogicalOperator LogicalOperatorFromID(const QString& id)
{
    return SameTextAscii(id, u"or") ? TFilterLogicalOperator::flOr : TFilterLogicalOperator::flAnd;
}

QString FilterTypeToID(TFilterType filterType)
{
    return FilterTypes::IDAt(FilterTypes::FilterTypeIDs, int(filterType));
}

TFilterType FilterTypeFromID(const QString& id)
{
    const int i = FilterTypes::IndexOfID(FilterTypes::FilterTypeIDs, id);
    return i < 0 ? TFilterType::ftProcess : TFilterType(i);
}

bool TryParseFilterFloat(const QString& text, double& value)
{
    const QString localePoint = QLocale().decimalPoint();
    // A locale whose decimal point is not a single character is treated as using ".".
    const QChar localeSeparator = localePoint.size() == 1 ? localePoint.at(0) : QChar(u'.');
    if (FilterTypes::ParseDecimal(text, localeSeparator, value))
        return true;
    if (FilterTypes::ParseDecimal(text, u'.', value))
        return true;
    const qsizetype comma = text.indexOf(u',');
    if (comma < 0)
        return false;
    // In a locale with ".", "1,5" gets here and gives 1.5. By the same rule "1,234" is 1.234, not
    // a thousand, and "1,234.5" fails because two points remain.
    QString replaced = text;
    replaced[comma] = u'.';
    return FilterTypes::ParseDecimal(replaced, u'.', value);
}

bool TryParseFilterInt64(const QString& text, int64_t& value)
{
    const QByteArray ascii = text.trimmed().toLatin1();
    const char* begin = ascii.constData();
    const char* end = begin + ascii.size();
    // std::from_chars takes a minus sign but no plus, so one plus is stepped over; "++5" and "+ 5"
    // are then refused.
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end || *begin == '+' || *begin == ' ')
        return false;
    int64_t parsed = 0;
    const auto result = std::from_chars(begin, end, parsed);
    // Refuses trailing characters ("12a") and numbers beyond 64 bits.
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    value = parsed;
    return true;
}

bool IsValidFilterValue(const QString& text, TFilterFieldType fieldType)
{
    switch (fieldType)
    {
    case TFilterFieldType::ftInteger:
    {
        int64_t v = 0;
        // The parser accepts 64 bits, but a valid integer value must fit 32: 2147483647 passes and
        // 2147483648 does not.
        return TryParseFilterInt64(text, v) && v >= std::numeric_limits<int32_t>::min() &&
               v <= std::numeric_limits<int32_t>::max();
    }
    case TFilterFieldType::ftDouble:
    {
        double v = 0;
        // Trimmed here because TryParseFilterFloat itself refuses surrounding blanks.
        return TryParseFilterFloat(text.trimmed(), v);
    }
    case TFilterFieldType::ftBoolean:
        return SameTextAscii(text, u"true") || SameTextAscii(text, u"false");
    case TFilterFieldType::ftString:
        return true;
    }
    return true;
}
