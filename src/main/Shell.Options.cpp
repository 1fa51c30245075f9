/*
 * Loads, repairs and saves the shell settings. LoadFromStorage lays stored values over the ones
 * already in the object, so the object has to hold usable defaults first, and it ends in
 * Normalize, which makes the combination consistent. SaveToStorage writes the state back and sets
 * the marker that stops the old tab keys from being read again. The two text functions carry the
 * set of folded inspector groups through one string setting.
 */
#include "Shell.Options.h"

#include "Common.AsciiText.h"
#include "Settings.Storage.h"

#include <QStringList>

#include <algorithm>

namespace ShellOptionsUnit
{
const QString DefaultsSection = QStringLiteral("Defaults");

// The log is left out, so it never counts as a live section in Normalize or CanHide.
constexpr TShellSection LiveSections[] = {TShellSection::shServers, TShellSection::shUsers, TShellSection::shProcesses};

bool HasLiveSection(TShellSectionSet set)
{
    return std::any_of(std::begin(LiveSections), std::end(LiveSections),
                       [&](TShellSection section) { return set.Contains(section); });
}

// The old per-tab switches of section "Defaults", read once when the shell keys are new.
void MigrateTabSettings(ISettingsStorage& storage, TShellOptions& options)
{
    // Ordered by section ordinal, because the loop index picks the key and the section together.
    static const char* const TabKeys[ShellSectionCount] = {"bServersTabVisible", "bUsersTabVisible",
                                                           "bProcessesTabVisible", "bLogTabVisible"};
    // Starts empty because the loop only adds sections. A missing key reads as true, so without
    // old settings all four sections end up visible.
    options.VisibleSections = {};
    for (int i = 0; i < ShellSectionCount; ++i)
        if (storage.ReadBool(DefaultsSection, QString::fromLatin1(TabKeys[i]), true))
            options.VisibleSections.Include(TShellSection(i));
    const int32_t active =
        storage.ReadInteger(DefaultsSection, QStringLiteral("iActiveEntityTabIndex"), int32_t(options.LastSection));
    // An index outside 0 to 3 leaves LastSection as it was.
    if (active >= 0 && active < ShellSectionCount)
        options.LastSection = TShellSection(active);
}
} // namespace ShellOptionsUnit

using namespace ShellOptionsUnit;

void TShellOptions::SetDefaults()
{
    *this = TShellOptions{};
}

void TShellOptions::Normalize()
{
    // Runs before the check of LastSection, which needs at least one visible section to fall back
    // on.
    if (!HasLiveSection(VisibleSections))
        VisibleSections.Include(TShellSection::shServers);
    // Takes the lowest visible ordinal. With users and log visible and servers shown last,
    // LastSection becomes shUsers.
    if (!VisibleSections.Contains(LastSection))
        for (int i = 0; i < ShellSectionCount; ++i)
            if (VisibleSections.Contains(TShellSection(i)))
            {
                LastSection = TShellSection(i);
                break;
            }
    // A stored width of 100 becomes 264, and 1000 becomes 720.
    InspectorWidthDIP = std::clamp(InspectorWidthDIP, InspectorWidthMinDIP, InspectorWidthMaxDIP);
}

// Tries the removal on a copy. With users and log visible, users cannot be hidden but the log can.
bool TShellOptions::CanHide(TShellSection section) const
{
    TShellSectionSet rest = VisibleSections;
    rest.Exclude(section);
    return HasLiveSection(rest);
}

bool TShellOptions::SectionFolded(TInspectorFoldKey key) const
{
    return key != TInspectorFoldKey::ifkNone && InspectorFoldedSections.Contains(key);
}

void TShellOptions::FoldSection(TInspectorFoldKey key, bool folded)
{
    // ifkNone stands for no group, so it is never put into the set and SectionFolded always
    // reports it as unfolded.
    if (key != TInspectorFoldKey::ifkNone)
        InspectorFoldedSections.Set(key, folded);
}

