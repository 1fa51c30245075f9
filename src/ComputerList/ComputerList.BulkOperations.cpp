/*
 * Changes many computers or groups of the list in two steps. A Collect method walks the tree and
 * returns the affected items with an info text and, where it applies, a new value, changing
 * nothing; the matching method then applies such a list. The lists hold plain pointers into the
 * tree, so they are meant to be applied while those items still exist. RemoveItems and Flatten,
 * which free items as they go, keep a set of live pointers for this. Collecting descriptions may
 * need network lookups and then runs on a thread pool; the rest runs on the calling thread.
 */
#include "ComputerList.BulkOperations.h"

#include "Common.AsciiText.h"
#include "Common.RunOnPool.h"
#include "Common.UnicodeText.h"
#include "Common.WorkerPools.h"
#include "ComputerList.Utils.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "NetworkUtils.DNS.h"
#include "NetworkUtils.MAC.h"
#include "NetworkUtils.Resolver.h"
#include "NetworkUtils.Winsock.h"

#include <QHash>
#include <QSet>
#include <QThreadPool>

#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

namespace BulkOperations
{
const QString Category = QStringLiteral("BulkOperations");

QString Tr(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}

// These four characters divide a name into parts for the prefix, suffix and title case functions
// alike. The dot is one of them, so a full domain name splits at its dots.
bool IsSeparator(QChar c)
{
    return c == u' ' || c == u'-' || c == u'.' || c == u'_';
}

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The cast is unchecked, so the item type is tested first. Null and groups both give null, which
// lets callers test for both at once.
TComputerObject* AsComputer(TComputerListItem* item)
{
    return item && item->ItemType() == TComputerListItemType::itComputer ? static_cast<TComputerObject*>(item)
                                                                         : nullptr;
}

TGroupObject* AsGroup(TComputerListItem* item)
{
    // The root is a group too: it owns children in the same way.
    return item && item->ItemType() != TComputerListItemType::itComputer ? static_cast<TGroupObject*>(item) : nullptr;
}

// Depth-first from the group, children in list order, a computer taken when met.
void AddComputers(const TGroupObject& group, QList<TComputerObject*>& list)
{
    for (int32_t i = 0; i < group.ChildCount(); ++i)
    {
        TComputerListItem* child = group.GetChild(i);
        if (TComputerObject* computer = AsComputer(child))
            list.append(computer);
        else if (TGroupObject* inner = AsGroup(child))
            AddComputers(*inner, list);
    }
}

// The pointers are copied out before anything is done with them, so callers need not worry about
// child indexes. The order also matters to CollectDuplicates, which by default keeps the first
// computer met.
QList<TComputerObject*> AllComputers(const TComputerList& list)
{
    QList<TComputerObject*> result;
    AddComputers(list, result);
    return result;
}

// Post-order: every group after all groups inside it; the start group itself is not added.
void AddGroupsPostOrder(const TGroupObject& group, QList<TGroupObject*>& list)
{
    for (int32_t i = 0; i < group.ChildCount(); ++i)
    {
        if (TGroupObject* inner = AsGroup(group.GetChild(i)))
        {
            AddGroupsPostOrder(*inner, list);
            list.append(inner);
        }
    }
}

// Inner groups come first: with B inside A the list is B, A. Flatten walks it forward and so
// removes B before A.
QList<TGroupObject*> AllGroups(const TComputerList& list)
{
    QList<TGroupObject*> result;
    AddGroupsPostOrder(list, result);
    return result;
}

// Collects the address of every item below the group, not of the group itself. Asking the set
// about a pointer compares addresses and never reads the item, so it works even for one already
// freed.
void AddLiveItems(const TGroupObject& group, QSet<const TComputerListItem*>& items)
{
    for (int32_t i = 0; i < group.ChildCount(); ++i)
    {
        TComputerListItem* child = group.GetChild(i);
        items.insert(child);
        if (TGroupObject* inner = AsGroup(child))
            AddLiveItems(*inner, items);
    }
}

// Takes out the item and everything below it. It reads the children, so it must run before the
// item is removed from its parent.
void RemoveLiveItems(const TComputerListItem* item, QSet<const TComputerListItem*>& items)
{
    items.remove(item);
    if (item->ItemType() == TComputerListItemType::itComputer)
        return;
    const auto* group = static_cast<const TGroupObject*>(item);
    for (int32_t i = 0; i < group->ChildCount(); ++i)
        RemoveLiveItems(group->GetChild(i), items);
}

// One element of a compiled file mask.
struct TMaskElement
{
    enum class TKind
    {
        mkLiteral,
        mkAny,
        mkStar,
        mkSet
    } Kind = TKind::mkLiteral;
    // Held in upper case by CompileMask, so Matches needs to fold just the character of the name.
    QChar Literal;
    // Both ends belong to the range and are in upper case. A single character is stored as a range
    // with equal ends.
    QList<QPair<QChar, QChar>> Ranges;
    bool Negated = false;

