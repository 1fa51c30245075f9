#include "WTS.Filter.Fields.User.h"

#include "LangChanger.Core.h"

namespace WTSFilterFieldsUser
{
using TRow = TWTSFilterFieldsProviderBase::TFieldRow;
// The index of a field is its position; ids and indexes never change once stored.
const TRow Rows[] = {
    {"user", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, "User name", ""},                       // 0
    {"domain", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, "Domain", ""},                        // 1
    {"session", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, "Session ID", ""},                  // 2
    {"sessionname", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, "Session", ""},                  // 3
    {"state", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, "State", ""},                          // 4
    {"server", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, "Server", ""},                        // 5
    {"host", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, "Host", ""},                            // 6
    {"farm", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, "Farm", ""},                            // 7
    {"cpu", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "CPU usage", "%"},                       // 8
    {"memory", TFilterFieldType::ftInteger, TFilterUnitCategory::fucSize, "Memory usage", "MB"},               // 9
    {"mempct", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Memory %", "%"},                     // 10
    {"processes", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, "Processes", ""},                 // 11
    {"idle", TFilterFieldType::ftInteger, TFilterUnitCategory::fucTime, "Idle time", "sec"},                   // 12
    {"duration", TFilterFieldType::ftInteger, TFilterUnitCategory::fucTime, "Session duration", "sec"},        // 13
    {"connected", TFilterFieldType::ftInteger, TFilterUnitCategory::fucTime, "Connected time", "sec"},         // 14
    {"client", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, "Client name", ""},                   // 15
    {"clientaddr", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, "Client address", ""},            // 16
    {"rdprecv", TFilterFieldType::ftDouble, TFilterUnitCategory::fucSpeed, "Remote Desktop received", "B/s"},  // 17
    {"rdpsend", TFilterFieldType::ftDouble, TFilterUnitCategory::fucSpeed, "Remote Desktop sent", "B/s"},      // 18
    {"rtt", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "RTT", "ms"},                            // 19
    {"fps", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Output FPS", ""},                       // 20
    {"ifps", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Input FPS", ""},                       // 21
    {"quality", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Connection quality", "%"},          // 22
    {"loss", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Loss rate", "%"},                      // 23
    {"retransmission", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Retransmission rate", "%"},  // 24
    {"fec", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "FEC rate", "%"},                        // 25
    {"skipClient", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Frames skipped (client)", ""},   // 26
    {"skipNetwork", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Frames skipped (network)", ""}, // 27
    {"skipServer", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Frames skipped (server)", ""},   // 28
    {"encoding", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, "Encoding time", "ms"},             // 29
    {"handles", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, "Handles", ""},                     // 30
    {"threads", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, "Threads", ""},                     // 31
    {"locked", TFilterFieldType::ftBoolean, TFilterUnitCategory::fucNone, "Locked", ""},                       // 32
};
static_assert(std::size(Rows) == TUserFilterFieldsProvider::FieldCount);
} // namespace WTSFilterFieldsUser

TUserFilterFieldsProvider::TUserFilterFieldsProvider() : TWTSFilterFieldsProviderBase(0, FieldCount - 1)
{
    Build();
}

QString TUserFilterFieldsProvider::GetQuickSearchHint() const
{
    return TLangChanger::T(QStringLiteral("Filter by user, domain, server, host..."));
}

const TWTSFilterFieldsProviderBase::TFieldRow* TUserFilterFieldsProvider::Rows(int& count) const
{
    count = int(std::size(WTSFilterFieldsUser::Rows));
    return WTSFilterFieldsUser::Rows;
}
