#include "Logging.RuntimeErrorHandler.h"

#include "Logging.Logger.h"

#include <csignal>
#include <mutex>

namespace LoggingRuntimeErrorHandler
{
constexpr int HookedSignals[] = {SIGFPE, SIGSEGV, SIGBUS, SIGILL};

std::mutex InitLock;
int InitCount = 0;
struct sigaction PreviousActions[NSIG];

// Hands the signal to the disposition found at installation, with the same arguments. A default or
// ignoring disposition is put back and the signal raised again: it is delivered as soon as this
// handler returns (or, for a fault, when the instruction faults again), so the default action runs.
void PassOn(int signal, siginfo_t* info, void* context)
{
    const struct sigaction& previous = PreviousActions[signal];
    if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN)
    {
        sigaction(signal, &previous, nullptr);
        raise(signal);
    }
    else if (previous.sa_flags & SA_SIGINFO)
        previous.sa_sigaction(signal, info, context);
    else
        previous.sa_handler(signal);
}

void SignalHandler(int signal, siginfo_t* info, void* context)
{
    // Logging is not async-signal-safe; these signals mean the process is failing anyway, and the
    // record is only queued, as for any other caller.
    RuntimeErrorHook(RuntimeErrorCodeOfSignal(signal), info ? info->si_addr : nullptr);
    PassOn(signal, info, context);
}
} // namespace LoggingRuntimeErrorHandler

void InitializeRuntimeErrorHandler()
{
    using namespace LoggingRuntimeErrorHandler;
    std::lock_guard guard(InitLock);
    if (InitCount++ > 0)
        return;
    for (const int signal : HookedSignals)
    {
        struct sigaction action = {};
        action.sa_sigaction = SignalHandler;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, &PreviousActions[signal]);
    }
}

void FinalizeRuntimeErrorHandler()
{
    using namespace LoggingRuntimeErrorHandler;
    std::lock_guard guard(InitLock);
    if (InitCount == 0 || --InitCount > 0)
        return;
    for (const int signal : HookedSignals)
        sigaction(signal, &PreviousActions[signal], nullptr);
}

void RuntimeErrorHook(uint8_t errorCode, const void* errorAddress)
{
    try
    {
        if (auto logger = Logger())
            logger->HandleRuntimeError(errorCode, errorAddress);
    }
    catch (...)
    {
        // A failure to log must not hide the run-time error from the handler that follows.
    }
}

uint8_t RuntimeErrorCodeOfSignal(int signal)
{
    switch (signal)
    {
    case SIGFPE:
        return 200;
    case SIGSEGV:
    case SIGBUS:
        return 216;
    case SIGILL:
        return 218;
    default:
        return 0;
    }
}
