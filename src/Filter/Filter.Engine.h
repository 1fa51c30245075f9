// Whether a live entity passes the filter of its list, the JSON form of a query and the one-line text of a
// condition.
//
// Each list owns a TFilterEngineBase<TEntity>. The entity kind supplies two things only: a field table (field
// index -> which test and a getter of the typed value, usually made from getters by field id and the list's
// catalogue) and its quick-search test. The engine reads the list's
// filter from the settings once per filter application, compiles it (field access, operator, bounds already
// converted into the entity's unit) and then tests every row without allocating or formatting anything.
#pragma once

#include "Common.JsonWriter.h"
#include "Filter.Fields.Base.h"
#include "Filter.Options.h"
#include "Filter.Types.h"
#include "Filter.Units.h"
#include "Settings.Manager.h"

#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <initializer_list>
#include <vector>

// "Name > 500 MB", "Name between 1 and 5 min", "Name contains \"abc\"", "Name equals Yes".
QString ConditionToDisplayText(const TFilterFieldDef& field, const TFilterCondition& condition);

// The query JSON. With a catalogue a condition names its field by id (presets and files), without it by the
// decimal index (settings). An empty query gives an empty text.
QString FilterQueryToJSON(const TFilterQuery& query, const IFilterFieldsProvider* fields = nullptr);
// The query object itself, also for a query without conditions (an empty "conditions" array).
TJsonValue FilterQueryToJSONValue(const TFilterQuery& query, const IFilterFieldsProvider* fields = nullptr);
TJsonValue ConditionToJSON(const TFilterCondition& condition, const IFilterFieldsProvider* fields = nullptr);
// Never raises: malformed text gives the empty query. A condition whose field id the catalogue does not know,
// or whose index lies outside the catalogue, is dropped (never moved to another field) and counted in
// droppedConditions.
TFilterQuery FilterQueryFromJSON(const QString& text, const IFilterFieldsProvider* fields = nullptr,
                                 int* droppedConditions = nullptr);
// unknownFieldID is set when "field" named an id the catalogue does not know; the condition's Field is -1 then.
TFilterCondition JSONToCondition(const QJsonObject& object, const IFilterFieldsProvider* fields = nullptr,
                                 bool* unknownFieldID = nullptr);
// A number as its JSON text (500, 1.5), a string as it is, true/false as "true"/"false", anything else "".
QString GetJSONValueText(const QJsonObject& object, const QString& name);

// Lower-casing for the quick search: the user's locale, applied alike to row texts and the search text.
QString FilterLowerText(QStringView text);

// The quick-search text of a list, lower-cased once when the filter is loaded.
struct TFilterSearchText
{
    QString Text;
    QString Lower;

    static TFilterSearchText From(const QString& text) { return {text, FilterLowerText(text)}; }
    bool IsEmpty() const { return Text.isEmpty(); }
};

// The lower-cased texts of one row that the quick search looks in. The entity keeps one and assigns it again
// when one of those texts changes, so a keystroke costs one substring search per row.
class TQuickSearchText
{
public:
    void Assign(std::initializer_list<QStringView> texts);
    // True when the search text occurs inside one of the texts (never across two of them).
    bool Contains(const TFilterSearchText& search) const;
    const QString& Lowered() const { return FLowered; }

private:
    QString FLowered; // the texts joined by a line break, which a search box cannot hold
};

