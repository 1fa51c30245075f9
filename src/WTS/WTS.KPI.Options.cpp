/*
 * Holds the fixed catalogue of summary cards and answers questions about it. A card is a row of
 * KPICatalogue, and its position there is the index that callers pass around, which Row checks
 * before use. RowsInScope picks the rows of one list, and DefsOfRows turns them into the
 * definitions that the strip options use for defaults, loading and normalizing. KPIBandsForScope
 * turns a strip's settings into bands, against which KPIVerdictOf and KPICardExcess judge values.
 * CheckKPICatalogueRows enforces the table's rules, and the options manager runs it before it sets
 * defaults.
 */
#include "WTS.KPI.Options.h"

#include "Common.AsciiText.h"
#include "Common.Dialogs.TaskPrompt.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "LangChanger.Core.h"

#include <algorithm>
#include <cmath>

namespace KPICatalogueUnit
{
// S, U and P are bit masks for the servers, user sessions and processes lists. A catalogue row
// uses them twice, first for the lists that offer the card and then for the lists that show it by
// default. DisconnectedSessions has S|U and then U: offered on two lists, switched on in one.
constexpr TWTSKPIScopes S = KPIScopeBit(TWTSKPIScope::ksServers);
constexpr TWTSKPIScopes U = KPIScopeBit(TWTSKPIScope::ksUsers);
constexpr TWTSKPIScopes P = KPIScopeBit(TWTSKPIScope::ksProcesses);
// CheckKPICatalogueRows demands exactly this many default-on cards on each list, so switching one
// on in the table means switching another off on the same list.
constexpr int DefaultCardsPerList = 5;

// The six values are caption, note, short caption, pill caption, unit suffix and whether that unit
// is translated. Null captions fall back in KPICardShortCaption and KPICardPillCaption, so this
// card reads "Active sessions" in short form and "Active" on a pill.
const TWTSKPIWordTexts WActiveSessions = {
    LANG_TEXT("Active sessions"),
    LANG_TEXT("Sessions in the Active state whose user gave input within the idle period, counted over every "
              "listed server. An Active session without input for longer counts as idle, so this can read 0 while "
              "the list shows sessions in the state Active."),
    nullptr,
    LANG_TEXT("Active"),
    nullptr,
    true};
// The band judges a share, not the count. With the default limits of 25 and 50, 30 idle sessions
// out of 100 are 30 percent and warn.
const TWTSKPIWordTexts WIdleSessions = {LANG_TEXT("Idle sessions"),
                                        LANG_TEXT("Sessions still connected but with no input for longer than the idle "
                                                  "period. The band is their share of all sessions."),
                                        nullptr,
                                        LANG_TEXT("Idle"),
                                        nullptr,
                                        true};
// The default limits are 20 and 40 percent. A share of exactly 20 already warns, because
// KPIVerdictOf treats a value equal to a limit as past it.
const TWTSKPIWordTexts WDisconnectedSessions = {
    LANG_TEXT("Disconnected sessions"),
    LANG_TEXT("Sessions left disconnected. Each one holds its user profile and memory until it is logged off or times "
              "out. The band is their share of all sessions."),
    nullptr,
    LANG_TEXT("Disconnected"),
    nullptr,
    true};
// Has a band on the plain count (100 and 250 by default) but no dock section, so KPICardCanAlert
// returns false for it all the same.
const TWTSKPIWordTexts WTotalSessions = {LANG_TEXT("All sessions"),
                                         LANG_TEXT("Every session of the listed servers, whatever its state."),
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         true};
// Lower is better in this row although the caption counts good servers, because the band looks at
// the ones that did not answer: by default one missing server warns and two are bad.
const TWTSKPIWordTexts WServersOnline = {
    LANG_TEXT("Servers online"),
    LANG_TEXT("Servers that answered the last refresh. The band counts the ones that did not."),
    LANG_TEXT("Servers answering"),
    LANG_TEXT("Online"),
    nullptr,
    true};
// With no pill caption of its own, a pill shows the short "Incomplete data" and not the full
// caption.
const TWTSKPIWordTexts WServersFailing = {
    LANG_TEXT("Servers with errors"),
    LANG_TEXT("Servers that answered but could not deliver every part of their data in the last refresh."),
    LANG_TEXT("Incomplete data"),
    nullptr,
    nullptr,
    true};
// The percent sign stands outside LANG_TEXT and goes with false, so WordsOf copies it as it is and
// does not look it up for translation.
const TWTSKPIWordTexts WCPU = {
    LANG_TEXT("Average CPU"),
    LANG_TEXT("Processor load averaged over the servers that deliver counters. One busy server can hide behind quiet "
              "ones: the busiest server has a card of its own."),
    nullptr,
    nullptr,
    "%",
    false};
const TWTSKPIWordTexts WMemory = {LANG_TEXT("Average memory"),
                                  LANG_TEXT("Memory in use averaged over the servers that report it."),
                                  nullptr,
                                  nullptr,
                                  "%",
                                  false};
// Higher is better here, so the warning limit lies above the bad one: 15 and 7 by default. 11
// percent free warns, 7 percent is bad, and 16 percent is fine.
const TWTSKPIWordTexts WDiskFree = {LANG_TEXT("Least free disk"),
                                    LANG_TEXT("Free space on the fullest system disk of any server, in percent. A "
                                              "worst case, because the one full disk is what stops a server."),
                                    LANG_TEXT("Free disk"),
                                    nullptr,
                                    "%",
                                    false};
// Two servers scoring 90 and 30 average 60, which just reaches the default warning limit of 60,
// however many sessions each of them carries.
const TWTSKPIWordTexts WConnectionQuality = {
    LANG_TEXT("Average connection quality"),
    LANG_TEXT("Connection quality as a score out of a hundred. Each server scores the median of its own sessions and "
              "this is the mean of those, so a farm reading well here can still hold one server full of people having "
              "a bad time: the servers are not weighted by how many sessions they carry."),
    LANG_TEXT("Connection quality"),
    nullptr,
    "%",
    false};
// Offered on the servers and processes lists but on by default only for processes. Its band range
// is 0 to 0, which RowHasBand reads as no band, so DefsOfRows makes a plain card of it.
const TWTSKPIWordTexts WProcesses = {
    LANG_TEXT("Processes"), LANG_TEXT("Processes running on the listed servers."), nullptr, nullptr, nullptr, true};
const TWTSKPIWordTexts WDiskBusy = {LANG_TEXT("Busiest disk"),
                                    LANG_TEXT("The highest disk busy time of any server, in percent. A worst case: one "
                                              "saturated disk slows every session on its server."),
                                    LANG_TEXT("Disk busy"),
                                    nullptr,
                                    "%",
                                    false};
// The default limits of 2 and 5 count waiting requests, hence no unit: a queue of 3 warns and one
// of 5 is bad.
const TWTSKPIWordTexts WDiskQueue = {LANG_TEXT("Longest disk queue"),
                                     LANG_TEXT("The longest disk queue of any server: requests waiting for the disk."),
                                     LANG_TEXT("Disk queue"),
                                     nullptr,
                                     nullptr,
                                     true};
const TWTSKPIWordTexts WPagefile = {LANG_TEXT("Heaviest pagefile"),
                                    LANG_TEXT("The highest pagefile usage of any server, in percent."),
                                    LANG_TEXT("Pagefile"),
                                    nullptr,
                                    "%",
                                    false};
const TWTSKPIWordTexts WDiskSpeed = {LANG_TEXT("Total disk throughput"),
                                     LANG_TEXT("Disk reads and writes per second added up over the servers."),
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     true};
const TWTSKPIWordTexts WNetworkTraffic = {LANG_TEXT("Total network traffic"),
                                          LANG_TEXT("Bytes received and sent per second added up over the servers."),
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          true};
// Higher is better, with default limits of 3 and 1 days: a server restarted two days ago warns,
// one restarted a day ago is bad. MaxUptime judges the other way round.
const TWTSKPIWordTexts WMinUptime = {
    LANG_TEXT("Shortest uptime"),
    LANG_TEXT(
        "Days since the most recent restart of any server. A short uptime tells of a restart nobody may have planned."),
    nullptr,
    nullptr,
    LANG_TEXT("d"),
    true};
// The limits are gigabytes, 8 and 2 by default, and higher is better. A tightest server with 5 GB
// left warns, whatever percentage that is of its memory.
const TWTSKPIWordTexts WMemoryHeadroom = {
    LANG_TEXT("Least memory headroom"),
    LANG_TEXT("Memory left on the tightest server, in gigabytes. A percentage answers a different question on a farm "
              "of mixed sizes: a tenth of 512 GB is fifty gigabytes and a tenth of 16 GB is not."),
    LANG_TEXT("Memory headroom"),
    nullptr,
    nullptr,
    true};
// The row flags this value as a duration, which callers learn from KPICardIsDuration, and the
// words carry no unit suffix.
const TWTSKPIWordTexts WLongestIdle = {LANG_TEXT("Longest idle"),
                                       LANG_TEXT("The longest time without input of any connected session."),
                                       LANG_TEXT("Idle for"),
                                       nullptr,
                                       nullptr,
                                       true};
// Unlike the "longest" session cards this one is not flagged as a duration. It is a plain number
// with a translated unit for hours.
const TWTSKPIWordTexts WAvgSessionDuration = {LANG_TEXT("Average session age"),
                                              LANG_TEXT("Hours since logon averaged over the sessions."),
                                              nullptr,
                                              nullptr,
                                              LANG_TEXT("h"),
                                              true};
// The base of the share matters. With 3 poor sessions among 200, of which only 20 reported
// quality, the share is 3 of 20, or 15 percent, and passes the default warning limit of 10.
// Measured against all 200 it would be 1.5 percent.
const TWTSKPIWordTexts WPoorQualitySessions = {
    LANG_TEXT("Poor connections"),
    LANG_TEXT("Sessions whose connection quality is scored poor. A count rather than a mean: three bad sessions among "
              "two hundred good ones do not move an average. The band is their share of the sessions that reported "
              "quality at all - a session that answers none of the counters is no evidence either way."),
    nullptr,
    nullptr,
    nullptr,
    true};
const TWTSKPIWordTexts WWorstFrameQuality = {
    LANG_TEXT("Worst frame quality"),
    LANG_TEXT("Frame quality of the worst session, in percent. It turns amber and red as it falls."),
    LANG_TEXT("Frame quality"),
    nullptr,
    "%",
    false};
// Higher is better, with default limits of 15 and 5: a worst session at 10 frames per second
// warns, and one at 5 is bad.
const TWTSKPIWordTexts WMinOutputFps = {
    LANG_TEXT("Lowest frame rate"),
    LANG_TEXT("Frame rate in the worst session. Read the other way round: it turns amber and red as it FALLS."),
    LANG_TEXT("Frame rate"),
    nullptr,
    LANG_TEXT("fps"),
    true};
// Shares its default limits of 10 and 25 percent with PoorQualitySessions. Having no pill caption,
// it shows "Losing packets" on a pill as well.
const TWTSKPIWordTexts WLossySessions = {
    LANG_TEXT("Sessions losing packets"),
    LANG_TEXT("Sessions losing packets. A count rather than a mean, because a handful of bad sessions do not move an "
              "average. The band is their share of the sessions that reported quality at all."),
    LANG_TEXT("Losing packets"),
    nullptr,
    nullptr,
    true};
// The default limits, 240 and 1440, are looser than those of LongestIdle, 120 and 240. A value of
// 300 is bad there but only warns here.
const TWTSKPIWordTexts WLongestDisconnected = {LANG_TEXT("Longest disconnected"),
                                               LANG_TEXT("The longest time any session has been left disconnected."),
                                               LANG_TEXT("Disconnected for"),
                                               nullptr,
                                               nullptr,
                                               true};
// Has neither a band nor a dock section, so it becomes a plain card and can never raise an alert.
const TWTSKPIWordTexts WClientAddresses = {LANG_TEXT("Client addresses"),
                                           LANG_TEXT("Distinct client addresses the sessions connect from."),
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           true};
const TWTSKPIWordTexts WWorstEncodingTime = {
    LANG_TEXT("Slowest frame encoding"),
    LANG_TEXT("The longest time any session's server takes to encode a frame, in milliseconds."),
    LANG_TEXT("Frame encoding"),
    nullptr,
    LANG_TEXT("ms"),
    true};
// Uses the same unit as MinOutputFps but judges the other way, since more skipped frames are
// worse: 2 warns and 10 is bad by default.
const TWTSKPIWordTexts WFramesDropped = {
    LANG_TEXT("Most frames dropped"),
    LANG_TEXT("Frames skipped per second in the worst session, by client, network and server together."),
    nullptr,
    nullptr,
    LANG_TEXT("fps"),
    true};
const TWTSKPIWordTexts WUniqueUsers = {LANG_TEXT("Unique users"),
                                       LANG_TEXT("Distinct accounts signed in to the listed sessions."),
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       true};
// The short caption "CPU" also belongs to BusiestServerCPU and HeaviestProcessCPU. The three sit
// on different lists, so it stays unambiguous within each one. CheckKPICatalogueRows compares full
// captions only and would not notice two equal short ones.
const TWTSKPIWordTexts WBusiestSessionCPU = {
    LANG_TEXT("Busiest session CPU"),
    LANG_TEXT(
        "Processor load of the busiest session. A worst case: the average hides the one session that eats a server."),
    LANG_TEXT("CPU"),
    nullptr,
    "%",
    false};
const TWTSKPIWordTexts WBusiestSessionMemory = {LANG_TEXT("Busiest session memory"),
                                                LANG_TEXT("Memory share of the hungriest session."),
                                                LANG_TEXT("Memory"),
                                                nullptr,
                                                "%",
                                                false};
const TWTSKPIWordTexts WProcessMemory = {LANG_TEXT("Total process memory"),
                                         LANG_TEXT("Working sets of the listed processes added up."),
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         true};
const TWTSKPIWordTexts WProcessPagefile = {LANG_TEXT("Total process pagefile"),
                                           LANG_TEXT("Pagefile use of the listed processes added up."),
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           true};
// Has a band, 70 and 90 by default, but no dock section, so it is coloured by its value without
// being able to alert.
const TWTSKPIWordTexts WPeakProcessMemory = {
    LANG_TEXT("Biggest peak memory"),
    LANG_TEXT("The highest peak working set of any process, in percent of its server's memory."),
    nullptr,
    nullptr,
    "%",
    false};
const TWTSKPIWordTexts WHeaviestProcessCPU = {
    LANG_TEXT("Heaviest process CPU"),
    LANG_TEXT("Processor load of the busiest process, in percent of its server."),
    LANG_TEXT("CPU"),
    nullptr,
    "%",
    false};
// The default limits of 50 and 75 are lower than the 80 and 92 of BusiestSessionMemory: a share of
// 60 warns for a single process but not for a whole session.
const TWTSKPIWordTexts WHeaviestProcessMemory = {LANG_TEXT("Heaviest process memory"),
                                                 LANG_TEXT("Memory share of the hungriest process on its server."),
                                                 LANG_TEXT("Memory"),
                                                 nullptr,
                                                 "%",
                                                 false};
const TWTSKPIWordTexts WDistinctImages = {LANG_TEXT("Distinct images"),
                                          LANG_TEXT("Different program files among the listed processes."),
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          true};
// Only the pill is shortened to "Threads". KPICardShortCaption has no short text to use and
// returns "Total threads".
const TWTSKPIWordTexts WThreads = {LANG_TEXT("Total threads"),
                                   LANG_TEXT("Threads of the listed processes added up."),
                                   nullptr,
                                   LANG_TEXT("Threads"),
                                   nullptr,
                                   true};
// These limits, 200000 and 500000 by default, apply to the sum over the listed processes.
// MostHandlesInProcess judges one process against 10000 and 30000.
const TWTSKPIWordTexts WHandles = {LANG_TEXT("Total handles"),
                                   LANG_TEXT("Handles of the listed processes added up."),
                                   nullptr,
                                   LANG_TEXT("Handles"),
                                   nullptr,
                                   true};
const TWTSKPIWordTexts WSessionsRepresented = {LANG_TEXT("Sessions listed"),
                                               LANG_TEXT("Sessions that own at least one listed process."),
                                               nullptr,
                                               LANG_TEXT("Sessions"),
                                               nullptr,
                                               true};
const TWTSKPIWordTexts WUsersRepresented = {LANG_TEXT("Accounts listed"),
                                            LANG_TEXT("Accounts that own at least one listed process."),
                                            nullptr,
                                            LANG_TEXT("Accounts"),
                                            nullptr,
                                            true};
const TWTSKPIWordTexts WRDPTraffic = {
    LANG_TEXT("Total Remote Desktop traffic"),
    LANG_TEXT("Remote Desktop bytes received and sent per second added up over the servers."),
    nullptr,
    nullptr,
    nullptr,
    true};
const TWTSKPIWordTexts WProcessesPerSession = {LANG_TEXT("Processes per session"),
                                               LANG_TEXT("Listed processes divided by listed sessions."),
                                               nullptr,
                                               nullptr,
                                               nullptr,
                                               true};
// This and the four pair cards below it (disk, memory in use and free, memory now and peak, user
// and kernel time) set two figures side by side. None of them has a band or a dock section, so
// they are neither judged nor able to alert.
const TWTSKPIWordTexts WTrafficPair = {
    LANG_TEXT("Network vs Remote Desktop"),
    LANG_TEXT("All network traffic of the servers beside the part that Remote Desktop carries."),
    nullptr,
    nullptr,
    nullptr,
    true};
const TWTSKPIWordTexts WDiskReadWrite = {LANG_TEXT("Disk read vs write"),
                                         LANG_TEXT("Disk reads beside disk writes, per second, over the servers."),
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         true};
const TWTSKPIWordTexts WMemoryUsedFree = {LANG_TEXT("Memory used vs free"),
                                          LANG_TEXT("Memory in use beside memory free, over the servers."),
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          true};
const TWTSKPIWordTexts WProcessMemoryPeak = {LANG_TEXT("Memory now vs peak"),
                                             LANG_TEXT("Working sets of the listed processes now beside their peaks."),
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             true};
const TWTSKPIWordTexts WProcessUserKernel = {
    LANG_TEXT("User vs kernel time"),
    LANG_TEXT("Processor time of the listed processes split into user and kernel time."),
    nullptr,
    nullptr,
    "%",
    false};
// The default limits of 85 and 95 sit above those of the average card, 70 and 90: a load of 80 is
// fine for one busiest server but warns as an average.
const TWTSKPIWordTexts WBusiestServerCPU = {LANG_TEXT("Busiest server CPU"),
                                            LANG_TEXT("Processor load of the busiest server."),
                                            LANG_TEXT("CPU"),
                                            nullptr,
                                            "%",
                                            false};
const TWTSKPIWordTexts WBusiestServerMemory = {LANG_TEXT("Busiest server memory"),
                                               LANG_TEXT("Memory in use on the fullest server, in percent."),
                                               LANG_TEXT("Memory"),
                                               nullptr,
                                               "%",
                                               false};
// This card and the next four totals have no band. They appear under Totals in the dock, and none
// of them is on by default.
const TWTSKPIWordTexts WDiskRead = {LANG_TEXT("Total disk read"),
                                    LANG_TEXT("Disk reads per second added up over the servers."),
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    true};
const TWTSKPIWordTexts WDiskWrite = {LANG_TEXT("Total disk write"),
                                     LANG_TEXT("Disk writes per second added up over the servers."),
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     true};
const TWTSKPIWordTexts WMemoryUsed = {LANG_TEXT("Total memory in use"),
                                      LANG_TEXT("Memory in use added up over the servers."),
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      true};
const TWTSKPIWordTexts WMemoryFree = {LANG_TEXT("Total memory free"),
                                      LANG_TEXT("Available memory added up over the servers."),
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      true};
// An absolute sum, so a full disk on one server can hide behind empty ones. DiskFree is the card
// that reports the worst case in percent.
const TWTSKPIWordTexts WDiskFreeSpace = {LANG_TEXT("Total free disk space"),
                                         LANG_TEXT("Free space on the system disks added up over the servers."),
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         true};
// Short caption and default limits, 150 and 300 ms, equal those of SessionLatency, but this card
// is on the servers list and that one on the user sessions list.
const TWTSKPIWordTexts WWorstLatency = {
    LANG_TEXT("Worst server latency"),
    LANG_TEXT("The highest average round-trip time of any server's connections, in milliseconds."),
    LANG_TEXT("Latency"),
    nullptr,
    LANG_TEXT("ms"),
    true};
const TWTSKPIWordTexts WSessionsPerServer = {LANG_TEXT("Most sessions on a server"),
                                             LANG_TEXT("Sessions on the busiest server."),
                                             LANG_TEXT("Most sessions"),
                                             nullptr,
                                             nullptr,
                                             true};
// With 40 sessions, 20 of them disconnected and 10 of the rest locked, the share is 10 of 20, or
// 50 percent, and warns at the default limit of 40. Taken over all 40 sessions it would be 25
// percent.
const TWTSKPIWordTexts WLockedSessions = {
    LANG_TEXT("Locked sessions"),
    LANG_TEXT(
        "Sessions sitting on the lock screen. Not the same as idle: somebody is signed in and coming back, and the "
        "session is holding its memory meanwhile. Disconnected sessions are left out - one of those is locked by "
        "definition and is counted as disconnected. The band is their share of the sessions still connected."),
    nullptr,
    LANG_TEXT("Locked"),
    nullptr,
    true};
const TWTSKPIWordTexts WSessionLatency = {LANG_TEXT("Worst session latency"),
                                          LANG_TEXT("The highest round-trip time of any session, in milliseconds."),
                                          LANG_TEXT("Latency"),
                                          nullptr,
                                          LANG_TEXT("ms"),
                                          true};
// The limits default to 200 and 50 with higher being better, so a narrowest link of 120 warns and
// one of 50 is bad.
const TWTSKPIWordTexts WLowestBandwidth = {
    LANG_TEXT("Lowest session bandwidth"),
    LANG_TEXT("The narrowest connection any listed session reports. Read the other way round: it turns amber and red "
              "as it FALLS. A thin link explains a picture that stutters while latency and CPU both look healthy. The "
              "band is set in kilobytes per second."),
    LANG_TEXT("Bandwidth"),
    nullptr,
    nullptr,
    true};
// The default limits are 20 and 40 percent, against 10 and 25 for the poor and lossy cards. A
// share of 15 percent warns on those two and is still fine here.
const TWTSKPIWordTexts WRetransmittingSessions = {
    LANG_TEXT("Sessions retransmitting"),
    LANG_TEXT("Sessions having to send packets again. Retransmission is what a link does before loss shows up as loss, "
              "so this moves first when a network starts to go. The band is their share of the sessions that reported "
              "quality at all, and the widest of the three for that reason."),
    nullptr,
    nullptr,
    nullptr,
    true};
// Here a high value is the bad one, with default limits of 90 and 180 days, so a server up for 100
// days warns.
const TWTSKPIWordTexts WMaxUptime = {
    LANG_TEXT("Longest uptime"),
    LANG_TEXT("Days since the least recent restart of any server: the one longest without updates."),
    nullptr,
    nullptr,
    LANG_TEXT("d"),
    true};
const TWTSKPIWordTexts WSessionRDPTraffic = {
    LANG_TEXT("Session Remote Desktop traffic"),
    LANG_TEXT("Remote Desktop bytes per second of the listed sessions added up."),
    nullptr,
    nullptr,
    nullptr,
    true};
// Flagged as a duration like LongestIdle, but without a band, so its value is shown and never
// judged.
const TWTSKPIWordTexts WLongestSession = {LANG_TEXT("Longest session"),
                                          LANG_TEXT("The longest time since logon of any session."),
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          true};
// Offered on both the user sessions and processes lists, but only the user sessions list has a
// chart metric for it.
const TWTSKPIWordTexts WMostProcessesInSession = {LANG_TEXT("Most processes in a session"),
                                                  LANG_TEXT("Processes of the session that runs the most."),
                                                  LANG_TEXT("Session processes"),
                                                  nullptr,
                                                  nullptr,
                                                  true};
const TWTSKPIWordTexts WMostHandlesInProcess = {
    LANG_TEXT("Most handles in a process"),
    LANG_TEXT("The process holding the most handles. A handle count that only grows is the usual sign of a leak."),
    LANG_TEXT("Most handles"),
    nullptr,
    nullptr,
    true};
const TWTSKPIWordTexts WMostThreadsInProcess = {
    LANG_TEXT("Most threads in a process"),
    LANG_TEXT("The process holding the most threads, and which server it is on. No threshold anybody agrees on, so no "
              "band: read it against itself over the day."),
    LANG_TEXT("Most threads"),
    nullptr,
    nullptr,
    true};
// Despite its caption it belongs to the processes list only, and no list has a chart metric for
// it.
const TWTSKPIWordTexts WMostProcessesOnServer = {LANG_TEXT("Most processes on a server"),
                                                 LANG_TEXT("Processes on the server that runs the most."),
                                                 LANG_TEXT("Server processes"),
                                                 nullptr,
                                                 nullptr,
                                                 true};
} // namespace KPICatalogueUnit

