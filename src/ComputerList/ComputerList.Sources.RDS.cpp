/*
 * Asks a connection broker over WMI for its session hosts and proposes each named one under a
 * group called after the broker. StartDiscovery copies the settings and passes the work to
 * ExecuteDiscovery; within it, connection, query and row loop all run inside one RunWithCOM call.
 * Unless offline hosts are wanted, each row must also pass an online test before it is proposed.
 */
#include "ComputerList.Sources.RDS.h"

#include "Common.Format.h"
#include "NetworkUtils.Ping.h"

namespace ComputerListSourcesRDS
{
constexpr int32_t ServerStateOnline = 3;
// Hosts are pinged one after another in the row loop, so 20 hosts that use up the full wait add
// about 10 seconds.
constexpr int32_t PingTimeoutMs = 500;
} // namespace ComputerListSourcesRDS

void TComputerSourceRDS::StartDiscovery()
{
    using namespace ComputerListSourcesRDS;
    const QString server = FServer;
    // WMI takes "." as the local machine. The server text is kept beside it because messages and
    // the group name depend on whether it was empty.
    const QString target = server.isEmpty() ? QStringLiteral(".") : server;
    const bool includeOffline = FIncludeOffline;
    ExecuteDiscovery(
        [server, target, includeOffline](TDiscoveryRun& run)
        {
            const std::shared_ptr<ICancellationToken>& token = run.Token();
            RunWithCOM(
                [&]
                {
                    run.LogProgress(Format(QStringLiteral("Connecting to RDS on %s..."),
                                           {server.isEmpty() ? QStringLiteral("localhost") : server}));
                    const auto services = ConnectWMI(target, QStringLiteral("root\\cimv2\\rdms"));
                    TWMIObjectEnumerator hosts =
                        ExecWMIQuery(*services, QStringLiteral("SELECT Name, ServerState FROM Win32_RDSHServer"));
                    run.LogProgress(QStringLiteral("Enumerating RD Session Host servers..."));
                    const QString group =
                        server.isEmpty() ? QStringLiteral("RDS") : Format(QStringLiteral("RDS (%s)"), {server});
                    platform::WmiObject host;
                    while (NextWMIObject(hosts, host))
                    {
                        token->ThrowIfCancelled();
                        const QString name = WMIPropertyText(host, QStringLiteral("Name"));
                        if (name.isEmpty())
                            continue;
                        // With offline hosts included, neither the state is read nor a ping sent.
                        // The null test has to come before WMIPropertyInt32, which throws on a
                        // null or absent value and would end the whole run.
                        if (!includeOffline)
                        {
                            // The broker's state when it has one, else whether the host answers a ping.
                            const bool online =
                                WMIPropertyIsNull(host, QStringLiteral("ServerState"))
                                    ? IsHostReachable(name, PingTimeoutMs)
                                    : WMIPropertyInt32(host, QStringLiteral("ServerState")) == ServerStateOnline;
                            if (!online)
                            {
                                run.LogProgress(Format(QStringLiteral("Skipping offline session host: %s"), {name}));
                                continue;
                            }
                        }
                        run.ComputerDiscovered(TDiscoveredComputer::Create(name, QString(), group));
                    }
                });
        });
}