// How the engine reads one field of an entity. Text getters return views of text that outlives the call (a
// member of the entity or a constant).
template <typename TEntity> struct TFilterFieldAccess
{
    using TTextGetter = QStringView (*)(const TEntity&);
    using TIntegerGetter = int64_t (*)(const TEntity&);
    using TNumberGetter = double (*)(const TEntity&);
    using TFlagGetter = bool (*)(const TEntity&);

    bool Defined = false;
    TFilterFieldType Test = TFilterFieldType::ftString; // which condition test applies
    QString NativeUnit;            // unit of the value ("MB", "sec", "B/s"); empty: numbers are taken as typed
    TTextGetter Text = nullptr;    // string test; for a flag field, the text tested by non-Boolean conditions
    TTextGetter AltText = nullptr; // a second text; the condition passes when either text passes
    TIntegerGetter Integer = nullptr;
    TNumberGetter Number = nullptr;
    TFlagGetter Flag = nullptr;

    static TFilterFieldAccess MakeText(TTextGetter get, TTextGetter alsoTested)
    {
        TFilterFieldAccess a;
        a.Test = TFilterFieldType::ftString;
        a.Text = get;
        a.AltText = alsoTested;
        return a;
    }
    static TFilterFieldAccess MakeInteger(TIntegerGetter get, const QString& nativeUnit)
    {
        TFilterFieldAccess a;
        a.Test = TFilterFieldType::ftInteger;
        a.Integer = get;
        a.NativeUnit = nativeUnit;
        return a;
    }
    static TFilterFieldAccess MakeNumber(TNumberGetter get, const QString& nativeUnit)
    {
        TFilterFieldAccess a;
        a.Test = TFilterFieldType::ftDouble;
        a.Number = get;
        a.NativeUnit = nativeUnit;
        return a;
    }
    // textForOtherTypes: the text tested by conditions that are not Boolean.
    static TFilterFieldAccess MakeFlag(TFlagGetter get, TTextGetter textForOtherTypes)
    {
        TFilterFieldAccess a;
        a.Test = TFilterFieldType::ftBoolean;
        a.Flag = get;
        a.Text = textForOtherTypes;
        return a;
    }

    double UnitFactor(const TFilterCondition& condition) const
    {
        return NativeUnit.isEmpty() ? 1.0 : GetUnitConversionFactor(condition.ValueUnit, NativeUnit);
    }

    bool Evaluate(const TEntity& entity, const TFilterCondition& condition, double unitFactor) const
    {
        switch (Test)
        {
        case TFilterFieldType::ftString:
            return condition.MatchesString(Text(entity)) || (AltText && condition.MatchesString(AltText(entity)));
        case TFilterFieldType::ftInteger:
            return condition.MatchesInteger(Integer(entity), unitFactor);
        case TFilterFieldType::ftDouble:
            return condition.MatchesDouble(Number(entity), unitFactor);
        case TFilterFieldType::ftBoolean:
            if (condition.FieldType != TFilterFieldType::ftBoolean && Text)
                return condition.MatchesString(Text(entity));
            return condition.MatchesBoolean(Flag(entity));
        }
        return true;
    }
};

// The field table of one entity kind, by the field index of its catalogue.
template <typename TEntity> class TFilterFieldTable
{
public:
    using TAccess = TFilterFieldAccess<TEntity>;

    TFilterFieldTable& Text(int index, typename TAccess::TTextGetter get,
                            typename TAccess::TTextGetter alsoTested = nullptr)
    {
        return Put(index, TAccess::MakeText(get, alsoTested));
    }
    TFilterFieldTable& Integer(int index, typename TAccess::TIntegerGetter get, const QString& nativeUnit = {})
    {
        return Put(index, TAccess::MakeInteger(get, nativeUnit));
    }
    TFilterFieldTable& Number(int index, typename TAccess::TNumberGetter get, const QString& nativeUnit = {})
    {
        return Put(index, TAccess::MakeNumber(get, nativeUnit));
    }
    TFilterFieldTable& Flag(int index, typename TAccess::TFlagGetter get,
                            typename TAccess::TTextGetter textForOtherTypes = nullptr)
    {
        return Put(index, TAccess::MakeFlag(get, textForOtherTypes));
    }
    TFilterFieldTable& Put(int index, const TAccess& access)
    {
        Q_ASSERT(index >= 0);
        if (size_t(index) >= FFields.size())
            FFields.resize(size_t(index) + 1);
        FFields[size_t(index)] = access;
        FFields[size_t(index)].Defined = true;
        return *this;
    }

    // None for an index the table does not define.
    const TAccess* Find(int index) const
    {
        if (index < 0 || size_t(index) >= FFields.size() || !FFields[size_t(index)].Defined)
            return nullptr;
        return &FFields[size_t(index)];
    }

private:
    std::vector<TAccess> FFields;
};