    bool Matches(QChar c) const
    {
        switch (Kind)
        {
        case TKind::mkAny:
            return true;
        case TKind::mkLiteral:
            return c.toUpper() == Literal;
        case TKind::mkSet:
        {
            const QChar upper = c.toUpper();
            bool inSet = false;
            for (const auto& range : Ranges)
                if (upper >= range.first && upper <= range.second)
                    inSet = true;
            return inSet != Negated;
        }
        // A star stands for a run of characters, not one, so MatchesFileMask deals with it before
        // it asks Matches.
        case TKind::mkStar:
            break;
        }
        return false;
    }
};

// Turns the mask into one element per step of the match. "PC[0-9]*" becomes the literals P and C,
// a set with the range 0 to 9, and a star.
std::vector<TMaskElement> CompileMask(const QString& mask)
{
    std::vector<TMaskElement> result;
    for (qsizetype i = 0; i < mask.size(); ++i)
    {
        TMaskElement element;
        const QChar c = mask[i];
        if (c == u'*')
        {
            // A run of stars means the same as one star, so just the first is kept.
            if (!result.empty() && result.back().Kind == TMaskElement::TKind::mkStar)
                continue;
            element.Kind = TMaskElement::TKind::mkStar;
        }
        else if (c == u'?')
            element.Kind = TMaskElement::TKind::mkAny;
        else if (c == u'[' && mask.indexOf(u']', i + 1) > i + 1)
        {
            // The condition above asks for at least one character between the brackets, so "[]" is
            // read as two ordinary characters.
            const qsizetype close = mask.indexOf(u']', i + 1);
            qsizetype j = i + 1;
            element.Kind = TMaskElement::TKind::mkSet;
            // The "!" negates when something follows it inside the brackets; "[!]" is a set that
            // holds the "!" itself.
            if (mask[j] == u'!' && j + 1 < close)
            {
                element.Negated = true;
                ++j;
            }
            while (j < close)
            {
                const QChar low = mask[j].toUpper();
                // A range needs its upper end before the closing bracket. In "[a-]" there is none,
                // so "A" and "-" become two single characters.
                if (j + 2 < close && mask[j + 1] == u'-')
                {
                    element.Ranges.append({low, mask[j + 2].toUpper()});
                    j += 3;
                }
                else
                {
                    element.Ranges.append({low, low});
                    ++j;
                }
            }
            // Stops at the closing bracket; the loop's own step then moves past it.
            i = close;
        }
        else
            element.Literal = c.toUpper(); // an unclosed "[" is an ordinary character
        result.push_back(element);
    }
    return result;
}
} // namespace BulkOperations

// The operation's number is its place in Names, so reordering the texts changes what existing
// numbers mean. The text is translated on each call, not once when the table is set up.
QString BulkOperationName(int32_t index)
{
    static const char* const Names[] = {LANG_TEXT("Remove inactive computers"), LANG_TEXT("Remove duplicate computers"),
                                        LANG_TEXT("Remove empty groups"),       LANG_TEXT("Remove by pattern"),
                                        LANG_TEXT("Flatten group structure"),   LANG_TEXT("Normalize computer names"),
                                        LANG_TEXT("Rename computers"),          LANG_TEXT("Group computers"),
                                        LANG_TEXT("Format descriptions")};
    if (index < 0 || index >= int32_t(std::size(Names)))
        return BulkOperations::Tr("Unknown");
    return BulkOperations::Tr(Names[index]);
}

// The mask must cover the whole name, and case is ignored. An empty mask therefore matches just an
// empty name.
bool MatchesFileMask(const QString& name, const QString& mask)
{
    const std::vector<BulkOperations::TMaskElement> elements = BulkOperations::CompileMask(mask);
    // Greedy match with back-tracking to the last star.
    size_t e = 0;
    qsizetype n = 0;
    size_t starElement = SIZE_MAX;
    qsizetype starName = 0;
    while (n < name.size())
    {
        if (e < elements.size() && elements[e].Kind == BulkOperations::TMaskElement::TKind::mkStar)
        {
            // The star first takes no characters at all; its place and the name position are noted
            // for a later retry.
            starElement = e++;
            starName = n;
        }
        else if (e < elements.size() && elements[e].Matches(name[n]))
        {
            ++e;
            ++n;
        }
        else if (starElement != SIZE_MAX)
        {
            // Let the last star take one more character and try again behind it. For "AXAB" and
            // "*AB", the A matches at 0 but B fails on X; the star then grows to "AX" and the rest
            // matches.
            e = starElement + 1;
            n = ++starName;
        }
        else
            return false;
    }
    // The name is used up, so what is left of the mask may be just a star, which can stand for
    // nothing: "PC*" matches "PC".
    while (e < elements.size() && elements[e].Kind == BulkOperations::TMaskElement::TKind::mkStar)
        ++e;
    return e == elements.size();
}