using namespace KPICatalogueUnit;

// clang-format off
const std::array<TWTSKPICatalogEntry, KPICardCount> KPICatalogue = {{
    {"ActiveSessions", S|U, S|U, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsSessions, {"users_active", nullptr, nullptr}, &WActiveSessions},
    {"IdleSessions", S|U, 0, 1, 100, 25, 50, false, false, false, false, TWTSKPIDockSection::kdsSessions, {"users_idle", nullptr, nullptr}, &WIdleSessions},
    {"DisconnectedSessions", S|U, U, 1, 100, 20, 40, false, false, false, false, TWTSKPIDockSection::kdsSessions, {"users_disconnected", nullptr, nullptr}, &WDisconnectedSessions},
    {"TotalSessions", S|U, 0, 1, 100000, 100, 250, false, false, false, false, TWTSKPIDockSection::kdsNone, {"sessions", nullptr, nullptr}, &WTotalSessions},
    {"ServersOnline", S, S, 1, 1000, 1, 2, false, false, false, false, TWTSKPIDockSection::kdsServers, {nullptr, nullptr, nullptr}, &WServersOnline},
    {"ServersFailing", S, 0, 1, 1000, 1, 2, false, false, false, true, TWTSKPIDockSection::kdsServers, {nullptr, nullptr, nullptr}, &WServersFailing},
    {"CPU", S, S, 1, 100, 70, 90, false, false, false, false, TWTSKPIDockSection::kdsTotals, {"cpu", nullptr, nullptr}, &WCPU},
    {"Memory", S, S, 1, 100, 80, 92, false, false, false, false, TWTSKPIDockSection::kdsTotals, {"memory_percent", nullptr, nullptr}, &WMemory},
    {"DiskFree", S, S, 1, 100, 15, 7, true, false, false, false, TWTSKPIDockSection::kdsPressure, {"disk_free_percent", nullptr, nullptr}, &WDiskFree},
    {"ConnectionQuality", S, 0, 1, 100, 60, 35, true, false, false, false, TWTSKPIDockSection::kdsQuality, {"median_connection_quality", nullptr, nullptr}, &WConnectionQuality},
    {"Processes", S|P, P, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsTotals, {"processes", nullptr, nullptr}, &WProcesses},
    {"DiskBusy", S, 0, 1, 100, 80, 95, false, false, false, false, TWTSKPIDockSection::kdsPressure, {"disk_busy_percent", nullptr, nullptr}, &WDiskBusy},
    {"DiskQueue", S, 0, 1, 1000, 2, 5, false, false, false, false, TWTSKPIDockSection::kdsPressure, {"disk_queue_length", nullptr, nullptr}, &WDiskQueue},
    {"Pagefile", S, 0, 1, 100, 60, 85, false, false, false, false, TWTSKPIDockSection::kdsPressure, {"pagefile_usage_percent", nullptr, nullptr}, &WPagefile},
    {"DiskSpeed", S, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsNone, {"disk_read_speed", nullptr, nullptr}, &WDiskSpeed},
    {"NetworkTraffic", S, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsTotals, {"network_bytes_received", nullptr, nullptr}, &WNetworkTraffic},
    {"MinUptime", S, 0, 1, 3650, 3, 1, true, false, false, false, TWTSKPIDockSection::kdsServers, {nullptr, nullptr, nullptr}, &WMinUptime},
    {"MemoryHeadroom", S, 0, 1, 100000, 8, 2, true, false, false, false, TWTSKPIDockSection::kdsPressure, {"memory_available", nullptr, nullptr}, &WMemoryHeadroom},
    {"LongestIdle", U, U, 1, 10080, 120, 240, false, true, false, false, TWTSKPIDockSection::kdsSessions, {nullptr, nullptr, nullptr}, &WLongestIdle},
    {"AvgSessionDuration", U, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsNone, {nullptr, nullptr, nullptr}, &WAvgSessionDuration},
    {"PoorQualitySessions", U, U, 1, 100, 10, 25, false, false, false, true, TWTSKPIDockSection::kdsQuality, {nullptr, "connection_quality", nullptr}, &WPoorQualitySessions},
    {"WorstFrameQuality", U, 0, 1, 100, 70, 40, true, false, false, false, TWTSKPIDockSection::kdsQuality, {"avg_frame_quality", "frame_quality", nullptr}, &WWorstFrameQuality},
    {"MinOutputFps", U, 0, 1, 120, 15, 5, true, false, false, false, TWTSKPIDockSection::kdsQuality, {"avg_output_fps", "output_fps", nullptr}, &WMinOutputFps},
    {"LossySessions", U, 0, 1, 100, 10, 25, false, false, false, true, TWTSKPIDockSection::kdsQuality, {nullptr, "loss_rate", nullptr}, &WLossySessions},
    {"LongestDisconnected", U, 0, 1, 10080, 240, 1440, false, true, false, false, TWTSKPIDockSection::kdsSessions, {nullptr, nullptr, nullptr}, &WLongestDisconnected},
    {"ClientAddresses", U, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsNone, {nullptr, nullptr, nullptr}, &WClientAddresses},
    {"WorstEncodingTime", U, 0, 1, 1000, 20, 50, false, false, false, false, TWTSKPIDockSection::kdsQuality, {nullptr, "avg_encoding_time", nullptr}, &WWorstEncodingTime},
    {"FramesDropped", U, 0, 1, 1000, 2, 10, false, false, false, false, TWTSKPIDockSection::kdsNone, {nullptr, "frames_skipped_network", nullptr}, &WFramesDropped},
    {"UniqueUsers", U, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsNone, {"users", nullptr, nullptr}, &WUniqueUsers},
    {"BusiestSessionCPU", U, U, 1, 100, 70, 90, false, false, false, false, TWTSKPIDockSection::kdsPressure, {nullptr, "cpu", nullptr}, &WBusiestSessionCPU},
    {"BusiestSessionMemory", U, 0, 1, 100, 80, 92, false, false, false, false, TWTSKPIDockSection::kdsPressure, {nullptr, "memory_percent", nullptr}, &WBusiestSessionMemory},
    {"ProcessMemory", P, P, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsTotals, {nullptr, nullptr, "memory"}, &WProcessMemory},
    {"ProcessPagefile", P, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsNone, {nullptr, nullptr, "pagefile"}, &WProcessPagefile},
    {"PeakProcessMemory", P, 0, 1, 100, 70, 90, false, false, false, false, TWTSKPIDockSection::kdsNone, {nullptr, nullptr, "memory_percent"}, &WPeakProcessMemory},
    {"HeaviestProcessCPU", P, P, 1, 100, 70, 90, false, false, false, false, TWTSKPIDockSection::kdsPressure, {nullptr, nullptr, "cpu"}, &WHeaviestProcessCPU},
    {"HeaviestProcessMemory", P, P, 1, 100, 50, 75, false, false, false, false, TWTSKPIDockSection::kdsPressure, {nullptr, nullptr, "memory_percent"}, &WHeaviestProcessMemory},
    {"DistinctImages", P, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsTotals, {nullptr, nullptr, nullptr}, &WDistinctImages},
    {"Threads", P, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsNone, {nullptr, nullptr, "threads"}, &WThreads},
    {"Handles", P, 0, 1000, 10000000, 200000, 500000, false, false, false, false, TWTSKPIDockSection::kdsNone, {nullptr, nullptr, "handles"}, &WHandles},
    {"SessionsRepresented", P, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsNone, {nullptr, nullptr, nullptr}, &WSessionsRepresented},
    {"UsersRepresented", P, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsNone, {nullptr, nullptr, nullptr}, &WUsersRepresented},
    {"RDPTraffic", S, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsTotals, {"bytes_in", nullptr, nullptr}, &WRDPTraffic},
    {"ProcessesPerSession", P, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsNone, {nullptr, nullptr, nullptr}, &WProcessesPerSession},
    {"TrafficPair", S, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsNone, {"network_bytes_received", nullptr, nullptr}, &WTrafficPair},
    {"DiskReadWrite", S, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsNone, {"disk_read_speed", nullptr, nullptr}, &WDiskReadWrite},
    {"MemoryUsedFree", S, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsNone, {"memory_percent", nullptr, nullptr}, &WMemoryUsedFree},
    {"ProcessMemoryPeak", P, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsNone, {nullptr, nullptr, "memory"}, &WProcessMemoryPeak},
    {"ProcessUserKernel", P, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsNone, {nullptr, nullptr, "cpu"}, &WProcessUserKernel},
    {"BusiestServerCPU", S, 0, 1, 100, 85, 95, false, false, false, false, TWTSKPIDockSection::kdsPressure, {"cpu", nullptr, nullptr}, &WBusiestServerCPU},
    {"BusiestServerMemory", S, 0, 1, 100, 85, 95, false, false, false, false, TWTSKPIDockSection::kdsPressure, {"memory_percent", nullptr, nullptr}, &WBusiestServerMemory},
    {"DiskRead", S, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsTotals, {"disk_read_speed", nullptr, nullptr}, &WDiskRead},
    {"DiskWrite", S, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsTotals, {"disk_write_speed", nullptr, nullptr}, &WDiskWrite},
    {"MemoryUsed", S, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsTotals, {"memory", nullptr, nullptr}, &WMemoryUsed},
    {"MemoryFree", S, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsTotals, {"memory_available", nullptr, nullptr}, &WMemoryFree},
    {"DiskFreeSpace", S, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsTotals, {nullptr, nullptr, nullptr}, &WDiskFreeSpace},
    {"WorstLatency", S, 0, 1, 5000, 150, 300, false, false, false, false, TWTSKPIDockSection::kdsQuality, {"avg_tcp_rtt", nullptr, nullptr}, &WWorstLatency},
    {"SessionsPerServer", S, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsSessions, {"sessions", nullptr, nullptr}, &WSessionsPerServer},
    {"LockedSessions", S|U, 0, 1, 100, 40, 70, false, false, false, true, TWTSKPIDockSection::kdsSessions, {nullptr, nullptr, nullptr}, &WLockedSessions},
    {"SessionLatency", U, 0, 1, 5000, 150, 300, false, false, false, false, TWTSKPIDockSection::kdsQuality, {nullptr, "tcp_rtt", nullptr}, &WSessionLatency},
    {"LowestBandwidth", U, 0, 1, 1000000, 200, 50, true, false, false, false, TWTSKPIDockSection::kdsQuality, {nullptr, "tcp_bandwidth", nullptr}, &WLowestBandwidth},
    {"RetransmittingSessions", U, 0, 1, 100, 20, 40, false, false, false, false, TWTSKPIDockSection::kdsNone, {nullptr, "retransmission_rate", nullptr}, &WRetransmittingSessions},
    {"MaxUptime", S, 0, 1, 3650, 90, 180, false, false, true, false, TWTSKPIDockSection::kdsServers, {nullptr, nullptr, nullptr}, &WMaxUptime},
    {"SessionRDPTraffic", U, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsTotals, {nullptr, "bytes_in", nullptr}, &WSessionRDPTraffic},
    {"LongestSession", U, 0, 0, 0, 0, 0, false, true, false, false, TWTSKPIDockSection::kdsSessions, {nullptr, nullptr, nullptr}, &WLongestSession},
    {"MostProcessesInSession", U|P, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsPressure, {nullptr, "processes", nullptr}, &WMostProcessesInSession},
    {"MostHandlesInProcess", P, P, 100, 10000000, 10000, 30000, false, false, false, false, TWTSKPIDockSection::kdsPressure, {nullptr, nullptr, "handles"}, &WMostHandlesInProcess},
    {"MostThreadsInProcess", P, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsPressure, {nullptr, nullptr, "threads"}, &WMostThreadsInProcess},
    {"MostProcessesOnServer", P, 0, 0, 0, 0, 0, false, false, false, false, TWTSKPIDockSection::kdsPressure, {nullptr, nullptr, nullptr}, &WMostProcessesOnServer},
}};
// clang-format on

