// The base of the three live-list field catalogues: size and speed units default to the user's display formats.
#pragma once

#include "Filter.Fields.Base.h"

class TWTSFilterFieldsProviderBase : public TFilterFieldsProviderBase
{
public:
    // One row of a catalogue table: id, test type, unit category, English caption and display unit.
    struct TFieldRow
    {
        const char* ID;
        TFilterFieldType Type;
        TFilterUnitCategory Category;
        const char* Caption;
        const char* Unit; // empty: none
    };

    // Reads the general options on every call: "GB", "MB" or "KB" by the size format; bits or bytes per second
    // at the scale of the speed format. Other categories as the base.
    QString GetDefaultUnitForCategory(TFilterUnitCategory category) const override;
    // Captions and units through the translator; "%" stays as it is.
    void LocalizeFields() override;

protected:
    using TFilterFieldsProviderBase::TFilterFieldsProviderBase;

    // The catalogue's rows, index = position.
    virtual const TFieldRow* Rows(int& count) const = 0;

    void InitializeFields() override;
};
