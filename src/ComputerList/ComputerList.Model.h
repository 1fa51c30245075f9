// The computer list in memory: a root, groups nested to any depth, computers as leaves. Groups own
// their children. Items are identified by the object; names need not be unique. Main thread only.
#pragma once

#include "Common.Exception.h"
#include "ComputerList.Types.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// An invalid item name given to SetName, or a child index outside the children.
KORVANE_DECLARE_EXCEPTION(EComputerListArgumentError, Exception)
// A path deeper than the list allows (a circular parent chain ends here too).
KORVANE_DECLARE_EXCEPTION(EComputerListPathError, Exception)

class TGroupObject;

struct TItemEventArgs
{
    TItemEventArgs(TComputerListItem* item, TComputerListItem* parent, int32_t index)
        : Item(item), Parent(parent), Index(index)
    {
    }

    TComputerListItem* Item;
    TComputerListItem* Parent; // the group whose children changed
    int32_t Index;             // the new position, -1 for a removal
};

using TItemEvent = std::function<void(TComputerListItem* sender, const TItemEventArgs& args)>;
using TNotifyEvent = std::function<void(TComputerListItem* sender)>;

class TComputerListItem
{
public:
    // Name and description are taken as given, without the name rule.
    TComputerListItem(const QString& name, const QString& description);
    virtual ~TComputerListItem() = default;
    TComputerListItem(const TComputerListItem&) = delete;
    TComputerListItem& operator=(const TComputerListItem&) = delete;

    virtual TComputerListItemType ItemType() const = 0;

    const QString& Name() const { return FName; }
    // A non-empty name that breaks the name rule throws EComputerListArgumentError and keeps the old name.
    // A new name counts as a change of the list's structure (see TComputerList::StructureVersion).
    void SetName(const QString& value);
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& value) { FDescription = value; }
    // FormatCaption of name and description in the caption style of the options, read at every call.
    QString Caption() const;
    bool Checked() const { return FChecked; }
    void SetChecked(bool value) { FChecked = value; }
    TComputerListItem* Parent() const { return FParent; }
    void SetParent(TComputerListItem* value) { FParent = value; }
    const QString& ImageName() const { return FImageName; }
    void SetImageName(const QString& value) { FImageName = value; }
    const QString& Notes() const { return FNotes; }
    void SetNotes(const QString& value) { FNotes = value; }

    TUserConnectAs UserConnectAs() const { return FUserConnectAs; }
    // Any mode but Specified clears the user name and password.
    void SetUserConnectAs(TUserConnectAs value);
    const QString& UserName() const { return FUserName; }
    void SetUserName(const QString& value) { FUserName = value; }
    const QString& UserPassword() const { return FUserPassword; }
    void SetUserPassword(const QString& value) { FUserPassword = value; }

    // The nearest item, this one or an ancestor (the root included), whose mode is not Inherited.
    const TComputerListItem* GetCredentialSource() const;
    // The source's user name and password when its mode is Specified; empty otherwise.
    QString EffectiveUserName() const;
    QString EffectiveUserPassword() const;
    // Names from the topmost group down to this item, joined by "\"; the root's name is not part of it.
    QString Path() const;

    // Copies the common fields into target, without setter checks; Parent is left alone.
    void AssignPropertiesTo(TComputerListItem& target) const;

protected:
    // Counts a change of names or membership at the list this item belongs to, if any.
    void TouchStructure();

private:
    QString FName;
    QString FDescription;
    TComputerListItem* FParent = nullptr;
    bool FChecked = false;
    TUserConnectAs FUserConnectAs = TUserConnectAs::Inherited;
    QString FUserPassword; // plain text in memory only
    QString FUserName;
    QString FImageName;
    QString FNotes;
};

class TComputerObject : public TComputerListItem
{
public:
    TComputerObject(const QString& name, const QString& description);

    TComputerListItemType ItemType() const override { return TComputerListItemType::itComputer; }

    bool IsOnline() const { return FIsOnline; }
    void SetIsOnline(bool value) { FIsOnline = value; }
    bool IsConnected() const { return FIsConnected; }
    void SetIsConnected(bool value) { FIsConnected = value; }
    bool Favorite() const { return FFavorite; }
    void SetFavorite(bool value) { FFavorite = value; }