namespace KPICatalogueUnit
{
// Looks a catalogue text up in the current language. A null or empty text gives an empty string
// without a lookup, and the caption functions rely on that emptiness to detect a missing short or
// pill caption.
QString Translated(const char* text)
{
    return text && *text ? TLangChanger::T(QString::fromUtf8(text)) : QString();
}

// Builds the words afresh on each call, so they follow the language in force at that moment.
// Callers should not expect a cached copy.
TWTSKPICardWords WordsOf(const TWTSKPIWordTexts& texts)
{
    TWTSKPICardWords words;
    words.Caption = Translated(texts.Caption);
    words.Note = Translated(texts.Note);
    words.Short = Translated(texts.Short);
    words.Pill = Translated(texts.Pill);
    // A missing unit leaves UnitSuffix as it was constructed, and TranslateUnit then has no
    // effect, which is why rows without a unit can carry either value.
    if (texts.UnitSuffix)
        words.UnitSuffix = texts.TranslateUnit ? Translated(texts.UnitSuffix) : QString::fromUtf8(texts.UnitSuffix);
    return words;
}

// Tests one list's bit in a mask. With S|U, for example, the servers and user sessions lists pass
// and the processes list fails.
bool InScopes(TWTSKPIScopes set, TWTSKPIScope scope)
{
    const int ordinal = int(scope);
    // The range test comes before the shift, because shifting by a negative or too large ordinal
    // is undefined. A scope outside 0 to 7 simply belongs to no set.
    return ordinal >= 0 && ordinal <= 7 && (set & (1u << ordinal)) != 0;
}

// A range of 0 to 0 is the table's way of saying that a card has no thresholds. One limit other
// than 0 is enough to make it banded, as with TotalSessions and its range of 1 to 100000.
bool RowHasBand(const TWTSKPICatalogEntry& row)
{
    // A NaN is not 0.
    return !(row.BandMin == 0) || !(row.BandMax == 0);
}

// Builds one definition per index, in the order of the indexes, so position i of the result
// belongs to indexes[i]. KPIBandsForScope depends on that match. The rows come in as a parameter
// so that CheckKPICatalogueRows can run the same code on the table it was given.
TGraphKPICardDefs DefsOfRows(std::span<const TWTSKPICatalogEntry> rows, TWTSKPIScope scope, const QList<int>& indexes,
                             bool withWords)
{
    TGraphKPICardDefs defs;
    defs.reserve(indexes.size());
    for (int index : indexes)
    {
        // There is no bounds check here, so indexes must be valid for these rows. RowsInScope only
        // yields valid ones, and BuildKPICardDefs checks its list beforehand.
        const TWTSKPICatalogEntry& row = rows[size_t(index)];
        QString caption;
        QString note;
        // Without words the caption and note stay empty and no translation is looked up. Keys,
        // defaults and bands are the same either way.
        if (withWords && row.Words)
        {
            const TWTSKPICardWords words = WordsOf(*row.Words);
            caption = words.Caption;
            note = words.Note;
        }
        const QString key = QString::fromLatin1(row.Key);
        // The default depends on the list being built: DisconnectedSessions comes out as off for
        // servers and on for user sessions.
        const bool on = InScopes(row.DefaultOn, scope);
        if (RowHasBand(row))
            defs << TGraphKPICardDef::Banded(key, QString(), caption, on, note, row.BandMin, row.BandMax,
                                             row.WarnDefault, row.BadDefault, row.HigherIsBetter, 0);
        else
            defs << TGraphKPICardDef::Plain(key, caption, on, note);
    }
    return defs;
}

// Returns catalogue indexes in table order, which makes the order of the rows the natural order of
// the cards on a list. For processes it starts 10, 31, 32, because Processes is row 10 and
// ProcessMemory row 31.
QList<int> RowsInScope(std::span<const TWTSKPICatalogEntry> rows, TWTSKPIScope scope)
{
    QList<int> indexes;
    for (size_t i = 0; i < rows.size(); ++i)
        if (InScopes(rows[i].Scopes, scope))
            indexes << int(i);
    return indexes;
}

// Ends a failed catalogue check with an exception. Being noreturn, it lets the checks after it
// rely on the condition it guarded.
[[noreturn]] void FailCheck(const QString& text)
{
    throw EAssertionFailed(text);
}

// The single checked way into the catalogue. It returns a reference into the constant table, so
// the result stays valid for as long as the table exists. Some callers use it only for the check
// and drop the result.
const TWTSKPICatalogEntry& Row(int index)
{
    // Also catches negative values such as a "not found" -1, which would turn into a huge number
    // in the size_t conversion below.
    if (index < 0 || index >= KPICardCount)
        throw EArgumentOutOfRangeException(QStringLiteral("KPI card index %1 out of range").arg(index));
    return KPICatalogue[size_t(index)];
}
} // namespace KPICatalogueUnit

