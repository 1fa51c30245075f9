// The filterable fields of the processes list: the fields of the process metrics (ProcessMetricDefs), whose rows
// give each field its index, id, caption, unit and getter.
#pragma once

#include "WTS.Filter.Fields.Base.h"

class TProcessFilterFieldsProvider : public TWTSFilterFieldsProviderBase
{
public:
    static constexpr int FieldCount = 15;

    TProcessFilterFieldsProvider();
    TFilterType GetFilterType() const override { return TFilterType::ftProcess; }
    QString GetQuickSearchHint() const override;

protected:
    const TFieldRow* Rows(int& count) const override;
};
