// What the collector's source files share: the log category, message translation, the error of a
// failed Remote Desktop Services call and the merge of a fresh array into the kept records.
#pragma once

#include "Common.Format.h"
#include "Common.OSError.h"
#include "LangChanger.Core.h"
#include "Platform.Errors.h"
#include "WTS.Server.DataUpdate.h"

#include <algorithm>

namespace WTSDataUpdate
{
inline const QString Category = QStringLiteral("WTSDataUpdate");

// Messages that start with "[%s]" stay as they are; the others are translated before formatting.
inline QString Tr(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

inline QString SystemText(uint32_t code)
{
    return SystemErrorText(code);
}

[[noreturn]] inline void RaiseApiError(const char* format, uint32_t code)
{
    throw EWTSApiError(code, Format(Tr(format), {code, SystemText(code)}));
}

struct TKeepAll
{
    template <class TItem> bool operator()(const TItem&) const { return true; }
};

struct TNoUpdateHook
{
    template <class TRecord> void operator()(const TRecord&, bool) const {}
};

// Makes records hold one record per item of the range that is kept (items sorted by key; a
// repeated key takes the last item): the nodes of keys it held already are updated in place, new
// keys are added and the others erased, all in one pass along both. beforeUpdate(record, existed)
// sees each record right before its update: as the refresh before left it when existed is true.
template <class TMap, class TRange, class TKeyOf, class TUpdate, class TKeep = TKeepAll,
          class TBeforeUpdate = TNoUpdateHook>
void MergeRecords(TMap& records, const TRange& items, TKeyOf keyOf, TUpdate update, TKeep keep = {},
                  TBeforeUpdate beforeUpdate = {})
{
    auto node = records.begin();
    for (const auto& item : items)
    {
        if (!keep(item))
            continue;
        const auto key = keyOf(item);
        while (node != records.end() && node->first < key)
            node = records.erase(node);
        bool existed = true;
        if (node == records.end() || node->first != key)
        {
            node = records.try_emplace(node, key); // a repeated key finds the node it made just before
            existed = false;
        }
        beforeUpdate(node->second, existed);
        update(node->second, item);
        ++node;
    }
    records.erase(node, records.end());
}

// The system hands its arrays out in any order; the merge wants them by key, repeated keys in
// their order.
template <class TItem, class TKeyOf> void SortByKey(std::vector<TItem>& items, TKeyOf keyOf)
{
    auto byKey = [&](const TItem& a, const TItem& b) { return keyOf(a) < keyOf(b); };
    if (!std::is_sorted(items.begin(), items.end(), byKey))
        std::stable_sort(items.begin(), items.end(), byKey);
}

} // namespace WTSDataUpdate