// Gives the translated name shown to the user, for example in the list selector of the options
// page. Settings use KPIScopeSection instead.
QString KPIScopeName(TWTSKPIScope scope)
{
    switch (scope)
    {
    case TWTSKPIScope::ksServers:
        return TLangChanger::T(QStringLiteral("Servers"));
    case TWTSKPIScope::ksUsers:
        return TLangChanger::T(QStringLiteral("User sessions"));
    case TWTSKPIScope::ksProcesses:
        return TLangChanger::T(QStringLiteral("Processes"));
    }
    // Reached only by a value outside the enumerators above, which gets an empty name and no
    // exception.
    return QString();
}

// These names are storage sections and are deliberately not translated: if they followed the
// language, settings saved in one language would not be found in another. Renaming one likewise
// cuts users off from what they saved under the old name.
QString KPIScopeSection(TWTSKPIScope scope)
{
    switch (scope)
    {
    case TWTSKPIScope::ksServers:
        return QStringLiteral("KPIServers");
    case TWTSKPIScope::ksUsers:
        return QStringLiteral("KPIUsers");
    case TWTSKPIScope::ksProcesses:
        return QStringLiteral("KPIProcesses");
    }
    return QString();
}

// Gives the translated heading of a dock section. Cards without a section have no heading, so
// kdsNone falls out of the switch to the empty string.
QString KPIDockSectionName(TWTSKPIDockSection section)
{
    switch (section)
    {
    case TWTSKPIDockSection::kdsAttention:
        return TLangChanger::T(QStringLiteral("Needs attention"));
    case TWTSKPIDockSection::kdsServers:
        return TLangChanger::T(QStringLiteral("Servers"));
    case TWTSKPIDockSection::kdsSessions:
        return TLangChanger::T(QStringLiteral("Sessions"));
    case TWTSKPIDockSection::kdsPressure:
        return TLangChanger::T(QStringLiteral("Pressure"));
    case TWTSKPIDockSection::kdsQuality:
        return TLangChanger::T(QStringLiteral("Connection quality"));
    case TWTSKPIDockSection::kdsTotals:
        return TLangChanger::T(QStringLiteral("Totals"));
    case TWTSKPIDockSection::kdsNone:
        break;
    }
    return QString();
}

