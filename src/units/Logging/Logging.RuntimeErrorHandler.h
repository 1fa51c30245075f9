// Routes the run-time errors the platform reports as signals into the log at llFatal, then on to the
// handler that was installed before: SIGFPE is error 200, SIGSEGV and SIGBUS 216, SIGILL 218, and the
// faulting address is the signal's si_addr.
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
