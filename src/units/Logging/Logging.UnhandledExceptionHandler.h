// Routes an exception that nothing caught into the log at llFatal, then on to the terminate handler
// that was installed before (by default the run-time's, which prints the exception and aborts).
#pragma once

#include <exception>

// Installs the terminate handler once, however often it is called; it stays for the rest of the process.
void InitializeUnhandledExceptionHandler();

// What the terminate handler logs: the exception (empty for none) and the address it was thrown from
// (null when the stack no longer shows it). Logs only while the global logger exists.
void UnhandledExceptionHook(const std::exception_ptr& exception, const void* address);
