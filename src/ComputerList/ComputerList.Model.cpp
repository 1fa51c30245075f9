/*
 * Holds the tree of groups and computers that forms a computer list: ownership, order, naming,
 * inherited credentials, copying and lookup. Each group owns its children through unique pointers,
 * while the parent link of a child is a plain pointer set when it is added and nulled when it is
 * extracted. Structural changes and renames climb that link through TouchStructure to the root,
 * where a list counts a new structure version; an item outside a list changes no version. Group
 * events are raised around the changes, so their handlers may run in the middle of an operation.
 */
#include "ComputerList.Model.h"

#include "Common.AsciiText.h"
#include "Common.Format.h"
#include "ComputerList.Settings.h"
#include "ComputerList.Utils.h"
#include "LangChanger.Core.h"

#include <algorithm>

namespace ComputerListModel
{
// Deepest path the list allows; a longer parent chain is taken for a loop.
constexpr int MaxPathDepth = 100;

QString NameKey(const QString& name, bool caseSensitive)
{
    return caseSensitive ? name : LowerAscii(name);
}

// The key must already have gone through NameKey with the same caseSensitive, since only the
// child's name is folded here. The start group itself is never a match.
template <typename TItem>
TItem* FindByName(const TGroupObject& start, const QString& key, bool caseSensitive, bool recursive,
                  TComputerListItemType wanted)
{
    for (TComputerListItem* child : start)
    {
        if (child->ItemType() == wanted && NameKey(child->Name(), caseSensitive) == key)
            return static_cast<TItem*>(child);
    }
    // All direct children are compared before any subgroup is entered, so a near match wins. With
    // children [group A holding PC1, PC1], the second child is returned, not the one inside A.
    if (!recursive)
        return nullptr;
    for (TComputerListItem* child : start)
    {
        if (child->ItemType() != TComputerListItemType::itGroup)
            continue;
        if (TItem* found = FindByName<TItem>(*static_cast<TGroupObject*>(child), key, caseSensitive, recursive, wanted))
            return found;
    }
    return nullptr;
}
} // namespace ComputerListModel

TComputerListItem::TComputerListItem(const QString& name, const QString& description)
    : FName(name), FDescription(description)
{
}

void TComputerListItem::SetName(const QString& value)
{
    // An empty name skips the check and is accepted. The constructor and AssignPropertiesTo set
    // the name without this check.
    if (!value.isEmpty() && !IsValidItemName(value, false))
        throw EComputerListArgumentError(Format(TLangChanger::T(QStringLiteral("Invalid item name: %s")), {value}));
    FName = value;
    TouchStructure();
}

void TComputerListItem::TouchStructure()
{
    // Bounded like Path, so a parent chain that loops cannot hold the program here.
    TComputerListItem* item = this;
    for (int depth = 0; item->FParent && depth < ComputerListModel::MaxPathDepth; ++depth)
        item = item->FParent;
    // The climb may end at a detached subtree's top or, in a loop, at some group after 100 steps;
    // the type test keeps the cast to real list roots.
    if (item->ItemType() == TComputerListItemType::itComputerList)
        static_cast<TComputerList*>(item)->TouchStructureVersion();
}

QString TComputerListItem::Caption() const
{
    return FormatCaption(FName, FDescription, GetComputerCaptionStyle());
}

void TComputerListItem::SetUserConnectAs(TUserConnectAs value)
{
    FUserConnectAs = value;
    // Leaving Specified discards the stored name and password, so going back to Specified later
    // starts with empty ones.
    if (value != TUserConnectAs::Specified)
    {
        FUserName.clear();
        FUserPassword.clear();
    }
}

// The nearest item that does not inherit decides, beginning with the item itself; null means that
// everything up to the root inherits.
const TComputerListItem* TComputerListItem::GetCredentialSource() const
{
    for (const TComputerListItem* item = this; item; item = item->FParent)
    {
        if (item->FUserConnectAs != TUserConnectAs::Inherited)
            return item;
    }
    return nullptr;
}

QString TComputerListItem::EffectiveUserName() const
{
    const TComputerListItem* source = GetCredentialSource();
    // A source with a mode other than Specified still ends the climb, so the result is empty even
    // if a group further up has a user name.
    return source && source->FUserConnectAs == TUserConnectAs::Specified ? source->FUserName : QString();
}

QString TComputerListItem::EffectiveUserPassword() const
{
    const TComputerListItem* source = GetCredentialSource();
    return source && source->FUserConnectAs == TUserConnectAs::Specified ? source->FUserPassword : QString();
}

