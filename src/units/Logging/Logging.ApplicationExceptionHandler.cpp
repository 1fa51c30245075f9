/*
 * Gathers exceptions from slot boundaries and from notify in HandleException, which drops
 * cancellations and gives the rest to OnException or, when that is unset, to an error box. The
 * initialise function puts a logger in front of the OnException it finds, and the logger passes
 * each exception on after recording it. A count under a mutex pairs initialise with finalise, so
 * only the first and the last call touch the hook. The application object must exist before that
 * first call, because later ones do not look for it again.
 */
#include "Logging.ApplicationExceptionHandler.h"

#include "Common.CancellationToken.h"
#include "Common.EventBoundary.h"
#include "Common.Exception.h"
#include "Common.Prompts.h"
#include "Logging.Logger.h"

#include <QPointer>

#include <memory>
#include <mutex>

TKorvaneApplication::TKorvaneApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The lambda keeps a raw this, so the destructor has to put the earlier handler back before
    // the object is gone.
    FPreviousBoundaryHandler = SetEventBoundaryHandler([this](QObject* sender, const std::exception_ptr& exception)
                                                       { HandleException(sender, exception); });
}

TKorvaneApplication::~TKorvaneApplication()
{
    SetEventBoundaryHandler(std::move(FPreviousBoundaryHandler));
}

TKorvaneApplication* TKorvaneApplication::Instance()
{
    return dynamic_cast<TKorvaneApplication*>(QCoreApplication::instance());
}

bool TKorvaneApplication::notify(QObject* receiver, QEvent* event)
{
    // The last resort: an exception that got this far has already unwound through Qt's own frames, which
    // the boundaries at every slot and queued call are there to prevent.
    try
    {
        return QApplication::notify(receiver, event);
    }
    catch (...)
    {
        HandleException(receiver, std::current_exception());
        return false;
    }
}

void TKorvaneApplication::HandleException(QObject* sender, const std::exception_ptr& exception)
{
    // Rethrowing is how the type inside the exception_ptr is found, so the pointer must not be
    // null. Anything but a cancellation falls through the empty catch, and the handler then runs
    // outside the try.
    try
    {
        std::rethrow_exception(exception);
    }
    catch (const EOperationCancelledException&)
    {
        return;
    }
    catch (...)
    {
    }
    // Copied: the handler may replace the event while it runs.
    const TExceptionEvent handler = OnException;
    if (handler)
        handler(sender, exception);
    else
        ShowException(exception);
}

void TKorvaneApplication::ShowException(const std::exception_ptr& exception)
{
    const QString caption = applicationDisplayName();
    ShowMessagePrompt(TMessageKind::mkError, caption, DescribeThrownObject(exception).Message);
}

TApplicationExceptionLogger::TApplicationExceptionLogger(TKorvaneApplication::TExceptionEvent previous)
    : FPrevious(std::move(previous))
{
}

void TApplicationExceptionLogger::HandleException(QObject* sender, const std::exception_ptr& exception)
{
    try
    {
        if (auto logger = Logger())
            logger->HandleApplicationException(sender, exception);
    }
    catch (...)
    {
        // Failures of the logging machinery stay inside it; the exception is still shown.
    }
    // FPrevious was fixed at construction: a handler assigned to OnException later is not part of
    // this chain.
    if (FPrevious)
        FPrevious(sender, exception);
    else
        TKorvaneApplication::ShowException(exception);
}

namespace LoggingApplicationExceptionHandler
{
std::mutex InitLock;
int InitCount = 0;
std::unique_ptr<TApplicationExceptionLogger> ExceptionLogger;
QPointer<TKorvaneApplication> Application;
} // namespace LoggingApplicationExceptionHandler

void InitializeApplicationExceptionHandler()
{
    using namespace LoggingApplicationExceptionHandler;
    std::lock_guard guard(InitLock);
    if (InitCount++ > 0)
        return;
    // Null when there is no application or it is of another class; the count still rises, but
    // nothing is hooked.
    Application = TKorvaneApplication::Instance();
    ExceptionLogger = std::make_unique<TApplicationExceptionLogger>(Application ? Application->OnException : nullptr);
    if (Application)
    {
        TApplicationExceptionLogger* logger = ExceptionLogger.get();
        Application->OnException = [logger](QObject* sender, const std::exception_ptr& exception)
        { logger->HandleException(sender, exception); };
    }
}

void FinalizeApplicationExceptionHandler()
{
    using namespace LoggingApplicationExceptionHandler;
    std::lock_guard guard(InitLock);
    if (InitCount == 0 || --InitCount > 0)
        return;
    // The event must be restored before the logger is destroyed, since the installed lambda holds
    // a raw pointer to it. Application is a QPointer and reads null if the application went first.
    if (Application)
        Application->OnException = ExceptionLogger->Previous();
    Application.clear();
    ExceptionLogger.reset();
}
