// The network checks the live session engine's scheduler runs before it collects data from a server.
// Each blocks for at most about its time-out (name resolution included) and never throws.
#pragma once

#include "NetworkUtils.Ping.h"
#include "NetworkUtils.TCP.h"

#include <QString>

#include <cstdint>

// The name designates this machine (empty, ".", "localhost", a local address or one of its names;
// a leading "\\" is ignored).
bool IsLocalComputer(const QString& name);
// An ICMP echo answer arrived within the time-out.
bool PingComputer(const QString& host, int32_t timeoutMs);
// A TCP connection to the port was accepted within the time-out.
bool ProbeTCPPort(const QString& host, uint16_t port, int32_t timeoutMs);
