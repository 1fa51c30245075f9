/*
 * Holds the palette's options with the use history and converts them to and from the settings. The
 * key lists are each stored as one string, percent-encoded so that a key can't be mistaken for a
 * separator. UsedKeys and UsedCounts are parallel: the count at a position belongs to the key at
 * the same position, so they must grow and shrink together. Normalize restores the limits and that
 * pairing, and runs after loading and after each recorded use or newly hidden key.
 */
#include "Commands.Palette.Options.h"

#include "Common.UnicodeText.h"
#include "Settings.Storage.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>

namespace
{
const QString Section = QStringLiteral("CommandPalette");
const QChar Separator = u'|';

// A key as one item of a "|"-separated list in an INI value: the separators, "%", the "{" of the INI's line
// break token, blanks and control characters (which the INI trims or breaks lines at) go as "%XX".
QString EncodePaletteKey(const QString& key)
{
    QString encoded;
    encoded.reserve(key.size());
    for (const QChar c : key)
    {
        const char16_t u = c.unicode();
        // The code is padded to two digits because decoding expects exactly two: "a|b" becomes
        // "a%7Cb" and a tab becomes "%09". "%" is encoded too, so a key that really holds "%7C"
        // comes back unchanged.
        if (u <= u' ' || u == 0x7F || u == u'%' || u == u'|' || u == u'=' || u == u'{')
            encoded += u'%' + QString::number(u, 16).toUpper().rightJustified(2, u'0');
        else
            encoded += c;
    }
    return encoded;
}

// "%XX" back to its character; any other "%" stays (keys written before the encoding hold none). Only ASCII
// characters are encoded, so the UTF-8 bytes' percent decoding gives the key back; a leading U+FEFF is part of
// the key, not a byte-order mark to drop.
QString DecodePaletteKey(const QString& text)
{
    if (!text.contains(u'%'))
        return text;
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArray::fromPercentEncoding(text.toUtf8()));
}

QStringList SplitKeys(const QString& text)
{
    QStringList keys;
    // Empty parts are skipped, so an empty value gives an empty list and not one empty key.
    for (const QString& item : text.split(Separator, Qt::SkipEmptyParts))
        keys.append(DecodePaletteKey(item));
    return keys;
}

QString JoinKeys(const QStringList& keys)
{
    QStringList items;
    items.reserve(keys.size());
    for (const QString& key : keys)
        items.append(EncodePaletteKey(key));
    return items.join(Separator);
}
} // namespace

void TPaletteOptions::SetDefaults()
{
    *this = TPaletteOptions();
}

void TPaletteOptions::LoadFromStorage(ISettingsStorage& storage)
{
    // Starting from the defaults lets each read pass the field's own value as the fallback for a
    // missing setting, and empties the used lists before the loop below appends to them.
    SetDefaults();
    RememberQuery = storage.ReadBool(Section, QStringLiteral("RememberQuery"), RememberQuery);
    LastQuery = storage.ReadString(Section, QStringLiteral("LastQuery"), LastQuery);
    VisibleRows = storage.ReadInteger(Section, QStringLiteral("VisibleRows"), VisibleRows);
    ShowCategory = storage.ReadBool(Section, QStringLiteral("ShowCategory"), ShowCategory);
    ShowShortcut = storage.ReadBool(Section, QStringLiteral("ShowShortcut"), ShowShortcut);
    SearchActions = storage.ReadBool(Section, QStringLiteral("SearchActions"), SearchActions);
    SearchCommands = storage.ReadBool(Section, QStringLiteral("SearchCommands"), SearchCommands);
    HiddenKeys = SplitKeys(storage.ReadString(Section, QStringLiteral("Hidden"), QString()));
    FocusLevelFirst = storage.ReadBool(Section, QStringLiteral("FocusLevelFirst"), FocusLevelFirst);
    RecentOnTop = storage.ReadBool(Section, QStringLiteral("RecentOnTop"), RecentOnTop);
    FrequentOnTop = storage.ReadBool(Section, QStringLiteral("FrequentOnTop"), FrequentOnTop);
    ShowSidebarButton = storage.ReadBool(Section, QStringLiteral("ShowSidebarButton"), ShowSidebarButton);
    Recent = SplitKeys(storage.ReadString(Section, QStringLiteral("Recent"), QString()));
    for (const QString& item :
         storage.ReadString(Section, QStringLiteral("Used"), QString()).split(Separator, Qt::SkipEmptyParts))
    {
        // The key may itself hold "=": the count follows the last one.
        const qsizetype at = item.lastIndexOf(u'=');
        // Skips an item with no "=" (-1) and one with an empty key (0). "cut=3" gives the key
        // "cut" and the count 3.
        if (at <= 0)
            continue;
        bool ok = false;
        const int32_t count = item.mid(at + 1).toInt(&ok);
        // A count that isn't a number, doesn't fit or isn't positive drops its item and leaves the
        // others.
        if (!ok || count <= 0)
            continue;
        // A key listed twice (a hand-edited file) keeps one entry with the counts added.
        const QString key = DecodePaletteKey(item.left(at));
        const qsizetype known = UsedKeys.indexOf(key);
        if (known < 0)
        {
            UsedKeys.append(key);
            UsedCounts.push_back(count);
        }
        else
        {
            int32_t& total = UsedCounts[static_cast<size_t>(known)];
            // The room left is compared before adding, because signed overflow is undefined: with
            // the total 1 below INT32_MAX, a count of 5 gives INT32_MAX.
            total = count > INT32_MAX - total ? INT32_MAX : total + count;
        }
    }
    // The stored values may be out of range or the lists too long, so the limits are applied once
    // all is read.
    Normalize();
}

