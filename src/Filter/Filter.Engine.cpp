/*
 * Tests values against filter conditions, words conditions for display, reads and writes queries
 * as JSON, and matches quick-search text. A condition holds its bounds as text;
 * PrepareCachedValues parses them once, and the numeric tests use those numbers while Prepared is
 * set, else they parse at each call. After a change of operator or bounds the cache must be
 * prepared again, or the tests keep using old numbers. An empty Value lets everything pass, and so
 * does an operator that a type has no test for.
 */
#include "Filter.Engine.h"

#include "Common.AsciiText.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "Filter.Fields.Base.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "Serializers.JsonDocument.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QLocale>

#include <cmath>
#include <limits>

namespace FilterEngine
{
const QString LogCategory = QStringLiteral("filter_types");

// |a - b| <= max(min(|a|, |b|) * 1e-12, 1e-12)
bool SameFloat(double a, double b)
{
    // The tolerance grows with the smaller operand and never drops below 1e-12. Near 1000000 it is
    // 0.000001, so 1000000 and 1000000.0000005 count as equal.
    const double tolerance = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    return std::fabs(a - b) <= tolerance;
}

// Text that is no integer counts as 0, so a bound such as "abc" compares like "0" instead of
// raising an error.
int64_t IntegerOf(const QString& text)
{
    int64_t v = 0;
    return TryParseFilterInt64(text, v) ? v : 0;
}

double FloatOf(const QString& text)
{
    double v = 0;
    return TryParseFilterFloat(text.trimmed(), v) ? v : 0;
}

// A bound written with a fraction ("1.5", "2,25") is compared as a float even where the entity's value is an
// integer; whole numbers and texts that are no numbers at all keep the integer comparison.
bool IsFractional(const QString& text)
{
    int64_t i = 0;
    double d = 0;
    return !TryParseFilterInt64(text, i) && TryParseFilterFloat(text.trimmed(), d);
}

QString JsonNumberText(const QJsonValue& value)
{
    const QVariant variant = value.toVariant();
    // Integers the JSON parser kept as 64-bit are written from that form, because a detour through
    // double would lose digits above 2^53.
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::ULongLong)
        return variant.toString();
    const double d = value.toDouble();
    // Whole doubles become plain digits, 5.0 giving "5", so that the text parses as an integer
    // bound again. The finiteness and size tests come before the cast, which is undefined for a
    // double outside the int64 range.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
        return QString::number(int64_t(d));
    // The shortest form that reads back as the same double, so 0.1 stays "0.1".
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// Numeric fields are stored as JSON numbers: "5" as the integer 5, "1.5" as a double even for an
// integer field. Text that is no finite number gives a default-constructed value, and the original
// text is not kept.
TJsonValue ValueToJSON(const QString& text, TFilterFieldType fieldType)
{
    switch (fieldType)
    {
    case TFilterFieldType::ftInteger:
    {
        int64_t i = 0;
        if (TryParseFilterInt64(text, i))
            return TJsonValue(i);
        [[fallthrough]]; // a fractional value stays a number
    }
    case TFilterFieldType::ftDouble:
    {
        double d = 0;
        if (TryParseFilterFloat(text.trimmed(), d) && std::isfinite(d))
            return TJsonValue(d);
        return TJsonValue();
    }
    case TFilterFieldType::ftString:
    case TFilterFieldType::ftBoolean:
        break;
    }
    // Booleans are stored as text too; GetJSONValueText reads both that and a real JSON boolean.
    return TJsonValue(text);
}

// A member of another type is treated like a missing one, so a number under "operator" gives the
// default.
QString TextMember(const QJsonObject& object, const QString& name, const QString& defaultValue)
{
    const QJsonValue v = object.value(name);
    return v.isString() ? v.toString() : defaultValue;
}

// "field": a number, a decimal text or a field id; -1 with unknownID set when the catalogue lacks the id.
int32_t FieldFromJSON(const QJsonValue& value, const IFilterFieldsProvider* fields, bool& unknownID)
{
    if (value.isDouble())
    {
        const double d = value.toDouble();
        // The range is tested before the cast, since converting a double that does not fit is
        // undefined: 3000000000 gives -1. A fraction is cut off, 2.7 becoming 2. The -1 here
        // leaves unknownID alone, so rejecting it is up to the caller's field check.
        if (!std::isfinite(d) || d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max())
            return -1;
        return int32_t(d);
    }
    // Null, booleans, arrays and objects fall back to field 0 instead of being rejected.
    if (!value.isString())
        return 0;
    const QString text = value.toString();
    bool ok = false;
    // Digits are tried before the catalogue, so an id made only of digits would be taken as an
    // index and never looked up.
    const int32_t number = text.toInt(&ok, 10);
    if (ok)
        return number;
    // Without a catalogue no id can be resolved, so every text that is no number ends as unknown.
    const int index = fields ? fields->GetFieldIndexByID(text) : -1;
    if (index >= 0)
        return index;
    unknownID = true;
    LogDebug(LogCategory, QStringLiteral("Unknown field ID \"%s\", condition dropped"), {text});
    return -1;
}
} // namespace FilterEngine

