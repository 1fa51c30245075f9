#include "NetworkUtils.h"

#include "NetworkUtils.LocalHost.h"

bool IsLocalComputer(const QString& name)
{
    return IsLocalHost(name);
}

bool PingComputer(const QString& host, int32_t timeoutMs)
{
    return IsHostReachable(host, timeoutMs);
}

bool ProbeTCPPort(const QString& host, uint16_t port, int32_t timeoutMs)
{
    return IsPortOpen(host, port, timeoutMs);
}