void TPaletteOptions::SaveToStorage(ISettingsStorage& storage) const
{
    storage.WriteBool(Section, QStringLiteral("RememberQuery"), RememberQuery);
    storage.WriteString(Section, QStringLiteral("LastQuery"), LastQuery);
    storage.WriteInteger(Section, QStringLiteral("VisibleRows"), VisibleRows);
    storage.WriteBool(Section, QStringLiteral("ShowCategory"), ShowCategory);
    storage.WriteBool(Section, QStringLiteral("ShowShortcut"), ShowShortcut);
    storage.WriteBool(Section, QStringLiteral("SearchActions"), SearchActions);
    storage.WriteBool(Section, QStringLiteral("SearchCommands"), SearchCommands);
    storage.WriteString(Section, QStringLiteral("Hidden"), JoinKeys(HiddenKeys));
    storage.WriteBool(Section, QStringLiteral("FocusLevelFirst"), FocusLevelFirst);
    storage.WriteBool(Section, QStringLiteral("RecentOnTop"), RecentOnTop);
    storage.WriteBool(Section, QStringLiteral("FrequentOnTop"), FrequentOnTop);
    storage.WriteBool(Section, QStringLiteral("ShowSidebarButton"), ShowSidebarButton);
    storage.WriteString(Section, QStringLiteral("Recent"), JoinKeys(Recent));
    QStringList used;
    // Reads UsedCounts by the position in UsedKeys, so the counts must be at least as many as the
    // keys; Normalize sees to that.
    for (qsizetype i = 0; i < UsedKeys.size(); ++i)
        used.append(EncodePaletteKey(UsedKeys[i]) + u'=' + QString::number(UsedCounts[static_cast<size_t>(i)]));
    storage.WriteString(Section, QStringLiteral("Used"), used.join(Separator));
}

void TPaletteOptions::Normalize()
{
    VisibleRows = std::clamp(VisibleRows, MinVisibleRows, MaxVisibleRows);
    // With both sources off the palette would have nothing to search, so both are turned on.
    if (!SearchActions && !SearchCommands)
        SearchActions = SearchCommands = true;
    // The query is stored as it is, without the keys' encoding, so line breaks are taken out here.
    LastQuery.remove(u'\r');
    LastQuery.remove(u'\n');
    // Hide appends, so cutting the end keeps the keys hidden first. Recent has its newest key in
    // front, so the same cut there drops the oldest.
    if (HiddenKeys.size() > MaxHiddenKeys)
        HiddenKeys.resize(MaxHiddenKeys);
    if (Recent.size() > MaxRecent)
        Recent.resize(MaxRecent);
    // Lists of unequal length are cut to the shorter, so that no key is left without a count.
    const size_t common = std::min(static_cast<size_t>(UsedKeys.size()), UsedCounts.size());
    UsedKeys.resize(static_cast<qsizetype>(common));
    UsedCounts.resize(common);
    // The last key is the one just used; it is never the one evicted.
    while (UsedKeys.size() > MaxUsedKeys)
    {
        size_t smallest = 0;
        // Stops before the last position, and on a tie the earlier key goes: with counts {5, 2, 2,
        // 1} position 1 is removed, though the last count is smaller.
        for (size_t i = 1; i + 1 < UsedCounts.size(); ++i)
            if (UsedCounts[i] < UsedCounts[smallest])
                smallest = i;
        UsedKeys.removeAt(static_cast<qsizetype>(smallest));
        UsedCounts.erase(UsedCounts.begin() + static_cast<std::ptrdiff_t>(smallest));
    }
}

// An empty key is refused because SplitKeys would skip it on loading.
bool TPaletteOptions::CanStoreKey(const QString& key)
{
    return !key.isEmpty() && FindUnstorableChar(key) < 0;
}

void TPaletteOptions::RecordUse(const QString& key)
{
    if (!CanStoreKey(key))
        return;
    // Removing the key first keeps it in the list once: using c in {a, b, c} gives {c, a, b}.
    Recent.removeAll(key);
    Recent.prepend(key);
    const qsizetype at = UsedKeys.indexOf(key);
    if (at < 0)
    {
        UsedKeys.append(key);
        UsedCounts.push_back(1);
    }
    else if (static_cast<size_t>(at) < UsedCounts.size())
    {
        int32_t& count = UsedCounts[static_cast<size_t>(at)];
        // The count stays at INT32_MAX instead of overflowing.
        if (count < INT32_MAX)
            ++count;
    }
    Normalize();
}

// Position 0 is the most recently used key; -1 means the key isn't in the list.
int TPaletteOptions::RecentIndex(const QString& key) const
{
    return static_cast<int>(Recent.indexOf(key));
}

// Gives 0 for a key that was never recorded or has no count at its position.
int32_t TPaletteOptions::UseCount(const QString& key) const
{
    const qsizetype at = UsedKeys.indexOf(key);
    return at < 0 || static_cast<size_t>(at) >= UsedCounts.size() ? 0 : UsedCounts[static_cast<size_t>(at)];
}

bool TPaletteOptions::IsHidden(const QString& key) const
{
    return HiddenKeys.contains(key);
}

void TPaletteOptions::Hide(const QString& key)
{
    // A key already hidden isn't added again, so duplicates don't use up the limited list.
    if (!CanStoreKey(key) || IsHidden(key))
        return;
    HiddenKeys.append(key);
    Normalize();
}

// Both used lists are emptied together to keep them paired. Hidden keys and the last query aren't
// part of the history and stay.
void TPaletteOptions::ClearHistory()
{
    Recent.clear();
    UsedKeys.clear();
    UsedCounts.clear();
}
