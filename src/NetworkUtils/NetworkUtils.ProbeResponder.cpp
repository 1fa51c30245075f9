/*
 * Holds the one installed responder behind a lock and passes probe questions to it, turning an
 * exception into "not its own host".
 */
#include "NetworkUtils.ProbeResponder.h"

#include <mutex>

namespace NetworkUtilsProbeResponder
{
std::mutex Lock;
// Never destroyed: a probe still running while the process exits may ask for it.
std::shared_ptr<IProbeResponder>& Responder()
{
    static auto* const responder = new std::shared_ptr<IProbeResponder>();
    return *responder;
}
} // namespace NetworkUtilsProbeResponder

std::shared_ptr<IProbeResponder> SetProbeResponder(std::shared_ptr<IProbeResponder> responder)
{
    std::lock_guard lock(NetworkUtilsProbeResponder::Lock);
    // The swap leaves the previous responder in the parameter, which is then returned.
    std::swap(NetworkUtilsProbeResponder::Responder(), responder);
    return responder;
}

bool TryAnswerProbe(const QString& host, TProbeAnswer& answer)
{
    std::shared_ptr<IProbeResponder> responder;
    {
        // Only the pointer is copied under the lock; the copy keeps the responder alive if another
        // thread replaces it during the call.
        std::lock_guard lock(NetworkUtilsProbeResponder::Lock);
        responder = NetworkUtilsProbeResponder::Responder();
    }
    if (!responder || host.isEmpty())
        return false;
    answer = TProbeAnswer();
    try
    {
        return responder->TryAnswer(host, answer);
    }
    catch (...)
    {
        return false; // probes never raise
    }
}