// With depth 0 or less the name is cut at the first separator or at the first digit after a
// letter: "SRV01-A" gives "SRV", "web-01" gives "web". With a higher depth it is cut before that
// many separators: "a-b-c" at depth 2 gives "a-b". An empty result means the name has no such
// prefix, and CollectForGroupBy then leaves the computer where it is.
QString PrefixGroupName(const QString& name, int32_t depth)
{
    if (depth <= 0)
    {
        for (qsizetype i = 0; i < name.size(); ++i)
        {
            if (BulkOperations::IsSeparator(name[i]))
                return name.left(i);
            if (i > 0 && BulkOperations::IsDigit(name[i]) && BulkOperations::IsAsciiLetter(name[i - 1]))
                return name.left(i);
        }
        return QString();
    }
    int32_t separators = 0;
    for (qsizetype i = 0; i < name.size(); ++i)
    {
        if (!BulkOperations::IsSeparator(name[i]))
            continue;
        // A separator at the very start would leave an empty prefix, so the whole name is used
        // instead.
        if (++separators == depth)
            return i == 0 ? name : name.left(i);
    }
    // A name with some separators, but fewer than asked for, is its own prefix: "a-b" stays "a-b"
    // at depth 2 or 3. Without one there is nothing to group by.
    return separators > 0 ? name : QString();
}

QString SubnetGroupName(const QString& name, int32_t maskChoice, TSubnetFormat format)
{
    uint32_t value = 0;
    // The parse just decides whether the name is an address; the number itself is not used
    // further.
    if (!TryStrToIPv4(name, value))
        return QString();
    const QStringList parts = name.trimmed().split(u'.');
    if (parts.size() != 4)
        return QString();
    // An unknown choice falls back to the narrowest subnet.
    if (maskChoice < 0 || maskChoice > 2)
        maskChoice = 0;
    if (format == TSubnetFormat::sfWildcard)
    {
        switch (maskChoice)
        {
        case 1:
            return parts[0] + u'.' + parts[1] + u".x.x";
        case 2:
            return parts[0] + u".x.x.x";
        default:
            return parts[0] + u'.' + parts[1] + u'.' + parts[2] + u".x";
        }
    }
    if (format == TSubnetFormat::sfCIDR)
    {
        switch (maskChoice)
        {
        case 1:
            return parts[0] + u'.' + parts[1] + u".0.0/16";
        case 2:
            return parts[0] + u".0.0.0/8";
        default:
            return parts[0] + u'.' + parts[1] + u'.' + parts[2] + u".0/24";
        }
    }
    return QString();
}

// The first character after a separator goes to upper case, the others to lower: "SRV-WEB_01"
// becomes "Srv-Web_01". A digit uses up the word start, so "01ABC" becomes "01abc".
QString TitleCase(const QString& name)
{
    QString result = name;
    bool wordStart = true;
    for (qsizetype i = 0; i < result.size(); ++i)
    {
        const QChar c = result[i];
        if (BulkOperations::IsSeparator(c))
        {
            wordStart = true;
            continue;
        }
        if (wordStart)
            result[i] = QChar(UpperAsciiChar(c.unicode()));
        else
            result[i] = QChar(LowerAsciiChar(c.unicode()));
        wordStart = false;
    }
    return result;
}

// The list is neither owned nor checked: it must not be null and must outlive the engine.
TBulkOperationsEngine::TBulkOperationsEngine(TComputerList* computerList) : FComputerList(computerList) {}

TBulkAffectedItems TBulkOperationsEngine::CollectInactive() const
{
    TBulkAffectedItems result;
    const QString info = BulkOperations::Tr("Offline");
    for (TComputerObject* computer : BulkOperations::AllComputers(*FComputerList))
        if (!computer->IsOnline())
            result.append({computer, info, QString()});
    return result;
}

// Computers with the same name count as duplicates wherever they are in the tree, ASCII case
// aside. One of each set is kept and the others are listed.
TBulkAffectedItems TBulkOperationsEngine::CollectDuplicates() const
{
    // Keys in first-met order, so the preview is stable from run to run.
    QHash<QString, QList<TComputerObject*>> byName;
    QStringList keys;
    for (TComputerObject* computer : BulkOperations::AllComputers(*FComputerList))
    {
        const QString key = UpperAscii(computer->Name());
        auto it = byName.find(key);
        if (it == byName.end())
        {
            keys.append(key);
            it = byName.insert(key, {});
        }
        it->append(computer);
    }
    TBulkAffectedItems result;
    const QString info = BulkOperations::Tr("Duplicate");
    for (const QString& key : keys)
    {
        const QList<TComputerObject*>& same = byName[key];
        if (same.size() < 2)
            continue;
        // The first computer met is kept unless one of the set is checked; then the first checked
        // one is. Of "pc1", a checked "PC1" and "Pc1", the second stays and the other two are
        // listed.
        TComputerObject* keeper = same.first();
        for (TComputerObject* computer : same)
        {
            if (computer->Checked())
            {
                keeper = computer;
                break;
            }
        }
        for (TComputerObject* computer : same)
            if (computer != keeper)
                result.append({computer, info, QString()});
    }
    return result;
}

