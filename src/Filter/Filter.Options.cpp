/*
 * Resets, reads and writes the filter state of one list under three prefixed keys, with the query
 * turned into JSON text and back.
 */
#include "Filter.Options.h"

#include "Filter.Engine.h"
#include "Settings.Storage.h"

void TFilterOptionsBase::SetDefaults()
{
    CurrentQuery.Clear();
    ActivePresetIDs.clear();
    QuickSearch.clear();
}

bool TFilterOptionsBase::HasActiveFilter() const
{
    // Switched-on presets alone do not count; only search text or an active condition does.
    return !QuickSearch.isEmpty() || CurrentQuery.GetActiveConditionCount() > 0;
}

void TFilterOptionsBase::LoadFromStorage(ISettingsStorage& storage, const QString& prefix, const QString& section)
{
    SetDefaults();
    ActivePresetIDs = storage.ReadString(section, prefix + QStringLiteral("ActivePresetIDs"), QString());
    QuickSearch = storage.ReadString(section, prefix + QStringLiteral("QuickSearch"), QString());
    // Without a catalogue the conditions name their fields by decimal index, which matches
    // SaveToStorage; empty or malformed text gives the empty query.
    CurrentQuery = FilterQueryFromJSON(storage.ReadString(section, prefix + QStringLiteral("Query"), QString()));
}

void TFilterOptionsBase::SaveToStorage(ISettingsStorage& storage, const QString& prefix, const QString& section) const
{
    storage.WriteString(section, prefix + QStringLiteral("ActivePresetIDs"), ActivePresetIDs);
    storage.WriteString(section, prefix + QStringLiteral("QuickSearch"), QuickSearch);
    storage.WriteString(section, prefix + QStringLiteral("Query"), FilterQueryToJSON(CurrentQuery));
}
