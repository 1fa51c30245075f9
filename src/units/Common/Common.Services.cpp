#include "Common.Services.h"

#include <atomic>

namespace CommonServices
{
std::atomic<bool> Ended{false};
} // namespace CommonServices

void EndServices()
{
    CommonServices::Ended.store(true);
}

bool ServicesEnded()
{
    return CommonServices::Ended.load();
}

void CheckServicesRunning(const char* service)
{
    if (ServicesEnded())
        throw EServicesEnded(
            QStringLiteral("%1 is not available any more: the program is ending").arg(QString::fromLatin1(service)));
}
