/*
 * Reads the computers known to a configuration-manager site over WMI and proposes them under a
 * group named after the server. StartDiscovery settles the defaults first, then connects, queries
 * and walks the rows inside one RunWithCOM call. The lambda works on copies of the settings, so
 * changing the source during a run does not affect it.
 */
#include "ComputerList.Sources.SCCM.h"

#include "Common.Format.h"

void TComputerSourceSCCM::StartDiscovery()
{
    const QString server = FServer;
    const QString target = server.isEmpty() ? QStringLiteral(".") : server;
    const QString siteCode = FSiteCode.isEmpty() ? QStringLiteral("SMS") : FSiteCode;
    const bool includeInactive = FIncludeInactive;
    ExecuteDiscovery(
        [server, target, siteCode, includeInactive](TDiscoveryRun& run)
        {
            const std::shared_ptr<ICancellationToken>& token = run.Token();
            RunWithCOM(
                [&]
                {
                    // The site code is part of the WMI namespace: "PS1" gives root\sms\site_PS1,
                    // and an empty setting gives root\sms\site_SMS. A wrong code therefore shows
                    // up as a connection error, not as an empty result.
                    const QString nameSpace = QStringLiteral("root\\sms\\site_") + siteCode;
                    run.LogProgress(Format(QStringLiteral("Connecting to SCCM on %s (site: %s)..."),
                                           {server.isEmpty() ? QStringLiteral("localhost") : server, siteCode}));
                    const auto services = ConnectWMI(target, nameSpace);
                    TWMIObjectEnumerator systems =
                        ExecWMIQuery(*services, QStringLiteral("SELECT Name, Active FROM SMS_R_System"));
                    run.LogProgress(QStringLiteral("Enumerating SCCM managed computers..."));
                    const QString group =
                        server.isEmpty() ? QStringLiteral("SCCM") : Format(QStringLiteral("SCCM (%s)"), {server});
                    platform::WmiObject system;
                    while (NextWMIObject(systems, system))
                    {
                        token->ThrowIfCancelled();
                        const QString name = WMIPropertyText(system, QStringLiteral("Name"));
                        const bool active = WMIPropertyBool(system, QStringLiteral("Active"));
                        if (!name.isEmpty() && (includeInactive || active))
                            run.ComputerDiscovered(TDiscoveredComputer::Create(name, QString(), group));
                    }
                });
        });
}
