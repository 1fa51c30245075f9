// Ways to make a farm: generated from a seed, the built-in demo farm, or built from a farm file's document.
//
// A farm file is JSON:
// {
//   "seed": 7, "localSessionId": 1,
//   "accounts": [ { "sid": "S-1-5-21-...-1104", "domain": "HALDEN", "name": "akeller" } ],
//   "servers": [ {
//     "name": "LON-RDSH01",                     required; looked up with ASCII case ignored
//     "aliases": ["lon-rdsh01.halden.corp"], "address": "127.10.0.1",
//     "domain": "HALDEN", "farm": "London",
//     "reachable": true, "latencyMs": 0, "down": false, "dynamic": true,
//     "osBuild": 20348, "uptimeHours": 72, "memoryMB": 65536, "processors": 8, "load": 30, "maxUsers": 40,
//     "users": 12,                              generated user sessions when "sessions" is absent
//     "sessions": [ {                           explicit sessions (the system sessions are added)
//       "id": 2, "user": "akeller", "state": "Active" (or 0..9), "station": "RDP-Tcp#3",
//       "logonMinutesAgo": 90, "idleMinutes": 5, "disconnectedMinutesAgo": 0, "locked": false,
//       "client": { "name": "WS-0142", "address": "10.1.2.3" (or IPv6), "build": 19045,
//                   "width": 1920, "height": 1080, "colorDepth": 32, "directory": "...",
//                   "workDirectory": "", "initialProgram": "", "deviceId": "",
//                   "encryption": 2, "productId": 1, "hardwareId": 0 },
//       "counters": { "tcpRtt": 12, "frameQuality": 90, "lossRate": 0, ... },
//       "processes": [ ... ]                    absent: the standard processes of a session
//     } ],
//     "processes": [ {                          absent: the standard session-0 processes
//       "pid": 1234, "name": "svchost.exe", "session": 0, "sid": "S-1-5-18" (or "account": "DOMAIN\\user"),
//       "threads": 8, "handles": 300, "workingSet": 12000000, "peakWorkingSet": 0, "pagefile": 0,
//       "peakPagefile": 0, "userTime": 0, "kernelTime": 0, "weight": 1, "essential": false } ],
//     "perf": { "diskSizeMB": 409600, "diskFreeMB": 176128, "diskReadBytesPerSec": 1600000,
//               "diskWriteBytesPerSec": 900000, "diskBusyPercent": 7, "diskQueueLength": 0.2,
//               "pagefileUsagePercent": 11,
//               "adapters": [ { "name": "Ethernet", "receivedPerSec": 240000, "sentPerSec": 2600000, "valid": true } ],
//               "missingObjects": ["RemoteFX Network"] },  counter objects the server lacks
//     "missingWmiClasses": ["Win32_OperatingSystem"],        WMI classes that answer no object
//     "roles": {                                other roles (Sim.Wmi.h, Sim.SqlClient.h)
//       "hyperV": [ { "name": "VM01", "enabledState": 2 (3 off, null) } ],
//       "broker": [ { "name": "RDSH01", "serverState": 3 (absent or null: unknown) } ],
//       "site": { "code": "PS1", "clients": [ { "name": "WS01", "active": true (or null) } ] },
//       "updateServices": [ { "fullDomainName": "ws01.corp" (or null), "ipAddress": "10.0.0.5",
//                             "lastSyncMinutesAgo": 60 } ] },
//     "faults": [ { "call": "EnumerateProcesses", "error": 5, "latencyMs": 0, "block": false, "times": -1 } ]
//                                               calls of the counters, WMI and registry too ("PdhConnectMachine",
//                                               "PdhCollect", "WmiConnect", "RegistryQueryValue", ...: Sim.Farm.h)
//   } ],
//   "browse": { "localDomain": "HALDEN", "pageSize": 0, "error": 0, "domainEnumError": 0,   the browse list
//               "entries": [ { "name": "WS01", "domain": "HALDEN", "comment": "",
//                              "types": ["workstation", "server", "sql", "dc", "bdc", "terminal"] (or a mask) } ] }
// }
#pragma once

#include "Sim.Farm.h"

#include <QJsonValue>

#include <atomic>
#include <memory>
#include <string>

namespace platform::sim
{
// serverCount servers named SIM-RDSH001..., 5 to 40 users each; the same farm for the same seed.
std::shared_ptr<SimFarm> GenerateFarm(uint64_t seed, uint32_t serverCount, std::shared_ptr<ITimeSource> time = nullptr);
// A few groups of session hosts of one company with 5 to 40 users each, and its directory.
std::shared_ptr<SimFarm> DemoFarm(uint64_t seed = 2026, std::shared_ptr<ITimeSource> time = nullptr);
// The demo company's directory "halden.corp" (NetBIOS "HALDEN") over a farm's servers and session users:
// people with managers, nested groups, the session hosts as computers, a domain controller and a disabled
// workstation.
std::shared_ptr<SimDirectory> DemoDirectory(SimFarm& farm);
// The farm a farm file's document describes (the file is read with the program's JSON reader,
// Serializers.FarmFile); nullptr and a message in error when it does not describe one. A set stop flag ends
// the building at its next step (before the first server and after each) with nullptr and FarmLoadStopped in
// error: a farm of a thousand servers takes seconds to build, which nobody waits for once the program closes.
std::shared_ptr<SimFarm> BuildFarm(const QJsonValue& document, std::string& error,
                                   std::shared_ptr<ITimeSource> time = nullptr,
                                   const std::atomic<bool>* stop = nullptr);
inline constexpr const char* FarmLoadStopped = "the reading was stopped";
} // namespace platform::sim
