/*
 * Describes the fields a filter on users can test, from names and session state to connection
 * measurements, as one constant table. The base class walks it through Rows, once to define the
 * fields and once to set their captions, with the array position as index. Idle time, session
 * duration and connected time have category fucTime, whose units convert into one another, while
 * RTT and encoding time show "ms" under category fucNone. The locked row is the table's one
 * boolean test.
 */
#include "WTS.Filter.Fields.User.h"

#include "LangChanger.Core.h"

namespace WTSFilterFieldsUser
{
using TRow = TWTSFilterFieldsProviderBase::TFieldRow;
// The index of a field is its position; ids and indexes never change once stored.
const TRow Rows[] = {
    {"user", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, LANG_TEXT("User name"), ""},      // 0
    {"domain", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, LANG_TEXT("Domain"), ""},       // 1
    {"session", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, LANG_TEXT("Session ID"), ""}, // 2
    {"sessionname", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, LANG_TEXT("Session"), ""}, // 3
    {"state", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, LANG_TEXT("State"), ""},         // 4
    {"server", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, LANG_TEXT("Server"), ""},       // 5
    {"host", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, LANG_TEXT("Host"), ""},           // 6
    {"farm", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, LANG_TEXT("Farm"), ""},           // 7
    {"cpu", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("CPU usage"), "%"},      // 8
    {"memory", TFilterFieldType::ftInteger, TFilterUnitCategory::fucSize, LANG_TEXT("Memory usage"),
     LANG_TEXT("MB")},                                                                                             // 9
    {"mempct", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Memory %"), "%"},              // 10
    {"processes", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, LANG_TEXT("Processes"), ""},          // 11
    {"idle", TFilterFieldType::ftInteger, TFilterUnitCategory::fucTime, LANG_TEXT("Idle time"), LANG_TEXT("sec")}, // 12
    {"duration", TFilterFieldType::ftInteger, TFilterUnitCategory::fucTime, LANG_TEXT("Session duration"),
     LANG_TEXT("sec")}, // 13
    {"connected", TFilterFieldType::ftInteger, TFilterUnitCategory::fucTime, LANG_TEXT("Connected time"),
     LANG_TEXT("sec")},                                                                                        // 14
    {"client", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, LANG_TEXT("Client name"), ""},        // 15
    {"clientaddr", TFilterFieldType::ftString, TFilterUnitCategory::fucNone, LANG_TEXT("Client address"), ""}, // 16
    {"rdprecv", TFilterFieldType::ftDouble, TFilterUnitCategory::fucSpeed, LANG_TEXT("Remote Desktop received"),
     LANG_TEXT("B/s")}, // 17
    {"rdpsend", TFilterFieldType::ftDouble, TFilterUnitCategory::fucSpeed, LANG_TEXT("Remote Desktop sent"),
     LANG_TEXT("B/s")},                                                                                          // 18
    {"rtt", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("RTT"), LANG_TEXT("ms")},        // 19
    {"fps", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Output FPS"), ""},              // 20
    {"ifps", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Input FPS"), ""},              // 21
    {"quality", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Connection quality"), "%"}, // 22
    {"loss", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Loss rate"), "%"},             // 23
    {"retransmission", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Retransmission rate"),
     "%"},                                                                                         // 24
    {"fec", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("FEC rate"), "%"}, // 25
    {"skipClient", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Frames skipped (client)"),
     ""}, // 26
    {"skipNetwork", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Frames skipped (network)"),
     ""}, // 27
    {"skipServer", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Frames skipped (server)"),
     ""}, // 28
    {"encoding", TFilterFieldType::ftDouble, TFilterUnitCategory::fucNone, LANG_TEXT("Encoding time"),
     LANG_TEXT("ms")},                                                                                // 29
    {"handles", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, LANG_TEXT("Handles"), ""}, // 30
    {"threads", TFilterFieldType::ftInteger, TFilterUnitCategory::fucNone, LANG_TEXT("Threads"), ""}, // 31
    {"locked", TFilterFieldType::ftBoolean, TFilterUnitCategory::fucNone, LANG_TEXT("Locked"), ""},   // 32
};
// Stops the build when rows and FieldCount differ; they agree at 33, with indexes 0 to 32. Two
// swapped rows would pass, yet index 8, for instance, would then no longer mean CPU usage. The
// numbers in the row comments are not checked either, so they have to be kept in step by hand.
static_assert(std::size(Rows) == TUserFilterFieldsProvider::FieldCount);
} // namespace WTSFilterFieldsUser

// The range is 0 to 32, last index included. An index has meaning only together with its
// catalogue: "cpu" is 8 here, 6 for processes and 1 for servers, though the id is the same in all
// three.
TUserFilterFieldsProvider::TUserFilterFieldsProvider() : TWTSFilterFieldsProviderBase(0, FieldCount - 1)
{
    // Has to wait until the base constructor has finished: Rows is pure virtual in the base, and
    // the override below takes effect only once this class's own construction has begun.
    // InitializeFields depends on it to find the table.
    Build();
}

QString TUserFilterFieldsProvider::GetQuickSearchHint() const
{
    // The English sentence is the translation key, so rewording it also changes which translation
    // is looked up.
    return TLangChanger::T(QStringLiteral("Filter by user, domain, server, host..."));
}

// Gives the base class its one way into this table. The caller gets a pointer to static, constant
// rows: nothing is copied and there is nothing to free.
const TWTSFilterFieldsProviderBase::TFieldRow* TUserFilterFieldsProvider::Rows(int& count) const
{
    // The base's loops trust this count as the end of the array, so it is taken from the array's
    // size. Inside the method the bare name Rows would mean the method, hence the namespace.
    count = int(std::size(WTSFilterFieldsUser::Rows));
    return WTSFilterFieldsUser::Rows;
}
