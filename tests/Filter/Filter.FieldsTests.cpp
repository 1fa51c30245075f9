/*
 * Checks the field catalogues that filters are built on: which index, ID, caption, type and unit
 * belong together, and which unit a size or speed gets under the current display formats. The
 * first test puts a table of expected rows through the provider interface, then tries indexes and
 * IDs that a catalogue does not have. The second changes the options held by GeneralManager, which
 * are shared by the whole program, so it puts the saved copy back before its last checks.
 */
#include <gtest/gtest.h>

#include "General.Manager.h"
#include "WTS.Filter.Fields.Process.h"
#include "WTS.Filter.Fields.Server.h"
#include "WTS.Filter.Fields.User.h"

namespace
{
using FT = TFilterFieldType;
using C = TFilterUnitCategory;

// Catalogue is borrowed from a provider on the test's stack, so a row must not outlive the
// providers declared before the table.
struct TFieldCase
{
    const IFilterFieldsProvider* Catalogue;
    int Index;
    const char* ID;
    const char* Caption;
    FT Type;
    C Category;
    const char* Unit;
};

TEST(FilterFieldsTest, CataloguesByIndexAndByID)
{
    const TUserFilterFieldsProvider users;
    const TProcessFilterFieldsProvider processes;
    const TServerFilterFieldsProvider servers;
    EXPECT_EQ(users.GetFilterType(), TFilterType::ftSession);
    EXPECT_EQ(servers.GetLastFieldIndex(), servers.GetFieldCount() - 1);

    // Index and ID are pinned together because a stored query may name its field by number: if a
    // field were inserted before session field 9, a saved "9" would no longer mean memory.
    const TFieldCase cases[] = {
        {&users, 0, "user", "User name", FT::ftString, C::fucNone, ""},
        {&users, 9, "memory", "Memory usage", FT::ftInteger, C::fucSize, "MB"},
        {&users, 12, "idle", "Idle time", FT::ftInteger, C::fucTime, "sec"},
        {&users, 17, "rdprecv", "Remote Desktop received", FT::ftDouble, C::fucSpeed, "B/s"},
        {&users, 26, "skipClient", "Frames skipped (client)", FT::ftDouble, C::fucNone, ""},
        {&users, 32, "locked", "Locked", FT::ftBoolean, C::fucNone, ""},
        {&processes, 1, "pid", "Process ID", FT::ftInteger, C::fucNone, ""},
        {&processes, 7, "cputime", "CPU time", FT::ftInteger, C::fucTime, "sec"},
        {&processes, 12, "peakpf", "Peak pagefile", FT::ftInteger, C::fucSize, "MB"},
        {&processes, 14, "handles", "Handles", FT::ftInteger, C::fucNone, ""},
        {&servers, 18, "uptime", "System uptime", FT::ftDouble, C::fucTime, "sec"},
        {&servers, 23, "avgfps", "Avg output FPS", FT::ftDouble, C::fucNone, "fps"},
        {&servers, 26, "quality", "Connection quality", FT::ftDouble, C::fucNone, "%"},
    };
    for (const TFieldCase& c : cases)
    {
        const TFilterFieldDef def = c.Catalogue->GetFieldDef(c.Index);
        EXPECT_EQ(def.Index, c.Index);
        EXPECT_EQ(def.FieldID, c.ID);
        EXPECT_EQ(def.Name, c.Caption);
        EXPECT_EQ(def.FieldType, c.Type) << c.ID;
        EXPECT_EQ(def.UnitCategory, c.Category) << c.ID;
        EXPECT_EQ(def.ValueUnit, c.Unit) << c.ID;
        // The ID is looked up in upper case, "USER" for "user", and must still give the same
        // index, so the lookup may not depend on case.
        EXPECT_EQ(c.Catalogue->GetFieldIndexByID(QString::fromLatin1(c.ID).toUpper()), c.Index) << c.ID;
        EXPECT_EQ(c.Catalogue->GetFieldID(c.Index), c.ID);
    }

    // The same id means different fields in different lists.
    EXPECT_EQ(users.GetFieldIndexByID("cpu"), 8);
    EXPECT_EQ(processes.GetFieldIndexByID("cpu"), 6);
    EXPECT_EQ(servers.GetFieldIndexByID("cpu"), 1);
    EXPECT_EQ(processes.GetFieldIndexByID("MEMPCT"), 9);
    EXPECT_EQ(servers.GetFieldIndexByID("pid"), -1);
    EXPECT_EQ(servers.GetFieldIndexByID(""), -1);

    // Outside the range: an empty definition, a string type, no text.
    const TFilterFieldDef none = users.GetFieldDef(33);
    // Index 0 is also the first real field, so an empty definition is recognised by its empty
    // FieldID and not by its index.
    EXPECT_EQ(none.Index, 0);
    EXPECT_TRUE(none.FieldID.isEmpty());
    EXPECT_EQ(users.GetFieldType(33), FT::ftString);
    EXPECT_FALSE(users.IsValidField(-1));
    TFilterCondition c;
    c.Field = 33;
    c.Value = "x";
    EXPECT_EQ(users.GetConditionDisplayText(c), "");
    // The condition sets no unit of its own, so the "MB" in the text comes from the catalogue's
    // definition of field 9.
    c.Field = 9;
    c.FieldType = FT::ftInteger;
    c.Operator = TFilterOperator::foGreaterThan;
    c.Value = "500";
    EXPECT_EQ(users.GetConditionDisplayText(c), "Memory usage > 500 MB");
    EXPECT_EQ(processes.GetQuickSearchHint(), "Filter by name, user, server, PID...");
}

TEST(FilterFieldsTest, DefaultUnitsFollowTheDisplayFormats)
{
    const TProcessFilterFieldsProvider processes;
    const TGeneralOptions saved = GeneralManager().GetOptions();
    struct TCase
    {
        TDisplayFormatPreset Size;
        TDisplayFormatPreset Speed;
        TSpeedUnit Unit;
        const char* SizeUnit;
        const char* SpeedText;
    };
    using P = TDisplayFormatPreset;
    // The same preset may give different units for the two categories: dfpBytes means "KB" for a
    // size but "B/s" for a speed. TSpeedUnit then picks between forms such as "Mbps" and "MB/s".
    const TCase cases[] = {
        {P::dfpKBytes, P::dfpAutoKMG_1, TSpeedUnit::suBits, "KB", "Mbps"},
        {P::dfpAutoKMGT_0, P::dfpAutoKMGT_1, TSpeedUnit::suBits, "GB", "Gbps"},
        {P::dfpAutoKM_1, P::dfpBytes, TSpeedUnit::suBytes, "MB", "B/s"},
        {P::dfpAutoKMG_2, P::dfpKBytes, TSpeedUnit::suBytes, "MB", "KB/s"},
        {P::dfpBytes, P::dfpAutoKM_0, TSpeedUnit::suBytes, "KB", "MB/s"},
    };
    for (const TCase& c : cases)
    {
        // Each case starts from the saved options, so nothing set by the case before it carries
        // over.
        TGeneralOptions options = saved;
        options.SizeFormat = c.Size;
        options.SpeedFormat = c.Speed;
        options.SpeedUnit = c.Unit;
        GeneralManager().ApplyOptions(options);
        EXPECT_EQ(processes.GetDefaultUnitForCategory(C::fucSize), c.SizeUnit);
        EXPECT_EQ(processes.GetDefaultUnitForCategory(C::fucSpeed), c.SpeedText);
    }
    GeneralManager().ApplyOptions(saved);
    // Time and unitless fields do not follow the formats, so these hold whatever the restored
    // options are.
    EXPECT_EQ(processes.GetDefaultUnitForCategory(C::fucTime), "sec");
    EXPECT_EQ(processes.GetDefaultUnitForCategory(C::fucNone), "");
}
} // namespace