// Looks at direct children as they are now. If A holds nothing but the empty group B, just B is
// listed, since A still has a child.
TBulkAffectedItems TBulkOperationsEngine::CollectEmptyGroups() const
{
    TBulkAffectedItems result;
    const QString info = BulkOperations::Tr("Empty");
    for (TGroupObject* group : BulkOperations::AllGroups(*FComputerList))
        if (group->ChildCount() == 0)
            result.append({group, info, QString()});
    return result;
}

// A blank pattern lists nothing. Without wildcards the mask has to equal the whole name, so "web"
// does not list "web-01".
TBulkAffectedItems TBulkOperationsEngine::CollectByPattern(const QString& pattern) const
{
    TBulkAffectedItems result;
    if (pattern.trimmed().isEmpty())
        return result;
    for (TComputerObject* computer : BulkOperations::AllComputers(*FComputerList))
        if (MatchesFileMask(computer->Name(), pattern))
            result.append({computer, pattern, QString()});
    return result;
}

// Computers already at the top level are left out because they need no move, but every group is
// listed, empty ones too, since flattening removes them all.
TBulkAffectedItems TBulkOperationsEngine::CollectForFlatten() const
{
    TBulkAffectedItems result;
    for (TComputerObject* computer : BulkOperations::AllComputers(*FComputerList))
        if (computer->Parent() != FComputerList)
            result.append({computer, computer->Path(), QString()});
    const QString info = BulkOperations::Tr("Group");
    for (TGroupObject* group : BulkOperations::AllGroups(*FComputerList))
        result.append({group, info, QString()});
    return result;
}

TBulkAffectedItems TBulkOperationsEngine::CollectForNormalize(TNormalizeStyle style) const
{
    TBulkAffectedItems result;
    for (TComputerObject* computer : BulkOperations::AllComputers(*FComputerList))
    {
        const QString& name = computer->Name();
        QString normalized;
        switch (style)
        {
        case TNormalizeStyle::nsUpperCase:
            normalized = UpperAscii(name);
            break;
        case TNormalizeStyle::nsLowerCase:
            normalized = LowerAscii(name);
            break;
        case TNormalizeStyle::nsTitleCase:
            normalized = TitleCase(name);
            break;
        default:
            return result;
        }
        // Names already in the wanted style are left out, so the preview shows real changes alone.
        if (normalized != name)
            result.append({computer, name, normalized});
    }
    return result;
}

// A blank value gives an empty list, but otherwise the value is used untrimmed, so blanks at its
// ends become part of the name or of the search. Matching ignores case: removing the prefix "srv-"
// turns "SRV-01" into "01".
TBulkAffectedItems TBulkOperationsEngine::CollectForRename(TRenameMode mode, const QString& value,
                                                           const QString& replaceTo) const
{
    TBulkAffectedItems result;
    if (value.trimmed().isEmpty())
        return result;
    for (TComputerObject* computer : BulkOperations::AllComputers(*FComputerList))
    {
        const QString& name = computer->Name();
        QString newName;
        switch (mode)
        {
        case TRenameMode::rmAddPrefix:
            newName = value + name;
            break;
        case TRenameMode::rmAddSuffix:
            newName = name + value;
            break;
        case TRenameMode::rmRemovePrefix:
            if (name.startsWith(value, Qt::CaseInsensitive))
                newName = name.mid(value.size());
            break;
        case TRenameMode::rmRemoveSuffix:
            if (name.endsWith(value, Qt::CaseInsensitive))
                newName = name.left(name.size() - value.size());
            break;
        case TRenameMode::rmReplace:
            newName = QString(name).replace(value, replaceTo, Qt::CaseInsensitive);
            break;
        }
        // newName is still empty when the prefix or suffix was not found. The same test drops a
        // rename that would leave no name at all.
        if (!newName.isEmpty() && newName != name)
            result.append({computer, name, newName});
    }
    return result;
}

