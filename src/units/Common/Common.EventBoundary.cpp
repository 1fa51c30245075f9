/*
 * Keeps one handler for the whole program and passes exceptions caught at event boundaries to it,
 * or to the logger and the debug output while none is installed. The mutex guards the stored
 * handler against being replaced while another thread copies it.
 */
#include "Common.EventBoundary.h"

#include "Common.DebugOutput.h"
#include "Common.Exception.h"
#include "Logging.Logger.h"

#include <mutex>

namespace CommonEventBoundary
{
std::mutex Lock;
TEventBoundaryHandler Handler;
} // namespace CommonEventBoundary

TEventBoundaryHandler SetEventBoundaryHandler(TEventBoundaryHandler handler)
{
    std::lock_guard guard(CommonEventBoundary::Lock);
    return std::exchange(CommonEventBoundary::Handler, std::move(handler));
}

void HandleEventBoundaryException(QObject* sender, const std::exception_ptr& exception) noexcept
{
    TEventBoundaryHandler handler;
    {
        // The handler is copied under the lock and called after its release, so it may install
        // another handler itself without locking the mutex twice.
        std::lock_guard guard(CommonEventBoundary::Lock);
        handler = CommonEventBoundary::Handler;
    }
    try
    {
        if (handler)
        {
            handler(sender, exception);
            return;
        }
        if (auto logger = Logger())
            logger->HandleApplicationException(sender, exception);
        const TThrownObject thrown = DescribeThrownObject(exception);
        DebugOutput(QStringLiteral("Unhandled %1: %2").arg(thrown.ClassName, thrown.Message));
    }
    catch (...)
    {
        // The handler failed as well; nothing more can be done here without throwing into Qt.
    }
}
