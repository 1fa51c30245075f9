// The filterable fields of the user sessions list: the fields of the session metrics (UserMetricDefs), whose rows
// give each field its index, id, caption, unit and getter.
#pragma once

#include "WTS.Filter.Fields.Base.h"

class TUserFilterFieldsProvider : public TWTSFilterFieldsProviderBase
{
public:
    static constexpr int FieldCount = 33;

    TUserFilterFieldsProvider();
    TFilterType GetFilterType() const override { return TFilterType::ftSession; }
    QString GetQuickSearchHint() const override;

protected:
    const TFieldRow* Rows(int& count) const override;
};
