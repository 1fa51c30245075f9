/*
 * Checks how the shell's options are read from an INI file, repaired, written back, and changed
 * through the manager. The loading tests write raw keys to a fresh file, load a record through
 * LoadedFrom and compare it, so the stored key names and numbers are part of what they fix. The
 * manager test works on ShellManager() with a counting storage installed as the program's
 * settings. It therefore applies a known record first, and at the end drops its callback and
 * applies the defaults.
 */
#include <gtest/gtest.h>

#include "Shell.Manager.h"
#include "Shell.Options.h"
#include "ShellTestSupport.h"

#include <QTemporaryDir>

using namespace ShellTests;

namespace ShellOptionsTestsUnit
{
const QString Shell = QStringLiteral("Shell");
const QString OldTabs = QStringLiteral("Defaults");

// Loads into a freshly built record, so a value the load leaves alone shows up as the default and
// not as a leftover of an earlier load.
TShellOptions LoadedFrom(TIniSettingsStorage& storage)
{
    TShellOptions options;
    options.LoadFromStorage(storage, Shell);
    return options;
}

// One private file per case, so no key leaks from one case into the next. Folder must stay
// declared before Storage: members are built in this order and Storage takes its path from Folder,
// and on destruction the storage goes while its folder still exists.
struct TStorageFile
{
    QTemporaryDir Folder;
    TIniSettingsStorage Storage{Folder.path() + QStringLiteral("/options.ini")};
};
} // namespace ShellOptionsTestsUnit

using namespace ShellOptionsTestsUnit;

TEST(ShellOptions, LoadRepairsStoredValues)
{
    using S = TShellSection;
    struct TCase
    {
        // Bit n stands for section n: 1 is servers, 2 users, 4 processes and 8 the log, so 6 means
        // users and processes.
        int Mask;
        int Last;
        int Width;
        TShellSectionSet Visible;
        TShellSection LastSection;
        int WidthDIP;
    };
    // The log alone is not enough to show, so servers are added: mask 0 gives servers, mask 8
    // gives servers and log. Bits beyond the four sections are dropped, so 255 gives just those
    // four. A hidden last section gives way to a visible one: mask 3 hides processes (2), so
    // servers is taken. Widths are held between 264 and 720.
    const TCase cases[] = {
        {0, 0, 360, {S::shServers}, S::shServers, 360},
        {8, 3, 360, {S::shServers, S::shLog}, S::shLog, 360},
        {255, 2, 100, {S::shServers, S::shUsers, S::shProcesses, S::shLog}, S::shProcesses, 264},
        {3, 2, 5000, {S::shServers, S::shUsers}, S::shServers, 720},
        {6, 7, 300, {S::shUsers, S::shProcesses}, S::shUsers, 300}, // an out-of-range section keeps the default
    };
    for (const TCase& c : cases)
    {
        TStorageFile file;
        // Marks the file as migrated, so the mask below decides and the old tab keys play no part.
        file.Storage.WriteBool(Shell, QStringLiteral("bTabSettingsMigrated"), true);
        file.Storage.WriteInteger(Shell, QStringLiteral("iVisibleSectionsMask"), c.Mask);
        file.Storage.WriteInteger(Shell, QStringLiteral("iLastSection"), c.Last);
        file.Storage.WriteInteger(Shell, QStringLiteral("iInspectorWidthDIP"), c.Width);
        const TShellOptions options = LoadedFrom(file.Storage);
        EXPECT_EQ(options.VisibleSections, c.Visible) << "mask " << c.Mask;
        EXPECT_EQ(options.LastSection, c.LastSection) << "mask " << c.Mask;
        EXPECT_EQ(options.InspectorWidthDIP, c.WidthDIP) << "mask " << c.Mask;
    }
}

TEST(ShellOptions, MigratesTheOldTabKeysOnce)
{
    TStorageFile file;
    // Only the log tab has a visibility key here. The other tabs have none and still come out
    // visible, so a missing old key counts as visible.
    file.Storage.WriteBool(OldTabs, QStringLiteral("bLogTabVisible"), false);
    // Index 3 is the log tab, which the line above hides, so the load has to fall back to servers.
    file.Storage.WriteInteger(OldTabs, QStringLiteral("iActiveEntityTabIndex"), 3);
    file.Storage.WriteBool(Shell, QStringLiteral("bRailVisible"), true);
    file.Storage.WriteBool(Shell, QStringLiteral("bInspectorTotalsCollapsed"), true);

    TShellOptions options = LoadedFrom(file.Storage);
    EXPECT_EQ(options.VisibleSections,
              (TShellSectionSet{TShellSection::shServers, TShellSection::shUsers, TShellSection::shProcesses}));
    EXPECT_EQ(options.LastSection, TShellSection::shServers) << "the log tab was active but is hidden";

    // The save is what puts the flag into the file and drops the two outdated keys from the
    // shell's own section. The load at the end of the test depends on that flag.
    options.SaveToStorage(file.Storage, Shell);
    EXPECT_TRUE(file.Storage.ReadBool(Shell, QStringLiteral("bTabSettingsMigrated"), false));
    EXPECT_FALSE(file.Storage.ValueExists(Shell, QStringLiteral("bRailVisible")));
    EXPECT_FALSE(file.Storage.ValueExists(Shell, QStringLiteral("bInspectorTotalsCollapsed")));
    EXPECT_TRUE(file.Storage.ValueExists(OldTabs, QStringLiteral("bLogTabVisible"))) << "old keys stay";

    // The old keys no longer count once migrated.
    file.Storage.WriteBool(OldTabs, QStringLiteral("bServersTabVisible"), false);
    file.Storage.WriteBool(OldTabs, QStringLiteral("bLogTabVisible"), true);
    // The old keys now say servers hidden and log shown. If they still counted, this load would
    // give users, processes and log instead of servers, users and processes.
    EXPECT_EQ(LoadedFrom(file.Storage).VisibleSections, options.VisibleSections);
}