QString TComputerListItem::Path() const
{
    QStringList names;
    // The list root adds no part: PC1 in group B inside group A gives A\B\PC1.
    for (const TComputerListItem* item = this; item && item->ItemType() != TComputerListItemType::itComputerList;
         item = item->FParent)
    {
        // Tested before adding, so exactly 100 names still pass and a 101st throws.
        if (names.size() == ComputerListModel::MaxPathDepth)
            throw EComputerListPathError(
                TLangChanger::T(QStringLiteral("Maximum path depth exceeded - possible circular reference")));
        names.prepend(item->FName);
    }
    return names.join(u'\\');
}

// The parent link is left out, so the target keeps its place in its own tree. Fields of the
// derived classes are left to their Clone methods.
void TComputerListItem::AssignPropertiesTo(TComputerListItem& target) const
{
    target.FName = FName;
    target.FDescription = FDescription;
    target.FChecked = FChecked;
    target.FUserConnectAs = FUserConnectAs;
    target.FUserName = FUserName;
    target.FUserPassword = FUserPassword;
    target.FImageName = FImageName;
    target.FNotes = FNotes;
}

TComputerObject::TComputerObject(const QString& name, const QString& description) : TComputerListItem(name, description)
{
}

std::unique_ptr<TComputerObject> TComputerObject::Clone() const
{
    auto clone = std::make_unique<TComputerObject>(Name(), Description());
    AssignPropertiesTo(*clone);
    // These marks belong to the computer class and are not covered by AssignPropertiesTo; a new
    // field here needs its own line to survive cloning.
    clone->FIsOnline = FIsOnline;
    clone->FIsConnected = FIsConnected;
    clone->FFavorite = FFavorite;
    return clone;
}

bool TGroupChildEnumerator::MoveNext()
{
    ++FIndex;
    // The count is read anew at each step, so a child appended during a walk is visited too, while
    // removing one shifts the later children under the index.
    return FIndex < FGroup->ChildCount();
}

TComputerListItem* TGroupChildEnumerator::Current() const
{
    return FGroup->GetChild(FIndex);
}

TGroupObject::TGroupObject(const QString& name, const QString& description) : TComputerListItem(name, description) {}

TGroupObject::~TGroupObject() = default;

TComputerListItem* TGroupObject::GetChild(int32_t index) const
{
    if (index < 0 || index >= ChildCount())
        throw EComputerListArgumentError(QStringLiteral("Argument out of range"));
    return FChildren[size_t(index)].get();
}

int32_t TGroupObject::IndexOfChild(const TComputerListItem* item) const
{
    for (size_t i = 0; i < FChildren.size(); ++i)
    {
        if (FChildren[i].get() == item)
            return int32_t(i);
    }
    return -1;
}

TGroupChildEnumerator TGroupObject::begin() const
{
    TGroupChildEnumerator enumerator(this);
    // The first step moves onto the first child, or straight to the end in an empty group.
    ++enumerator;
    return enumerator;
}

TComputerListItem* TGroupObject::AddChild(std::unique_ptr<TComputerListItem> item)
{
    if (!item)
        return nullptr;
    TComputerListItem* added = item.get();
    if (added->Parent() == this)
    {
        (void)item.release(); // already owned by this group
        return added;
    }
    // The parent is set before the version is touched and the event raised, so a handler already
    // sees the item in its final place.
    added->SetParent(this);
    FChildren.push_back(std::move(item));
    TouchStructure();
    if (OnItemAdded)
        OnItemAdded(this, TItemEventArgs(added, this, ChildCount() - 1));
    return added;
}

