// The JSON list file, the main storage of a computer list: the whole tree with every item property,
// and the credentials when they are on. UTF-8 with a byte-order mark, two-space indentation.
#pragma once

#include "ComputerList.Serializers.Base.h"

#include <exception>
#include <optional>
#include <vector>

class TJsonReader;
class TJsonValue;

namespace ComputerListSerializersJson
{
// The credential members of an item, applied once the whole file is read: the root's come first, and the
// file may hold them after its items.
struct TPendingCredentials
{
    TComputerListItem* Item;
    QString Mode;
    std::optional<QString> UserName, UserPassword;
};

// The members of an item object, or of the root, as the format's typed look-ups see them: a member of
// another type counts as missing, and of a repeated name the last one counts.
struct TMembers
{
    std::optional<QString> Type, Name, Description, ImageName, Notes, UserConnectAs, UserName, UserPassword,
        SchemaVersion;
    std::optional<bool> Checked, Favorite, Expanded;
    // The elements of "items" as read, and the first failure found among them (which fails the load unless
    // this element itself is skipped).
    bool HasItems = false;
    std::vector<std::unique_ptr<TComputerListItem>> Items;
    std::exception_ptr ItemsError;
    // Of the items kept below, in the order of the file.
    std::vector<TPendingCredentials> ItemsCredentials;
    // The entries in Items and below them, which the list keeps if it keeps this element.
    int64_t ItemsKept = 0;
};

// One element of an "items" array: the item it makes (none for a skipped one) and the first failure found
// in it or below it.
struct TReadElement
{
    std::unique_ptr<TComputerListItem> Item;
    std::exception_ptr Error;
    // Of the item and the items kept below it, in the order of the file.
    std::vector<TPendingCredentials> Credentials;
    // The item and the entries kept below it.
    int64_t Kept = 0;
};
} // namespace ComputerListSerializersJson

class TJsonComputerListSerializer : public TComputerListSerializerBase
{
protected:
    QString DoGetExtension() const override;
    QString DoFormatName() const override;
    void DoSave(const TComputerList& list, const QString& fileName, bool supportsAltCreds) override;
    void DoLoad(TComputerList& list, const QString& fileName, bool supportsAltCreds) override;

private:
    void AddCredentials(TJsonValue& object, const TComputerListItem& item, bool supportsAltCreds) const;
    TJsonValue ItemToJson(const TComputerListItem& item, bool supportsAltCreds) const;
    // The file is read as it is parsed: each item is built when its object ends, so a large file costs its
    // bytes and the list built from it, and the load can count, stop and tell its progress at every item.
    // Failures of the format (a missing or unknown type) are kept and raised in the order a reader of the
    // whole document meets them; a syntax error anywhere comes first.
    void ReadMembers(TJsonReader& reader, ComputerListSerializersJson::TMembers& members, int32_t depth,
                     bool supportsAltCreds);
    void ReadItems(TJsonReader& reader, ComputerListSerializersJson::TMembers& parent, int32_t depth,
                   bool supportsAltCreds);
    ComputerListSerializersJson::TReadElement ReadElement(TJsonReader& reader, int32_t depth, bool supportsAltCreds);
    void ApplyCredentials(const ComputerListSerializersJson::TPendingCredentials& credentials) const;

    int64_t FTextSize = 0;
};
