// The vocabulary of every list filter: field types, operators, logical operators and filter types with
// their fixed text ids, the records of a field definition, a condition and a query, and the parsing and
// validity test of values typed by the user.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>

enum class TFilterFieldType
{
    ftString,
    ftInteger,
    ftDouble,
    ftBoolean,
};

enum class TFilterOperator
{
    foContains,
    foExcludes,
    foBeginsWith,
    foEndsWith,
    foEquals,
    foNotEquals,
    foGreaterThan,
    foLessThan,
    foBetween,
};

enum class TFilterLogicalOperator
{
    flAnd,
    flOr,
};

enum class TFilterType
{
    ftProcess,
    ftSession,
    ftServer,
    ftNetwork,
    ftDevice,
};

enum class TFilterUnitCategory
{
    fucNone,
    fucSize,
    fucSpeed,
    fucTime,
    fucPercent,
    fucFrequency,
};

// One filterable field of an entity kind, as a field catalogue describes it.
struct TFilterFieldDef
{
    int32_t Index = 0; // identity of the field in the settings form of a query
    QString FieldID;   // identity in presets and exchange files; compared ignoring ASCII case
    QString Name;      // translated caption
    QString ValueUnit; // translated unit shown after a value; empty when none
    TFilterFieldType FieldType = TFilterFieldType::ftString;
    TFilterUnitCategory UnitCategory = TFilterUnitCategory::fucNone;
};

// One condition, a plain value record. The evaluation operations (PrepareCachedValues and the four Matches
// tests) are defined in Filter.Engine.cpp beside the engine that calls them.
struct TFilterCondition
{
    int32_t Field = 0;
    TFilterFieldType FieldType = TFilterFieldType::ftString;
    TFilterOperator Operator = TFilterOperator::foContains;
    QString Value;     // as typed; the lower bound of foBetween
    QString ValueMax;  // the upper bound of foBetween
    QString ValueUnit; // unit of Value and ValueMax; empty: the field's native unit
    bool Enabled = true;

    // Cached forms of Value and ValueMax, filled by PrepareCachedValues.
    int64_t ParsedIntVal = 0;
    int64_t ParsedIntValMax = 0;
    double ParsedDblVal = 0;
    double ParsedDblValMax = 0;
    // Both bounds the operator uses are whole numbers (or not numbers at all): the integer test may
    // compare them as integers. A fractional bound ("1.5") is compared as a float.
    bool ParsedIntegral = true;
    bool Prepared = false;

    void Clear();
    bool IsEmpty() const;
    // Field, type, operator and the three texts (exact); Enabled and the cached values are not compared.
    bool Equals(const TFilterCondition& other) const;

    static TFilterOperator GetDefaultOperator(TFilterFieldType fieldType);
    static QList<TFilterOperator> GetOperatorsForFieldType(TFilterFieldType fieldType);

    // Filter.Engine.cpp
    void PrepareCachedValues();
    bool MatchesString(QStringView text) const;
    bool MatchesBoolean(bool flag) const;
    bool MatchesInteger(int64_t value, double unitFactor) const;
    bool MatchesDouble(double value, double unitFactor) const;
};

struct TFilterQuery
{
    QList<TFilterCondition> Conditions;
    TFilterLogicalOperator LogicalOperator = TFilterLogicalOperator::flAnd;

    bool IsEmpty() const { return Conditions.isEmpty(); }
    void Clear();
    void AddCondition(const TFilterCondition& condition) { Conditions.append(condition); }
    int GetActiveConditionCount() const;
    void PrepareForEvaluation();
};

// Texts of the enumerations. Ids are fixed English words read ignoring ASCII case.
QString OperatorToText(TFilterOperator op);   // translated display word
QString OperatorToSymbol(TFilterOperator op); // "=", "<>", ">", "<", else the display word
QString OperatorToID(TFilterOperator op);
TFilterOperator OperatorFromID(const QString& id); // unknown: foContains
QString FieldTypeToID(TFilterFieldType fieldType);
TFilterFieldType FieldTypeFromID(const QString& id); // unknown: ftString
QString LogicalOperatorToID(TFilterLogicalOperator op);
TFilterLogicalOperator LogicalOperatorFromID(const QString& id); // only "or" is flOr
QString FilterTypeToID(TFilterType filterType);
TFilterType FilterTypeFromID(const QString& id); // unknown: ftProcess

// A number typed by the user: the user's locale first, then with "." as decimal separator, then with the first
// "," read as ".". The text is not trimmed; no thousands separators, infinities or NaNs.
bool TryParseFilterFloat(const QString& text, double& value);
// A 64-bit signed decimal integer with an optional sign; blanks around it are allowed.
bool TryParseFilterInt64(const QString& text, int64_t& value);
bool IsValidFilterValue(const QString& text, TFilterFieldType fieldType);
