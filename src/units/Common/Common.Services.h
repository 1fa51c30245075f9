// The end of the program's services (logger, translator, settings, options managers, monitors, pools,
// platform providers). They are created in main in order and released in reverse; before releasing them the
// composition root calls EndServices once. From then on nothing creates itself again on first use: a thread
// that outlives the window and asks for an options manager gets EServicesEnded instead of a fresh manager
// that nobody would ever free, a translated text is the text itself, a monitor stays stopped.
#pragma once

#include "Common.Exception.h"

KORVANE_DECLARE_EXCEPTION(EServicesEnded, Exception)

void EndServices();
bool ServicesEnded();
// Throws EServicesEnded naming the service when the services have ended.
void CheckServicesRunning(const char* service);

// A quit signal has come. The signal handler notes it (async-signal-safe) before the event loop reads the
// signal, so that work on the window's thread that runs in long passes (the live feed's) stops at its next step
// and the close runs at once; the handler's owner forgets it when it goes.
void NoteQuitRequested() noexcept;
void ForgetQuitRequest() noexcept;
bool QuitRequested() noexcept;
