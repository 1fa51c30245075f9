#include "Logging.RuntimeErrorHandler.h"

#include "Logging.Logger.h"

#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <mutex>

namespace LoggingRuntimeErrorHandler
{
constexpr int HookedSignals[] = {SIGFPE, SIGSEGV, SIGBUS, SIGILL};

std::mutex InitLock;
int InitCount = 0;
struct sigaction PreviousActions[NSIG];

// The alternate stack: the handler logs, which takes far more than MINSIGSTKSZ.
constexpr size_t AlternateStackSize = 256 * 1024;
void* AlternateStack = nullptr;
stack_t PreviousAlternateStack = {};
// The lowest address of the installing thread's stack; 0 when unknown.
uintptr_t StackLow = 0;

uintptr_t CurrentStackLow()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    void* low = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &low, &size) == 0;
    pthread_attr_destroy(&attributes);
    return known ? reinterpret_cast<uintptr_t>(low) : 0;
}

void InstallAlternateStack()
{
    AlternateStack = std::malloc(AlternateStackSize);
    if (!AlternateStack)
        return;
    stack_t stack = {};
    stack.ss_sp = AlternateStack;
    stack.ss_size = AlternateStackSize;
    if (sigaltstack(&stack, &PreviousAlternateStack) != 0)
    {
        std::free(AlternateStack);
        AlternateStack = nullptr;
    }
}

void RemoveAlternateStack()
{
    if (!AlternateStack)
        return;
    // Only the thread that installed it can put the previous one back; elsewhere the stack is left in place.
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == AlternateStack && !(current.ss_flags & SS_ONSTACK))
    {
        sigaltstack(&PreviousAlternateStack, nullptr);
        std::free(AlternateStack);
    }
    AlternateStack = nullptr;
}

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
    const void* address = info ? info->si_addr : nullptr;
    RuntimeErrorHook(RuntimeErrorCodeOfFault(signal, address, StackLow), address);
    PassOn(signal, info, context);
}
} // namespace LoggingRuntimeErrorHandler

void InitializeRuntimeErrorHandler()
{
    using namespace LoggingRuntimeErrorHandler;
    std::lock_guard guard(InitLock);
    if (InitCount++ > 0)
        return;
    StackLow = CurrentStackLow();
    InstallAlternateStack();
    for (const int signal : HookedSignals)
    {
        struct sigaction action = {};
        action.sa_sigaction = SignalHandler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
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
    RemoveAlternateStack();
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

uint8_t RuntimeErrorCodeOfFault(int signal, const void* address, uintptr_t stackLow)
{
    // The kernel keeps a gap of 256 pages below a growing stack; a frame that overflows lands in it (a
    // frame larger than the gap lands further down and counts as an access violation).
    constexpr uintptr_t GuardZone = uintptr_t(1) << 20;
    const auto at = reinterpret_cast<uintptr_t>(address);
    if (signal == SIGSEGV && stackLow > GuardZone && at < stackLow + 4096 && at >= stackLow - GuardZone)
        return 202;
    return RuntimeErrorCodeOfSignal(signal);
}
