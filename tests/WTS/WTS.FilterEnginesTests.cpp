/*
 * Exercises the three filter engines, which decide whether a live session, process or server
 * satisfies a filter condition, and the binding that joins an engine to a list model. The tests
 * fill live lists with hand-made data, fetch the resulting entity and compare the engine's answer
 * with a table of expected ones. Conditions name their field by its index in a catalogue, so one
 * check pairs catalogues with getters and another runs an engine on a reordered catalogue. The
 * last test goes through stored settings instead, and looks at which rows the model still shows.
 */
#include <gtest/gtest.h>

#include <iterator>

#include "Common.DateTime.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"
#include "WTS.Filter.Fields.Process.h"
#include "WTS.Filter.Fields.Server.h"
#include "WTS.Filter.Fields.User.h"
#include "WTS.FilterEngines.h"
#include "WTS.LiveLists.h"

namespace FilterEnginesTest
{
// Builds a condition the way the tables below need it. PrepareCachedValues comes last, after the
// type, operator, value and unit are all set, so that nothing it prepares can be based on a
// half-filled condition. An omitted unit stays an empty string, as in the rows that compare
// 1572864 bytes with a plain "2".
TFilterCondition Condition(int field, TFilterFieldType type, TFilterOperator op, const QString& value,
                           const QString& unit = QString())
{
    TFilterCondition condition;
    condition.Field = field;
    condition.FieldType = type;
    condition.Operator = op;
    condition.Value = value;
    condition.ValueUnit = unit;
    condition.PrepareCachedValues();
    return condition;
}

// One row of a test table. Name is streamed into the failure message, because all rows share one
// EXPECT in a loop and the line alone would not tell which of them failed.
struct TCase
{
    const char* Name;
    TFilterCondition Condition;
    bool Expected;
};

// The process catalogue with its rows in another order and a row the engine has no getter for: what a
// catalogue looks like after a row was inserted into or moved within its table.
class TMovedProcessFields : public TWTSFilterFieldsProviderBase
{
public:
    // The base receives the first and last valid index, here 0 and 4 for five rows. Build is
    // called from this body because Rows is virtual, and a virtual call made while the base is
    // still being constructed would not reach the override in this class.
    TMovedProcessFields() : TWTSFilterFieldsProviderBase(0, int(std::size(MovedRows)) - 1) { Build(); }
    TFilterType GetFilterType() const override { return TFilterType::ftProcess; }

protected:
    const TFieldRow* Rows(int& count) const override
    {
        count = int(std::size(MovedRows));
        return MovedRows;
    }

private:
    // A row's position is its field index: memory 0, priority 1, cpu 2, name 3, pid 4. The
    // conditions and Find calls of the moved-rows test use these numbers, so reordering the table
    // means changing them as well.
    static constexpr TFieldRow MovedRows[] = {
        {"memory", TFilterFieldType::ftInteger, TFilterUnitCategory::fucSize, "Working set", "MB"},
        {"priority", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, "Priority", ""},
        {"cpu", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "CPU usage", "%"},
        {"name", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, "Process name", ""},
        {"pid", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, "Process ID", ""},
    };
};

// Each field of the catalogue has a getter of its test type whose value comes in the field's display unit
// (size, time and speed fields; the others are compared as typed), and each getter names a field.
template <class TEntity>
void ExpectGettersCoverCatalogue(const TFilterFieldGetters<TEntity>& getters, const TFilterEngineBase<TEntity>& engine,
                                 const IFilterFieldsProvider& catalogue)
{
    // This direction catches a getter whose ID has no row in the catalogue; the loop after it
    // catches a row that has no getter.
    for (const auto& entry : getters.Entries())
        EXPECT_GE(catalogue.GetFieldIndexByID(QString::fromLatin1(entry.ID)), 0) << entry.ID;
    for (int index = catalogue.GetFirstFieldIndex(); index <= catalogue.GetLastFieldIndex(); ++index)
    {
        const TFilterFieldDef field = catalogue.GetFieldDef(index);
        const TFilterFieldAccess<TEntity>* access = engine.Fields().Find(index);
        // Fatal, unlike the other checks, because access is dereferenced right after it. It leaves
        // only this helper, so the remaining fields of this catalogue go unchecked while the
        // caller carries on with the next one.
        ASSERT_NE(access, nullptr) << field.FieldID.toStdString();
        EXPECT_EQ(access->Test, field.FieldType) << field.FieldID.toStdString();
        // A field without a unit category can still show a unit, as cpu does with "%" in the table
        // above, but its getter is expected to report an empty one.
        const QString unit = field.UnitCategory == TFilterUnitCategory::fucNone ? QString() : field.ValueUnit;
        EXPECT_EQ(access->NativeUnit, unit) << field.FieldID.toStdString();
    }
}

// Puts a manual clock in place for the lifetime of the object and restores the previous one
// afterwards, so a test cannot leave its clock to the next. Tests declare it first, which makes it
// the last local to be destroyed.
class TClock
{
public:
    TClock() : FClock(std::make_shared<TManualClock>()), FPrevious(SetClock(FClock)) {}
    ~TClock() { SetClock(FPrevious); }

private:
    // Must stay declared before FPrevious: members are initialised in declaration order, and the
    // initialiser of FPrevious passes FClock to SetClock.
    std::shared_ptr<TManualClock> FClock;
    std::shared_ptr<IClock> FPrevious;
};
} // namespace FilterEnginesTest