// What param means depends on the criteria: the depth for PrefixGroupName, the mask choice for
// SubnetGroupName, and nothing for the domain.
TBulkAffectedItems TBulkOperationsEngine::CollectForGroupBy(TGroupByCriteria criteria, int32_t param,
                                                            TSubnetFormat subnetFormat) const
{
    TBulkAffectedItems result;
    for (TComputerObject* computer : BulkOperations::AllComputers(*FComputerList))
    {
        // The test at the end of the loop reads the parent's name, so a computer without a parent
        // has to be passed over here.
        if (!computer->Parent())
            continue;
        const QString& name = computer->Name();
        QString target;
        switch (criteria)
        {
        case TGroupByCriteria::gbcPrefix:
            target = PrefixGroupName(name, param);
            break;
        case TGroupByCriteria::gbcSubnet:
            target = SubnetGroupName(name, param, subnetFormat);
            break;
        case TGroupByCriteria::gbcDomain:
        {
            const qsizetype dot = name.indexOf(u'.');
            // Everything behind the first dot is the domain: "pc1.corp.local" gives "corp.local".
            if (dot >= 0)
                target = name.mid(dot + 1);
            break;
        }
        }
        // A computer whose own group already bears the target name, in whatever case, need not
        // move. Just the direct parent is compared.
        if (!target.isEmpty() && target.compare(computer->Parent()->Name(), Qt::CaseInsensitive) != 0)
            result.append({computer, computer->Path(), target});
    }
    return result;
}

void TBulkOperationsEngine::RemoveItems(const TBulkAffectedItems& items)
{
    LogInfo(BulkOperations::Category, BulkOperations::Tr("Removing %d item(s)"), {int32_t(items.size())});
    // An item freed earlier in this run (or inside a removed group) must not be touched again, so only
    // items still in the list are removed.
    QSet<const TComputerListItem*> live;
    BulkOperations::AddLiveItems(*FComputerList, live);
    int32_t removed = 0;
    // From the back, a list in the order of AllGroups meets outer groups before inner ones. The
    // inner ones then leave the live set with the outer group and are skipped.
    for (qsizetype i = items.size() - 1; i >= 0; --i)
    {
        TComputerListItem* item = items[i].Item;
        if (!item || !live.contains(item))
            continue;
        TGroupObject* parent = BulkOperations::AsGroup(item->Parent());
        if (!parent)
            continue;
        // Runs while the item is still in the tree, so the callback can read it. For a group it is
        // called once, not for each item inside.
        if (FOnBeforeRemoveItem)
            FOnBeforeRemoveItem(item);
        // Has to come before RemoveChild, because it walks the item's children.
        BulkOperations::RemoveLiveItems(item, live);
        parent->RemoveChild(item);
        ++removed;
    }
    LogInfo(BulkOperations::Category, BulkOperations::Tr("Successfully removed %d item(s)"), {removed});
}

void TBulkOperationsEngine::Flatten(const TBulkAffectedItems& items)
{
    LogInfo(BulkOperations::Category, BulkOperations::Tr("Flattening structure. Affected items: %d"),
            {int32_t(items.size())});
    // As in RemoveItems, a group freed earlier in the run is not touched again.
    QSet<const TComputerListItem*> live;
    BulkOperations::AddLiveItems(*FComputerList, live);
    int32_t moved = 0;
    // First pass: all listed computers move to the top level before any group goes. Removing a
    // group takes along whatever is still inside, so a list that names a group must also name the
    // computers in it that are to stay.
    for (const TBulkAffectedItem& affected : items)
    {
        // The live test comes first because AsComputer reads the item.
        TComputerObject* computer = live.contains(affected.Item) ? BulkOperations::AsComputer(affected.Item) : nullptr;
        TGroupObject* parent = computer ? BulkOperations::AsGroup(computer->Parent()) : nullptr;
        if (!parent || parent == FComputerList)
            continue;
        // The computer itself moves and is not copied, so its address stays valid and it remains
        // in the live set for the second pass.
        FComputerList->AddChild(parent->ExtractChild(computer));
        ++moved;
    }
    int32_t removedGroups = 0;
    for (const TBulkAffectedItem& affected : items)
    {
        TComputerListItem* item = affected.Item;
        // The type test leaves computers, just moved, where they are and lets groups alone
        // through.
        if (!item || !live.contains(item) || item->ItemType() != TComputerListItemType::itGroup)
            continue;
        if (TGroupObject* parent = BulkOperations::AsGroup(item->Parent()))
        {
            BulkOperations::RemoveLiveItems(item, live);
            parent->RemoveChild(item);
            ++removedGroups;
        }
    }
    LogInfo(BulkOperations::Category, BulkOperations::Tr("Flatten completed. Computers moved: %d, Groups removed: %d"),
            {moved, removedGroups});
}

// Shared by Normalize and Rename. Entries without an item or a new value are skipped and not
// counted, so the returned number can be lower than the size of the list.
int32_t TBulkOperationsEngine::RenameItems(const TBulkAffectedItems& items)
{
    int32_t changed = 0;
    for (const TBulkAffectedItem& affected : items)
    {
        if (!affected.Item || affected.NewValue.isEmpty())
            continue;
        // Logged before SetName, while the item still has its old name.
        LogDebug(BulkOperations::Category, QStringLiteral("Renaming \"%s\" to \"%s\""),
                 {affected.Item->Name(), affected.NewValue});
        affected.Item->SetName(affected.NewValue);
        // Called after the change, so the callback sees the new name.
        if (FOnItemChanged)
            FOnItemChanged(affected.Item);
        ++changed;
    }
    return changed;
}