// --- Condition tests ---

void TFilterCondition::PrepareCachedValues()
{
    ParsedIntVal = FilterEngine::IntegerOf(Value);
    ParsedIntValMax = FilterEngine::IntegerOf(ValueMax);
    ParsedDblVal = FilterEngine::FloatOf(Value);
    ParsedDblValMax = FilterEngine::FloatOf(ValueMax);
    // ValueMax counts only for foBetween. Between "1" and "2.5" is not integral, while greater
    // than "1" with a leftover "2.5" in ValueMax is. The result therefore depends on the operator
    // as well as the texts.
    ParsedIntegral = !FilterEngine::IsFractional(Value) &&
                     (Operator != TFilterOperator::foBetween || !FilterEngine::IsFractional(ValueMax));
    Prepared = true;
}

// Containment, prefix and suffix tests use Qt's case-insensitive matching, whereas equality goes
// through SameTextAscii.
bool TFilterCondition::MatchesString(QStringView text) const
{
    if (Value.isEmpty())
        return true;
    switch (Operator)
    {
    case TFilterOperator::foContains:
        return text.contains(Value, Qt::CaseInsensitive);
    case TFilterOperator::foExcludes:
        return !text.contains(Value, Qt::CaseInsensitive);
    case TFilterOperator::foBeginsWith:
        return text.startsWith(Value, Qt::CaseInsensitive);
    case TFilterOperator::foEndsWith:
        return text.endsWith(Value, Qt::CaseInsensitive);
    case TFilterOperator::foEquals:
        return SameTextAscii(text, Value);
    case TFilterOperator::foNotEquals:
        return !SameTextAscii(text, Value);
    default:
        return true;
    }
}

bool TFilterCondition::MatchesBoolean(bool flag) const
{
    if (Value.isEmpty())
        return true;
    // Anything other than "true" asks for false, including "1" and "yes".
    const bool wanted = SameTextAscii(Value, u"true");
    switch (Operator)
    {
    case TFilterOperator::foEquals:
        return flag == wanted;
    case TFilterOperator::foNotEquals:
        return flag != wanted;
    default:
        return true;
    }
}

