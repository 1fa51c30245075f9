// List-wide edits of the computer list in two steps: a collect step that only reads the model and
// returns what would change (safe on a background task while the list is not edited), and an apply
// step that changes the model on the main thread. Nothing is kept to undo a change.
#pragma once

#include "Common.CancellationToken.h"
#include "ComputerList.Model.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

struct TBulkAffectedItem
{
    TBulkAffectedItem() = default;
    TBulkAffectedItem(TComputerListItem* item, const QString& info, const QString& newValue)
        : Item(item), Info(info), NewValue(newValue)
    {
    }
    static TBulkAffectedItem Create(TComputerListItem* item, const QString& info, const QString& newValue)
    {
        return TBulkAffectedItem(item, info, newValue);
    }

    TComputerListItem* Item = nullptr; // not owned
    QString Info;                      // what the preview shows
    QString NewValue;                  // what the apply step writes; empty where there is nothing to write
};

using TBulkAffectedItems = QList<TBulkAffectedItem>;

enum class TNormalizeStyle
{
    nsUpperCase,
    nsLowerCase,
    nsTitleCase
};

enum class TRenameMode
{
    rmAddPrefix,
    rmAddSuffix,
    rmRemovePrefix,
    rmRemoveSuffix,
    rmReplace
};

enum class TGroupByCriteria
{
    gbcPrefix,
    gbcSubnet,
    gbcDomain
};

enum class TSubnetFormat
{
    sfWildcard,
    sfCIDR
};

enum class TDescriptionMode
{
    dmSetFromTemplate,
    dmClear,
    dmCopyFromName,
    dmAddPrefix,
    dmAddSuffix,
    dmReplace
};

using TBulkProgressCallback = std::function<void(int32_t processed, int32_t total)>;
using TBulkItemCallback = std::function<void(const TBulkAffectedItem& item)>;
using TBulkBeforeRemoveEvent = std::function<void(TComputerListItem* item)>;
using TBulkItemChangedEvent = std::function<void(TComputerListItem* item)>;

// The translated name of the operation at index 0..8 in the dialog's order; "Unknown" otherwise.
QString BulkOperationName(int32_t index);

// Platform file-name mask: "*", "?", "[set]" with ranges and a leading "!"; letter case is ignored.
bool MatchesFileMask(const QString& name, const QString& mask);
// Group name from the leading part of a name; depth <= 0 picks the prefix automatically.
QString PrefixGroupName(const QString& name, int32_t depth);
// "a.b.c.x" / "a.b.c.0/24" and the /16 and /8 forms for an IPv4 name; empty otherwise.
QString SubnetGroupName(const QString& name, int32_t maskChoice, TSubnetFormat format);
// Upper-cases ASCII a-z at word starts and lower-cases ASCII A-Z elsewhere; separators " -._".
QString TitleCase(const QString& name);

// Used by the description formatting; exposed for its tests.
bool DescriptionFilterMatches(const QString& name, const QString& pattern);
void ResolveNameIpMac(const QString& text, bool needName, bool needIp, bool needMac, QString& name, QString& ip,
                      QString& mac);
QString ExpandDescriptionTemplate(const QString& templateText, const TComputerListItem& computer, const QString& name,
                                  const QString& ip, const QString& mac);
QString ApplyDescriptionMode(TDescriptionMode mode, const TComputerListItem& computer, const QString& value,
                             const QString& replaceWith, const QString& name, const QString& ip);

class TBulkOperationsEngine
{
public:
    explicit TBulkOperationsEngine(TComputerList* computerList);

    TBulkAffectedItems CollectInactive() const;
    TBulkAffectedItems CollectDuplicates() const;
    TBulkAffectedItems CollectEmptyGroups() const;
    TBulkAffectedItems CollectByPattern(const QString& pattern) const;
    TBulkAffectedItems CollectForFlatten() const;
    TBulkAffectedItems CollectForNormalize(TNormalizeStyle style) const;
    TBulkAffectedItems CollectForRename(TRenameMode mode, const QString& value, const QString& replaceTo) const;
    TBulkAffectedItems CollectForGroupBy(TGroupByCriteria criteria, int32_t param, TSubnetFormat subnetFormat) const;
    // With "{name}", "{ip}" or "{mac}" in a template the lookups run in parallel on the shared pool and
    // both callbacks are called on pool threads; the token and the callbacks may be absent.
    TBulkAffectedItems CollectForFormatDescriptions(TDescriptionMode mode, const QString& pattern,
                                                    const QString& templateText, const QString& replaceWith,
                                                    bool onlyEmpty,
                                                    const std::shared_ptr<ICancellationToken>& cancellationToken,
                                                    const TBulkProgressCallback& progressCallback,
                                                    const TBulkItemCallback& itemCallback) const;

    void RemoveItems(const TBulkAffectedItems& items);
    void Flatten(const TBulkAffectedItems& items);
    void Normalize(const TBulkAffectedItems& items);
    void Rename(const TBulkAffectedItems& items);
    void GroupBy(const TBulkAffectedItems& items);
    void FormatDescriptions(const TBulkAffectedItems& items);

    const TBulkBeforeRemoveEvent& OnBeforeRemoveItem() const { return FOnBeforeRemoveItem; }
    void SetOnBeforeRemoveItem(TBulkBeforeRemoveEvent value) { FOnBeforeRemoveItem = std::move(value); }
    const TBulkItemChangedEvent& OnItemChanged() const { return FOnItemChanged; }
    void SetOnItemChanged(TBulkItemChangedEvent value) { FOnItemChanged = std::move(value); }

private:
    // Writes NewValue as the name of each listed item; shared by Normalize and Rename.
    int32_t RenameItems(const TBulkAffectedItems& items);

    TComputerList* FComputerList; // not owned
    TBulkBeforeRemoveEvent FOnBeforeRemoveItem;
    TBulkItemChangedEvent FOnItemChanged;
};