void TBulkOperationsEngine::Normalize(const TBulkAffectedItems& items)
{
    LogInfo(BulkOperations::Category, BulkOperations::Tr("Normalizing %d computer name(s)"), {int32_t(items.size())});
    const int32_t changed = RenameItems(items);
    LogInfo(BulkOperations::Category, BulkOperations::Tr("Normalize completed. Names changed: %d"), {changed});
}

void TBulkOperationsEngine::Rename(const TBulkAffectedItems& items)
{
    LogInfo(BulkOperations::Category, BulkOperations::Tr("Renaming %d computer(s)"), {int32_t(items.size())});
    const int32_t changed = RenameItems(items);
    LogInfo(BulkOperations::Category, BulkOperations::Tr("Rename completed. Computers renamed: %d"), {changed});
}

void TBulkOperationsEngine::GroupBy(const TBulkAffectedItems& items)
{
    LogInfo(BulkOperations::Category, BulkOperations::Tr("Grouping %d computer(s)"), {int32_t(items.size())});
    // Remembers the group for each target name, so the top level is searched once per name and not
    // once per computer.
    QHash<QString, TGroupObject*> groups;
    int32_t moved = 0;
    int32_t created = 0;
    for (const TBulkAffectedItem& affected : items)
    {
        TComputerObject* computer = BulkOperations::AsComputer(affected.Item);
        if (!computer || affected.NewValue.isEmpty())
            continue;
        // Folded so that "web" and "WEB" lead to the same group. The group gets the spelling met
        // first.
        const QString key = affected.NewValue.toUpper();
        TGroupObject* target = groups.value(key);
        if (!target)
        {
            // Just the direct children of the list are searched. A group of that name deeper in
            // the tree is not used; a new one is made at the top level instead.
            for (int32_t i = 0; i < FComputerList->ChildCount() && !target; ++i)
            {
                TComputerListItem* child = FComputerList->GetChild(i);
                if (child->ItemType() == TComputerListItemType::itGroup &&
                    child->Name().compare(affected.NewValue, Qt::CaseInsensitive) == 0)
                    target = static_cast<TGroupObject*>(child);
            }
            if (!target)
            {
                // The list takes over the new group and hands back a pointer to it. The cast fits
                // because the object was created as a group in this very statement.
                target = static_cast<TGroupObject*>(
                    FComputerList->AddChild(std::make_unique<TGroupObject>(affected.NewValue, QString())));
                ++created;
                LogDebug(BulkOperations::Category, QStringLiteral("Created group: %s"), {affected.NewValue});
            }
            groups.insert(key, target);
        }
        TGroupObject* parent = BulkOperations::AsGroup(computer->Parent());
        // A computer already in its target group is neither moved nor counted.
        if (!parent || parent == target)
            continue;
        target->AddChild(parent->ExtractChild(computer));
        ++moved;
        LogDebug(BulkOperations::Category, QStringLiteral("Moved \"%s\" to group \"%s\""),
                 {computer->Name(), affected.NewValue});
    }
    LogInfo(BulkOperations::Category, BulkOperations::Tr("GroupBy completed. Computers moved: %d, Groups created: %d"),
            {moved, created});
}

namespace BulkOperations
{
qsizetype LastSeparator(const QString& name)
{
    for (qsizetype i = name.size() - 1; i >= 0; --i)
        if (IsSeparator(name[i]))
            return i;
    return -1;
}

// Everything before the last separator: "srv-web-01" gives "srv-web". Without a separator, or with
// just one at the start as in "-01", the name is returned whole, so the prefix of a non-empty name
// is never empty.
QString NamePrefix(const QString& name)
{
    const qsizetype last = LastSeparator(name);
    return last <= 0 ? name : name.left(last);
}

// Everything after the last separator: "srv-web-01" gives "01". A name without one is its own
// suffix, and a name that ends in one has an empty suffix.
QString NameSuffix(const QString& name)
{
    const qsizetype last = LastSeparator(name);
    return last < 0 ? name : name.mid(last + 1);
}
} // namespace BulkOperations

// Without "*" or "?" the pattern may stand anywhere in the name: "web" matches "srv-web-01", while
// "web*" does not, because a mask has to cover the whole name. Brackets alone do not make a mask,
// so "[0-9]" is searched for as plain text.
bool DescriptionFilterMatches(const QString& name, const QString& pattern)
{
    if (pattern.isEmpty())
        return true;
    if (pattern.contains(u'*') || pattern.contains(u'?'))
        return MatchesFileMask(name, pattern);
    return name.contains(pattern, Qt::CaseInsensitive);
}

