// The filter engine over 100,000 process-like rows: a typical three-condition query and a quick search, each
// next to a naive version that formats every cell and compares texts, as a filter over display texts would.
// Targets: at least 5 million condition evaluations per second on one core; a quick search within 50 ms.
#include <benchmark/benchmark.h>

#include "Common.AsciiText.h"
#include "Filter.Engine.h"
#include "Settings.IniFile.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"

#include <QLocale>

#include <memory>
#include <random>
#include <vector>

namespace BenchFilterEngine
{
constexpr int RowCount = 100000;

// One synthetic row. Search holds the quick-search text prepared in Rows, so a search formats
// nothing per row.
struct TBenchProcess
{
    QString Name;
    QString User;
    QString Server;
    int64_t Pid = 0;
    int64_t SessionId = 0;
    int64_t MemoryBytes = 0;
    int64_t MemoryMB = 0; // kept with the bytes, as the entity keeps its filter values
    double Cpu = 0;
    int64_t Threads = 0;
    TQuickSearchText Search;
};

// The underlying type matches the int32_t field that Condition and NaiveCellText take, so the
// enumerators convert without a cast.
enum TBenchField : int32_t
{
    bfName,
    bfPid,
    bfServer,
    bfSession,
    bfUser,
    bfCpu,
    bfMemory,
    bfThreads,
};

class TBenchEngine : public TFilterEngineBase<TBenchProcess>
{
public:
    TBenchEngine() : TFilterEngineBase(QStringLiteral("ProcessFilter"), Table()) {}

    // Static because the constructor passes its result to the base class, before the object itself
    // exists.
    static TFilterFieldTable<TBenchProcess> Table()
    {
        TFilterFieldTable<TBenchProcess> t;
        // The text getters return views into the row's own strings, without a copy, so a view is
        // valid only as long as its row. The memory getter returns megabytes and is registered
        // with the unit "MB", against which a condition in GB has to be converted.
        t.Text(bfName, [](const TBenchProcess& p) { return QStringView(p.Name); })
            .Integer(bfPid, [](const TBenchProcess& p) { return p.Pid; })
            .Text(bfServer, [](const TBenchProcess& p) { return QStringView(p.Server); })
            .Integer(bfSession, [](const TBenchProcess& p) { return p.SessionId; })
            .Text(bfUser, [](const TBenchProcess& p) { return QStringView(p.User); })
            .Number(bfCpu, [](const TBenchProcess& p) { return p.Cpu; })
            .Integer(
                bfMemory, [](const TBenchProcess& p) { return p.MemoryMB; }, QStringLiteral("MB"))
            .Integer(bfThreads, [](const TBenchProcess& p) { return p.Threads; });
        return t;
    }

protected:
    bool MatchesQuickSearch(const TBenchProcess& p, const TFilterSearchText& search) const override
    {
        return p.Search.Contains(search);
    }
};

const std::vector<TBenchProcess>& Rows()
{
    // Built once, on the first call, and constant afterwards, so all the benchmarks read the same
    // rows.
    static const std::vector<TBenchProcess> rows = []
    {
        const char* names[] = {"svchost.exe", "explorer.exe", "chrome.exe", "OUTLOOK.EXE", "winword.exe",
                               "Teams.exe",   "rdpclip.exe",  "csrss.exe",  "dwm.exe",     "conhost.exe"};
        // The fixed seed repeats the same random sequence on every run, which keeps timings and
        // pass counts comparable.
        std::mt19937 random(7);
        std::vector<TBenchProcess> list(RowCount);
        for (int i = 0; i < RowCount; ++i)
        {
            TBenchProcess& p = list[size_t(i)];
            p.Name = QString::fromLatin1(names[random() % std::size(names)]);
            // Sessions run from 1 to 400 and the user name is made from the same number, so
            // "user3" finds user3, user30 to user39 and user300 to user399.
            p.SessionId = int64_t(1 + random() % 400);
            p.User = QStringLiteral("user%1").arg(p.SessionId);
            // 200 consecutive rows share a server: row 0 gives rds-000 and row 99,999 gives
            // rds-499. The search "rds-01" therefore finds rds-010 to rds-019, 2,000 rows.
            p.Server = QStringLiteral("rds-%1").arg(i / 200, 3, 10, QChar(u'0'));
            p.Pid = 4 + 4 * i;
            p.MemoryBytes = int64_t(random() % 4000) * 1048576 + int64_t(random() % 1048576);
            // Adding half a megabyte before the integer division rounds to the nearest: 1,572,864
            // bytes (1.5 MB) become 2, not 1.
            p.MemoryMB = (p.MemoryBytes + 524288) / 1048576;
            // Gives 0.0 to 99.9 in steps of 0.1, so about nine rows in ten lie below the query's
            // bound of 90.
            p.Cpu = double(random() % 1000) / 10;
            p.Threads = int64_t(random() % 120);
            // Must follow the assignments above, since it takes their values. These are the same
            // five fields that BM_QuickSearchNaive looks through; a field added to one belongs in
            // the other.
            p.Search.Assign({p.Name, p.User, p.Server, QString::number(p.Pid), QString::number(p.SessionId)});
        }
        return list;
    }();
    return rows;
}

TFilterCondition Condition(int32_t field, TFilterFieldType type, TFilterOperator op, const QString& value,
                           const QString& unit = {})
{
    TFilterCondition c;
    c.Field = field;
    c.FieldType = type;
    c.Operator = op;
    c.Value = value;
    c.ValueUnit = unit;
    return c;
}

// Memory above 0.25 GB, CPU below 90 % and a name containing "exe": the first two pass for most rows, so the
// third runs too.
TFilterQuery TypicalQuery()
{
    TFilterQuery q;
    // The bound is in GB while the column holds MB, so the unit conversion is part of what is
    // measured.
    q.AddCondition(Condition(bfMemory, TFilterFieldType::ftInteger, TFilterOperator::foGreaterThan, "0.25", "GB"));
    q.AddCondition(Condition(bfCpu, TFilterFieldType::ftDouble, TFilterOperator::foLessThan, "90"));
    // Upper case on purpose against mostly lower-case names: every name in Rows ends in "exe" in
    // one case or the other, so a match without regard to case drops no further row.
    q.AddCondition(Condition(bfName, TFilterFieldType::ftString, TFilterOperator::foContains, "EXE"));
    return q;
}

// The settings the engine reads: an in-memory "options.ini".
class TBenchSettings
{
public:
    TBenchSettings()
    {
        FStorage = std::make_shared<TIniSettingsStorage>(&FIni);
        SettingsManager().Initialize(FStorage);
    }
    // Runs before the members are destroyed, so the shared manager is given a null storage while
    // FIni still exists.
    ~TBenchSettings() { SettingsManager().Initialize(nullptr); }

