/*
 * Finds computers by walking the network browse list in two passes. StartDiscovery turns the
 * chosen types into a bit mask, lists the domains, then lists the servers matching the mask in
 * each domain and proposes them with that domain as their group. Both passes go through
 * ForEachBrowseEntry, which handles paging and cancellation. The domain names are collected in
 * full before the second pass, so the total is known for the progress reports.
 */
#include "ComputerList.Sources.Network.h"

#include "Common.UnicodeText.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "Platform.Errors.h"
#include "Platform.NetManagement.h"

namespace ComputerListSourcesNetwork
{
const QString Category = QStringLiteral("Discovery");

// Calls fn for each entry of every page of one listing; a failing page ends the listing quietly.
void ForEachBrowseEntry(const std::shared_ptr<ICancellationToken>& token, uint32_t serverType, const QString& domain,
                        const std::function<void(const platform::ServerInfo101&)>& fn)
{
    const std::shared_ptr<platform::INetManagement> api = platform::NetManagementApi();
    const std::u16string domainText = domain.toStdU16String();
    // The same handle goes into each ServerEnum call of this listing, so it must live outside the
    // loop: it starts at 0 for the first page and carries the position on to the next.
    uint32_t resumeHandle = 0;
    uint32_t result = 0;
    do
    {
        // Checked once per page; a cancelled token leaves the listing by exception, unlike a
        // failed page, which just returns.
        token->ThrowIfCancelled();
        std::vector<platform::ServerInfo101> entries;
        result = api->ServerEnum(serverType, domainText, entries, resumeHandle);
        if (result != platform::NERR_Success && result != platform::ERROR_MORE_DATA)
            return;
        for (const platform::ServerInfo101& entry : entries)
            fn(entry);
        // A page that says more is left but hands nothing out would repeat for ever.
        if (entries.empty())
            return;
    } while (result == platform::ERROR_MORE_DATA);
}
} // namespace ComputerListSourcesNetwork

using namespace ComputerListSourcesNetwork;

TNetworkServerTypes TNetworkServerTypes::All()
{
    // The mask for this set is the OR of six bits, which is not the same request as the
    // SV_TYPE_ALL an empty set gives. A type added to the enum must be added here and to the table
    // in NetworkServerTypeMask.
    return {TNetworkServerType::nstWorkstation, TNetworkServerType::nstServer,
            TNetworkServerType::nstSQLServer,   TNetworkServerType::nstDomainController,
            TNetworkServerType::nstBackupDC,    TNetworkServerType::nstTerminalServer};
}

uint32_t NetworkServerTypeMask(const TNetworkServerTypes& types)
{
    if (types.IsEmpty())
        return platform::SV_TYPE_ALL;
    const std::pair<TNetworkServerType, uint32_t> bits[] = {
        {TNetworkServerType::nstWorkstation, platform::SV_TYPE_WORKSTATION},
        {TNetworkServerType::nstServer, platform::SV_TYPE_SERVER},
        {TNetworkServerType::nstSQLServer, platform::SV_TYPE_SQLSERVER},
        {TNetworkServerType::nstDomainController, platform::SV_TYPE_DOMAIN_CTRL},
        {TNetworkServerType::nstBackupDC, platform::SV_TYPE_DOMAIN_BAKCTRL},
        {TNetworkServerType::nstTerminalServer, platform::SV_TYPE_TERMINALSERVER},
    };
    // For example, a set of nstDomainController and nstBackupDC gives SV_TYPE_DOMAIN_CTRL |
    // SV_TYPE_DOMAIN_BAKCTRL.
    uint32_t mask = 0;
    for (const auto& [type, bit] : bits)
        if (types.Contains(type))
            mask |= bit;
    return mask;
}

QString TComputerSourceNetwork::GetDisplayName()
{
    return TLangChanger::T(QStringLiteral("Network"));
}

void TComputerSourceNetwork::StartDiscovery()
{
    // Worked out before the run starts, so the lambda captures a plain number and does not depend
    // on this object or on later changes to FServerTypes.
    const uint32_t mask = NetworkServerTypeMask(FServerTypes);
    ExecuteDiscovery(
        [mask](TDiscoveryRun& run)
        {
            const std::shared_ptr<ICancellationToken>& token = run.Token();
            QStringList domains;
            run.LogProgress(QStringLiteral("Enumerating domains..."));
            ForEachBrowseEntry(token, platform::SV_TYPE_DOMAIN_ENUM, QString(),
                               [&domains](const platform::ServerInfo101& entry)
                               {
                                   const QString name = Utf16Text(entry.Name);
                                   domains << name;
                                   LogDebug(Category, QStringLiteral("Found domain: %s"), {name});
                               });
            run.LogProgress(Format(QStringLiteral("Found %d domains"), {int32_t(domains.size())}));
            // No domain seen: list this machine's own domain.
            if (domains.isEmpty())
                domains << QString();

            const int32_t count = int32_t(domains.size());
            for (int32_t i = 0; i < count; ++i)
            {
                const QString& domain = domains[i];
                token->ThrowIfCancelled();
                run.LogProgress(Format(QStringLiteral("Scanning domain: %s (%d/%d)"), {domain, i + 1, count}));
                // Reports the domains already finished, not the one in hand: with four domains the
                // values run from 0 to 3 of 4, while the log text counts from 1 to 4.
                run.Progress(i, count, Format(QStringLiteral("Scanning domain: %s"), {domain}));
                // The callback runs inside this call, so capturing domain and run by reference is
                // enough.
                ForEachBrowseEntry(token, mask, domain,
                                   [&domain, &run](const platform::ServerInfo101& entry) {
                                       run.ComputerDiscovered(TDiscoveredComputer::Create(
                                           Utf16Text(entry.Name), Utf16Text(entry.Comment), domain));
                                   });
            }
        });
}
