#include "ComputerList.Sources.Types.h"

#include "Common.Math.h"

EDiscoveryNetworkException::EDiscoveryNetworkException(const QString& host, const QString& message, int32_t errorCode)
    : EDiscoveryException(QStringLiteral("Network error on host \"%s\": %s (code: %d)"), {host, message, errorCode}),
      FHost(host), FErrorCode(errorCode)
{
}

namespace ComputerListSourcesTypes
{
QString WMIMessage(const QString& server, const QString& nameSpace, const QString& message, int32_t hResult)
{
    const uint32_t code = static_cast<uint32_t>(hResult);
    if (server.isEmpty())
        return Format(QStringLiteral("WMI error in namespace \"%s\": %s (HRESULT: 0x%.8X)"),
                      {nameSpace, message, code});
    return Format(QStringLiteral("WMI error on server \"%s\" in namespace \"%s\": %s (HRESULT: 0x%.8X)"),
                  {server, nameSpace, message, code});
}
} // namespace ComputerListSourcesTypes

EDiscoveryWMIException::EDiscoveryWMIException(const QString& server, const QString& nameSpace, const QString& message,
                                               int32_t hResult)
    : EDiscoveryException(ComputerListSourcesTypes::WMIMessage(server, nameSpace, message, hResult)), FServer(server),
      FNamespace(nameSpace), FHResult(hResult)
{
}

TDiscoveryProgress TDiscoveryProgress::Create(int32_t current, int32_t total, const QString& message)
{
    TDiscoveryProgress progress;
    progress.Current = current;
    progress.Total = total;
    progress.Message = message;
    progress.PercentComplete =
        total > 0 ? static_cast<int32_t>(RoundHalfEven(static_cast<double>(current) / total * 100.0)) : 0;
    return progress;
}

void TNetworkTimeouts::SetDefaults()
{
    ConnectTimeout = 5000;
    ReadTimeout = 10000;
    TotalTimeout = 30000;
    RetryCount = 2;
    RetryDelayMs = 1000;
}

TNetworkTimeouts TNetworkTimeouts::Default()
{
    TNetworkTimeouts timeouts;
    timeouts.SetDefaults();
    return timeouts;
}
