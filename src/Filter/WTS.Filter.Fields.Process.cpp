/*
 * Supplies the filter fields for processes as a constant table that the base class reads through
 * Rows. The constructor hands the index range to the base and then calls Build; the base's passes
 * over the table give each row its field and caption. Category and display unit are set
 * separately: CPU usage shows "%" yet has category fucNone.
 */
#include "WTS.Filter.Fields.Process.h"

#include "LangChanger.Core.h"

namespace WTSFilterFieldsProcess
{
using TRow = TWTSFilterFieldsProviderBase::TFieldRow;
// The index of a field is its position; ids and indexes never change once stored.
const TRow Rows[] = {
    {"name", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, LANG_TEXT("Process name"), ""},   // 0
    {"pid", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, LANG_TEXT("Process ID"), ""},     // 1
    {"server", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, LANG_TEXT("Server"), ""},       // 2
    {"session", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, LANG_TEXT("Session ID"), ""}, // 3
    {"user", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, LANG_TEXT("User name"), ""},      // 4
    {"sid", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, LANG_TEXT("User SID"), ""},        // 5
    {"cpu", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("CPU usage"), "%"},      // 6
    {"cputime", TFilterFieldType::ftInteger, TFilterUnitCategory::fucTime, LANG_TEXT("CPU time"),
     LANG_TEXT("sec")}, // 7
    {"memory", TFilterFieldType::ftInteger, TFilterUnitCategory::fucSize, LANG_TEXT("Working set"),
     LANG_TEXT("MB")},                                                                                // 8
    {"mempct", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Memory %"), "%"}, // 9
    {"peakmem", TFilterFieldType::ftInteger, TFilterUnitCategory::fucSize, LANG_TEXT("Peak working set"),
     LANG_TEXT("MB")}, // 10
    {"pagefile", TFilterFieldType::ftInteger, TFilterUnitCategory::fucSize, LANG_TEXT("Pagefile usage"),
     LANG_TEXT("MB")}, // 11
    {"peakpf", TFilterFieldType::ftInteger, TFilterUnitCategory::fucSize, LANG_TEXT("Peak pagefile"),
     LANG_TEXT("MB")},                                                                                // 12
    {"threads", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, LANG_TEXT("Threads"), ""}, // 13
    {"handles", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, LANG_TEXT("Handles"), ""}, // 14
};
// Ties the table to the range given to the base constructor: 15 rows, indexes 0 to 14. A row added
// without raising FieldCount stops the build. The check covers the number of rows, not their
// order.
static_assert(std::size(Rows) == TProcessFilterFieldsProvider::FieldCount);
} // namespace WTSFilterFieldsProcess

TProcessFilterFieldsProvider::TProcessFilterFieldsProvider() : TWTSFilterFieldsProviderBase(0, FieldCount - 1)
{
    // Called here and not in a base constructor because Rows is virtual: while a base is still
    // being constructed, a virtual call does not reach this class's table.
    Build();
}

QString TProcessFilterFieldsProvider::GetQuickSearchHint() const
{
    return TLangChanger::T(QStringLiteral("Filter by name, user, server, PID..."));
}

const TWTSFilterFieldsProviderBase::TFieldRow* TProcessFilterFieldsProvider::Rows(int& count) const
{
    // The namespace is spelled out because plain Rows means this method here. The array is static,
    // so the returned pointer stays valid.
    count = int(std::size(WTSFilterFieldsProcess::Rows));
    return WTSFilterFieldsProcess::Rows;
}