// Moves all children in one go and keeps their order. The source raises no OnItemRemoved; only
// this group reports the items, through OnItemAdded.
void TGroupObject::TakeChildrenFrom(TGroupObject& source)
{
    if (&source == this || source.FChildren.empty())
        return;
    std::vector<std::unique_ptr<TComputerListItem>> moved;
    moved.swap(source.FChildren);
    source.TouchStructure();
    // Marks where the newcomers begin: with 2 children here and 3 taken over, they get indexes 2,
    // 3 and 4.
    const int32_t first = ChildCount();
    if (FChildren.empty())
        FChildren.swap(moved);
    else
        FChildren.insert(FChildren.end(), std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
    for (size_t i = size_t(first); i < FChildren.size(); ++i)
        FChildren[i]->SetParent(this);
    TouchStructure();
    // Events wait until every moved child has its new parent. The loop compares with the current
    // count each time, so a handler that removes children does not push the index past the end.
    if (OnItemAdded)
        for (int32_t i = first; i < ChildCount(); ++i)
            OnItemAdded(this, TItemEventArgs(FChildren[size_t(i)].get(), this, i));
}

// Frees the item with its whole subtree, so pointers to them are invalid afterwards; an item of
// another group is left alone.
void TGroupObject::RemoveChild(TComputerListItem* item)
{
    ExtractChild(item).reset();
}

std::unique_ptr<TComputerListItem> TGroupObject::ExtractChild(TComputerListItem* item)
{
    if (!item || item->Parent() != this)
        return nullptr;
    // Raised while the item is still a child with its parent set, so the handler can read its
    // path; the index is passed as -1.
    if (OnItemRemoved)
        OnItemRemoved(this, TItemEventArgs(item, this, -1));
    // The handler may have changed the children: look the item up again. Searched from the end, where
    // the last added (and first taken back) item stands.
    const auto found =
        std::find_if(FChildren.rbegin(), FChildren.rend(),
                     [item](const std::unique_ptr<TComputerListItem>& child) { return child.get() == item; });
    if (found == FChildren.rend())
        return nullptr;
    std::unique_ptr<TComputerListItem> extracted = std::move(*found);
    // A reverse iterator's base lies one element further on, hence the step: for [a, b, c] with b
    // found, base() is at c and next(found).base() is at b.
    FChildren.erase(std::next(found).base());
    TouchStructure();
    extracted->SetParent(nullptr);
    return extracted;
}

void TGroupObject::Clear()
{
    if (OnClearing)
        OnClearing(this);
    std::vector<std::unique_ptr<TComputerListItem>> children;
    // The children are swapped out before they are freed, so the group already counts as empty
    // while their destructors run. No OnItemRemoved is raised for them; OnClearing is the last
    // chance to see them.
    children.swap(FChildren);
    children.clear();
    TouchStructure();
    if (OnCleared)
        OnCleared(this);
}

// Appends without emptying the list first, each group ahead of its subgroups: A holding A1,
// followed by B, gives A, A1, B.
void TGroupObject::GetGroupList(QList<TGroupObject*>& list) const
{
    for (const auto& child : FChildren)
    {
        if (child->ItemType() != TComputerListItemType::itGroup)
            continue;
        auto* group = static_cast<TGroupObject*>(child.get());
        list.append(group);
        group->GetGroupList(list);
    }
}

// A deep copy of the subtree. Event handlers are not copied, so filling the clone notifies nobody.
std::unique_ptr<TGroupObject> TGroupObject::Clone() const
{
    auto clone = std::make_unique<TGroupObject>(Name(), Description());
    AssignPropertiesTo(*clone);
    clone->FExpanded = FExpanded;
    CloneChildrenTo(*clone);
    return clone;
}

void TGroupObject::CloneChildrenTo(TGroupObject& target) const
{
    for (const auto& child : FChildren)
    {
        if (child->ItemType() == TComputerListItemType::itComputer)
            target.AddChild(static_cast<const TComputerObject*>(child.get())->Clone());
        else
            target.AddChild(static_cast<const TGroupObject*>(child.get())->Clone());
    }
}

TComputerList::TComputerList() : TGroupObject(QString(), QString()) {}

// Builds a list rather than a plain group, because Path and TouchStructure recognise the root by
// its item type.
std::unique_ptr<TGroupObject> TComputerList::Clone() const
{
    auto clone = std::make_unique<TComputerList>();
    AssignPropertiesTo(*clone);
    clone->SetExpanded(Expanded());
    CloneChildrenTo(*clone);
    return clone;
}

TComputerObject* TComputerList::FindComputerByName(const QString& name, const TGroupObject* parent, bool caseSensitive,
                                                   bool recursive) const
{
    // A null parent searches from the root. The key is folded once here rather than for every
    // child compared.
    return ComputerListModel::FindByName<TComputerObject>(parent ? *parent : *this,
                                                          ComputerListModel::NameKey(name, caseSensitive),
                                                          caseSensitive, recursive, TComputerListItemType::itComputer);
}

TGroupObject* TComputerList::FindGroupByName(const QString& name, const TGroupObject* parent, bool caseSensitive,
                                             bool recursive) const
{
    return ComputerListModel::FindByName<TGroupObject>(parent ? *parent : *this,
                                                       ComputerListModel::NameKey(name, caseSensitive), caseSensitive,
                                                       recursive, TComputerListItemType::itGroup);
}

bool TComputerList::ComputerExists(const QString& name) const
{
    // Looks through all groups and ignores case, so a computer counts as existing wherever it
    // stands in the tree.
    return FindComputerByName(name, nullptr, false, true) != nullptr;
}

bool TComputerList::IsValidComputerName(const QString& name)
{
    return IsValidItemName(name, false);
}

bool TComputerList::IsValidGroupName(const QString& name)
{
    return IsValidItemName(name, false);
}