// Finds the index of a key by a linear search. It compares with SameTextAscii, as the duplicate
// check in CheckKPICatalogueRows does, so in a checked catalogue a key can match one row at the
// most.
int KPICardIndexOf(const QString& key)
{
    for (int i = 0; i < KPICardCount; ++i)
        if (SameTextAscii(QString::fromLatin1(KPICatalogue[size_t(i)].Key), key))
            return i;
    // An unknown key is an error and not a -1, so callers that handle keys from outside must be
    // ready for the exception. The message is translated, unlike those of the catalogue check.
    throw EArgumentException(Format(TLangChanger::T(QStringLiteral("No KPI card is called %s")), {key}));
}

QString KPICardKey(int index)
{
    return QString::fromLatin1(Row(index).Key);
}

// Translates all texts of the card, including the ones the caller does not need, so it costs
// several lookups per call.
TWTSKPICardWords KPICardWords(int index)
{
    const TWTSKPICatalogEntry& row = Row(index);
    // A row without words gives empty texts. CheckKPICatalogueRows refuses such a row, so this
    // covers use before or without the check.
    return row.Words ? WordsOf(*row.Words) : TWTSKPICardWords{};
}

// Falls back to the full caption, so the result is empty only if the card has no caption at all.
// DiskFree gives "Free disk", while CPU has no short text and gives "Average CPU".
QString KPICardShortCaption(int index)
{
    const TWTSKPICardWords words = KPICardWords(index);
    return words.Short.isEmpty() ? words.Caption : words.Short;
}

