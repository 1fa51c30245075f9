// The filterable fields of the servers list.
#pragma once

#include "WTS.Filter.Fields.Base.h"

class TServerFilterFieldsProvider : public TWTSFilterFieldsProviderBase
{
public:
    // Must equal the number of table rows, which is checked at compile time; it also fixes the
    // index range, 0 to 26.
    static constexpr int FieldCount = 27;

    TServerFilterFieldsProvider();
    TFilterType GetFilterType() const override { return TFilterType::ftServer; }
    QString GetQuickSearchHint() const override;

protected:
    const TFieldRow* Rows(int& count) const override;
};