// Value and bounds meet in the entity's unit: the bounds are multiplied by unitFactor, the value
// is left as it is. Whole bounds with a factor of 1 are compared as integers, the rest as doubles.
bool TFilterCondition::MatchesInteger(int64_t value, double unitFactor) const
{
    if (Value.isEmpty())
        return true;
    // This repeats the rule from PrepareCachedValues for conditions that were not prepared; change
    // both together, or the same condition gives different results depending on Prepared.
    const bool integral = Prepared ? ParsedIntegral
                                   : !FilterEngine::IsFractional(Value) && (Operator != TFilterOperator::foBetween ||
                                                                            !FilterEngine::IsFractional(ValueMax));
    // The integer path is exact over the whole int64 range, while doubles merge neighbouring
    // values above 2^53. A bound like "2.5" must not come here, because IntegerOf would turn it
    // into 0.
    if (integral && FilterEngine::SameFloat(unitFactor, 1))
    {
        const int64_t low = Prepared ? ParsedIntVal : FilterEngine::IntegerOf(Value);
        switch (Operator)
        {
        case TFilterOperator::foEquals:
            return value == low;
        case TFilterOperator::foNotEquals:
            return value != low;
        case TFilterOperator::foGreaterThan:
            return value > low;
        case TFilterOperator::foLessThan:
            return value < low;
        case TFilterOperator::foBetween:
            return low <= value && value <= (Prepared ? ParsedIntValMax : FilterEngine::IntegerOf(ValueMax));
        default:
            return true;
        }
    }
    // Converted bounds get half a unit of tolerance, so 1.5 GB in MB hits whole entity values.
    const double low = (Prepared ? ParsedDblVal : FilterEngine::FloatOf(Value)) * unitFactor;
    // With bound 1.5 and factor 1024 the limit is 1536, which the value 1536 equals. A bound of
    // 0.0015 gives 1.536, and the value 2 still counts as equal, being 0.464 away.
    const double x = double(value);
    switch (Operator)
    {
    case TFilterOperator::foEquals:
        return std::fabs(x - low) < 0.5;
    case TFilterOperator::foNotEquals:
        return std::fabs(x - low) >= 0.5;
    case TFilterOperator::foGreaterThan:
        return x > low;
    case TFilterOperator::foLessThan:
        return x < low;
    case TFilterOperator::foBetween:
    {
        // Both ends widen by half a unit: between 1.5 and 2 with factor 1024 spans 1535.5 to
        // 2048.5, which admits the whole values 1536 to 2048.
        const double high = (Prepared ? ParsedDblValMax : FilterEngine::FloatOf(ValueMax)) * unitFactor;
        return x >= low - 0.5 && x <= high + 0.5;
    }
    default:
        return true;
    }
}

// The bounds are scaled by unitFactor as for integers, but the tolerance is SameFloat's tiny one,
// since these values need not be whole.
bool TFilterCondition::MatchesDouble(double value, double unitFactor) const
{
    using FilterEngine::SameFloat;
    if (Value.isEmpty())
        return true;
    const double low = (Prepared ? ParsedDblVal : FilterEngine::FloatOf(Value)) * unitFactor;
    switch (Operator)
    {
    case TFilterOperator::foEquals:
        return SameFloat(value, low);
    case TFilterOperator::foNotEquals:
        return !SameFloat(value, low);
    // Values within the tolerance are kept out of greater and less, so a value cannot be both
    // equal to the bound and above it. With bound 0.3, the sum 0.1 + 0.2 is slightly larger as a
    // double, yet counts as equal.
    case TFilterOperator::foGreaterThan:
        return value > low && !SameFloat(value, low);
    case TFilterOperator::foLessThan:
        return value < low && !SameFloat(value, low);
    case TFilterOperator::foBetween:
    {
        // Both ends are inclusive, and the tolerance keeps a value that misses a bound only by
        // rounding.
        const double high = (Prepared ? ParsedDblValMax : FilterEngine::FloatOf(ValueMax)) * unitFactor;
        return (value >= low || SameFloat(value, low)) && (value <= high || SameFloat(value, high));
    }
    default:
        return true;
    }
}

// --- Display text ---

QString ConditionToDisplayText(const TFilterFieldDef& field, const TFilterCondition& condition)
{
    const bool numeric =
        condition.FieldType == TFilterFieldType::ftInteger || condition.FieldType == TFilterFieldType::ftDouble;
    const QString op = numeric ? OperatorToSymbol(condition.Operator) : OperatorToText(condition.Operator);
    // The condition's own unit wins over the field's default, since the value was entered in it.
    const QString unit = condition.ValueUnit.isEmpty() ? field.ValueUnit : condition.ValueUnit;
    // Ranges are handled before the split by type, as they alone show ValueMax. With "1", "2" and
    // the unit "GB" the text ends in "1 and 2 GB", the unit written once for both bounds.
    if (condition.Operator == TFilterOperator::foBetween)
    {
        const QString andWord = TLangChanger::T(QStringLiteral("and"));
        if (!unit.isEmpty())
            return Format(QStringLiteral("%s %s %s %s %s %s"),
                          {field.Name, op, condition.Value, andWord, condition.ValueMax, unit});
        return Format(QStringLiteral("%s %s %s %s %s"), {field.Name, op, condition.Value, andWord, condition.ValueMax});
    }
    if (numeric)
    {
        if (!unit.isEmpty())
            return Format(QStringLiteral("%s %s %s %s"), {field.Name, op, condition.Value, unit});
        return Format(QStringLiteral("%s %s %s"), {field.Name, op, condition.Value});
    }
    if (condition.FieldType == TFilterFieldType::ftBoolean)
    {
        // The same reading as in MatchesBoolean: whatever is not "true" is shown as No.
        const QString word = SameTextAscii(condition.Value, u"true") ? TLangChanger::T(QStringLiteral("Yes"))
                                                                     : TLangChanger::T(QStringLiteral("No"));
        return Format(QStringLiteral("%s %s %s"), {field.Name, op, word});
    }
    return Format(QStringLiteral("%s %s \"%s\""), {field.Name, op, condition.Value});
}