// Tries the pill text, then the short caption, then the full one. ServersOnline stops at "Online",
// ServersFailing at "Incomplete data", and TotalSessions goes all the way to "All sessions".
QString KPICardPillCaption(int index)
{
    const TWTSKPICardWords words = KPICardWords(index);
    if (!words.Pill.isEmpty())
        return words.Pill;
    return words.Short.isEmpty() ? words.Caption : words.Short;
}

// Tells whether a list offers the card at all. Whether the user has it switched on is a matter for
// the strip options.
bool KPICardInScope(int index, TWTSKPIScope scope)
{
    return InScopes(Row(index).Scopes, scope);
}

// Reads the second mask of the row, which is the shipped default and not the user's current
// choice.
bool KPICardOnByDefault(int index, TWTSKPIScope scope)
{
    return InScopes(Row(index).DefaultOn, scope);
}

bool KPICardHasBand(int index)
{
    return RowHasBand(Row(index));
}

// Returns the range a threshold may be set in, not the thresholds themselves. A card without a
// band gives 0 and 0. A bad index throws before either output is written.
void KPICardBandRange(int index, double& minimum, double& maximum)
{
    minimum = Row(index).BandMin;
    maximum = Row(index).BandMax;
}

// When higher is better, warn is the larger number: DiskFree gives 15 and 7, CPU gives 70 and 90.
// Callers must not assume that warn is below bad.
void KPICardDefaultBand(int index, double& warn, double& bad)
{
    warn = Row(index).WarnDefault;
    bad = Row(index).BadDefault;
}