// The text is a computer's name, which may itself be an IPv4 address. Whichever of name and
// address it already is gets used as it stands, and the others are looked up when asked for.
void ResolveNameIpMac(const QString& text, bool needName, bool needIp, bool needMac, QString& name, QString& ip,
                      QString& mac)
{
    name.clear();
    ip.clear();
    mac.clear();
    if (IsValidIPv4(text))
    {
        ip = text;
        if (needName)
            name = ResolveHostName(text, 3000);
        if (needMac)
            mac = ResolveMAC(text, 2000);
        return;
    }
    name = text;
    // The MAC is looked up by address, so the host name has to be resolved even when just the MAC
    // is wanted. Without an address the MAC stays empty.
    if (needIp || needMac)
        ip = ResolveHostToIPv4Cached(text);
    if (needMac && !ip.isEmpty())
        mac = ResolveMAC(ip, 2000);
}

// Replaces placeholders in any case and leaves unknown ones as they are. For "srv-web-01",
// {prefix} and {prefix2} give "srv-web", {prefix1} gives "srv" and {suffix} gives "01". {name}
// takes the name passed in, which can be a resolved host name, while {upper} and {lower} use the
// computer's own name.
QString ExpandDescriptionTemplate(const QString& templateText, const TComputerListItem& computer, const QString& name,
                                  const QString& ip, const QString& mac)
{
    const QString lowered = LowerAscii(templateText);
    const QString& computerName = computer.Name();
    // Computes a value just when the template asks for it; otherwise the text stays empty and its
    // replacement finds nothing.
    auto valueIf = [&lowered](const char16_t* placeholder, auto compute)
    { return lowered.contains(QStringView(placeholder)) ? compute() : QString(); };
    const QString prefix = valueIf(u"{prefix}", [&] { return BulkOperations::NamePrefix(computerName); });
    const QString prefix1 = valueIf(u"{prefix1}", [&] { return PrefixGroupName(computerName, 1); });
    const QString prefix2 = valueIf(u"{prefix2}", [&] { return PrefixGroupName(computerName, 2); });
    const QString suffix = valueIf(u"{suffix}", [&] { return BulkOperations::NameSuffix(computerName); });
    const QString group =
        valueIf(u"{group}",
                [&]
                {
                    const TComputerListItem* parent = computer.Parent();
                    // At the top level the parent is the list itself, which is not of type
                    // itGroup, so {group} becomes empty.
                    return parent && parent->ItemType() == TComputerListItemType::itGroup ? parent->Name() : QString();
                });

    QString result = templateText;
    const std::pair<const char16_t*, QString> replacements[] = {
        {u"{name}", name},
        {u"{prefix}", prefix},
        {u"{prefix1}", prefix1},
        {u"{prefix2}", prefix2},
        {u"{suffix}", suffix},
        {u"{desc}", computer.Description()},
        {u"{upper}", UpperAscii(computerName)},
        {u"{lower}", LowerAscii(computerName)},
        {u"{group}", group},
        {u"{ip}", ip},
        {u"{mac}", mac},
    };
    // The replacements run one after another over the whole text, so their order counts: a
    // description inserted for {desc} that contains {group} has it replaced as well, while {name}
    // in it stays. The closing brace keeps {prefix} from matching inside {prefix1}.
    for (const auto& [placeholder, value] : replacements)
        result.replace(Utf16Text(placeholder), value, Qt::CaseInsensitive);
    return result;
}

// The mode decides what value is: a template, a text to put before or after, or the text to search
// for. An empty description simply becomes the prefix or suffix.
QString ApplyDescriptionMode(TDescriptionMode mode, const TComputerListItem& computer, const QString& value,
                             const QString& replaceWith, const QString& name, const QString& ip)
{
    const QString& description = computer.Description();
    switch (mode)
    {
    case TDescriptionMode::dmSetFromTemplate:
        // No MAC is passed, so {mac} would become empty. CollectForFormatDescriptions comes here
        // just for templates without {name}, {ip} and {mac}.
        return ExpandDescriptionTemplate(value, computer, name, ip, QString());
    case TDescriptionMode::dmClear:
        return QString();
    case TDescriptionMode::dmCopyFromName:
        return computer.Name();
    case TDescriptionMode::dmAddPrefix:
        return description.isEmpty() ? value : value + description;
    case TDescriptionMode::dmAddSuffix:
        return description.isEmpty() ? value : description + value;
    case TDescriptionMode::dmReplace:
        return QString(description).replace(value, replaceWith, Qt::CaseInsensitive);
    }
    // A mode not listed above leaves the description unchanged, so the computer is not listed.
    return description;
}

