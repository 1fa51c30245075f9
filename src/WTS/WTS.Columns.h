// The columns of the three live lists, by index (the order of their caption lists).
#pragma once

// Values run from 0 without gaps, so the closing UserColumnCount is the number of columns, 44
// (ucLocked is 43). An entry added in the middle renumbers those after it, and the captions must
// move with it.
enum TUserColumn : int
{
    ucUserName, ucDomainName, ucProcessCount, ucCPUUsage, ucMemoryUsage, ucMemoryPercent, ucSessionId,
    ucSessionName, ucState, ucServer, ucHostName, ucFarmName, ucLogonTime, ucConnectTime, ucDisconnectTime,
    ucLastInputTime, ucIdleTime, ucRdpReceived, ucRdpSent, ucClientName, ucClientAddress, ucClientType,
    ucClientDisplay, ucClientDirectory, ucWorkDirectory, ucInitialProgram, ucTcpRtt, ucTcpBandwidth, ucOutputFps,
    ucInputFps, ucFrameQuality, ucLossRate, ucRetransmissionRate, ucFecRate, ucSkippedClient, ucSkippedNetwork,
    ucSkippedServer, ucEncodingTime, ucHandles, ucThreads, ucSessionDuration, ucConnectedTime, ucConnectionQuality,
    ucLocked,
    UserColumnCount
};

// Shared names do not mean shared positions: the CPU usage column is 6 here but 3 for users and 1
// for servers, so an index is meaningful only with its own list.
enum TProcessColumn : int
{
    pcProcessName, pcPid, pcServer, pcSessionId, pcUserName, pcUserSid, pcCPUUsage, pcCPUTime, pcMemoryUsage,
    pcMemoryPercent, pcPeakMemory, pcPagefile, pcPeakPagefile, pcThreads, pcHandles,
    ProcessColumnCount
};

enum TServerColumn : int
{
    scServer, scCPUUsage, scMemoryUsage, scMemoryPercent, scMemoryAvailable, scProcesses, scUsers, scActiveUsers,
    scIdleUsers, scDisconnectedUsers, scRdpReceived, scRdpSent, scSessions, scDiskFreePercent, scDiskFree,
    scDiskRead, scDiskWrite, scNetworkReceived, scNetworkSent, scUptime, scDiskBusy, scDiskQueue, scPagefilePercent,
    scAvgTcpRtt, scAvgOutputFps, scAvgInputFps, scAvgFrameQuality, scConnectionQuality,
    // Must stay last to equal the number of columns, here 28.
    ServerColumnCount
};