TEST(ShellOptions, FoldedGroupsFromTextAndOlderSwitch)
{
    struct TCase
    {
        const char* Stored; // nullptr: key missing
        bool HasOldKey;
        bool OldCollapsed;
        bool Folded;
    };
    // Names in the stored text are matched without regard to case or surrounding blanks, and
    // unknown names are skipped, so " totals ,Unknown" still folds the totals.
    const TCase cases[] = {
        {" totals ,Unknown", false, false, true},
        {nullptr, true, false, false},
        {nullptr, true, true, true},
        {nullptr, false, false, true}, // the default
        {"", true, true, false},       // the newer key wins over the older switch
    };
    for (const TCase& c : cases)
    {
        TStorageFile file;
        file.Storage.WriteBool(Shell, QStringLiteral("bTabSettingsMigrated"), true);
        // A null leaves the key out of the file altogether, which is what lets the older switch or
        // the default decide.
        if (c.Stored)
            file.Storage.WriteString(Shell, QStringLiteral("sInspectorFoldedSections"), QString::fromLatin1(c.Stored));
        if (c.HasOldKey)
            file.Storage.WriteBool(Shell, QStringLiteral("bInspectorTotalsCollapsed"), c.OldCollapsed);
        const TShellOptions options = LoadedFrom(file.Storage);
        EXPECT_EQ(options.SectionFolded(TInspectorFoldKey::ifkTotals), c.Folded) << (c.Stored ? c.Stored : "(none)");
        EXPECT_FALSE(options.SectionFolded(TInspectorFoldKey::ifkNone));
    }
    // Reading is lenient about case, but writing gives one fixed spelling.
    EXPECT_EQ(InspectorFoldSetToText({TInspectorFoldKey::ifkTotals}), QStringLiteral("Totals"));
    EXPECT_EQ(InspectorFoldSetToText({}), QString());
}

TEST(ShellOptions, OnlyTheLastLiveSectionIsLocked)
{
    TShellOptions options;
    options.VisibleSections = {TShellSection::shUsers, TShellSection::shLog};
    // The log does not count as a live section: with users and log visible, users is the last live
    // one and may not be hidden, while the log may.
    EXPECT_FALSE(options.CanHide(TShellSection::shUsers));
    EXPECT_TRUE(options.CanHide(TShellSection::shLog));
    options.VisibleSections = {TShellSection::shLog};
    options.Normalize();
    EXPECT_EQ(options.VisibleSections, (TShellSectionSet{TShellSection::shServers, TShellSection::shLog}));
}

TEST(ShellManager, SettersSaveAndFlushExceptTheLastSection)
{
    TSettingsScope settings;
    TShellManager& manager = ShellManager();
    TShellOptions start;
    start.VisibleSections = {TShellSection::shUsers, TShellSection::shLog};
    start.LastSection = TShellSection::shUsers;
    // Applied before the callback is set, so the count below starts with the first setter.
    manager.ApplyOptions(start);
    int applied = 0;
    manager.OnApplied = [&](TOptionsManagerBase*) { ++applied; };

    // Switching sections tells the listener but does not flush the file.
    manager.SetLastSection(TShellSection::shLog);
    EXPECT_EQ(settings.Storage->Flushes, 0);
    EXPECT_EQ(applied, 1);

    // Hiding the last live section anyway: servers come back and the last section stays visible.
    EXPECT_FALSE(manager.CanHideSection(TShellSection::shUsers));
    manager.SetSectionVisible(TShellSection::shUsers, false);
    EXPECT_EQ(manager.GetOptions().VisibleSections, (TShellSectionSet{TShellSection::shServers, TShellSection::shLog}));
    EXPECT_EQ(manager.LastSection(), TShellSection::shLog);
    EXPECT_EQ(settings.Storage->Flushes, 1);
    // 3 is the log section, set earlier without a flush. The next setter that saves carries it
    // along.
    EXPECT_EQ(settings.Storage->ReadInteger(Shell, QStringLiteral("iLastSection"), -1), 3)
        << "the whole record is written";

    manager.SetInspectorWidthDIP(800);
    EXPECT_EQ(manager.InspectorWidthDIP(), 720);
    manager.SetInspectorWidthDIP(720); // unchanged: nothing happens
    manager.FoldSection(TInspectorFoldKey::ifkNone, true);
    manager.SetRailMode(TShellRailMode::srmCompact);
    manager.SetRailMode(TShellRailMode::srmCompact);
    // Two flushes came on top of the first: the width going to 720 and the first switch to
    // compact. Repeating a value or folding ifkNone saves nothing.
    EXPECT_EQ(settings.Storage->Flushes, 3);
    // Compact is stored as 0, so the fallback of -1 tells a written value from a missing key.
    EXPECT_EQ(settings.Storage->ReadInteger(Shell, QStringLiteral("iRailMode"), -1), 0);

    // The callback holds a reference to the local counter, so it must be gone before the next
    // apply and before the test returns.
    manager.OnApplied = nullptr;
    manager.ApplyOptions(TShellOptions{});
}