// The getters of one entity kind by field id. The catalogue gives each id its index, so a row inserted into or
// moved within the catalogue takes its getter along instead of shifting every later one onto the wrong value.
template <typename TEntity> class TFilterFieldGetters
{
public:
    using TAccess = TFilterFieldAccess<TEntity>;

    struct TEntry
    {
        const char* ID;
        TAccess Access;
    };

    TFilterFieldGetters& Text(const char* id, typename TAccess::TTextGetter get,
                              typename TAccess::TTextGetter alsoTested = nullptr)
    {
        FEntries.push_back({id, TAccess::MakeText(get, alsoTested)});
        return *this;
    }
    TFilterFieldGetters& Integer(const char* id, typename TAccess::TIntegerGetter get, const QString& nativeUnit = {})
    {
        FEntries.push_back({id, TAccess::MakeInteger(get, nativeUnit)});
        return *this;
    }
    TFilterFieldGetters& Number(const char* id, typename TAccess::TNumberGetter get, const QString& nativeUnit = {})
    {
        FEntries.push_back({id, TAccess::MakeNumber(get, nativeUnit)});
        return *this;
    }
    TFilterFieldGetters& Flag(const char* id, typename TAccess::TFlagGetter get,
                              typename TAccess::TTextGetter textForOtherTypes = nullptr)
    {
        FEntries.push_back({id, TAccess::MakeFlag(get, textForOtherTypes)});
        return *this;
    }
    TFilterFieldGetters& Add(const char* id, const TAccess& access)
    {
        FEntries.push_back({id, access});
        return *this;
    }

    // The table by the catalogue's field indexes. A getter whose id the catalogue lacks is left out (no
    // condition can name it); a field without a getter stays undefined, so its conditions match.
    TFilterFieldTable<TEntity> ToTable(const IFilterFieldsProvider& catalogue) const
    {
        TFilterFieldTable<TEntity> table;
        for (const TEntry& entry : FEntries)
        {
            const int index = catalogue.GetFieldIndexByID(QString::fromLatin1(entry.ID));
            if (index >= 0)
                table.Put(index, entry.Access);
        }
        return table;
    }

    const std::vector<TEntry>& Entries() const { return FEntries; }

private:
    std::vector<TEntry> FEntries;
};

// A query made ready for many rows: only the active conditions, each with its field access and unit factor.
template <typename TEntity> class TCompiledFilterQuery
{
public:
    void Compile(const TFilterQuery& query, const TFilterFieldTable<TEntity>& fields)
    {
        FConditions.clear();
        FOr = query.LogicalOperator == TFilterLogicalOperator::flOr;
        for (const TFilterCondition& condition : query.Conditions)
        {
            if (!condition.Enabled || condition.IsEmpty())
                continue;
            TEntry entry{fields.Find(condition.Field), condition, 1.0};
            entry.Condition.PrepareCachedValues();
            if (entry.Access)
                entry.UnitFactor = entry.Access->UnitFactor(condition);
            FConditions.push_back(std::move(entry));
        }
    }

    bool Matches(const TEntity& entity) const
    {
        if (FConditions.empty())
            return true;
        for (const TEntry& entry : FConditions)
        {
            // A field the entity kind does not know matches.
            const bool m = !entry.Access || entry.Access->Evaluate(entity, entry.Condition, entry.UnitFactor);
            if (FOr ? m : !m)
                return FOr;
        }
        return !FOr;
    }

    int ActiveConditionCount() const { return int(FConditions.size()); }

private:
    struct TEntry
    {
        const TFilterFieldAccess<TEntity>* Access;
        TFilterCondition Condition;
        double UnitFactor;
    };

    std::vector<TEntry> FConditions;
    bool FOr = false;
};

