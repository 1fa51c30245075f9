#include "WTS.Filter.Fields.Server.h"

#include "LangChanger.Core.h"

namespace WTSFilterFieldsServer
{
using TRow = TWTSFilterFieldsProviderBase::TFieldRow;
// The index of a field is its position; ids and indexes never change once stored.
const TRow Rows[] = {
    {"name", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, "Server", ""},                         // 0
    {"cpu", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "CPU usage", "%"},                      // 1
    {"memory", TFilterFieldType::ftInteger, TFilterUnitCategory::fucSize, "Memory usage", "MB"},              // 2
    {"mempct", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Memory %", "%"},                    // 3
    {"memavail", TFilterFieldType::ftInteger, TFilterUnitCategory::fucSize, "Available memory", "MB"},        // 4
    {"processes", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, "Processes", ""},                // 5
    {"users", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, "Users", ""},                        // 6
    {"usersactive", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, "Active users", ""},           // 7
    {"usersidle", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, "Idle users", ""},               // 8
    {"usersdisc", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, "Disconnected users", ""},       // 9
    {"rdprecv", TFilterFieldType::ftDouble, TFilterUnitCategory::fucSpeed, "Remote Desktop received", "B/s"}, // 10
    {"rdpsend", TFilterFieldType::ftDouble, TFilterUnitCategory::fucSpeed, "Remote Desktop sent", "B/s"},     // 11
    {"diskfreepct", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Disk free %", "%"},            // 12
    {"diskfreemb", TFilterFieldType::ftInteger, TFilterUnitCategory::fucSize, "Disk free", "MB"},             // 13
    {"diskread", TFilterFieldType::ftDouble, TFilterUnitCategory::fucSpeed, "Disk read speed", "B/s"},        // 14
    {"diskwrite", TFilterFieldType::ftDouble, TFilterUnitCategory::fucSpeed, "Disk write speed", "B/s"},      // 15
    {"netrecv", TFilterFieldType::ftDouble, TFilterUnitCategory::fucSpeed, "Network received", "B/s"},        // 16
    {"netsent", TFilterFieldType::ftDouble, TFilterUnitCategory::fucSpeed, "Network sent", "B/s"},            // 17
    {"uptime", TFilterFieldType::ftDouble, TFilterUnitCategory::fucTime, "System uptime", "sec"},             // 18
    {"diskbusy", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Disk busy %", "%"},               // 19
    {"diskqueue", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Disk queue length", ""},         // 20
    {"pagefilepct", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Pagefile usage %", "%"},       // 21
    {"avgrtt", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Avg TCP RTT", "ms"},                // 22
    {"avgfps", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Avg output FPS", "fps"},            // 23
    {"avgifps", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Avg input FPS", "fps"},            // 24
    {"avgquality", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Avg frame quality", "%"},       // 25
    {"quality", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Connection quality", "%"},         // 26
};
static_assert(std::size(Rows) == TServerFilterFieldsProvider::FieldCount);
} // namespace WTSFilterFieldsServer

TServerFilterFieldsProvider::TServerFilterFieldsProvider() : TWTSFilterFieldsProviderBase(0, FieldCount - 1)
{
    Build();
}

QString TServerFilterFieldsProvider::GetQuickSearchHint() const
{
    return TLangChanger::T(QStringLiteral("Filter by server name..."));
}

const TWTSFilterFieldsProviderBase::TFieldRow* TServerFilterFieldsProvider::Rows(int& count) const
{
    count = int(std::size(WTSFilterFieldsServer::Rows));
    return WTSFilterFieldsServer::Rows;
}