    std::unique_ptr<TComputerObject> Clone() const;

private:
    bool FIsOnline = true;
    bool FIsConnected = false;
    bool FFavorite = false;
};

// Walks a group's direct children in order, reading the count afresh at every step.
class TGroupChildEnumerator
{
public:
    explicit TGroupChildEnumerator(const TGroupObject* group) : FGroup(group) {}
    bool MoveNext();
    TComputerListItem* Current() const;

    // Range-for support: `for (TComputerListItem* child : group)`.
    TGroupChildEnumerator& operator++()
    {
        FDone = !MoveNext();
        return *this;
    }
    TComputerListItem* operator*() const { return Current(); }
    bool operator!=(std::nullptr_t) const { return !FDone; }

private:
    friend class TGroupObject;
    const TGroupObject* FGroup;
    int32_t FIndex = -1;
    bool FDone = false;
};

class TGroupObject : public TComputerListItem
{
public:
    TGroupObject(const QString& name, const QString& description);
    ~TGroupObject() override;

    TComputerListItemType ItemType() const override { return TComputerListItemType::itGroup; }

    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool value) { FExpanded = value; }

    int32_t ChildCount() const { return int32_t(FChildren.size()); }
    // Throws EComputerListArgumentError for an index outside the children.
    TComputerListItem* GetChild(int32_t index) const;
    int32_t IndexOfChild(const TComputerListItem* item) const;
    TGroupChildEnumerator GetEnumerator() const { return TGroupChildEnumerator(this); }
    TGroupChildEnumerator begin() const;
    std::nullptr_t end() const { return nullptr; }

    // Appends the item, makes this group its parent and raises OnItemAdded; returns the item.
    // Null, or an item that is already a child here, changes nothing. Membership is told by the item's
    // parent, so an add costs the same however many children the group has.
    TComputerListItem* AddChild(std::unique_ptr<TComputerListItem> item);
    // Moves every child of source to the end of this group in order, as AddChild would one by one but
    // in one step; source is left empty. Neither group raises OnItemRemoved.
    void TakeChildrenFrom(TGroupObject& source);
    // Raises OnItemRemoved (index -1) while the item is still in place, then detaches and frees it
    // with all its descendants. An item that is not a child here is left alone.
    void RemoveChild(TComputerListItem* item);
    // As RemoveChild, but the caller receives the item; null when it is not a child here.
    std::unique_ptr<TComputerListItem> ExtractChild(TComputerListItem* item);
    // Raises OnClearing, frees every child (no OnItemRemoved), raises OnCleared.
    void Clear();
    // Appends every descendant group, depth-first, a group before its subgroups; not this group.
    void GetGroupList(QList<TGroupObject*>& list) const;

    // A detached deep copy without event handlers.
    virtual std::unique_ptr<TGroupObject> Clone() const;

    TItemEvent OnItemAdded;
    TItemEvent OnItemRemoved;
    TNotifyEvent OnClearing;
    TNotifyEvent OnCleared;

protected:
    void CloneChildrenTo(TGroupObject& target) const;

private:
    bool FExpanded = false;
    std::vector<std::unique_ptr<TComputerListItem>> FChildren;
};

// The root of the list: a group without a name whose credentials head the inheritance chain.
class TComputerList : public TGroupObject
{
public:
    TComputerList();

    TComputerListItemType ItemType() const override { return TComputerListItemType::itComputerList; }
    std::unique_ptr<TGroupObject> Clone() const override;

    // Searches the direct children of parent (the list itself when null) first, then, when recursive,
    // each child group completely in order. Without caseSensitive, ASCII letters are folded; names are
    // not trimmed.
    TComputerObject* FindComputerByName(const QString& name, const TGroupObject* parent, bool caseSensitive,
                                        bool recursive) const;
    TGroupObject* FindGroupByName(const QString& name, const TGroupObject* parent, bool caseSensitive,
                                  bool recursive) const;
    bool ComputerExists(const QString& name) const;

    // Changes whenever an item of the list is added, removed, moved or renamed, or the list is cleared:
    // whoever keeps an index of the items by name rebuilds it when this differs from what it saw.
    uint64_t StructureVersion() const { return FStructureVersion; }
    void TouchStructureVersion() { ++FStructureVersion; }

    static bool IsValidComputerName(const QString& name);
    static bool IsValidGroupName(const QString& name);

private:
    uint64_t FStructureVersion = 0;
};
