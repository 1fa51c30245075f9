// Routes the run-time errors the platform reports as signals into the log at llFatal, then on to the
// handler that was installed before: SIGFPE is error 200, SIGSEGV and SIGBUS 216, SIGILL 218, a SIGSEGV
// just below the installing thread's stack 202 (stack overflow), and the faulting address is the signal's
// si_addr. The handlers run on an alternate stack of the thread that installs them (the main thread), so an
// overflow of its stack still reaches them; an overflow of another thread's stack ends the process unlogged.
#pragma once

#include <cstdint>

// Installs the signal handlers once, however often it is called.
void InitializeRuntimeErrorHandler();
// As often as initialisation: the last call puts back the dispositions found at installation, so a later
// initialisation installs the handlers again (and chains to whatever is installed by then).
void FinalizeRuntimeErrorHandler();

// What the signal handlers log: one run-time error code and its address. Logs only while the global
// logger exists.
void RuntimeErrorHook(uint8_t errorCode, const void* errorAddress);

// The run-time error code of a signal; 0 for a signal that is no run-time error.
uint8_t RuntimeErrorCodeOfSignal(int signal);
// The code of a fault at address: 202 for a SIGSEGV in the guard zone below the stack [stackLow, ...)
// of the thread that installed the handlers, else RuntimeErrorCodeOfSignal.
uint8_t RuntimeErrorCodeOfFault(int signal, const void* address, uintptr_t stackLow);
