// A small process-like entity with its field table and engine, standing in for the live entities in the tests.
#pragma once

#include "Filter.Engine.h"

#include <QString>

#include <cstdint>

namespace FilterTests
{
// Gives filter tests a row type, a table of accessors that read it, and an engine built on that
// table. A condition names a field by its index, and the accessor registered under that index
// fetches the value from the row. Value accessors add to a counter in the row, while quick search
// goes through separately prepared text and leaves the counter alone. Helper functions build the
// conditions and queries.
struct TTestRow
{
    QString Name;
    QString User;
    QString State;     // English state name
    QString StateText; // the state as the server reported it
    int64_t Pid = 0;
    int64_t MemoryMB = 0;
    int64_t IdleSec = 0;
    double Cpu = 0;
    double Rate = 0; // bytes per second
    bool Locked = false;
    TQuickSearchText Search;
    // Mutable because the accessors get a const row yet still have to count.
    mutable int Reads = 0; // value reads, to see which conditions ran

    // The row never calls this itself, so call it after setting Name, User or Pid; otherwise quick
    // search won't see the new values.
    void UpdateSearch() { Search.Assign({Name, User, QString::number(Pid)}); }
};

// Field indexes of the test table.
enum TTestField : int32_t
{
    tfName,
    tfPid,
    tfCpu,
    tfMemory,
    tfIdle,
    tfLocked,
    tfState,
    tfRate,
};

// One static string, so the view that the tfLocked accessor returns still points at live text
// after the accessor ends.
inline const QString& LockedText()
{
    static const QString text = QStringLiteral("Locked");
    return text;
}

inline TFilterFieldTable<TTestRow> TestFieldTable()
{
    TFilterFieldTable<TTestRow> table;
    table
        .Text(tfName,
              [](const TTestRow& r)
              {
                  ++r.Reads;
                  return QStringView(r.Name);
              })
        .Integer(tfPid,
                 [](const TTestRow& r)
                 {
                     ++r.Reads;
                     return r.Pid;
                 })
        .Number(tfCpu,
                [](const TTestRow& r)
                {
                    ++r.Reads;
                    return r.Cpu;
                })
        .Integer(
            tfMemory,
            [](const TTestRow& r)
            {
                ++r.Reads;
                return r.MemoryMB;
            },
            QStringLiteral("MB"))
        .Integer(
            tfIdle,
            [](const TTestRow& r)
            {
                ++r.Reads;
                return r.IdleSec;
            },
            QStringLiteral("sec"))
        .Flag(
            tfLocked,
            [](const TTestRow& r)
            {
                ++r.Reads;
                return r.Locked;
            },
            [](const TTestRow& r) { return r.Locked ? QStringView(LockedText()) : QStringView(); })
        .Text(
            tfState,
            [](const TTestRow& r)
            {
                ++r.Reads;
                // Yields the English name; the second accessor yields the server's text and, like
                // the one for tfLocked, doesn't count as a read.
                return QStringView(r.State);
            },
            [](const TTestRow& r) { return QStringView(r.StateText); })
        .Number(
            tfRate,
            [](const TTestRow& r)
            {
                ++r.Reads;
                return r.Rate;
            },
            QStringLiteral("B/s"));
    return table;
}

class TTestEngine : public TFilterEngineBase<TTestRow>
{
public:
    TTestEngine() : TFilterEngineBase(QStringLiteral("TestFilter"), TestFieldTable()) {}

protected:
    bool MatchesQuickSearch(const TTestRow& row, const TFilterSearchText& search) const override
    {
        return row.Search.Contains(search);
    }
};

// The unit comes before the upper bound, so a range without a unit needs an empty fifth argument:
// "10", {}, "20" gives Value 10 and ValueMax 20, whereas "10", "20" would make 20 the unit.
inline TFilterCondition MakeCondition(int32_t field, TFilterFieldType type, TFilterOperator op, const QString& value,
                                      const QString& unit = {}, const QString& valueMax = {})
{
    TFilterCondition c;
    c.Field = field;
    c.FieldType = type;
    c.Operator = op;
    c.Value = value;
    c.ValueMax = valueMax;
    c.ValueUnit = unit;
    return c;
}
// Conditions are added in the order listed.
inline TFilterQuery QueryOf(TFilterLogicalOperator op, std::initializer_list<TFilterCondition> conditions)
{
    TFilterQuery q;
    q.LogicalOperator = op;
    for (const TFilterCondition& c : conditions)
        q.AddCondition(c);
    return q;
}
} // namespace FilterTests