// --- JSON ---

TJsonValue ConditionToJSON(const TFilterCondition& condition, const IFilterFieldsProvider* fields)
{
    TJsonValue object = TJsonValue::Object();
    // With a catalogue the field is saved by its id, which survives a reordering of the fields;
    // without one the bare index is saved as decimal text. FieldFromJSON accepts both.
    object.Add(QStringLiteral("field"),
               fields ? fields->GetFieldID(condition.Field) : QString::number(condition.Field));
    object.Add(QStringLiteral("fieldType"), FieldTypeToID(condition.FieldType));
    object.Add(QStringLiteral("operator"), OperatorToID(condition.Operator));
    object.Add(QStringLiteral("value"), FilterEngine::ValueToJSON(condition.Value, condition.FieldType));
    object.Add(QStringLiteral("valueMax"), FilterEngine::ValueToJSON(condition.ValueMax, condition.FieldType));
    object.Add(QStringLiteral("enabled"), condition.Enabled);
    // An omitted unit reads back as an empty one, so leaving it out loses nothing.
    if (!condition.ValueUnit.isEmpty())
        object.Add(QStringLiteral("valueUnit"), condition.ValueUnit);
    return object;
}

TJsonValue FilterQueryToJSONValue(const TFilterQuery& query, const IFilterFieldsProvider* fields)
{
    TJsonValue root = TJsonValue::Object();
    root.Add(QStringLiteral("logicalOp"), LogicalOperatorToID(query.LogicalOperator));
    // The reference points into root, so the appended conditions land in the tree that is
    // returned. Add no further members to root while it is in use.
    TJsonValue& conditions = root.Add(QStringLiteral("conditions"), TJsonValue::Array());
    for (const TFilterCondition& condition : query.Conditions)
        conditions.Append(ConditionToJSON(condition, fields));
    return root;
}

QString FilterQueryToJSON(const TFilterQuery& query, const IFilterFieldsProvider* fields)
{
    // An empty query is saved as empty text, which FilterQueryFromJSON turns back into a default
    // query without logging an error.
    if (query.IsEmpty())
        return {};
    const TJsonValue root = FilterQueryToJSONValue(query, fields);
    TJsonWriteOptions options;
    // The options ask for characters above 0x7F to be escaped with upper-case hex digits. Changing
    // them changes the saved text of equal queries, which matters wherever such texts are
    // compared.
    options.EscapeNonAscii = true;
    options.LastPlainChar = 0x7F;
    options.UpperCaseHex = true;
    return JsonToString(root, options);
}

