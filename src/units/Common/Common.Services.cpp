/*
 * Two independent process-wide flags: one makes service checks throw once the end has begun, the
 * other carries a quit request from a signal handler to code that polls it.
 */
#include "Common.Services.h"

#include <atomic>

namespace CommonServices
{
std::atomic<bool> Ended{false};
// Lock-free, so a signal handler may set it.
std::atomic<bool> QuitNoted{false};
static_assert(std::atomic<bool>::is_always_lock_free);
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

void NoteQuitRequested() noexcept
{
    CommonServices::QuitNoted.store(true);
}

void ForgetQuitRequest() noexcept
{
    CommonServices::QuitNoted.store(false);
}

bool QuitRequested() noexcept
{
    // Relaxed order is enough because no other data is published through this flag.
    return CommonServices::QuitNoted.load(std::memory_order_relaxed);
}