    // Starts from fresh options on every call, so nothing of an earlier query or search text is
    // carried over. The name "ProcessFilter" is the one TBenchEngine passes to its base; the two
    // must stay equal.
    void Store(const TFilterQuery& query, const QString& quickSearch)
    {
        TFilterOptionsBase options;
        options.CurrentQuery = query;
        options.QuickSearch = quickSearch;
        options.SaveToStorage(*FStorage, QStringLiteral("ProcessFilter"), QStringLiteral("Defaults"));
    }

private:
    // Declared before FStorage, which holds a pointer to it: members are destroyed in reverse
    // order, so the storage is released first.
    TMemIniFile FIni;
    std::shared_ptr<TIniSettingsStorage> FStorage;
};

// How many condition tests one pass runs (AND stops at the first failing condition).
int64_t ConditionEvaluations(const TBenchEngine& engine, const TFilterQuery& query)
{
    int64_t count = 0;
    for (const TBenchProcess& p : Rows())
        for (const TFilterCondition& c : query.Conditions)
        {
            // Counted before the test, so the failing condition is included: a row that fails the
            // second condition adds 2, a row that passes all three adds 3.
            ++count;
            if (!engine.MatchesCondition(p, c))
                break;
        }
    return count;
}

// --- Naive versions: every cell formatted as shown, the condition's text parsed again for every row ---

QString NaiveCellText(const TBenchProcess& p, int32_t field)
{
    switch (field)
    {
    case bfName:
        return p.Name;
    case bfPid:
        return QString::number(p.Pid);
    case bfServer:
        return p.Server;
    case bfSession:
        return QString::number(p.SessionId);
    case bfUser:
        return p.User;
    case bfCpu:
        // The C locale writes a decimal point whatever the user's locale is. The space before the
        // unit is what NaiveMatches cuts at.
        return QLocale::c().toString(p.Cpu, 'f', 1) + QStringLiteral(" %");
    case bfMemory:
        // Works from the bytes with one decimal, so 1,572,864 bytes show as "1.5 MB" where
        // MemoryMB holds 2.
        return QLocale::c().toString(double(p.MemoryBytes) / 1048576, 'f', 1) + QStringLiteral(" MB");
    case bfThreads:
        return QString::number(p.Threads);
    }
    return {};
}

// Handles what TypicalQuery needs: a text condition is taken as "contains" whatever its operator,
// and a numeric operator other than greater or less is taken as equality.
bool NaiveMatches(const TBenchProcess& p, const TFilterCondition& c)
{
    const QString cell = NaiveCellText(p, c.Field);
    if (c.FieldType == TFilterFieldType::ftString)
        return cell.toLower().contains(c.Value.toLower());
    double cellValue = 0;
    double bound = 0;
    // Keeps the part before the first space: "37.5 %" gives "37.5", and a number without a unit
    // stays whole.
    TryParseFilterFloat(cell.section(u' ', 0, 0), cellValue);
    TryParseFilterFloat(c.Value, bound);
    // The target unit is fixed to MB, which fits because memory is the one column queried with a
    // unit.
    bound *= c.ValueUnit.isEmpty() ? 1 : GetUnitConversionFactor(c.ValueUnit, u"MB");
    switch (c.Operator)
    {
    case TFilterOperator::foGreaterThan:
        return cellValue > bound;
    case TFilterOperator::foLessThan:
        return cellValue < bound;
    default:
        return cellValue == bound;
    }
}

void BM_QueryEngine(benchmark::State& state)
{
    // Declared before the engine, so it is destroyed after it and the settings outlast their
    // reader.
    TBenchSettings settings;
    const TFilterQuery query = TypicalQuery();
    settings.Store(query, QString());
    TBenchEngine engine;
    // Counted ahead of the timed loop, which also builds the rows there rather than inside the
    // first measured pass.
    const int64_t evaluations = ConditionEvaluations(engine, query);
    int64_t passed = 0;
    for (auto _ : state)
    {
        engine.InvalidateCache(); // once per filter application, as the list does
        // Reset per pass, so rows_passed reports a single pass and not the sum over the
        // iterations.
        passed = 0;
        for (const TBenchProcess& p : Rows())
            passed += engine.Matches(p) ? 1 : 0;
        benchmark::DoNotOptimize(passed);
    }
    state.counters["rows_passed"] = double(passed);
    // Evaluations of all passes divided by the time: 250,000 per pass at 50 ms a pass would give 5
    // million per second, the target.
    state.counters["conditions/s"] =
        benchmark::Counter(double(evaluations) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QueryEngine)->Unit(benchmark::kMillisecond);

void BM_QueryNaive(benchmark::State& state)
{
    const TFilterQuery query = TypicalQuery();
    // Used just to count the evaluations, which needs no stored settings because MatchesCondition
    // is given its condition directly. Both query benchmarks thus base their rate on the same
    // count.
    TBenchEngine engine;
    const int64_t evaluations = ConditionEvaluations(engine, query);
    int64_t passed = 0;
    for (auto _ : state)
    {
        passed = 0;
        for (const TBenchProcess& p : Rows())
        {
            bool all = true;
            for (const TFilterCondition& c : query.Conditions)
                if (!NaiveMatches(p, c))
                {
                    all = false;
                    break;
                }
            passed += all ? 1 : 0;
        }
        benchmark::DoNotOptimize(passed);
    }
    state.counters["rows_passed"] = double(passed);
    state.counters["conditions/s"] =
        benchmark::Counter(double(evaluations) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QueryNaive)->Unit(benchmark::kMillisecond);

// One keystroke: the new search text is stored, the engine re-reads it and every row is tested.
void BM_QuickSearchEngine(benchmark::State& state)
{
    TBenchSettings settings;
    TBenchEngine engine;
    const QString texts[] = {QStringLiteral("SVC"), QStringLiteral("rds-01"), QStringLiteral("user3")};
    int64_t passed = 0;
    size_t keystroke = 0;
    for (auto _ : state)
    {
        // Storing is inside the timed loop because it is part of a keystroke's cost, and it comes
        // before InvalidateCache so that the engine re-reads the new text. The empty query leaves
        // the quick search as the only filter. The index cycles 0, 1, 2, 0, so consecutive passes
        // search for different texts.
        settings.Store(TFilterQuery(), texts[keystroke++ % std::size(texts)]);
        engine.InvalidateCache();
        passed = 0;
        for (const TBenchProcess& p : Rows())
            passed += engine.Matches(p) ? 1 : 0;
        benchmark::DoNotOptimize(passed);
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(RowCount) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QuickSearchEngine)->Unit(benchmark::kMillisecond);

void BM_QuickSearchNaive(benchmark::State& state)
{
    const QString texts[] = {QStringLiteral("SVC"), QStringLiteral("rds-01"), QStringLiteral("user3")};
    int64_t passed = 0;
    size_t keystroke = 0;
    for (auto _ : state)
    {
        // Lowered once per pass, unlike the condition text in NaiveMatches, which is lowered again
        // for every row.
        const QString search = texts[keystroke++ % std::size(texts)].toLower();
        passed = 0;
        for (const TBenchProcess& p : Rows())
        {
            bool found = false;
            // Stops at the first field that matches, so a row without a match costs the most: all
            // five cells are formatted and lowered.
            for (int32_t field : {bfName, bfUser, bfServer, bfPid, bfSession})
                if (NaiveCellText(p, field).toLower().contains(search))
                {
                    found = true;
                    break;
                }
            passed += found ? 1 : 0;
        }
        benchmark::DoNotOptimize(passed);
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(RowCount) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QuickSearchNaive)->Unit(benchmark::kMillisecond);
} // namespace BenchFilterEngine