template <typename TEntity> class TFilterEngineBase
{
public:
    // The list's filter is read from section "Defaults" with the keys of this prefix ("ProcessFilter", ...).
    TFilterEngineBase(const QString& storagePrefix, TFilterFieldTable<TEntity> fields)
        : FStoragePrefix(storagePrefix), FFields(std::move(fields))
    {
    }
    virtual ~TFilterEngineBase() = default;
    TFilterEngineBase(const TFilterEngineBase&) = delete;
    TFilterEngineBase& operator=(const TFilterEngineBase&) = delete;

    // The quick search, then the query. Called for every row when the list applies its filter.
    bool Matches(const TEntity& entity)
    {
        LoadCachedFilter();
        if (!FSearch.IsEmpty() && !MatchesQuickSearch(entity, FSearch))
            return false;
        return FCompiled.Matches(entity);
    }

    // The stored query alone, without the quick search (for a list that runs the quick search itself).
    bool MatchesConditions(const TEntity& entity)
    {
        LoadCachedFilter();
        return FCompiled.Matches(entity);
    }

    // Any query, condition by condition: the conditions that are enabled and not empty, combined with AND or
    // OR and stopping at the first that decides; no active condition lets the entity pass.
    bool MatchesQuery(const TEntity& entity, const TFilterQuery& query) const
    {
        const bool isOr = query.LogicalOperator == TFilterLogicalOperator::flOr;
        bool used = false;
        for (const TFilterCondition& condition : query.Conditions)
        {
            if (!condition.Enabled || condition.IsEmpty())
                continue;
            used = true;
            const bool m = MatchesCondition(entity, condition);
            if (isOr ? m : !m)
                return isOr;
        }
        return used ? !isOr : true;
    }

    // The condition against the value its field index stands for; an index the table lacks matches.
    bool MatchesCondition(const TEntity& entity, const TFilterCondition& condition) const
    {
        const TFilterFieldAccess<TEntity>* access = FFields.Find(condition.Field);
        return !access || access->Evaluate(entity, condition, access->UnitFactor(condition));
    }

    // The next Matches or GetActiveQuickSearch reads the settings again.
    void InvalidateCache() { FCached = false; }
    QString GetActiveQuickSearch()
    {
        LoadCachedFilter();
        return FCachedFilter.QuickSearch;
    }
    const TFilterOptionsBase& CachedFilter()
    {
        LoadCachedFilter();
        return FCachedFilter;
    }
    const QString& StoragePrefix() const { return FStoragePrefix; }
    const TFilterFieldTable<TEntity>& Fields() const { return FFields; }

protected:
    // Whether the entity's texts contain the search text (case ignored under the user's locale).
    virtual bool MatchesQuickSearch(const TEntity& entity, const TFilterSearchText& search) const = 0;

private:
    void LoadCachedFilter()
    {
        if (FCached)
            return;
        FCachedFilter.SetDefaults();
        TSettingsManager& settings = SettingsManager();
        if (settings.Initialized() && settings.Storage())
            FCachedFilter.LoadFromStorage(*settings.Storage(), FStoragePrefix, QStringLiteral("Defaults"));
        FCachedFilter.CurrentQuery.PrepareForEvaluation();
        FSearch = TFilterSearchText::From(FCachedFilter.QuickSearch);
        FCompiled.Compile(FCachedFilter.CurrentQuery, FFields);
        FCached = true;
    }

    QString FStoragePrefix;
    TFilterFieldTable<TEntity> FFields;
    bool FCached = false;
    TFilterOptionsBase FCachedFilter;
    TFilterSearchText FSearch;
    TCompiledFilterQuery<TEntity> FCompiled;
};