void TShellOptions::LoadFromStorage(ISettingsStorage& storage, const QString& section)
{
    // Must come before the other reads, since the migrated values serve as their defaults; a shell
    // key that exists still wins. Loading does not write the marker, so the migration repeats
    // until SaveToStorage has run.
    if (!storage.ReadBool(section, QStringLiteral("bTabSettingsMigrated"), false))
        MigrateTabSettings(storage, *this);

    const int32_t last = storage.ReadInteger(section, QStringLiteral("iLastSection"), int32_t(LastSection));
    if (last >= 0 && last < ShellSectionCount)
        LastSection = TShellSection(last);
    const int32_t mode = storage.ReadInteger(section, QStringLiteral("iRailMode"), int32_t(RailMode));
    // Checked before the cast, so any other number keeps the current mode.
    if (mode == 0 || mode == 1)
        RailMode = TShellRailMode(mode);
    const int32_t mask = storage.ReadInteger(section, QStringLiteral("iVisibleSectionsMask"), VisibleSections.Mask());
    // Keeps the four section bits only: 0x1F becomes 0x0F. A stray higher bit would name no
    // section, yet make two equal settings compare as different.
    VisibleSections = TShellSectionSet::FromMask(uint8_t(mask & 0x0F));
    InspectorVisible = storage.ReadBool(section, QStringLiteral("bInspectorVisible"), InspectorVisible);
    InspectorWidthDIP = storage.ReadInteger(section, QStringLiteral("iInspectorWidthDIP"), InspectorWidthDIP);

    // The older switch only serves as the default of the newer list.
    FoldSection(TInspectorFoldKey::ifkTotals, storage.ReadBool(section, QStringLiteral("bInspectorTotalsCollapsed"),
                                                               SectionFolded(TInspectorFoldKey::ifkTotals)));
    // Replaces the whole set. When the list is not stored, its default is the text of the set just
    // adjusted by the older switch.
    InspectorFoldedSections = InspectorFoldSetFromText(storage.ReadString(
        section, QStringLiteral("sInspectorFoldedSections"), InspectorFoldSetToText(InspectorFoldedSections)));
    Normalize();
}

void TShellOptions::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    storage.WriteInteger(section, QStringLiteral("iLastSection"), int32_t(LastSection));
    storage.WriteInteger(section, QStringLiteral("iRailMode"), int32_t(RailMode));
    storage.WriteInteger(section, QStringLiteral("iVisibleSectionsMask"), VisibleSections.Mask());
    storage.WriteBool(section, QStringLiteral("bInspectorVisible"), InspectorVisible);
    storage.WriteInteger(section, QStringLiteral("iInspectorWidthDIP"), InspectorWidthDIP);
    storage.WriteString(section, QStringLiteral("sInspectorFoldedSections"),
                        InspectorFoldSetToText(InspectorFoldedSections));
    storage.WriteBool(section, QStringLiteral("bTabSettingsMigrated"), true);
    // Removed once the list holds the same state, so the older switch no longer takes part in a
    // later load.
    storage.DeleteKey(section, QStringLiteral("bInspectorTotalsCollapsed"));
    storage.DeleteKey(section, QStringLiteral("bRailVisible"));
}

QString InspectorFoldSetToText(TInspectorFoldSet set)
{
    QStringList names;
    // Counts from 1, so ordinal 0 is never written. The ordinal order makes equal sets give equal
    // text.
    for (int i = 1; i < InspectorFoldKeyCount; ++i)
        if (set.Contains(TInspectorFoldKey(i)))
            names << InspectorFoldKeyName(TInspectorFoldKey(i));
    return names.join(u',');
}

TInspectorFoldSet InspectorFoldSetFromText(const QString& text)
{
    TInspectorFoldSet set;
    for (const QString& piece : text.split(u','))
    {
        const QString name = piece.trimmed();
        // An unknown name matches nothing and is dropped, and a repeated name sets the same bit
        // again.
        for (int i = 1; i < InspectorFoldKeyCount; ++i)
            if (SameTextAscii(name, InspectorFoldKeyName(TInspectorFoldKey(i))))
                set.Include(TInspectorFoldKey(i));
    }
    return set;
}
