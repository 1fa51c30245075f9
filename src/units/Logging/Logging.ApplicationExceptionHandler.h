// The program's application object, which keeps exceptions from crossing Qt's event loop, and the
// hook that routes such exceptions into the log at llFatal before they are shown.
#pragma once

#include <QApplication>

#include <exception>
#include <functional>

// Slots, queued calls and action handlers catch at their boundary (Common.EventBoundary.h) and hand the
// exception to HandleException, which the application installs as the boundary's handler while it exists.
// An exception that still escapes an event handler is caught in notify as a last resort.
class TKorvaneApplication : public QApplication
{
public:
    using TExceptionEvent = std::function<void(QObject* sender, const std::exception_ptr& exception)>;

    TKorvaneApplication(int& argc, char** argv);
    ~TKorvaneApplication() override;

    // The running application when it is of this class, otherwise null.
    static TKorvaneApplication* Instance();

    bool notify(QObject* receiver, QEvent* event) override;

    // OnException when it is set, otherwise the standard display. A cancelled operation
    // (EOperationCancelledException) only ends the event handler: it is neither reported nor shown.
    void HandleException(QObject* sender, const std::exception_ptr& exception);
    // The standard display: an error message box with the exception's message, through the prompt service.
    static void ShowException(const std::exception_ptr& exception);

    // The application's exception event.
    TExceptionEvent OnException;

private:
    TExceptionEvent FPreviousBoundaryHandler;
};

// Logs the exception (when the global logger exists), then passes it to the exception event that was
// set before, or to the standard display when there was none.
class TApplicationExceptionLogger
{
public:
    explicit TApplicationExceptionLogger(TKorvaneApplication::TExceptionEvent previous);
    void HandleException(QObject* sender, const std::exception_ptr& exception);
    const TKorvaneApplication::TExceptionEvent& Previous() const { return FPrevious; }

private:
    TKorvaneApplication::TExceptionEvent FPrevious;
};

// Sets the running application's exception event to the logger, once however often it is called.
// Finalisation (as often as initialisation) puts the saved event back while the application exists.
void InitializeApplicationExceptionHandler();
void FinalizeApplicationExceptionHandler();
