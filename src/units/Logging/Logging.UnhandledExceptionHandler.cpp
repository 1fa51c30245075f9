#include "Logging.UnhandledExceptionHandler.h"

#include "Logging.Logger.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace LoggingUnhandledExceptionHandler
{
std::mutex InitLock;
int InitCount = 0;
std::terminate_handler PreviousHandler = nullptr;
std::atomic<bool> Handling{false};

bool IsThrowFunction(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_sname)
        return false;
    return std::strcmp(info.dli_sname, "__cxa_throw") == 0 || std::strcmp(info.dli_sname, "__cxa_rethrow") == 0 ||
           std::strcmp(info.dli_sname, "_ZSt17rethrow_exceptionNSt15__exception_ptr13exception_ptrE") == 0;
}

// An exception that finds no handler at all ends in std::terminate before any unwinding, so the
// frame that called the throw function is still on the stack: its return address is where it was
// thrown. After unwinding (an exception leaving a noexcept function) that frame is gone.
const void* ThrowAddress()
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    for (int i = 0; i + 1 < count; ++i)
    {
        // Frames are return addresses; the throw function calls std::terminate last, so its return
        // address lies just past its end: look up the byte before it.
        if (IsThrowFunction(static_cast<const char*>(frames[i]) - 1))
            return frames[i + 1];
    }
    return nullptr;
}

[[noreturn]] void TerminateHandler()
{
    // A failure inside the hook ends up here again: then only pass it on.
    if (!Handling.exchange(true))
        UnhandledExceptionHook(std::current_exception(), ThrowAddress());
    if (PreviousHandler)
        PreviousHandler();
    std::abort();
}
} // namespace LoggingUnhandledExceptionHandler

void InitializeUnhandledExceptionHandler()
{
    using namespace LoggingUnhandledExceptionHandler;
    std::lock_guard guard(InitLock);
    if (InitCount++ > 0)
        return;
    PreviousHandler = std::set_terminate(TerminateHandler);
}

void UnhandledExceptionHook(const std::exception_ptr& exception, const void* address)
{
    try
    {
        if (auto logger = Logger())
            logger->HandleUnhandledException(exception, address);
    }
    catch (...)
    {
        // The process is ending; a failure to log must not replace the original failure.
    }
}
