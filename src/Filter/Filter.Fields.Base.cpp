/*
 * Keeps one field definition per index in a contiguous table and finds an index by id through a
 * hash of lower-cased ids. A derived constructor calls Build, which lets the overrides fill in
 * types and captions and then builds the hash; until then every id lookup gives -1. Lookups by
 * index check the range first and fall back to an empty definition, text or id, or to the string
 * type.
 */
#include "Filter.Fields.Base.h"

#include "Common.AsciiText.h"
#include "Filter.Engine.h"
#include "Filter.Units.h"
#include "LangChanger.Core.h"

TFilterFieldsProviderBase::TFilterFieldsProviderBase(int firstIndex, int lastIndex)
    : FFirstIndex(firstIndex), FLastIndex(lastIndex)
{
    // Indexes 1 to 5 give five slots, with index 3 in slot 2. A last index below the first gives
    // no slots, and IsValidField then rejects every index, so the table is never read out of
    // bounds.
    FFields.resize(size_t(std::max(0, lastIndex - firstIndex + 1)));
    for (size_t i = 0; i < FFields.size(); ++i)
        FFields[i].Index = firstIndex + int(i);
}

void TFilterFieldsProviderBase::Build()
{
    InitializeFields();
    LocalizeFields();
    RebuildFieldIDMap();
}

void TFilterFieldsProviderBase::DefineField(int index, const QString& fieldID, TFilterFieldType fieldType,
                                            TFilterUnitCategory unitCategory)
{
    if (!IsValidField(index))
        return;
    TFilterFieldDef& def = FFields[size_t(index - FFirstIndex)];
    def.FieldID = fieldID;
    def.FieldType = fieldType;
    def.UnitCategory = unitCategory;
}

void TFilterFieldsProviderBase::SetFieldCaption(int index, const QString& caption, const QString& displayUnit)
{
    if (!IsValidField(index))
        return;
    TFilterFieldDef& def = FFields[size_t(index - FFirstIndex)];
    def.Name = caption;
    def.ValueUnit = displayUnit;
}

void TFilterFieldsProviderBase::RebuildFieldIDMap()
{
    FFieldIDMap.clear();
    // Needs the ids set by InitializeFields. A slot that was never defined has an empty id and
    // stays unmapped; if two ids differ only in ASCII case, the later index wins.
    for (const TFilterFieldDef& def : FFields)
        if (!def.FieldID.isEmpty())
            FFieldIDMap.insert(LowerAscii(def.FieldID), def.Index);
}

TFilterFieldDef TFilterFieldsProviderBase::GetFieldDef(int index) const
{
    return IsValidField(index) ? FFields[size_t(index - FFirstIndex)] : TFilterFieldDef();
}

TFilterFieldType TFilterFieldsProviderBase::GetFieldType(int index) const
{
    return IsValidField(index) ? FFields[size_t(index - FFirstIndex)].FieldType : TFilterFieldType::ftString;
}

QString TFilterFieldsProviderBase::GetConditionDisplayText(const TFilterCondition& condition) const
{
    if (!IsValidField(condition.Field))
        return {};
    return ConditionToDisplayText(FFields[size_t(condition.Field - FFirstIndex)], condition);
}

int TFilterFieldsProviderBase::GetFieldIndexByID(const QString& fieldID) const
{
    return FFieldIDMap.value(LowerAscii(fieldID), -1);
}

QString TFilterFieldsProviderBase::GetFieldID(int index) const
{
    return IsValidField(index) ? FFields[size_t(index - FFirstIndex)].FieldID : QString();
}

QString TFilterFieldsProviderBase::GetDefaultUnitForCategory(TFilterUnitCategory category) const
{
    return GetCategoryDefaultUnit(category);
}

QString TFilterFieldsProviderBase::GetQuickSearchHint() const
{
    return TLangChanger::T(QStringLiteral("Search..."));
}
