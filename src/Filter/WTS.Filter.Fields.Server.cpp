/*
 * Defines what the servers list can be filtered by, as constant rows that the base class walks
 * twice: once for ids, types and categories, once for captions and display units. The Remote
 * Desktop, disk and network rates have category fucSpeed, so their default unit follows the user's
 * speed format although their display unit is "B/s". The RTT and FPS averages show "ms" and "fps"
 * under category fucNone, so a category can't be inferred from the display unit.
 */
#include "WTS.Filter.Fields.Server.h"

#include "LangChanger.Core.h"

namespace WTSFilterFieldsServer
{
using TRow = TWTSFilterFieldsProviderBase::TFieldRow;
// The index of a field is its position; ids and indexes never change once stored.
const TRow Rows[] = {
    {"name", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, LANG_TEXT("Server"), ""},    // 0
    {"cpu", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("CPU usage"), "%"}, // 1
    {"memory", TFilterFieldType::ftInteger, TFilterUnitCategory::fucSize, LANG_TEXT("Memory usage"),
     LANG_TEXT("MB")},                                                                                // 2
    {"mempct", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Memory %"), "%"}, // 3
    {"memavail", TFilterFieldType::ftInteger, TFilterUnitCategory::fucSize, LANG_TEXT("Available memory"),
     LANG_TEXT("MB")},                                                                                             // 4
    {"processes", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, LANG_TEXT("Processes"), ""},          // 5
    {"users", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, LANG_TEXT("Users"), ""},                  // 6
    {"usersactive", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, LANG_TEXT("Active users"), ""},     // 7
    {"usersidle", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, LANG_TEXT("Idle users"), ""},         // 8
    {"usersdisc", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, LANG_TEXT("Disconnected users"), ""}, // 9
    {"rdprecv", TFilterFieldType::ftDouble, TFilterUnitCategory::fucSpeed, LANG_TEXT("Remote Desktop received"),
     LANG_TEXT("B/s")}, // 10
    {"rdpsend", TFilterFieldType::ftDouble, TFilterUnitCategory::fucSpeed, LANG_TEXT("Remote Desktop sent"),
     LANG_TEXT("B/s")},                                                                                       // 11
    {"diskfreepct", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Disk free %"), "%"}, // 12
    {"diskfreemb", TFilterFieldType::ftInteger, TFilterUnitCategory::fucSize, LANG_TEXT("Disk free"),
     LANG_TEXT("MB")}, // 13
    {"diskread", TFilterFieldType::ftDouble, TFilterUnitCategory::fucSpeed, LANG_TEXT("Disk read speed"),
     LANG_TEXT("B/s")}, // 14
    {"diskwrite", TFilterFieldType::ftDouble, TFilterUnitCategory::fucSpeed, LANG_TEXT("Disk write speed"),
     LANG_TEXT("B/s")}, // 15
    {"netrecv", TFilterFieldType::ftDouble, TFilterUnitCategory::fucSpeed, LANG_TEXT("Network received"),
     LANG_TEXT("B/s")}, // 16
    {"netsent", TFilterFieldType::ftDouble, TFilterUnitCategory::fucSpeed, LANG_TEXT("Network sent"),
     LANG_TEXT("B/s")}, // 17
    {"uptime", TFilterFieldType::ftDouble, TFilterUnitCategory::fucTime, LANG_TEXT("System uptime"),
     LANG_TEXT("sec")},                                                                                            // 18
    {"diskbusy", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Disk busy %"), "%"},         // 19
    {"diskqueue", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Disk queue length"), ""},   // 20
    {"pagefilepct", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Pagefile usage %"), "%"}, // 21
    {"avgrtt", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Avg TCP RTT"),
     LANG_TEXT("ms")}, // 22
    {"avgfps", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Avg output FPS"),
     LANG_TEXT("fps")}, // 23
    {"avgifps", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Avg input FPS"),
     LANG_TEXT("fps")},                                                                                            // 24
    {"avgquality", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Avg frame quality"), "%"}, // 25
    {"quality", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Connection quality"), "%"},   // 26
};
// Holds FieldCount to the table: 27 rows, indexes 0 to 26. A new field goes at index 27 with
// FieldCount raised to 28; inserted earlier, it would shift the indexes of the rows behind it
// while this check still passed.
static_assert(std::size(Rows) == TServerFilterFieldsProvider::FieldCount);
} // namespace WTSFilterFieldsServer

// The base receives the first and last index, 0 and 26, not a count, hence the - 1.
TServerFilterFieldsProvider::TServerFilterFieldsProvider() : TWTSFilterFieldsProviderBase(0, FieldCount - 1)
{
    // From this constructor body on, virtual calls reach this class, so the base code finds the
    // servers table through Rows. An override of Rows in a further derived class would not yet be
    // in force for this call.
    Build();
}

QString TServerFilterFieldsProvider::GetQuickSearchHint() const
{
    // Translated on each call and not kept in a field, so the hint doesn't go stale when the
    // language changes.
    return TLangChanger::T(QStringLiteral("Filter by server name..."));
}

const TWTSFilterFieldsProviderBase::TFieldRow* TServerFilterFieldsProvider::Rows(int& count) const
{
    // The count comes from the array itself, so the base's loops end at its last row whatever its
    // length.
    count = int(std::size(WTSFilterFieldsServer::Rows));
    return WTSFilterFieldsServer::Rows;
}
