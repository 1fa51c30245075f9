// A field catalogue lists the filterable fields of one entity kind: index, stable id, caption, value type,
// unit category and display unit. The index identifies a field in the settings form of a query, the id in
// presets and exchange files; neither may change once data was stored.
#pragma once

#include "Filter.Types.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class IFilterFieldsProvider
{
public:
    virtual ~IFilterFieldsProvider() = default;

    virtual TFilterType GetFilterType() const = 0;
    virtual int GetFieldCount() const = 0;
    virtual TFilterFieldDef GetFieldDef(int index) const = 0;
    virtual TFilterFieldType GetFieldType(int index) const = 0;
    virtual int GetFirstFieldIndex() const = 0;
    virtual int GetLastFieldIndex() const = 0;
    virtual bool IsValidField(int index) const = 0;
    virtual QString GetConditionDisplayText(const TFilterCondition& condition) const = 0;
    // -1 when the id (ASCII case ignored) is unknown.
    virtual int GetFieldIndexByID(const QString& fieldID) const = 0;
    virtual QString GetFieldID(int index) const = 0;
    virtual QString GetDefaultUnitForCategory(TFilterUnitCategory category) const = 0;
    virtual QString GetQuickSearchHint() const = 0;
    // Sets every caption and display unit again in the current language.
    virtual void LocalizeFields() = 0;
};

using IFilterFieldsProviderPtr = std::shared_ptr<IFilterFieldsProvider>;

class TFilterFieldsProviderBase : public IFilterFieldsProvider
{
public:
    ~TFilterFieldsProviderBase() override = default;

    int GetFieldCount() const override { return int(FFields.size()); }
    TFilterFieldDef GetFieldDef(int index) const override;
    TFilterFieldType GetFieldType(int index) const override;
    int GetFirstFieldIndex() const override { return FFirstIndex; }
    int GetLastFieldIndex() const override { return FLastIndex; }
    bool IsValidField(int index) const override { return index >= FFirstIndex && index <= FLastIndex; }
    QString GetConditionDisplayText(const TFilterCondition& condition) const override;
    int GetFieldIndexByID(const QString& fieldID) const override;
    QString GetFieldID(int index) const override;
    QString GetDefaultUnitForCategory(TFilterUnitCategory category) const override;
    QString GetQuickSearchHint() const override;

protected:
    // Sizes the table; a derived constructor then calls Build (C++ constructors do not reach overrides).
    TFilterFieldsProviderBase(int firstIndex, int lastIndex);
    // InitializeFields, LocalizeFields and the id map, in that order.
    void Build();

    virtual void InitializeFields() = 0;

    void DefineField(int index, const QString& fieldID, TFilterFieldType fieldType,
                     TFilterUnitCategory unitCategory = TFilterUnitCategory::fucNone);
    void SetFieldCaption(int index, const QString& caption, const QString& displayUnit = {});
    void RebuildFieldIDMap();

private:
    std::vector<TFilterFieldDef> FFields;
    QHash<QString, int> FFieldIDMap; // lower-case id -> index
    int FFirstIndex;
    int FLastIndex;
};