// Sets the direction for both KPIVerdictOf and KPICardExcess, so changing it for a row also means
// swapping the order of its default limits.
bool KPICardHigherIsBetter(int index)
{
    return Row(index).HigherIsBetter;
}

bool KPICardIsDuration(int index)
{
    return Row(index).IsDuration;
}

bool KPICardHidesAtZero(int index)
{
    return Row(index).HideAtZero;
}

TWTSKPIDockSection KPICardDockSection(int index)
{
    return Row(index).DockSection;
}

// A card needs a dock section to alert and must not be marked NoAlert. The band is not consulted:
// TotalSessions has one but no section and gives false, while Processes has a section but no band
// and gives true.
bool KPICardCanAlert(int index)
{
    return Row(index).DockSection != TWTSKPIDockSection::kdsNone && !Row(index).NoAlert;
}

// Names the metric charted for a card on the given list, since the same card can have a metric on
// one list and none on another. ActiveSessions gives "users_active" for servers and an empty
// string for user sessions.
QString KPICardChartMetric(int index, TWTSKPIScope scope)
{
    // The scope is used directly as an array position and is not range-checked as in InScopes, so
    // it must be one of the three lists. The slots in the table are in the order servers, user
    // sessions, processes.
    const char* metric = Row(index).ChartMetric[size_t(scope)];
    return metric ? QString::fromLatin1(metric) : QString();
}

QList<int> KPICardsInScope(TWTSKPIScope scope)
{
    return RowsInScope(KPICatalogue, scope);
}

// Keeps the order of the indexes, so a position in the key list can be turned back into an index,
// as KPICardOrderForScope does. A bad index throws.
QStringList KPICardKeys(const QList<int>& indexes)
{
    QStringList keys;
    keys.reserve(indexes.size());
    for (int index : indexes)
        keys << KPICardKey(index);
    return keys;
}

// Builds definitions for chosen cards in the given order. It does not test whether the cards
// belong to the scope, which only decides their default state.
TGraphKPICardDefs BuildKPICardDefs(TWTSKPIScope scope, const QList<int>& indexes, bool withWords)
{
    // Called for its range check alone: DefsOfRows reads the rows unchecked, so all indexes are
    // tested before anything is built.
    for (int index : indexes)
        Row(index);
    return DefsOfRows(KPICatalogue, scope, indexes, withWords);
}

// For places that show the cards to the user, such as the options page, where captions and notes
// are needed.
TGraphKPICardDefs KPICardDefsForScope(TWTSKPIScope scope)
{
    return BuildKPICardDefs(scope, KPICardsInScope(scope), true);
}

// For setting defaults, loading and normalizing, which work by key, default state and band.
// Leaving the words out keeps these steps from doing any translation lookups.
TGraphKPICardDefs KPIKeyDefsForScope(TWTSKPIScope scope)
{
    return BuildKPICardDefs(scope, KPICardsInScope(scope), false);
}

// Combines the user's thresholds with the catalogue and returns an array addressed by catalogue
// index, ready for KPIVerdictOf and KPICardExcess. Cards that are not on this list keep an empty
// band, so use the result only with indexes of the same scope.
TWTSKPIBands KPIBandsForScope(const TGraphKPIStripOptions& strip, TWTSKPIScope scope)
{
    TWTSKPIBands bands{};
    const QList<int> indexes = KPICardsInScope(scope);
    const QList<TGraphKPIBand> resolved = strip.BandsFor(BuildKPICardDefs(scope, indexes, false));
    // BandsFor answers by position in the list, the array is addressed by catalogue index. For
    // processes, position 1 is ProcessMemory and goes to slot 31.
    for (int i = 0; i < indexes.size(); ++i)
        bands[size_t(indexes[i])] = resolved[i];
    return bands;
}

// Returns the cards in the order the strip draws them, as catalogue indexes. With includeHidden
// the strip is asked to count the hidden cards in as well.
QList<int> KPICardOrderForScope(const TGraphKPIStripOptions& strip, TWTSKPIScope scope, bool includeHidden)
{
    const QList<int> indexes = KPICardsInScope(scope);
    QList<int> order;
    // DrawnIndexes gives positions within the keys passed to it, not catalogue indexes, and they
    // must be mapped back. On the user sessions list position 4 is LongestIdle, which is row 18.
    for (int position : strip.DrawnIndexes(KPICardKeys(indexes), includeHidden))
        order << indexes[position];
    return order;
}

// Judges a value against the bands from KPIBandsForScope. With CPU at 70 and 90, a value of 69 is
// fine, 70 warns and 90 is bad. With DiskFree at 15 and 7 the comparison turns round, so 16 is
// fine, 15 warns and 7 is bad.
TKPIVerdict KPIVerdictOf(const TWTSKPIBands& bands, int index, double value)
{
    // Only checks the index, before it is used unchecked on both the bands and the catalogue.
    Row(index);
    const TGraphKPIBand& band = bands[size_t(index)];
    // A negative value stands for no verdict rather than a very low reading. Without this test it
    // would count as bad on a card where higher is better.
    if (!band.Judged || value < 0)
        return TKPIVerdict::kvUnjudged;
    const bool higherIsBetter = KPICatalogue[size_t(index)].HigherIsBetter;
    // A NaN compares false both ways, so it is never past a threshold.
    const auto past = [&](double threshold) { return higherIsBetter ? value <= threshold : value >= threshold; };
    // Bad is tested first because a value past the bad limit is normally past the warning limit
    // too and would otherwise stop at a warning.
    if (past(band.Bad))
        return TKPIVerdict::kvBad;
    if (past(band.Warn))
        return TKPIVerdict::kvWarn;
    return TKPIVerdict::kvOk;
}