// Filters the computers first, then takes one of two ways. Without lookups the new descriptions
// are made right here, in tree order and without any callback. With lookups the work goes to the
// pool, both callbacks run on its threads, and the result is in the order in which the parts
// finish. The workers read the computers directly, so the tree must not change until this returns.
// Cancelling during either way leaves the items found so far in the result.
TBulkAffectedItems TBulkOperationsEngine::CollectForFormatDescriptions(
    TDescriptionMode mode, const QString& pattern, const QString& templateText, const QString& replaceWith,
    bool onlyEmpty, const std::shared_ptr<ICancellationToken>& cancellationToken,
    const TBulkProgressCallback& progressCallback, const TBulkItemCallback& itemCallback) const
{
    const std::shared_ptr<ICancellationToken> token = TokenOrNone(cancellationToken);
    QList<TComputerObject*> passed;
    for (TComputerObject* computer : BulkOperations::AllComputers(*FComputerList))
    {
        if (token->IsCancelled())
            return {};
        if (DescriptionFilterMatches(computer->Name(), pattern) && (!onlyEmpty || computer->Description().isEmpty()))
            passed.append(computer);
    }
    if (passed.isEmpty() || token->IsCancelled())
        return {};

    bool needName = false;
    bool needIp = false;
    bool needMac = false;
    // Just a template can call for lookups. In the other modes "{ip}" in the text is ordinary
    // text.
    if (mode == TDescriptionMode::dmSetFromTemplate)
    {
        const QString lowered = LowerAscii(templateText);
        // {name} counts as a lookup because a computer listed by its address gets its host name
        // from the resolver.
        needName = lowered.contains(QStringLiteral("{name}"));
        needIp = lowered.contains(QStringLiteral("{ip}"));
        needMac = lowered.contains(QStringLiteral("{mac}"));
    }

    TBulkAffectedItems result;
    if (!needName && !needIp && !needMac)
    {
        for (TComputerObject* computer : passed)
        {
            if (token->IsCancelled())
                break;
            const QString description =
                ApplyDescriptionMode(mode, *computer, templateText, replaceWith, computer->Name(), QString());
            if (description != computer->Description())
                result.append({computer, computer->Description(), description});
        }
        return result;
    }

    std::mutex lock;
    std::atomic<int32_t> processed{0};
    const int32_t total = int32_t(passed.size());
    // A part must not throw on the pool: the first failure is kept and raised here once every part has run.
    std::exception_ptr failure;
    // The lambda holds references to locals such as lock, processed and result, so this call must
    // not return before the last part has ended.
    RunPartsOnPool(ProbePool(), size_t(passed.size()),
                   [&](size_t index)
                   {
                       if (token->IsCancelled())
                           return;
                       try
                       {
                           TComputerObject* computer = passed[qsizetype(index)];
                           QString name;
                           QString ip;
                           QString mac;
                           ResolveNameIpMac(computer->Name(), needName, needIp, needMac, name, ip, mac);
                           // Asked again because the lookups may have taken a while, and a
                           // cancelled run should add nothing more.
                           if (token->IsCancelled())
                               return;
                           const QString description =
                               ExpandDescriptionTemplate(templateText, *computer, name, ip, mac);
                           if (description != computer->Description())
                           {
                               const TBulkAffectedItem item(computer, computer->Description(), description);
                               // Held during the callback too, so item callbacks come one at a
                               // time. The callback must not wait for another part, which may need
                               // this lock to finish.
                               std::lock_guard guard(lock);
                               // Checked under the lock so that the result holds exactly what the callback was
                               // given.
                               if (token->IsCancelled())
                                   return;
                               result.append(item);
                               if (itemCallback)
                                   itemCallback(item);
                           }
                           // Counts computers with unchanged descriptions as well, so done reaches
                           // total when no part fails or is cancelled. The progress callback runs
                           // outside the lock: calls can overlap, and a lower number can arrive
                           // after a higher one.
                           const int32_t done = processed.fetch_add(1) + 1;
                           if (progressCallback && !token->IsCancelled())
                               progressCallback(done, total);
                       }
                       catch (...)
                       {
                           std::lock_guard guard(lock);
                           if (!failure)
                               failure = std::current_exception();
                       }
                   });
    // Raised on the calling thread. The caller then gets no list, even though some items may
    // already have gone to the item callback.
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

// Unlike RenameItems, this applies an empty new value, because clearing a description produces
// exactly that.
void TBulkOperationsEngine::FormatDescriptions(const TBulkAffectedItems& items)
{
    LogInfo(BulkOperations::Category, BulkOperations::Tr("Formatting %d description(s)"), {int32_t(items.size())});
    int32_t updated = 0;
    for (const TBulkAffectedItem& affected : items)
    {
        if (!affected.Item)
            continue;
        // Logged before the change, while the old description can still be read from the item.
        LogDebug(BulkOperations::Category, QStringLiteral("Updated description for \"%s\": \"%s\" -> \"%s\""),
                 {affected.Item->Name(), affected.Item->Description(), affected.NewValue});
        affected.Item->SetDescription(affected.NewValue);
        if (FOnItemChanged)
            FOnItemChanged(affected.Item);
        ++updated;
    }
    LogInfo(BulkOperations::Category, BulkOperations::Tr("Format descriptions completed. Descriptions updated: %d"),
            {updated});
}
