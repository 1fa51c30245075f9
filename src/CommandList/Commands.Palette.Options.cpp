#include "Commands.Palette.Options.h"

#include "Settings.Storage.h"

#include <algorithm>

namespace
{
const QString Section = QStringLiteral("CommandPalette");
const QChar Separator = u'|';

QStringList SplitKeys(const QString& text)
{
    return text.split(Separator, Qt::SkipEmptyParts);
}
} // namespace

void TPaletteOptions::SetDefaults()
{
    *this = TPaletteOptions();
}

void TPaletteOptions::LoadFromStorage(ISettingsStorage& storage)
{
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
    for (const QString& item : SplitKeys(storage.ReadString(Section, QStringLiteral("Used"), QString())))
    {
        // The key may itself hold "=": the count follows the last one.
        const qsizetype at = item.lastIndexOf(u'=');
        if (at <= 0)
            continue;
        bool ok = false;
        const int32_t count = item.mid(at + 1).toInt(&ok);
        if (!ok || count <= 0)
            continue;
        // A key listed twice (a hand-edited file) keeps one entry with the counts added.
        const QString key = item.left(at);
        const qsizetype known = UsedKeys.indexOf(key);
        if (known < 0)
        {
            UsedKeys.append(key);
            UsedCounts.push_back(count);
        }
        else
        {
            int32_t& total = UsedCounts[static_cast<size_t>(known)];
            total = count > INT32_MAX - total ? INT32_MAX : total + count;
        }
    }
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
    storage.WriteString(Section, QStringLiteral("Hidden"), HiddenKeys.join(Separator));
    storage.WriteBool(Section, QStringLiteral("FocusLevelFirst"), FocusLevelFirst);
    storage.WriteBool(Section, QStringLiteral("RecentOnTop"), RecentOnTop);
    storage.WriteBool(Section, QStringLiteral("FrequentOnTop"), FrequentOnTop);
    storage.WriteBool(Section, QStringLiteral("ShowSidebarButton"), ShowSidebarButton);
    storage.WriteString(Section, QStringLiteral("Recent"), Recent.join(Separator));
    QStringList used;
    for (qsizetype i = 0; i < UsedKeys.size(); ++i)
        used.append(UsedKeys[i] + u'=' + QString::number(UsedCounts[static_cast<size_t>(i)]));
    storage.WriteString(Section, QStringLiteral("Used"), used.join(Separator));
}

void TPaletteOptions::Normalize()
{
    VisibleRows = std::clamp(VisibleRows, MinVisibleRows, MaxVisibleRows);
    if (!SearchActions && !SearchCommands)
        SearchActions = SearchCommands = true;
    LastQuery.remove(u'\r');
    LastQuery.remove(u'\n');
    if (HiddenKeys.size() > MaxHiddenKeys)
        HiddenKeys.resize(MaxHiddenKeys);
    if (Recent.size() > MaxRecent)
        Recent.resize(MaxRecent);
    const size_t common = std::min(static_cast<size_t>(UsedKeys.size()), UsedCounts.size());
    UsedKeys.resize(static_cast<qsizetype>(common));
    UsedCounts.resize(common);
    // The last key is the one just used; it is never the one evicted.
    while (UsedKeys.size() > MaxUsedKeys)
    {
        size_t smallest = 0;
        for (size_t i = 1; i + 1 < UsedCounts.size(); ++i)
            if (UsedCounts[i] < UsedCounts[smallest])
                smallest = i;
        UsedKeys.removeAt(static_cast<qsizetype>(smallest));
        UsedCounts.erase(UsedCounts.begin() + static_cast<std::ptrdiff_t>(smallest));
    }
}

void TPaletteOptions::RecordUse(const QString& key)
{
    if (key.isEmpty())
        return;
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
        if (count < INT32_MAX)
            ++count;
    }
    Normalize();
}

int TPaletteOptions::RecentIndex(const QString& key) const
{
    return static_cast<int>(Recent.indexOf(key));
}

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
    if (key.isEmpty() || IsHidden(key))
        return;
    HiddenKeys.append(key);
    Normalize();
}

void TPaletteOptions::ClearHistory()
{
    Recent.clear();
    UsedKeys.clear();
    UsedCounts.clear();
}