using namespace FilterEnginesTest;
using FT = TFilterFieldType;
using FO = TFilterOperator;

TEST(FilterEngines, SessionConditionsReadTheirFields)
{
    TClock clock;
    TWTSLiveLists lists;
    TWTServer* server = lists.AddServer("RDSH01", QString());
    TWTSUserData d;
    d.SessionId = 3;
    d.UserName = "anna";
    d.DomainName = "HALDEN";
    d.State = WTSActive;
    d.StateStr = "Aktiv";
    d.SessionFlags = 0;      // locked
    d.MemoryUsage = 1572864; // 1.5 MB: rounds half to even, to 2
    // Times are counted in days, so 90000 ms is divided by the milliseconds of a day. The idle
    // rows below depend on this: 90 matches in seconds, and "more than 1 min" holds because 90 s
    // exceeds 60 s.
    d.LastInputTime = Now() - 90000 / MSecsPerDay;
    TWTSUserMap map{{3, d}};
    server->UserList()->UpdateListFromData(&map);
    const TWTSUser& user = *server->UserList()->FindById(3);

    TUserFilterEngine engine;
    // The numbers are indexes into the session catalogue. State is expected to match by its
    // English name as well as by the reported text, and the lock field both as a flag and as a
    // text. Index 99 has no field, and such a condition lets the row pass instead of hiding it.
    const TCase cases[] = {
        {"user", Condition(0, FT::ftString, FO::foEquals, "ANNA"), true},
        {"session id", Condition(2, FT::ftInteger, FO::foEquals, "3"), true},
        {"English state name", Condition(4, FT::ftString, FO::foEquals, "Active"), true},
        {"reported state text", Condition(4, FT::ftString, FO::foEquals, "Aktiv"), true},
        {"server", Condition(5, FT::ftString, FO::foBeginsWith, "rdsh"), true},
        {"memory in MB, half to even", Condition(9, FT::ftInteger, FO::foEquals, "2"), true},
        {"idle seconds", Condition(12, FT::ftInteger, FO::foEquals, "90"), true},
        {"idle in minutes", Condition(12, FT::ftInteger, FO::foGreaterThan, "1", "min"), true},
        {"locked as a flag", Condition(32, FT::ftBoolean, FO::foEquals, "true"), true},
        {"locked as a text", Condition(32, FT::ftString, FO::foEquals, "Locked"), true},
        {"other user", Condition(0, FT::ftString, FO::foEquals, "bert"), false},
        {"index outside the table", Condition(99, FT::ftString, FO::foEquals, "x"), true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(engine.MatchesCondition(user, c.Condition), c.Expected) << c.Name;
}

// Covers values that differ from the raw data: process 0 is matched by its display name although
// its stored name is "Idle", and 12.5 s of CPU time has to equal 12 as an integer.
TEST(FilterEngines, ProcessAndServerConditions)
{
    TClock clock;
    TWTSLiveLists lists;
    TWTServer* server = lists.AddServer("RDSH01", QString());
    TWTSProcessData p;
    p.ProcessId = 0;
    p.ProcessName = "Idle";
    p.CPUTime = 125000000; // 12.5 s
    p.PagefileUsage = 3 * 1048576;
    TWTSProcessMap processes{{0, p}};
    server->ProcessList()->UpdateListFromData(&processes);
    TWTSServerData data;
    data.MemoryAvailable = 512ull * 1048576;
    data.SystemUptime = 7200;
    // The snapshot is given only server data. The "processes" row still expects 1, which is the
    // single process loaded into the list above.
    TWTSServerSnapshot snapshot;
    snapshot.Sequence = 1;
    snapshot.Status = TRetrieveStatus::rsAllSucceeded;
    snapshot.ServerData = data;
    server->ApplyUpdateData(snapshot);
    const TWTSProcess& process = *server->ProcessList()->FindById(0);

    TProcessFilterEngine processes_;
    const TCase processCases[] = {
        {"display name", Condition(0, FT::ftString, FO::foEquals, "System idle process"), true},
        {"server", Condition(2, FT::ftString, FO::foEquals, "RDSH01"), true},
        {"whole CPU seconds", Condition(7, FT::ftInteger, FO::foEquals, "12"), true},
        {"pagefile MB", Condition(11, FT::ftInteger, FO::foEquals, "3"), true},
        {"threads", Condition(13, FT::ftInteger, FO::foGreaterThan, "0"), false},
    };
    for (const TCase& c : processCases)
        EXPECT_EQ(processes_.MatchesCondition(process, c.Condition), c.Expected) << c.Name;

    TServerFilterEngine servers;
    // Uptime is set in seconds and compared in hours: 7200 / 3600 is exactly 2, so equality on a
    // double is dependable here.
    const TCase serverCases[] = {
        {"name", Condition(0, FT::ftString, FO::foContains, "dsh"), true},
        {"available MB", Condition(4, FT::ftInteger, FO::foEquals, "512"), true},
        {"processes", Condition(5, FT::ftInteger, FO::foEquals, "1"), true},
        {"uptime in hours", Condition(18, FT::ftDouble, FO::foEquals, "2", "hr"), true},
        {"users", Condition(6, FT::ftInteger, FO::foGreaterThan, "0"), false},
    };
    for (const TCase& c : serverCases)
        EXPECT_EQ(servers.MatchesCondition(*server, c.Condition), c.Expected) << c.Name;
}

TEST(FilterEngines, EveryCatalogueFieldReadsItsOwnValue)
{
    const TUserFilterFieldsProvider users;
    const TProcessFilterFieldsProvider processes;
    const TServerFilterFieldsProvider servers;
    // The temporary engine lives until the end of the full expression, so the reference the helper
    // takes stays valid throughout the call.
    ExpectGettersCoverCatalogue(UserFilterFieldGetters(), TUserFilterEngine(), users);
    ExpectGettersCoverCatalogue(ProcessFilterFieldGetters(), TProcessFilterEngine(), processes);
    ExpectGettersCoverCatalogue(ServerFilterFieldGetters(), TServerFilterEngine(), servers);
}

TEST(FilterEngines, GettersFollowTheirFieldsWhenCatalogueRowsMove)
{
    TClock clock;
    TWTSLiveLists lists;
    TWTServer* server = lists.AddServer("RDSH01", QString());
    TWTSProcessData p;
    p.ProcessId = 4711;
    p.ProcessName = "winword.exe";
    p.CPUUsage = 42;
    p.MemoryUsage = 300ull * 1048576;
    TWTSProcessMap map{{p.ProcessId, p}};
    server->ProcessList()->UpdateListFromData(&map);
    const TWTSProcess& process = *server->ProcessList()->FindById(p.ProcessId);

    // Declared before the engine that is built on it, so it is also destroyed after it.
    const TMovedProcessFields moved;
    const TProcessFilterEngine engine(moved);
    // Both memory rows read index 0: 300 MB equals "300" in MB and lies below 1 GB. Index 1 is the
    // row without a getter, so its condition passes whatever value it asks for. The last row would
    // wrongly match if index 4 delivered the memory figure instead of the process ID.
    const TCase cases[] = {
        {"memory moved to the front", Condition(0, FT::ftInteger, FO::foEquals, "300", "MB"), true},
        {"memory in GB", Condition(0, FT::ftInteger, FO::foLessThan, "1", "GB"), true},
        {"a field without a getter matches", Condition(1, FT::ftInteger, FO::foEquals, "7"), true},
        {"cpu after the inserted row", Condition(2, FT::ftDouble, FO::foEquals, "42"), true},
        {"cpu, another value", Condition(2, FT::ftDouble, FO::foGreaterThan, "50"), false},
        {"name", Condition(3, FT::ftString, FO::foEquals, "WINWORD.EXE"), true},
        {"pid", Condition(4, FT::ftInteger, FO::foEquals, "4711"), true},
        {"pid, another value", Condition(4, FT::ftInteger, FO::foEquals, "300"), false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(engine.MatchesCondition(process, c.Condition), c.Expected) << c.Name;
    // Find gives null in two cases: index 1 exists but has no getter, and index 5 lies just past
    // the last row.
    EXPECT_EQ(engine.Fields().Find(1), nullptr);
    EXPECT_EQ(engine.Fields().Find(5), nullptr);
}

TEST(EngineFilterBinding, ConditionsGoThroughTheEngineAndTheQuickSearchThroughTheModel)
{
    TClock clock;
    TMemIniFile ini;
    auto storage = std::make_shared<TIniSettingsStorage>(&ini);
    SettingsManager().Initialize(storage);
    TWTSLiveLists lists;
    TWTSProcessMap map;
    const char* const names[] = {"notepad.exe", "chrome.exe", "notes.exe", "word.exe"};
    // CPU usage becomes 0, 10, 20 and 30 in the order of the names, so a limit of 15 separates
    // notes.exe and word.exe from the other two.
    for (uint32_t i = 0; i < 4; ++i)
    {
        TWTSProcessData d;
        d.ProcessId = 100 + i;
        d.ProcessName = names[i];
        d.CPUUsage = 10.0 * i;
        map[d.ProcessId] = d;
    }
    lists.AddServer("RDSH01", QString())->ProcessList()->UpdateListFromData(&map);
    TLiveListModel* model = lists.ProcessesModel();
    TEngineFilterBinding<TWTSProcess> binding(std::make_shared<TProcessFilterEngine>(), model);
    // Apply takes no arguments, so the filter reaches the binding through the settings: the
    // options have to be saved before it is called. Starting from defaults keeps one step's filter
    // from leaking into the next.
    const auto store = [&](const QString& quickSearch, const QList<TFilterCondition>& conditions)
    {
        TFilterOptionsBase options;
        options.SetDefaults();
        options.QuickSearch = quickSearch;
        options.CurrentQuery.Conditions = conditions;
        options.SaveToStorage(*storage, QStringLiteral("ProcessFilter"), QStringLiteral("Defaults"));
        binding.Apply();
    };
    // Lists the names the model currently exposes, sorted so that the expectations do not depend
    // on row order. No visible rows give an empty string.
    const auto shown = [&]
    {
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row)
            names.append(static_cast<const TWTSProcess*>(model->EntityAt(row))->Data().ProcessName);
        names.sort();
        return names.join(u',');
    };

    store("NOTE", {});
    EXPECT_EQ(model->QuickSearch(), "NOTE") << "the model runs the stored quick search";
    EXPECT_EQ(shown(), "notepad.exe,notes.exe");
    // Passes notes.exe (20) and word.exe (30). Together with "NOTE", which finds notepad.exe and
    // notes.exe, only notes.exe is left.
    const TFilterCondition busy = Condition(6, FT::ftDouble, FO::foGreaterThan, "15");
    store("NOTE", {busy});
    EXPECT_EQ(shown(), "notes.exe") << "a changed condition asks every row again";
    store("", {busy});
    EXPECT_EQ(shown(), "notes.exe,word.exe") << "a shorter search shows the rows the conditions pass";
    // The conditions are emptied as well, so only the quick search can be what hides the rows.
    store("notes\nword", {});
    EXPECT_EQ(shown(), "") << "a line feed never matches across two searched values";
    // The storage holds a pointer to the local ini, so it is detached from the settings manager
    // before ini goes out of scope.
    SettingsManager().Initialize(nullptr);
}
