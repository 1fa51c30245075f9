/*
 * Turns a 32-bit status into a fixed English text by table lookup. The codes come in consecutive
 * runs, so each text array holds one run in code order and a text's position stands in for its
 * code. A table of runs ties each array to its first code and its length; the lookup finds the run
 * a status falls in and indexes that array by the distance from the first code. The tables are
 * constant, so a lookup changes no shared state. A status outside the runs is shown as a number
 * instead.
 */
#include "PDH.Constants.h"

#include "Common.Format.h"

#include <iterator>

namespace PDHConstants
{
// Covers the codes First to First + Count - 1. It points at an array it does not own, which must
// outlive it, as the arrays below do.
struct TStatusRun
{
    uint32_t First; // the texts belong to First, First + 1, ...
    const char* const* Texts;
    // An exclusive bound for the index: with First 0 and Count 2, codes 0 and 1 have a text and 2
    // has none.
    size_t Count;
};

const char* const Success[] = {"Success", "New data available"};

// Position decides the code, 0x800007D0 to 0x800007DC, so a text inserted or removed in the middle
// would shift the meaning of those after it.
const char* const Warnings[] = {"No machine specified",
                                "Counter path contains wildcard",
                                "More data available, buffer too small",
                                "Item not validated",
                                "Retry the operation",
                                "No data available",
                                "Negative denominator in calculation",
                                "Negative timebase in calculation",
                                "Negative value in calculation",
                                "Dialog cancelled by user",
                                "End of log file reached",
                                "Async query timeout",
                                "Cannot set default real-time data source"};

// A run of its own because 0x80000BD5 differs from the neighbouring error codes in its top bits.
const char* const NameFilesWarning[] = {"Unable to map name files"};
const char* const PlaWarning[] = {"PLA validation warning"};

// 29 texts, 0xC0000BB8 to 0xC0000BD4. For example, 0xC0000BC6 lies 14 past the first code and
// gives "Invalid data".
const char* const Errors[] = {"Object not found",
                              "Counter not found",
                              "Invalid counter data",
                              "Memory allocation failure",
                              "Invalid handle",
                              "Invalid argument",
                              "Function not found",
                              "Counter name not found",
                              "Bad counter name format",
                              "Invalid buffer",
                              "Buffer too small",
                              "Cannot connect to computer",
                              "Invalid counter path",
                              "Invalid instance",
                              "Invalid data",
                              "No dialog data",
                              "Cannot read name strings",
                              "Log file create error",
                              "Log file open error",
                              "Log type not found",
                              "No more data in log",
                              "Entry not in log file",
                              "Data source is a log file",
                              "Data source is real-time",
                              "Unable to read log header",
                              "File not found",
                              "File already exists",
                              "Not implemented",
                              "String not found"};

// 29 texts, 0xC0000BD6 to 0xC0000BF2. The code just before and the one just after have no error
// text, so joining this array to a neighbour would shift the texts by one.
const char* const LogErrors[] = {"Unknown log format",
                                 "Unknown log service command",
                                 "Log service query not found",
                                 "Log service not opened",
                                 "WMI/WBEM error",
                                 "Access denied",
                                 "Log file too small",
                                 "Invalid data source",
                                 "Invalid SQL database",
                                 "No counters in query",
                                 "SQL allocate failed",
                                 "SQL allocate connection failed",
                                 "SQL execute direct failed",
                                 "SQL fetch failed",
                                 "SQL row count failed",
                                 "SQL more results failed",
                                 "SQL connect failed",
                                 "SQL bind failed",
                                 "Cannot connect to WMI server",
                                 "PLA collection already running",
                                 "PLA schedule overlap error",
                                 "PLA collection not found",
                                 "PLA schedule elapsed error",
                                 "PLA could not start",
                                 "PLA already exists",
                                 "PLA type mismatch",
                                 "PLA file path error",
                                 "PLA service error",
                                 "PLA validation error"};

// Indexed left to right, then down: "Binary log corrupt" is index 3, so it belongs to 0xC0000BF7.
const char* const LateErrors[] = {
    "PLA name too long",       "Invalid SQL log format",        "Counter already in query",
    "Binary log corrupt",      "Log sample too small",          "OS version too new",
    "OS version too old",      "Incorrect append time",         "Unmatched append counter",
    "SQL alter detail failed", "Query performance data timeout"};

// std::size takes each length from the array itself, so a text appended to an array extends its
// run. The runs do not overlap, so at most one matches a status and their order does not affect
// the result.
const TStatusRun Runs[] = {
    {0x00000000, Success, std::size(Success)},
    {0x800007D0, Warnings, std::size(Warnings)},
    {0x80000BD5, NameFilesWarning, std::size(NameFilesWarning)},
    {0x80000BF3, PlaWarning, std::size(PlaWarning)},
    {0xC0000BB8, Errors, std::size(Errors)},
    {0xC0000BD6, LogErrors, std::size(LogErrors)},
    {0xC0000BF4, LateErrors, std::size(LateErrors)},
};
} // namespace PDHConstants

QString PdhStatusToStr(uint32_t status)
{
    // The difference is taken only once status has reached First, so it is the plain index into
    // Texts and cannot wrap.
    for (const auto& run : PDHConstants::Runs)
        if (status >= run.First && status - run.First < run.Count)
            return QString::fromLatin1(run.Texts[status - run.First]);
    // Codes in the gaps between runs, such as 0xC0000BD5, end here too.
    return Format(QStringLiteral("PDH error 0x%.8x"), {status});
}
