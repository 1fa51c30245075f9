// A filter preset: a named, stored query of one list, and the owning list of presets.
#pragma once

#include "Filter.Types.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct TFilterPreset
{
    int32_t ID = 0; // row id in the database; 0 before it is stored
    TFilterType FilterType = TFilterType::ftProcess;
    QString Name; // unique within the filter type, ASCII case ignored
    QString Description;
    TFilterQuery Query; // as stored: a "%USERNAME%" placeholder stays unexpanded
    int32_t DisplayOrder = 0;
    bool ShowButton = false;

    void Assign(const TFilterPreset& source) { *this = source; }
    // The query as it is evaluated and shown: "%USERNAME%" in any letter case replaced by the current user's
    // name in every condition value. The stored query is never changed by it.
    TFilterQuery EffectiveQuery() const;
};

// The user name that "%USERNAME%" stands for: USERNAME, or USER when that is empty.
QString PresetUserName();
// Replaces "%USERNAME%" (any letter case) in each condition's Value; ValueMax is left alone.
void ExpandUserNamePlaceholder(TFilterQuery& query, const QString& userName);

// Owns its presets: removing or clearing frees them.
class TFilterPresetList
{
public:
    int Count() const { return int(FItems.size()); }
    TFilterPreset* At(int index) const { return FItems[size_t(index)].get(); }
    TFilterPreset* FindByID(int32_t id) const;
    TFilterPreset* FindByName(const QString& name) const; // ASCII case ignored
    int IndexOf(const TFilterPreset* preset) const;       // -1 for none or a preset not in the list

    TFilterPreset* Add(std::unique_ptr<TFilterPreset> preset);
    void Insert(int index, std::unique_ptr<TFilterPreset> preset);
    // Takes the preset out without freeing it.
    std::unique_ptr<TFilterPreset> Extract(const TFilterPreset* preset);
    void Remove(const TFilterPreset* preset) { Extract(preset); }
    // Frees every preset the predicate names, in one pass.
    template <typename Predicate> void RemoveWhere(Predicate predicate)
    {
        std::erase_if(FItems, [&](const std::unique_ptr<TFilterPreset>& item) { return predicate(*item); });
    }
    void Clear() { FItems.clear(); }
    void Reserve(int count) { FItems.reserve(size_t(count)); }
    // Ascending DisplayOrder; equal orders keep their relative order.
    void SortByDisplayOrder();

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<std::unique_ptr<TFilterPreset>> FItems;
};
