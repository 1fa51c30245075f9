/*
 * Keeps presets in an owning vector and expands the user name in a copy of a query just before it
 * is used. Look-ups walk the vector from the front and hand out raw pointers; these stay valid
 * while the vector grows or is sorted, because only the owning pointers move, and end when the
 * preset is removed or the list is cleared. Extract is the one way out that keeps a preset alive.
 */
#include "Filter.Presets.Model.h"

#include "Common.AsciiText.h"

#include <algorithm>

QString PresetUserName()
{
    QString name = qEnvironmentVariable("USERNAME");
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    return name;
}

void ExpandUserNamePlaceholder(TFilterQuery& query, const QString& userName)
{
    // Without a user name the placeholder stays in the text, rather than being replaced by
    // nothing.
    if (userName.isEmpty())
        return;
    static const QString placeholder = QStringLiteral("%USERNAME%");
    for (TFilterCondition& condition : query.Conditions)
    {
        if (!ContainsTextAscii(condition.Value, placeholder))
            continue;
        QString expanded;
        qsizetype from = 0;
        // The scan reads the original value, so an inserted name is not searched again. Text
        // before "from" is already copied: for "a%username%b" and the user "bob", the match at 1
        // adds "a" and "bob" and sets "from" to 11; the tail "b" then gives "abobb".
        const QString& value = condition.Value;
        for (qsizetype i = 0; i + placeholder.size() <= value.size();)
        {
            if (SameTextAscii(QStringView(value).mid(i, placeholder.size()), placeholder))
            {
                expanded += QStringView(value).mid(from, i - from);
                expanded += userName;
                i += placeholder.size();
                from = i;
            }
            else
                ++i;
        }
        expanded += QStringView(value).mid(from);
        condition.Value = expanded;
        // The value has changed, so the condition must count as not prepared.
        condition.Prepared = false;
    }
}

TFilterQuery TFilterPreset::EffectiveQuery() const
{
    TFilterQuery query = Query;
    ExpandUserNamePlaceholder(query, PresetUserName());
    return query;
}

TFilterPreset* TFilterPresetList::FindByID(int32_t id) const
{
    for (const auto& item : FItems)
        if (item->ID == id)
            return item.get();
    return nullptr;
}

TFilterPreset* TFilterPresetList::FindByName(const QString& name) const
{
    for (const auto& item : FItems)
        if (SameTextAscii(item->Name, name))
            return item.get();
    return nullptr;
}

int TFilterPresetList::IndexOf(const TFilterPreset* preset) const
{
    if (!preset)
        return -1;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == preset)
            return int(i);
    return -1;
}

TFilterPreset* TFilterPresetList::Add(std::unique_ptr<TFilterPreset> preset)
{
    FItems.push_back(std::move(preset));
    return FItems.back().get();
}

void TFilterPresetList::Insert(int index, std::unique_ptr<TFilterPreset> preset)
{
    // A negative index becomes 0, and one past the end becomes Count(), which appends.
    index = std::clamp(index, 0, Count());
    FItems.insert(FItems.begin() + index, std::move(preset));
}

std::unique_ptr<TFilterPreset> TFilterPresetList::Extract(const TFilterPreset* preset)
{
    const int index = IndexOf(preset);
    if (index < 0)
        return nullptr;
    // Ownership leaves the slot first, so the erase below only drops an empty pointer and frees no
    // preset.
    std::unique_ptr<TFilterPreset> taken = std::move(FItems[size_t(index)]);
    FItems.erase(FItems.begin() + index);
    return taken;
}

void TFilterPresetList::SortByDisplayOrder()
{
    const auto before = [](const auto& a, const auto& b) { return a->DisplayOrder < b->DisplayOrder; };
    // A list that is in order already (one that only grew at its end) is left as it is at the cost of one look.
    if (!std::is_sorted(FItems.begin(), FItems.end(), before))
        std::stable_sort(FItems.begin(), FItems.end(), before);
}