// Brings the JSON forms of a value back to the text a condition holds: 5 to "5", true to "true".
// Null, a missing member, an array or an object gives empty text, and as Value that matches
// everything.
QString GetJSONValueText(const QJsonObject& object, const QString& name)
{
    const QJsonValue v = object.value(name);
    switch (v.type())
    {
    case QJsonValue::Double:
        return FilterEngine::JsonNumberText(v);
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

// Missing members get defaults: a string field, the contains operator, enabled. The numeric cache
// is not filled here.
TFilterCondition JSONToCondition(const QJsonObject& object, const IFilterFieldsProvider* fields, bool* unknownFieldID)
{
    if (unknownFieldID)
        *unknownFieldID = false;
    TFilterCondition condition;
    bool unknown = false;
    try
    {
        if (object.contains(QStringLiteral("field")))
            condition.Field = FilterEngine::FieldFromJSON(object.value(QStringLiteral("field")), fields, unknown);
        condition.FieldType =
            FieldTypeFromID(FilterEngine::TextMember(object, QStringLiteral("fieldType"), QStringLiteral("string")));
        condition.Operator =
            OperatorFromID(FilterEngine::TextMember(object, QStringLiteral("operator"), QStringLiteral("contains")));
        condition.Value = GetJSONValueText(object, QStringLiteral("value"));
        condition.ValueMax = GetJSONValueText(object, QStringLiteral("valueMax"));
        condition.ValueUnit = FilterEngine::TextMember(object, QStringLiteral("valueUnit"), QString());
        const QJsonValue enabled = object.value(QStringLiteral("enabled"));
        condition.Enabled = enabled.isBool() ? enabled.toBool() : true;
    }
    catch (const std::exception& e)
    {
        // The catalogue is the caller's: whatever it raises leaves a cleared condition, not half of one.
        LogDebug(FilterEngine::LogCategory, QStringLiteral("Error parsing condition JSON: %s"), {ExceptionMessage(e)});
        return TFilterCondition();
    }
    // The flag is set only after the whole object was read, so a condition cleared by an exception
    // reports no unknown id.
    if (unknownFieldID)
        *unknownFieldID = unknown;
    return condition;
}

TFilterQuery FilterQueryFromJSON(const QString& text, const IFilterFieldsProvider* fields, int* droppedConditions)
{
    TFilterQuery query;
    // Set before the early returns, so empty or unreadable text also reports 0.
    if (droppedConditions)
        *droppedConditions = 0;
    if (text.isEmpty())
        return query;
    const QJsonValue document = ParseJsonOrNull(text.toUtf8());
    if (!document.isObject())
    {
        LogDebug(FilterEngine::LogCategory, QStringLiteral("Failed to parse filter query JSON: invalid format"));
        return query;
    }
    // Counted locally and copied out at the end; a read that an exception cuts short leaves the
    // caller's 0 in place.
    int dropped = 0;
    try
    {
        const QJsonObject root = document.toObject();
        query.LogicalOperator =
            LogicalOperatorFromID(FilterEngine::TextMember(root, QStringLiteral("logicalOp"), QStringLiteral("and")));
        const QJsonArray conditions = root.value(QStringLiteral("conditions")).toArray();
        for (const auto& element : conditions)
        {
            // Elements that are no objects are passed over without being counted as dropped.
            if (!element.isObject())
                continue;
            bool unknownID = false;
            const TFilterCondition condition = JSONToCondition(element.toObject(), fields, &unknownID);
            // Without a catalogue only unknown ids are dropped, and indexes are taken unchecked.
            // The other conditions stay in force, so the count is how a caller learns that the
            // query is incomplete.
            if (unknownID || (fields && !fields->IsValidField(condition.Field)))
            {
                // FieldFromJSON has already logged an unknown id, so only bad indexes are logged
                // here.
                if (!unknownID)
                    LogDebug(FilterEngine::LogCategory, QStringLiteral("Skipping condition with invalid field: %d"),
                             {condition.Field});
                ++dropped;
                continue;
            }
            query.AddCondition(condition);
        }
    }
    catch (const std::exception& e)
    {
        // A query that could not be read whole is not applied at all.
        LogDebug(FilterEngine::LogCategory, QStringLiteral("Error parsing filter query JSON: %s"),
                 {ExceptionMessage(e)});
        return TFilterQuery();
    }
    if (droppedConditions)
        *droppedConditions = dropped;
    return query;
}

// --- Quick search ---

QString FilterLowerText(QStringView text)
{
    // Lowering follows the default locale, so a search text must be lowered in the same way as the
    // text it is sought in.
    return QLocale().toLower(text.toString());
}

// Joins the texts with line breaks and lowers them once, so that each later search is a plain
// comparison. For "Ab" and "C" it reserves 5 characters and stores "ab", a line break and "c".
void TQuickSearchText::Assign(std::initializer_list<QStringView> texts)
{
    QString joined;
    qsizetype size = 0;
    for (QStringView t : texts)
        size += t.size() + 1;
    joined.reserve(size);
    bool first = true;
    for (QStringView t : texts)
    {
        // The flag, not an empty result, decides on the separator, so an empty first text still
        // gets its line break.
        if (!first)
            joined += u'\n';
        joined += t;
        first = false;
    }
    FLowered = FilterLowerText(joined);
}

bool TQuickSearchText::Contains(const TFilterSearchText& search) const
{
    // Line breaks occur between the joined texts, so a search containing one could match across
    // two of them; it is refused. An empty search matches everything.
    if (search.Lower.contains(u'\n'))
        return false;
    return FLowered.contains(search.Lower);
}
