/*
 * Lists the virtual machines of one host by a WMI query and reports them as computers.
 * StartDiscovery copies the options and hands the body to the pool; connecting, querying and
 * enumerating happen there, and a std::exception from them ends the run through the handlers in
 * ExecuteDiscovery.
 */
#include "ComputerList.Sources.HyperV.h"

#include "Common.Format.h"

namespace ComputerListSourcesHyperV
{
constexpr int32_t EnabledStateRunning = 2;
} // namespace ComputerListSourcesHyperV

void TComputerSourceHyperV::StartDiscovery()
{
    // Copied so that the body needs nothing from the source, whose options may change meanwhile.
    const QString server = FServer;
    const bool includeOff = FIncludeOff;
    ExecuteDiscovery(
        [server, includeOff](TDiscoveryRun& run)
        {
            const std::shared_ptr<ICancellationToken>& token = run.Token();
            RunWithCOM(
                [&]
                {
                    run.LogProgress(Format(QStringLiteral("Connecting to Hyper-V on %s..."),
                                           {server.isEmpty() ? QStringLiteral("localhost") : server}));
                    const auto services = ConnectWMI(server, QStringLiteral("root\\virtualization\\v2"));
                    TWMIObjectEnumerator vms = ExecWMIQuery(
                        *services, QStringLiteral("SELECT ElementName, EnabledState FROM Msvm_ComputerSystem "
                                                  "WHERE Caption = \"Virtual Machine\""));
                    run.LogProgress(QStringLiteral("Enumerating virtual machines..."));
                    const QString group =
                        server.isEmpty() ? QStringLiteral("Hyper-V") : Format(QStringLiteral("Hyper-V (%s)"), {server});
                    platform::WmiObject vm;
                    while (NextWMIObject(vms, vm))
                    {
                        // Checked once per machine; the exception leaves through RunWithCOM and
                        // the run ends as cancelled.
                        token->ThrowIfCancelled();
                        const QString name = WMIPropertyText(vm, QStringLiteral("ElementName"));
                        const int32_t state = WMIPropertyInt32(vm, QStringLiteral("EnabledState"));
                        // With includeOff set the state does not matter; otherwise a machine
                        // passes when its state is 2.
                        if (includeOff || state == ComputerListSourcesHyperV::EnabledStateRunning)
                            run.ComputerDiscovered(TDiscoveredComputer::Create(name, QString(), group));
                    }
                });
        });
}