// Measures how far a value lies past the warning limit, in units of the distance between the two
// limits: 0 at warn, 1 at bad, negative on the good side. CPU at 80 with limits 70 and 90 gives
// 0.5, and so does DiskFree at 11 with 15 and 7. That makes cards with different units comparable.
double KPICardExcess(const TWTSKPIBands& bands, int index, double value)
{
    Row(index);
    const TGraphKPIBand& band = bands[size_t(index)];
    if (!band.Judged)
        return 0;
    double span = std::fabs(band.Bad - band.Warn);
    // Equal or nearly equal limits would mean dividing by zero or by a tiny number. The distance
    // then counts as 1, and the result is the plain difference in the card's own unit.
    if (span < 0.001)
        span = 1;
    // The subtraction is turned round when higher is better, so a positive result means "worse
    // than the warning limit" in both directions.
    return KPICatalogue[size_t(index)].HigherIsBetter ? (band.Warn - value) / span : (value - band.Warn) / span;
}

// Lists the sections that cards are filed under. The flag only swaps connection quality and
// pressure. Needs attention is left out, as no catalogue row may map to it, and so is kdsNone,
// which is no section.
QList<TWTSKPIDockSection> KPIDockSectionOrder(bool qualityFirst)
{
    using D = TWTSKPIDockSection;
    if (qualityFirst)
        return {D::kdsServers, D::kdsSessions, D::kdsQuality, D::kdsPressure, D::kdsTotals};
    return {D::kdsServers, D::kdsSessions, D::kdsPressure, D::kdsQuality, D::kdsTotals};
}

// The one source for the standard height. The defaults, the reset on the options page and the page
// itself take it from here, so they cannot drift apart.
int32_t DefaultKPICardHeight()
{
    return KPICardSizeHeight(2);
}

// Checks the rules that the rest of the code takes for granted and throws at the first breach. The
// row checks come first, because the list checks after them build definitions from the same rows
// and name cards by key. Taking the rows as a parameter allows tables other than KPICatalogue to
// be checked.
void CheckKPICatalogueRows(std::span<const TWTSKPICatalogEntry> rows)
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const TWTSKPICatalogEntry& row = rows[i];
        // A null key is treated like an empty one and reported by row number, as there is no name
        // to report.
        const QString key = row.Key ? QString::fromLatin1(row.Key) : QString();
        if (key.isEmpty())
            FailCheck(Format(QStringLiteral("KPI card %d has no key"), {int(i)}));
        if (!row.Words)
            FailCheck(QStringLiteral("KPI card has no words: ") + key);
        // Needs attention is missing from KPIDockSectionOrder, so a card filed under it would have
        // no place in that order.
        if (row.DockSection == TWTSKPIDockSection::kdsAttention)
            FailCheck(QStringLiteral("KPI card maps to Needs attention: ") + key);
        // Starting after i compares each pair once. A later row with a null key is skipped here
        // and reported when the outer loop reaches it.
        for (size_t j = i + 1; j < rows.size(); ++j)
            if (rows[j].Key && SameTextAscii(QString::fromLatin1(rows[j].Key), key))
                FailCheck(QStringLiteral("two KPI cards share the key ") + key);
    }
    for (TWTSKPIScope scope : KPIScopes)
    {
        // Built with words, so the captions compared below are those of the current language.
        // Translations must therefore keep the captions of one list apart too, not just the
        // English texts.
        const TGraphKPICardDefs defs = DefsOfRows(rows, scope, RowsInScope(rows, scope), true);
        CheckKPICardDefs(defs);
        int on = 0;
        for (int i = 0; i < defs.size(); ++i)
        {
            if (defs[i].Caption.isEmpty())
                FailCheck(QStringLiteral("KPI card with no caption: ") + defs[i].Key);
            // Captions need to be unique only within a list, so two cards that never share a list
            // may have the same one.
            for (int j = 0; j < i; ++j)
                if (defs[j].Caption == defs[i].Caption)
                    FailCheck(QStringLiteral("two KPI cards on one list share the title ") + defs[i].Caption);
            on += defs[i].OnByDefault ? 1 : 0;
        }
        // Both too many and too few are refused. The servers list, for instance, reaches five with
        // ActiveSessions, ServersOnline, CPU, Memory and DiskFree. A card on by default for a list
        // that does not offer it is not counted.
        if (on != DefaultCardsPerList)
            FailCheck(Format(QStringLiteral("%d cards default on for scope %d; a list ships with %d"),
                             {on, int(scope), DefaultCardsPerList}));
    }
}

void CheckKPICatalogue()
{
    CheckKPICatalogueRows(KPICatalogue);
}

// Resets all three lists, including the card height. Definitions without words are enough, so this
// does not depend on the language.
void TWTSKPIOptions::SetDefaults()
{
    for (TWTSKPIScope scope : KPIScopes)
        Strip(scope).SetDefaults(KPIKeyDefsForScope(scope), DefaultKPICardHeight());
}

// Brings each list's options in line with the cards the catalogue has for that list now. The
// manager calls it through DoValidate.
void TWTSKPIOptions::Normalize()
{
    for (TWTSKPIScope scope : KPIScopes)
        Strip(scope).Normalize(KPIKeyDefsForScope(scope));
}

// Loads each list from its own storage section, so the order of the lists does not matter, but the
// three steps for one list do.
void TWTSKPIOptions::LoadFromStorage(ISettingsStorage& storage)
{
    for (TWTSKPIScope scope : KPIScopes)
    {
        const TGraphKPICardDefs defs = KPIKeyDefsForScope(scope);
        TGraphKPIStripOptions& strip = Strip(scope);
        // Defaults go in first so that loading starts from known values and not from what the
        // strip held before. Normalizing comes last because stored settings may not match the
        // current catalogue.
        strip.SetDefaults(defs, DefaultKPICardHeight());
        strip.LoadFromStorage(storage, KPIScopeSection(scope));
        strip.Normalize(defs);
    }
}

// Writes each list under the section name that LoadFromStorage reads, so the two must keep using
// the same KPIScopeSection.
void TWTSKPIOptions::SaveToStorage(ISettingsStorage& storage) const
{
    for (TWTSKPIScope scope : KPIScopes)
        Strip(scope).SaveToStorage(storage, KPIScopeSection(scope));
}

void TWTSKPIOptionsManager::DoSetDefaults()
{
    // Runs before the defaults are built from the catalogue. If a rule is broken the exception
    // leaves FOptions untouched.
    CheckKPICatalogue();
    FOptions.SetDefaults();
}

void TWTSKPIOptionsManager::DoLoadFromStorage(ISettingsStorage& storage)
{
    FOptions.LoadFromStorage(storage);
}

void TWTSKPIOptionsManager::DoSaveToStorage(ISettingsStorage& storage)
{
    FOptions.SaveToStorage(storage);
}

// Works on the options passed in and corrects them in place. FOptions itself is not touched here.
void TWTSKPIOptionsManager::DoValidate(TWTSKPIOptions& options)
{
    options.Normalize();
}

TWTSKPIOptionsManager& KPIOptionsManagerInstance()
{
    return TWTSKPIOptionsManager::GetInstance();
}
