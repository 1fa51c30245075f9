/*
 * Checks how filter conditions and queries decide about rows, from one condition up to the filter
 * kept in the settings. The engine can judge a condition as given, with prepared values, or inside
 * a compiled query, and the tests demand the same answer from each way, first for a fixed table
 * and then for random queries. The number of field reads in a row shows where an evaluation
 * stopped. The tests with stored filters go through the global settings manager, which has to be
 * given a storage first and is detached again afterwards.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <random>

#include "FilterTestEntity.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"
#include "TestSupport.h"

namespace
{
using namespace FilterTests;
using O = TFilterOperator;
using FT = TFilterFieldType;

// One row of the evaluation table: a condition against a value, through the engine's field table.
struct TEvalCase
{
    // Printed when a check fails, as the rows of the table share one set of checks.
    const char* Name;
    TFilterCondition Condition;
    TTestRow Row;
    bool Expected;
};

// The name is read as UTF-8, so the umlauts in the table arrive intact. Rate and the two state
// texts have no parameter here and are set on the row where a test needs them.
TTestRow Row(int64_t memoryMB = 0, double cpu = 0, const char* name = "", int64_t idleSec = 0, bool locked = false)
{
    TTestRow r;
    r.MemoryMB = memoryMB;
    r.Cpu = cpu;
    r.Name = QString::fromUtf8(name);
    r.IdleSec = idleSec;
    r.Locked = locked;
    return r;
}

TEST(FilterEngineTest, EvaluationTable)
{
    // Fixes field and type, so that a table row shows just what varies. The upper bound comes last
    // because it matters for "between" alone.
    const auto mem = [](O op, const char* v, const char* unit = "", const char* max = "")
    { return MakeCondition(tfMemory, FT::ftInteger, op, v, unit, max); };
    const auto name = [](O op, const char* v) { return MakeCondition(tfName, FT::ftString, op, v); };
    // The empty text in the middle is the unit; without it the upper bound would be taken for one.
    const auto cpu = [](O op, const char* v, const char* max = "")
    { return MakeCondition(tfCpu, FT::ftDouble, op, v, "", max); };
    // A bound is converted to the field's unit before comparing: 5 min is 300 s, so 360 s lies
    // outside "5 to 5 min". Between 1.5 and 3 accepts 1, because the tolerance of half a unit
    // lowers the bound to 1.0, while 0 stays outside. Conditions that cannot be judged, such as an
    // unknown field, an empty value or an operator that does not suit the type, let the row pass.
    const TEvalCase cases[] = {
        // Converted bounds: 1.5 GB is 1536 MB.
        {"1536 MB > 1.5 GB", mem(O::foGreaterThan, "1.5", "GB"), Row(1536), false},
        {"1537 MB > 1.5 GB", mem(O::foGreaterThan, "1.5", "GB"), Row(1537), true},
        {"1536 MB = 1.5 GB", mem(O::foEquals, "1.5", "GB"), Row(1536), true},
        {"1537 MB = 1.5 GB", mem(O::foEquals, "1.5", "GB"), Row(1537), false},
        {"1,5 GB with a comma", mem(O::foGreaterThan, "1,5", "gb"), Row(1537), true},
        {"2048 MB < 2 GB", mem(O::foLessThan, "2", "GB"), Row(2048), false},
        // A fractional bound on an integer field compares as a float, also without a unit.
        {"1 MB > 1.5 MB", mem(O::foGreaterThan, "1.5", "MB"), Row(1), false},
        {"2 MB > 1.5 MB", mem(O::foGreaterThan, "1.5", ""), Row(2), true},
        {"1 MB between 1.5 and 3", mem(O::foBetween, "1.5", "", "3"), Row(1), true}, // half-unit tolerance
        {"0 MB between 1.5 and 3", mem(O::foBetween, "1.5", "", "3"), Row(0), false},
        // Integer path.
        {"500 MB > 500", mem(O::foGreaterThan, "500"), Row(500), false},
        {"500 MB <> 500", mem(O::foNotEquals, "500"), Row(500), false},
        {"7 between 5 and 7", mem(O::foBetween, "5", "", "7"), Row(7), true},
        {"8 between 5 and 7", mem(O::foBetween, "5", "", "7"), Row(8), false},
        {"text bound reads as 0", mem(O::foGreaterThan, "abc"), Row(1), true},
        {"unknown operator on a number", mem(O::foContains, "5"), Row(1), true},
        {"empty value matches", mem(O::foEquals, ""), Row(9), true},
        // Idle seconds with minutes: between 5 and 5 min is 300 s.
        {"300 s between 5 and 5 min", MakeCondition(tfIdle, FT::ftInteger, O::foBetween, "5", "min", "5"),
         Row(0, 0, "", 300), true},
        {"360 s between 5 and 5 min", MakeCondition(tfIdle, FT::ftInteger, O::foBetween, "5", "min", "5"),
         Row(0, 0, "", 360), false},
        // Floats compare with a relative tolerance; between is inclusive.
        {"50 > 50", cpu(O::foGreaterThan, "50"), Row(0, 50), false},
        {"50.0000000000001 = 50", cpu(O::foEquals, "50"), Row(0, 50.0000000000001), true},
        {"49.9 < 50", cpu(O::foLessThan, "50"), Row(0, 49.9), true},
        {"10 between 10 and 20", cpu(O::foBetween, "10", "20"), Row(0, 10), true},
        {"20.5 between 10 and 20", cpu(O::foBetween, "10", "20"), Row(0, 20.5), false},
        {"speed in Mbps", MakeCondition(tfRate, FT::ftDouble, O::foGreaterThan, "1", "Mbps"),
         []
         {
             // Row has no parameter for the rate, so a lambda called on the spot builds this row.
             TTestRow r;
             // 1 Mbps is 1000000 bits or 125000 bytes a second, so this rate lies just above the
             // bound.
             r.Rate = 125001;
             return r;
         }(),
         true},
        // Texts: ASCII-only case for equals, every letter's case for contains.
        {"abc equals ABC", name(O::foEquals, "abc"), Row(0, 0, "ABC"), true},
        {"equals folds ASCII only", name(O::foEquals, "ärger"), Row(0, 0, "ÄRGER"), false},
        {"contains folds every letter", name(O::foContains, "ärg"), Row(0, 0, "ÄRGER"), true},
        {"excludes", name(O::foExcludes, "SVC"), Row(0, 0, "svchost"), false},
        {"begins with", name(O::foBeginsWith, "SVC"), Row(0, 0, "svchost"), true},
        {"ends with", name(O::foEndsWith, "HOST"), Row(0, 0, "svchost"), true},
        {"not equals", name(O::foNotEquals, "SVCHOST"), Row(0, 0, "svchost"), false},
        {"greater than on text", name(O::foGreaterThan, "x"), Row(0, 0, "a"), true},
        // Flags: any text but "true" stands for false.
        {"TRUE equals set flag", MakeCondition(tfLocked, FT::ftBoolean, O::foEquals, "TRUE"), Row(0, 0, "", 0, true),
         true},
        {"yes equals a clear flag", MakeCondition(tfLocked, FT::ftBoolean, O::foEquals, "yes"), Row(0, 0, "", 0, false),
         true},
        {"true not equals set flag", MakeCondition(tfLocked, FT::ftBoolean, O::foNotEquals, "true"),
         Row(0, 0, "", 0, true), false},
        // A flag field tested by a text condition reads its column text.
        {"flag field as text", MakeCondition(tfLocked, FT::ftString, O::foContains, "lock"), Row(0, 0, "", 0, true),
         true},
        // Unknown field indexes match.
        {"unknown field", MakeCondition(99, FT::ftInteger, O::foEquals, "5"), Row(), true},
    };

    TTestEngine engine;
    for (const TEvalCase& c : cases)
    {
        // The condition is used as given first, before any values have been prepared.
        EXPECT_EQ(engine.MatchesCondition(c.Row, c.Condition), c.Expected) << c.Name;
        // The prepared form and the compiled query decide the same.
        TFilterCondition prepared = c.Condition;
        // Works on a copy, so the case itself stays unprepared for the compiled check below.
        prepared.PrepareCachedValues();
        EXPECT_EQ(engine.MatchesCondition(c.Row, prepared), c.Expected) << c.Name << " (prepared)";
        TCompiledFilterQuery<TTestRow> compiled;
        compiled.Compile(QueryOf(TFilterLogicalOperator::flAnd, {c.Condition}), engine.Fields());
        // A query leaves out empty conditions and accepts every row when none remain, so an empty
        // condition has to pass here whatever the table expects of it.
        EXPECT_EQ(compiled.Matches(c.Row), c.Expected || c.Condition.IsEmpty()) << c.Name << " (compiled)";
    }
}

TEST(FilterEngineTest, StateMatchesEitherOfItsTwoTexts)
{
    TTestEngine engine;
    TTestRow row;
    // The row carries its state twice, and a match with one of the two texts is enough; "Active"
    // equals neither and fails.
    row.State = "Disconnected";
    row.StateText = "Getrennt";
    EXPECT_TRUE(engine.MatchesCondition(row, MakeCondition(tfState, FT::ftString, O::foEquals, "disconnected")));
    EXPECT_TRUE(engine.MatchesCondition(row, MakeCondition(tfState, FT::ftString, O::foEquals, "getrennt")));
    EXPECT_FALSE(engine.MatchesCondition(row, MakeCondition(tfState, FT::ftString, O::foEquals, "Active")));
}

TEST(FilterEngineTest, AndOrShortCircuitAndInactiveConditions)
{
    TTestEngine engine;
    const TFilterCondition fails = MakeCondition(tfMemory, FT::ftInteger, O::foGreaterThan, "100");
    const TFilterCondition passes = MakeCondition(tfCpu, FT::ftDouble, O::foGreaterThan, "10");
    // Memory 50 is not above 100 and CPU 20 is above 10, which makes the two conditions do what
    // their names say.
    TTestRow row = Row(50, 20);

    // The counter adds up over all evaluations, so it is set back before each one that is
    // measured.
    row.Reads = 0;
    EXPECT_FALSE(engine.MatchesQuery(row, QueryOf(TFilterLogicalOperator::flAnd, {fails, passes})));
    EXPECT_EQ(row.Reads, 1); // the second condition never ran

    row.Reads = 0;
    EXPECT_TRUE(engine.MatchesQuery(row, QueryOf(TFilterLogicalOperator::flOr, {passes, fails})));
    EXPECT_EQ(row.Reads, 1);
    // A failing first condition must not end an "or"; the second one decides.
    EXPECT_TRUE(engine.MatchesQuery(row, QueryOf(TFilterLogicalOperator::flOr, {fails, passes})));

    // Both would fail if they counted. The disabled one and the one without a value are skipped,
    // and with nothing left to test the row passes under "and" as well as under "or".
    TFilterCondition disabled = fails;
    disabled.Enabled = false;
    TFilterCondition empty = fails;
    empty.Value.clear();
    EXPECT_TRUE(engine.MatchesQuery(row, QueryOf(TFilterLogicalOperator::flAnd, {disabled, empty})));
    EXPECT_TRUE(engine.MatchesQuery(row, QueryOf(TFilterLogicalOperator::flOr, {disabled, empty})));
    EXPECT_TRUE(engine.MatchesQuery(row, TFilterQuery()));

    // The compiled form stops at the same places.
    for (const auto op : {TFilterLogicalOperator::flAnd, TFilterLogicalOperator::flOr})
    {
        TCompiledFilterQuery<TTestRow> compiled;
        compiled.Compile(QueryOf(op, {fails, passes}), engine.Fields());
        row.Reads = 0;
        EXPECT_EQ(compiled.Matches(row), op == TFilterLogicalOperator::flOr);
        // The failing condition comes first: "and" is decided after one read, while "or" has to go
        // on to the second.
        EXPECT_EQ(row.Reads, op == TFilterLogicalOperator::flOr ? 2 : 1);
    }
}

TEST(FilterEngineTest, CompiledAndConditionByConditionAgreeOnRandomQueries)
{
    TTestEngine engine;
    const uint32_t seed = TestSupport::RandomSeed(42);
    // Adds the seed to the message of a failure, so that the run can be repeated with it.
    SCOPED_TRACE(TestSupport::SeedTrace(seed));
    std::mt19937 random(seed);
    // Mixes empty, fractional, negative and exponent numbers, a decimal comma and plain words, so
    // that the parsing has to agree as well as the comparing.
    const char* values[] = {"", "0", "1", "1.5", "2,5", "50", "-3", "abc", "svc", "true", "1e3"};
    const char* units[] = {"", "MB", "GB", "B", "min", "ms", "Kbps"};
    std::vector<TTestRow> rows;
    for (int i = 0; i < 40; ++i)
    {
        // Memory runs up to 2999 MB and so lies on both sides of 1 GB, and the CPU value has one
        // decimal. Names alternate, and every third row is locked.
        TTestRow r = Row(int64_t(random() % 3000), double(random() % 1000) / 10, i % 2 ? "svchost.exe" : "Explorer.EXE",
                         int64_t(random() % 900), i % 3 == 0);
        r.Rate = double(random() % 300000);
        rows.push_back(r);
    }
    for (int q = 0; q < 300; ++q)
    {
        TFilterQuery query;
        query.LogicalOperator = random() % 2 ? TFilterLogicalOperator::flOr : TFilterLogicalOperator::flAnd;
        // Draws 0 to 3 conditions; with 0 the empty query is tested too.
        for (int n = int(random() % 4); n > 0; --n)
        {
            // Field and type are drawn independently, so text conditions on numbers and the
            // reverse occur. The remainders limit what is drawn: a field, type or operator
            // numbered beyond them stays untested until they are raised.
            TFilterCondition c = MakeCondition(int32_t(random() % 9), FT(random() % 4), O(random() % 9),
                                               values[random() % std::size(values)], units[random() % std::size(units)],
                                               values[random() % std::size(values)]);
            // About one condition in five is switched off.
            c.Enabled = random() % 5 != 0;
            query.AddCondition(c);
        }
        // Compiled once and then used for all 40 rows, so state left behind by one row would show
        // up in the next.
        TCompiledFilterQuery<TTestRow> compiled;
        compiled.Compile(query, engine.Fields());
        // Stops at the first difference and prints the query, since one fault would otherwise
        // repeat over many of the 12000 comparisons.
        for (const TTestRow& r : rows)
            ASSERT_EQ(compiled.Matches(r), engine.MatchesQuery(r, query))
                << FilterQueryToJSON(query).toStdString() << " memory " << r.MemoryMB;
    }
}

// Gives each test an ini file of its own behind the global settings manager. GoogleTest builds a
// new fixture for every test, so no stored filter is carried over.
class FilterEngineSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FStorage = std::make_shared<TIniSettingsStorage>(FDir.filePath("options.ini"));
        SettingsManager().Initialize(FStorage);
    }
    // Runs before the fields are destroyed, so the manager lets go of the storage while the
    // directory still exists.
    void TearDown() override { SettingsManager().Initialize(nullptr); }

    // Writes to the storage and tells no engine about it, so an engine that has already read its
    // filter keeps the old one until its cache is invalidated.
    void StoreFilter(const TFilterQuery& query, const QString& quickSearch)
    {
        TFilterOptionsBase options;
        options.CurrentQuery = query;
        options.QuickSearch = quickSearch;
        // These two names have to be the ones the test engine reads from; otherwise the stored
        // filter would not be found.
        options.SaveToStorage(*FStorage, "TestFilter", "Defaults");
    }

    // Declared before the storage and so destroyed after it, which keeps the directory in place as
    // long as the file may be in use.
    QTemporaryDir FDir;
    std::shared_ptr<TIniSettingsStorage> FStorage;
};

TEST_F(FilterEngineSettingsTest, ReadsTheStoredFilterOncePerApplication)
{
    TTestEngine engine;
    TTestRow big = Row(2000, 0, "Explorer.EXE");
    TTestRow small = Row(10, 0, "svchost.exe");
    // Called after the name is set and before the quick search further down looks at the rows.
    big.UpdateSearch();
    small.UpdateSearch();
    // Nothing is stored yet, so both rows pass, and this first call also fills the cache with the
    // empty filter.
    EXPECT_TRUE(engine.Matches(big));
    EXPECT_TRUE(engine.Matches(small));

    // 1 GB is 1024 MB, so the row with 2000 passes and the one with 10 does not.
    StoreFilter(
        QueryOf(TFilterLogicalOperator::flAnd, {MakeCondition(tfMemory, FT::ftInteger, O::foGreaterThan, "1", "GB")}),
        QString());
    EXPECT_TRUE(engine.Matches(small)); // cached until the list re-applies its filter
    // Drops the cached filter; the next call reads the stored one.
    engine.InvalidateCache();
    EXPECT_TRUE(engine.Matches(big));
    EXPECT_FALSE(engine.Matches(small));

    // The quick search narrows further, ignoring case.
    StoreFilter(TFilterQuery(), QStringLiteral("EXPLORER"));
    // The query stored along with the search text is empty, so the memory condition is gone and
    // the name alone decides between the rows.
    engine.InvalidateCache();
    // The text comes back in the case it was stored in, although matching ignores case.
    EXPECT_EQ(engine.GetActiveQuickSearch(), "EXPLORER");
    EXPECT_TRUE(engine.Matches(big));
    EXPECT_FALSE(engine.Matches(small));
}

TEST(FilterQuickSearchTest, LooksInsideEachTextNeverAcrossTwo)
{
    TQuickSearchText text;
    text.Assign({u"svchost.EXE", u"ÄRGER", u"4711"});
    EXPECT_TRUE(text.Contains(TFilterSearchText::From("exe")));
    // Case is ignored beyond ASCII here, as with the "contains" operator.
    EXPECT_TRUE(text.Contains(TFilterSearchText::From("ärg")));
    EXPECT_TRUE(text.Contains(TFilterSearchText::From("71")));
    // The first text ends in "exe" and the second is "ärger", so a search in texts simply joined
    // together would find this. The next check does the same for texts joined with a line feed.
    EXPECT_FALSE(text.Contains(TFilterSearchText::From("exeärger")));
    EXPECT_FALSE(text.Contains(TFilterSearchText::From("exe\närger")));
}
} // namespace
