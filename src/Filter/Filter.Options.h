// The filter state of one live list as the filter bar leaves it: the typed conditions, the preset buttons that
// are switched on and the quick-search text, kept in "options.ini" under three keys per list.
#pragma once

#include "Filter.Types.h"

#include <QString>

class ISettingsStorage;

struct TFilterOptionsBase
{
    TFilterQuery CurrentQuery;
    QString ActivePresetIDs; // decimal preset ids joined by ","
    QString QuickSearch;

    void SetDefaults();
    void ClearFilters() { SetDefaults(); }
    bool HasActiveFilter() const;

    // Keys prefix + "ActivePresetIDs", "QuickSearch" and "Query" (the query as JSON with numeric field
    // indexes, an empty text for an empty query); all three are written on every save.
    void LoadFromStorage(ISettingsStorage& storage, const QString& prefix, const QString& section);
    void SaveToStorage(ISettingsStorage& storage, const QString& prefix, const QString& section) const;
};
