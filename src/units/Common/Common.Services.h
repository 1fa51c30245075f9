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
